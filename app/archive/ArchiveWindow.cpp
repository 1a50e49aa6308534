#include "app/archive/ArchiveWindow.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFileDialog>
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
#include "app/archive/TrendChart.h"
#include "archive/ArchiveCsv.h"
#include "platform/MessageBox.h"

namespace {
constexpr int kFilterDelayMs = 250;

QDateEdit* DateEdit(QWidget* parent, const QDate& date) {
    auto* edit = new QDateEdit(date, parent);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setEnabled(false);
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 48);
    return edit;
}
}  // namespace

CArchiveWindow::CArchiveWindow(CArchive* pArchive, QWidget* parent)
    : CArchiveWindow(ArchiveSource([pArchive] { return pArchive; }), parent) {}

CArchiveWindow::CArchiveWindow(ArchiveSource source, QWidget* parent)
    : QWidget(parent, Qt::Window), m_source(std::move(source)) {
    setWindowTitle(QStringLiteral("测量档案"));
    resize(1100, 640);

    m_editText = new QLineEdit(this);
    m_editText->setPlaceholderText(QStringLiteral("查找地点、设备编号、测试人员"));
    m_editText->setClearButtonEnabled(true);
    m_checkFrom = new QCheckBox(QStringLiteral("从"), this);
    m_dateFrom = DateEdit(this, QDate::currentDate().addYears(-1));
    m_checkTo = new QCheckBox(QStringLiteral("到"), this);
    m_dateTo = DateEdit(this, QDate::currentDate());
    m_labelCount = new QLabel(this);

    auto* filterRow = new QHBoxLayout();
    filterRow->addWidget(m_editText, 2);
    filterRow->addWidget(m_checkFrom);
    filterRow->addWidget(m_dateFrom);
    filterRow->addWidget(m_checkTo);
    filterRow->addWidget(m_dateTo);
    filterRow->addWidget(m_labelCount, 1);

    m_pModel = new CArchiveTableModel(m_source, this);
    m_pTable = new QTableView(this);
    m_pTable->setModel(m_pModel);
    m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTable->setSortingEnabled(true);
    m_pTable->sortByColumn(CArchiveTableModel::ColDate, Qt::DescendingOrder);
    m_pTable->verticalHeader()->hide();
    m_pTable->horizontalHeader()->setStretchLastSection(true);
    m_pTable->setColumnWidth(CArchiveTableModel::ColDate, 150);

    m_btnShow = new QPushButton(QStringLiteral("显示"), this);
    m_btnDelete = new QPushButton(QStringLiteral("删除"), this);
    m_btnExport = new QPushButton(QStringLiteral("导出 CSV..."), this);
    m_btnTrend = new QPushButton(QStringLiteral("趋势图..."), this);
    auto* buttonRow = new QHBoxLayout();
    buttonRow->addWidget(m_btnShow);
    buttonRow->addWidget(m_btnDelete);
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_btnTrend);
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
    connect(m_editText, &QLineEdit::textChanged, filterTimer, qOverload<>(&QTimer::start));
    connect(m_checkFrom, &QCheckBox::toggled, m_dateFrom, &QWidget::setEnabled);
    connect(m_checkTo, &QCheckBox::toggled, m_dateTo, &QWidget::setEnabled);
    for (QCheckBox* box : {m_checkFrom, m_checkTo}) {
        connect(box, &QCheckBox::toggled, this, &CArchiveWindow::OnFilterChanged);
    }
    for (QDateEdit* edit : {m_dateFrom, m_dateTo}) {
        connect(edit, &QDateEdit::dateChanged, this, &CArchiveWindow::OnFilterChanged);
    }
    connect(m_pTable, &QTableView::doubleClicked, this, &CArchiveWindow::OnShowSelected);
    connect(m_btnShow, &QPushButton::clicked, this, &CArchiveWindow::OnShowSelected);
    connect(m_btnDelete, &QPushButton::clicked, this, &CArchiveWindow::OnDeleteSelected);
    connect(m_btnExport, &QPushButton::clicked, this, [this] { OnExportCsv(); });
    connect(m_btnTrend, &QPushButton::clicked, this, &CArchiveWindow::OnTrend);
    connect(m_pModel, &CArchiveTableModel::CountChanged, this, &CArchiveWindow::UpdateCount);
    UpdateCount();
}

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

CArchive* CArchiveWindow::ArchiveOrTell() {
    CArchive* pArchive = m_source();
    if (pArchive == nullptr) {
        ShowMessage(this, QStringLiteral("档案服务器暂时无法连接，请稍后再试。"));
    }
    return pArchive;
}

void CArchiveWindow::UpdateCount() {
    const qint64 total = m_pModel->TotalCount();
    QString text = total < 0 ? QStringLiteral("正在计数……") : QStringLiteral("共 %1 条").arg(total);
    const QString waiting = m_fnWaiting ? m_fnWaiting() : QString();
    if (!waiting.isEmpty()) {
        text += QStringLiteral("；") +
                QString(waiting).replace(QLatin1Char('\n'), QStringLiteral("；"));
    }
    m_labelCount->setText(text);
}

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
    const QString question =
        ids.size() == 1 ? QStringLiteral("确定要从档案中删除这条测量？")
                        : QStringLiteral("确定要从档案中删除这 %1 条测量？").arg(ids.size());
    if (ShowMessage(this, question, BoxButtons::YesNo) != BoxAnswer::Yes) {
        return;
    }
    CArchive* pArchive = ArchiveOrTell();
    if (pArchive == nullptr) {
        return;
    }
    if (const ArchiveStatus removed = pArchive->Remove(ids); !removed) {
        ShowMessage(this, removed.ErrorText());
    }
    Reload();
}

bool CArchiveWindow::OnExportCsv(const QString& givenPath) {
    QString path = givenPath;
    if (path.isEmpty()) {
        path = QFileDialog::getSaveFileName(this, QStringLiteral("导出 CSV"),
                                            QStringLiteral("测量档案.csv"),
                                            QStringLiteral("CSV 文件 (*.csv)"));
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
        ShowMessage(this, QStringLiteral("无法导出 %1：%2").arg(path, exported.ErrorText()));
        return false;
    }
    return true;
}

void CArchiveWindow::OnTrend() {
    const QModelIndex current = m_pTable->currentIndex();
    const ArchiveEntry* e = current.isValid() ? m_pModel->EntryAt(current.row()) : nullptr;
    if (e == nullptr) {
        ShowMessage(this,
                    QStringLiteral("请先选择一条测量：趋势图显示它的地点或设备编号的历次测量。"));
        return;
    }
    // Like with like: the same test item as the measurement chosen.
    std::vector<std::pair<QString, ArchiveFilter>> choices;
    const QString item = TestItemText(*e);
    if (!e->location.isEmpty()) {
        ArchiveFilter byLocation;
        byLocation.location = e->location;
        byLocation.testItem = e->testItem;
        choices.emplace_back(QStringLiteral("地点 %1（%2）").arg(e->location, item), byLocation);
    }
    if (!e->deviceNumber.isEmpty()) {
        ArchiveFilter byDevice;
        byDevice.deviceNumber = e->deviceNumber;
        byDevice.testItem = e->testItem;
        choices.emplace_back(QStringLiteral("设备编号 %1（%2）").arg(e->deviceNumber, item),
                             byDevice);
    }
    if (choices.empty()) {
        ShowMessage(this, QStringLiteral("这条测量没有地点和设备编号。"));
        return;
    }
    auto* chart = new CTrendChart(m_source, std::move(choices), this);
    chart->setAttribute(Qt::WA_DeleteOnClose);
    chart->show();
}
