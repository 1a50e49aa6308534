/*
 * Builds the report dialog in code and sends both 生成... and 打印... through CheckLimit, so the
 * dialog only closes with a limit that is empty or a finite number above zero. The caller then
 * reads the fields and PrintChosen. WriteReportInBackground runs WriteReport on a QThread while a
 * local event loop keeps the window responsive. The cancel request and the page numbers pass
 * between the threads through atomics, which a UI-thread timer reads. PrintReport sends the report
 * through the print dialog, and OfferToOpen hands a saved file to the desktop.
 */
#include "app/archive/ReportDialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <atomic>
#include <cmath>

#include "platform/MessageBox.h"

namespace {
// Reports written faster than this never show the progress dialog; the poll interval sets how
// often its page label catches up.
constexpr int kProgressDelayMs = 500;
constexpr int kProgressPollMs = 50;
}  // namespace

// count and selected only choose the text of the first line.
CReportDialog::CReportDialog(int count, bool selected, const QString& organisation, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(tr("生成报告"));
    m_editOrganisation = new QLineEdit(organisation, this);
    m_editLimit = new QLineEdit(this);
    m_editLimit->setPlaceholderText(tr("不填则不判定合格"));
    m_editRemark = new QPlainTextEdit(this);
    m_editRemark->setPlaceholderText(tr("天气、土壤状况等"));
    m_editRemark->setTabChangesFocus(true);
    m_comboFormat = new QComboBox(this);
    m_comboFormat->addItem(tr("PDF 文档 (*.pdf)"));
    m_comboFormat->addItem(tr("ODF 文本文档 (*.odt)，可编辑"));

    auto* form = new QFormLayout();
    form->addRow(new QLabel(selected ? tr("报告包含选中的 %1 条测量。").arg(count)
                                     : tr("报告包含查找到的全部 %1 条测量。").arg(count),
                            this));
    form->addRow(tr("单位名称："), m_editOrganisation);
    form->addRow(tr("接地阻抗限值 (Ω)："), m_editLimit);
    form->addRow(tr("备注："), m_editRemark);
    form->addRow(tr("格式："), m_comboFormat);

    auto* buttons = new QDialogButtonBox(this);
    m_btnMake = buttons->addButton(tr("生成..."), QDialogButtonBox::AcceptRole);
    m_btnPrint = buttons->addButton(tr("打印..."), QDialogButtonBox::ActionRole);
    buttons->addButton(tr("取消"), QDialogButtonBox::RejectRole);
    m_btnMake->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // The buttons' own roles would close the dialog before the limit is checked.
    disconnect(buttons, &QDialogButtonBox::accepted, nullptr, nullptr);
    connect(m_btnMake, &QPushButton::clicked, this, &CReportDialog::OnMake);
    connect(m_btnPrint, &QPushButton::clicked, this, &CReportDialog::OnPrint);
    // Cancel still closes at once, since only accepted was disconnected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(480, sizeHint().height());
}

QString CReportDialog::Organisation() const {
    return m_editOrganisation->text().trimmed();
}

// Parsed in the C locale, so the decimal point is "." whatever the system's locale: "0.5" gives
// 0.5, while "0,5" or "abc" give no value, like an empty field.
std::optional<double> CReportDialog::Limit() const {
    const QString text = m_editLimit->text().trimmed();
    bool ok = false;
    const double limit = QLocale::c().toDouble(text, &ok);
    if (text.isEmpty() || !ok) {
        return std::nullopt;
    }
    return limit;
}

QString CReportDialog::Remark() const {
    return m_editRemark->toPlainText().trimmed();
}

// Index 1 is the ODT entry added second; any other index, -1 included, means PDF.
ReportFormat CReportDialog::Format() const {
    return m_comboFormat->currentIndex() == 1 ? ReportFormat::Odt : ReportFormat::Pdf;
}

// Limit cannot tell an empty field from bad text, so the raw text decides. For example, "0" parses
// to 0 and is refused, and the text is selected for retyping.
bool CReportDialog::CheckLimit() {
    const QString text = m_editLimit->text().trimmed();
    const std::optional<double> limit = Limit();
    if (!text.isEmpty() && (!limit || !std::isfinite(*limit) || *limit <= 0)) {
        ShowMessage(this, tr("接地阻抗限值应为大于 0 的数，单位 Ω，例如 0.5。"));
        m_editLimit->setFocus();
        m_editLimit->selectAll();
        return false;
    }
    return true;
}

// m_bPrint is set before accept, so a caller reading PrintChosen after exec returns sees which
// button closed the dialog.
void CReportDialog::OnMake() {
    if (CheckLimit()) {
        m_bPrint = false;
        accept();
    }
}

void CReportDialog::OnPrint() {
    if (CheckLimit()) {
        m_bPrint = true;
        accept();
    }
}

ReportOutcome WriteReportInBackground(QWidget* parent, const ReportDocument& doc,
                                      ReportFormat format, const QString& path, QString* error) {
    std::atomic<bool> cancel{false};
    // A range of 0 to 0 shows a busy indicator until the writer reports a page count.
    QProgressDialog progress(QCoreApplication::translate("CReportDialog", "正在生成报告……"),
                             QCoreApplication::translate("CReportDialog", "取消"), 0, 0, parent);
    progress.setWindowTitle(QCoreApplication::translate("CReportDialog", "生成报告"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(kProgressDelayMs);
    // Off, so reaching the last page neither hides nor resets the dialog; it is closed explicitly
    // once the thread ends.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    QObject::connect(&progress, &QProgressDialog::canceled, [&cancel] { cancel = true; });
    // The dialog counts its delay from the first value set.
    progress.setValue(0);

    // The thread tells its page through two atomics; the dialog reads them on a timer of the
    // UI thread, so nothing crosses back but numbers.
    std::atomic<int> page{0};
    std::atomic<int> pages{0};
    bool ok = false;
    QString why;
    ReportProgress steps;
    steps.cancelled = [&cancel] { return cancel.load(); };
    // Runs on the writer thread and stores the count before the page, so the poll sees a page
    // together with a count.
    steps.onPage = [&page, &pages](int n, int count) {
        pages = count;
        page = n;
    };
    QTimer poll;
    poll.setInterval(kProgressPollMs);
    QObject::connect(&poll, &QTimer::timeout, &progress, [&] {
        // Only updates once a count is known and the page has changed. For example, onPage(3, 10)
        // gives maximum 10, value 3 and "第 3 页，共 10 页".
        if (pages > 0 && page != progress.value()) {
            progress.setMaximum(pages);
            progress.setValue(page);
            progress.setLabelText(
                QCoreApplication::translate("CReportDialog", "正在生成报告：第 %1 页，共 %2 页")
                    .arg(page.load())
                    .arg(pages.load()));
        }
    });
    poll.start();
    QEventLoop loop;
    // The lambda captures the locals by reference; they outlive the thread because wait comes
    // before any return.
    QThread* thread = QThread::create([&] { ok = WriteReport(doc, format, path, steps, &why); });
    // The writer thread emits finished while the loop lives on the UI thread, so quit is queued
    // and still handled if the writer ends before exec starts.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    thread->start();
    loop.exec();
    thread->wait();
    delete thread;
    poll.stop();
    progress.close();
    // Success wins even after a late 取消, and a failure after 取消 counts as Cancelled with no reason
    // passed back.
    if (ok) {
        return ReportOutcome::Written;
    }
    if (cancel) {
        return ReportOutcome::Cancelled;
    }
    if (error != nullptr) {
        *error = why;
    }
    return ReportOutcome::Failed;
}

// A4 at high resolution, named after the first section's title, or 测试报告 when there are no
// sections; a cancelled print dialog returns false without a message.
bool PrintReport(QWidget* parent, const ReportDocument& doc) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setDocName(doc.sections.empty()
                           ? QCoreApplication::translate("CReportDialog", "测试报告")
                           : doc.sections.front().title);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    QString error;
    if (!PaintReport(doc, printer, {}, &error)) {
        ShowMessage(parent,
                    QCoreApplication::translate("CReportDialog", "无法打印报告：%1").arg(error));
        return false;
    }
    return true;
}

void OfferToOpen(QWidget* parent, const QString& path) {
    if (ShowMessage(
            parent,
            QCoreApplication::translate("CReportDialog", "报告已保存到 %1。\n现在打开它吗？")
                .arg(path),
            BoxButtons::YesNo) != BoxAnswer::Yes) {
        return;
    }
    // Only a Yes answer reaches here; if no program opens the file, the operator is told.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        ShowMessage(parent, QCoreApplication::translate(
                                "CReportDialog",
                                "没有可以打开 %1 的程序。请安装 PDF 阅读器或 LibreOffice，"
                                "或在文件管理器中打开它。")
                                .arg(path));
    }
}
