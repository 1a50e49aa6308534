/*
 * Shows the archive in a top-level window: a filter row (text, plus optional from and to dates), a
 * paged, sortable table backed by CArchiveTableModel, and buttons that show, delete, export, chart
 * or report measurements. Filter widgets pass CurrentFilter to the model, which fetches again, and
 * the count label follows the model's CountChanged signal. Each action asks the source for the
 * archive again and tells the operator when it is away. A report gathers either the selected rows
 * or every measurement that matches the filter, asks for its options, takes a report number, and
 * then prints or writes a file.
 */
#include "app/archive/ArchiveWindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/archive/ArchiveScreen.h"
#include "app/archive/ArchiveTableModel.h"
#include "app/archive/ReportDialog.h"
#include "app/archive/TrendChart.h"
#include "archive/ArchiveCsv.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "settings/ReportSettings.h"
#include "settings/SettingsFolder.h"

namespace {
// The pause after the last keystroke before the text filter is applied.
constexpr int kFilterDelayMs = 250;
// The most measurements one report holds (some 700 pages).
constexpr int kMaxReportRows = 20000;

// Date pickers start disabled; their check boxes enable them. The width fits a full date's digits
// plus a fixed margin.
QDateEdit* DateEdit(QWidget* parent, const QDate& date) {
    auto* edit = new QDateEdit(date, parent);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setEnabled(false);
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 48);
    return edit;
}
}  // namespace

// Wraps a fixed archive in a source that always returns it.
CArchiveWindow::CArchiveWindow(CArchive* pArchive, QWidget* parent)
    : CArchiveWindow(ArchiveSource([pArchive] { return pArchive; }), parent) {}

CArchiveWindow::CArchiveWindow(ArchiveSource source, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_source(std::move(source)),
      m_strSettingsFolder(SettingsFolder()) {
    setWindowTitle(tr("测量档案"));
    resize(1100, 640);

    m_editText = new QLineEdit(this);
    m_editText->setPlaceholderText(tr("查找地点、设备编号、测试人员"));
    m_editText->setClearButtonEnabled(true);
    m_checkFrom = new QCheckBox(tr("从"), this);
    // The date bounds default to the past year up to today, but only apply while their boxes are
    // checked.
    m_dateFrom = DateEdit(this, QDate::currentDate().addYears(-1));
    m_checkTo = new QCheckBox(tr("到"), this);
    m_dateTo = DateEdit(this, QDate::currentDate());
    m_labelCount = new QLabel(this);

    auto* filterRow = new QHBoxLayout();
    filterRow->addWidget(m_editText, 2);
    filterRow->addWidget(m_checkFrom);
    filterRow->addWidget(m_dateFrom);
    filterRow->addWidget(m_checkTo);
    filterRow->addWidget(m_dateTo);
    filterRow->addWidget(m_labelCount, 1);

    // The model shares the window's source, so the table and the buttons' actions reach the
    // archive in the same way.
    m_pModel = new CArchiveTableModel(m_source, this);
    m_pTable = new QTableView(this);
    m_pTable->setModel(m_pModel);
    m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTable->setSortingEnabled(true);
    // This calls the model's sort, which reloads, so the first page is fetched again by date with
    // the newest first.
    m_pTable->sortByColumn(CArchiveTableModel::ColDate, Qt::DescendingOrder);
    m_pTable->verticalHeader()->hide();
    m_pTable->horizontalHeader()->setStretchLastSection(true);
    m_pTable->setColumnWidth(CArchiveTableModel::ColDate, 150);

    m_btnShow = new QPushButton(tr("显示"), this);
    m_btnDelete = new QPushButton(tr("删除"), this);
    m_btnExport = new QPushButton(tr("导出 CSV..."), this);
    m_btnTrend = new QPushButton(tr("趋势图..."), this);
    m_btnReport = new QPushButton(tr("生成报告..."), this);
    auto* buttonRow = new QHBoxLayout();
    buttonRow->addWidget(m_btnShow);
    buttonRow->addWidget(m_btnDelete);
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_btnTrend);
    buttonRow->addWidget(m_btnReport);
    buttonRow->addWidget(m_btnExport);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filterRow);
    layout->addWidget(m_pTable, 1);
    layout->addLayout(buttonRow);

    // Typing filters after a short pause rather than at every key.
    auto* filterTimer = new QTimer(this);
    filterTimer->setSingleShot(true);
    filterTimer->setInterval(kFilterDelayMs);
    connect(filterTimer, &QTimer::timeout, this, &CArchiveWindow::OnFilterChanged);
    // Each keystroke restarts the single-shot timer, so the filter runs once typing has paused for
    // kFilterDelayMs.
    connect(m_editText, &QLineEdit::textChanged, filterTimer, qOverload<>(&QTimer::start));
    connect(m_checkFrom, &QCheckBox::toggled, m_dateFrom, &QWidget::setEnabled);
    connect(m_checkTo, &QCheckBox::toggled, m_dateTo, &QWidget::setEnabled);
    // Check boxes and dates filter at once, without the typing delay. A date changed while its box
    // is off gives the same filter again.
    for (QCheckBox* box : {m_checkFrom, m_checkTo}) {
        connect(box, &QCheckBox::toggled, this, &CArchiveWindow::OnFilterChanged);
    }
    for (QDateEdit* edit : {m_dateFrom, m_dateTo}) {
        connect(edit, &QDateEdit::dateChanged, this, &CArchiveWindow::OnFilterChanged);
    }
    connect(m_pTable, &QTableView::doubleClicked, this, &CArchiveWindow::OnShowSelected);
    connect(m_btnShow, &QPushButton::clicked, this, &CArchiveWindow::OnShowSelected);
    connect(m_btnDelete, &QPushButton::clicked, this, &CArchiveWindow::OnDeleteSelected);
    // The lambda calls OnExportCsv with no path, so the save dialog is shown.
    connect(m_btnExport, &QPushButton::clicked, this, [this] { OnExportCsv(); });
    connect(m_btnTrend, &QPushButton::clicked, this, &CArchiveWindow::OnTrend);
    connect(m_btnReport, &QPushButton::clicked, this, &CArchiveWindow::OnReport);
    connect(m_pModel, &CArchiveTableModel::CountChanged, this, &CArchiveWindow::UpdateCount);
    // The model emitted its first CountChanged signals before this connection existed, so the
    // label is set once by hand.
    UpdateCount();
}

// The text is trimmed. Dates are whole UTC days: from starts at 00:00:00 and to ends at 23:59:59,
// so the same day for both selects just that day.
ArchiveFilter CArchiveWindow::CurrentFilter() const {
    ArchiveFilter filter;
    filter.text = m_editText->text().trimmed();
    if (m_checkFrom->isChecked()) {
        filter.from = QDateTime(m_dateFrom->date(), QTime(0, 0), Qt::UTC);
    }
    if (m_checkTo->isChecked()) {
        filter.to = QDateTime(m_dateTo->date(), QTime(23, 59, 59), Qt::UTC);
    }
    return filter;
}

void CArchiveWindow::OnFilterChanged() {
    m_pModel->SetFilter(CurrentFilter());
}

void CArchiveWindow::Reload() {
    m_pModel->Reload();
}

// Returns null after telling the operator that the archive server is away; every caller then
// stops.
CArchive* CArchiveWindow::ArchiveOrTell() {
    CArchive* pArchive = m_source();
    if (pArchive == nullptr) {
        ShowMessage(this, tr("档案服务器暂时无法连接，请稍后再试。"));
    }
    return pArchive;
}

// A total of -1 means the model is still counting. Text from m_fnWaiting is joined onto the same
// line, with its line breaks turned into the same separator.
void CArchiveWindow::UpdateCount() {
    const qint64 total = m_pModel->TotalCount();
    QString text = total < 0 ? tr("正在计数……") : tr("共 %1 条").arg(total);
    const QString waiting = m_fnWaiting ? m_fnWaiting() : QString();
    if (!waiting.isEmpty()) {
        text += tr("；") + QString(waiting).replace(QLatin1Char('\n'), tr("；"));
    }
    m_labelCount->setText(text);
}

// Sorted by row, so the ids follow the table's order whatever order the selection model returns.
// Rows the model cannot find are skipped.
std::vector<qint64> CArchiveWindow::SelectedIds() const {
    QModelIndexList rows = m_pTable->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<qint64> ids;
    for (const QModelIndex& index : rows) {
        if (const ArchiveEntry* e = m_pModel->EntryAt(index.row())) {
            ids.push_back(e->id);
        }
    }
    return ids;
}

// Shows only the current row, the one with focus, not every selected row.
void CArchiveWindow::OnShowSelected() {
    const QModelIndex current = m_pTable->currentIndex();
    const ArchiveEntry* e = current.isValid() ? m_pModel->EntryAt(current.row()) : nullptr;
    if (e == nullptr) {
        return;
    }
    emit ShowEntry(ArchiveEntryScreen(*e));
}

void CArchiveWindow::OnDeleteSelected() {
    const std::vector<qint64> ids = SelectedIds();
    if (ids.empty()) {
        return;
    }
    const QString question = ids.size() == 1
                                 ? tr("确定要从档案中删除这条测量？")
                                 : tr("确定要从档案中删除这 %1 条测量？").arg(ids.size());
    if (ShowMessage(this, question, BoxButtons::YesNo) != BoxAnswer::Yes) {
        return;
    }
    CArchive* pArchive = ArchiveOrTell();
    if (pArchive == nullptr) {
        return;
    }
    // The model reloads whether or not the removal failed, so the table follows the archive.
    if (const ArchiveStatus removed = pArchive->Remove(ids); !removed) {
        ShowMessage(this, removed.ErrorText());
    }
    Reload();
}

// Returns true only when the file was written. A given path skips the dialog and gets no suffix
// added; a path chosen in the dialog gets .csv when it lacks it.
bool CArchiveWindow::OnExportCsv(const QString& givenPath) {
    QString path = givenPath;
    if (path.isEmpty()) {
        path = QFileDialog::getSaveFileName(this, tr("导出 CSV"), tr("测量档案.csv"),
                                            tr("CSV 文件 (*.csv)"));
        if (path.isEmpty()) {
            return false;
        }
        if (!path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
            path += QStringLiteral(".csv");
        }
    }
    CArchive* pArchive = ArchiveOrTell();
    if (pArchive == nullptr) {
        return false;
    }
    const ArchiveStatus exported =
        ExportCsv(*pArchive, m_pModel->Filter(), m_pModel->Sort(), SelectedIds(), path);
    if (!exported) {
        ShowMessage(this, tr("无法导出 %1：%2").arg(path, exported.ErrorText()));
        return false;
    }
    return true;
}

// Offers one series for each non-empty identifier of the current row, location first, each
// narrowed to that row's test item.
void CArchiveWindow::OnTrend() {
    const QModelIndex current = m_pTable->currentIndex();
    const ArchiveEntry* e = current.isValid() ? m_pModel->EntryAt(current.row()) : nullptr;
    if (e == nullptr) {
        ShowMessage(this, tr("请先选择一条测量：趋势图显示它的地点或设备编号的历次测量。"));
        return;
    }
    // Like with like: the same test item as the measurement chosen.
    std::vector<std::pair<QString, ArchiveFilter>> choices;
    const QString item = TestItemText(*e);
    if (!e->location.isEmpty()) {
        ArchiveFilter byLocation;
        byLocation.location = e->location;
        byLocation.testItem = e->testItem;
        choices.emplace_back(tr("地点 %1（%2）").arg(e->location, item), byLocation);
    }
    if (!e->deviceNumber.isEmpty()) {
        ArchiveFilter byDevice;
        byDevice.deviceNumber = e->deviceNumber;
        byDevice.testItem = e->testItem;
        choices.emplace_back(tr("设备编号 %1（%2）").arg(e->deviceNumber, item), byDevice);
    }
    if (choices.empty()) {
        ShowMessage(this, tr("这条测量没有地点和设备编号。"));
        return;
    }
    // The chart is a child of this window and deletes itself on close; it is given the source and
    // reads the archive itself.
    auto* chart = new CTrendChart(m_source, std::move(choices), this);
    chart->setAttribute(Qt::WA_DeleteOnClose);
    chart->show();
}

// nullopt means the operator has already been told why nothing can be reported; an empty vector
// means nothing matched. Selected rows are copied from the model without a query. Otherwise the
// matches are counted first, refused beyond kMaxReportRows, and then fetched oldest first.
std::optional<std::vector<ArchiveEntry>> CArchiveWindow::ReportEntries() {
    std::vector<ArchiveEntry> entries;
    const QModelIndexList rows = m_pTable->selectionModel()->selectedRows();
    if (!rows.isEmpty()) {
        // The selected rows are in the model already.
        for (const QModelIndex& index : rows) {
            if (const ArchiveEntry* e = m_pModel->EntryAt(index.row())) {
                entries.push_back(*e);
            }
        }
        return entries;
    }
    CArchive* pArchive = ArchiveOrTell();
    if (pArchive == nullptr) {
        return std::nullopt;
    }
    const ArchiveResult<qint64> counted = pArchive->Count(m_pModel->Filter());
    if (!counted) {
        ShowMessage(this, counted.ErrorText());
        return std::nullopt;
    }
    const qint64 count = *counted;
    // Counting first turns a filter that is too broad away with a message, rather than fetching
    // only part of its matches.
    if (count > kMaxReportRows) {
        ShowMessage(this, tr("查找条件下有 %1 条测量，一份报告最多 %2 条：请缩小查找条件，"
                             "或选择要写进报告的测量。")
                              .arg(count)
                              .arg(kMaxReportRows));
        return std::nullopt;
    }
    ArchiveResult<std::vector<ArchiveEntry>> fetched =
        pArchive->Fetch(m_pModel->Filter(), {ArchiveSortKey::MeasuredAt, false}, 0, kMaxReportRows);
    if (!fetched) {
        ShowMessage(this, fetched.ErrorText());
        return std::nullopt;
    }
    return std::move(*fetched);
}

void CArchiveWindow::OnReport() {
    const std::optional<std::vector<ArchiveEntry>> entries = ReportEntries();
    if (!entries) {
        return;
    }
    if (entries->empty()) {
        ShowMessage(this, tr("没有可以写进报告的测量：请选择测量，或改变查找条件。"));
        return;
    }
    // Tells the dialog whether the entries are a selection or the whole filtered set.
    const bool selected = !m_pTable->selectionModel()->selectedRows().isEmpty();
    CReportDialog dialog(static_cast<int>(entries->size()), selected,
                         QString::fromStdString(LoadOrganisation(m_strSettingsFolder)), this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    std::string why;
    // The organisation is saved only when it changed; a failed save is reported, but the report
    // still goes on.
    if (dialog.Organisation().toStdString() != LoadOrganisation(m_strSettingsFolder) &&
        !SaveOrganisation(m_strSettingsFolder, dialog.Organisation().toStdString(), &why)) {
        ShowMessage(this, tr("无法保存单位名称：%1").arg(QString::fromStdString(why)));
    }
    ReportOptions options;
    options.organisation = dialog.Organisation();
    options.limitOhms = dialog.Limit();
    options.remark = dialog.Remark();
    options.madeOn = QDate::currentDate();
    options.program = QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(),
                                                  QCoreApplication::applicationVersion());

    QString path;
    // Printing needs no file. For a file, the suffix follows the chosen format and is added when
    // missing, and an existing file is replaced only on Yes.
    if (!dialog.PrintChosen()) {
        const bool odt = dialog.Format() == ReportFormat::Odt;
        const QString suffix = odt ? QStringLiteral(".odt") : QStringLiteral(".pdf");
        path = GetSaveFileName(this,
                               {SuggestedReportName(*entries, suffix),
                                odt ? tr("ODF 文本文档 (*.odt)") : tr("PDF 文档 (*.pdf)"), false});
        if (path.isEmpty()) {
            return;
        }
        if (!path.endsWith(suffix, Qt::CaseInsensitive)) {
            path += suffix;
        }
        if (QFileInfo::exists(path) && ShowMessage(this, tr("%1 已经存在。要替换它吗？").arg(path),
                                                   BoxButtons::YesNo) != BoxAnswer::Yes) {
            return;
        }
    }
    // The number is taken only once the path is settled, so cancelling the file dialog uses up no
    // number. It is keyed on today's date, and a failure stops the report.
    const std::optional<std::string> number = TakeReportNumber(
        m_strSettingsFolder,
        QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString(), &why);
    if (!number) {
        ShowMessage(this, tr("无法记下报告编号：%1").arg(QString::fromStdString(why)));
        return;
    }
    options.number = QString::fromStdString(*number);
    const ReportDocument doc = BuildReport(*entries, options);
    if (dialog.PrintChosen()) {
        PrintReport(this, doc);
        return;
    }
    // One report at a time: the button waits for the one being written.
    m_btnReport->setEnabled(false);
    QString error;
    // Any outcome other than Failed or Written ends without a message.
    const ReportOutcome outcome = WriteReportInBackground(this, doc, dialog.Format(), path, &error);
    m_btnReport->setEnabled(true);
    if (outcome == ReportOutcome::Failed) {
        ShowMessage(this, tr("无法生成报告 %1：%2").arg(path, error));
    } else if (outcome == ReportOutcome::Written) {
        OfferToOpen(this, path);
    }
}
