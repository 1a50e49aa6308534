/*
 * Connects the measurement archive to the main window. It adds the archive menu and stores each
 * test result and each record shown on the console through the keeper. It also runs the download
 * of all records behind a progress dialog and opens the archive window on demand. While the keeper
 * is offline, a 10000 ms timer retries Reconnect. The keeper's notices are shown one event-loop
 * turn later. m_pDownload is created in the constructor and used by TakeIndexEntry, TakeRecord and
 * OnDownloadAll.
 */
#include "app/archive/ArchiveController.h"

#include <QDateTime>
#include <QInputDialog>
#include <QMenuBar>
#include <QProgressBar>
#include <QProgressDialog>
#include <QUrl>

#include <QMainWindow>
#include "app/archive/ArchiveWindow.h"
#include "archive/ArchiveKeeper.h"
#include "console/QuorixView.h"
#include "platform/MessageBox.h"
#include "protocol/DeviceLink.h"
#include "protocol/ResponseReceiver.h"
#include "settings/ArchiveLocation.h"
#include "settings/SettingsFolder.h"

namespace {
constexpr int kReconnectMs = 10000;
}

CArchiveController::CArchiveController(QMainWindow* pFrame, std::string strAppDir,
                                       CQuorixView* pConsole,
                                       std::unique_ptr<CArchiveKeeper> pKeeper)
    : QObject(pFrame),
      m_pFrame(pFrame),
      m_strAppDir(std::move(strAppDir)),
      m_pConsole(pConsole),
      m_pKeeper(std::move(pKeeper)) {
    ConnectKeeper();
    // Creates the download object with default timing; every method that dereferences m_pDownload
    // relies on it existing from here on.
    SetDownloadTiming({});

    m_reconnectTimer.setInterval(kReconnectMs);
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this] {
        // The timer stops only once Reconnect reports success; a failed attempt just waits another
        // 10000 ms.
        if (m_pKeeper->Reconnect()) {
            m_reconnectTimer.stop();
        }
    });

    // The archive menu goes before the help menu.
    m_pMenu = new QMenu(tr("档案(&A)"), m_pFrame);
    m_pMenu->addAction(tr("测量档案(&M)..."), this, &CArchiveController::OnOpenArchive);
    m_pMenu->addAction(tr("下载全部记录(&D)"), this, &CArchiveController::OnDownloadAll);
    m_pMenu->addSeparator();
    m_pMenu->addAction(tr("档案服务器(&S)..."), this, &CArchiveController::OnArchiveServer);
    QMenuBar* bar = m_pFrame->menuBar();
    const QList<QAction*> menus = bar->actions();
    // Inserting before the last menu-bar entry puts the archive menu ahead of help when help is
    // last. On an empty bar, a null position appends the menu.
    bar->insertMenu(menus.isEmpty() ? nullptr : menus.back(), m_pMenu);
    if (m_pKeeper->IsOffline()) {
        m_reconnectTimer.start();
    }
}

CArchiveController::~CArchiveController() = default;

void CArchiveController::ConnectKeeper() {
    m_pKeeper->m_fnNotice = [this](const QString& text) {
        // Told on the next turn of the event loop: the keeper may be inside a response
        // handler, and a box opens a nested loop.
        QTimer::singleShot(0, this, [this, text] { Notice(text); });
        // A notice may come as the keeper goes offline, so the retry timer starts here. A timer
        // already running is left alone, so its period is not restarted.
        if (m_pKeeper->IsOffline() && !m_reconnectTimer.isActive()) {
            m_reconnectTimer.start();
        }
    };
}

void CArchiveController::Notice(const QString& text) {
    ShowMessage(m_pFrame, text);
}

void CArchiveController::SetDownloadTiming(CHistoryDownload::Timing timing) {
    // While a download runs its object is kept, so a timing change is ignored until the download
    // ends.
    if (m_pDownload != nullptr && m_pDownload->IsRunning()) {
        return;
    }
    // Deleting the old object also removes its signal connections. On the first call m_pDownload
    // is null and delete does nothing.
    delete m_pDownload;
    // The console's receiver is the window's: its count of bytes tells a damaged index from
    // an empty memory.
    CQuorixView* pConsole = m_pConsole;
    // The lambda copies the console pointer and reads the receiver's count at each call, not now.
    // It gives 0 while the console or its receiver is missing.
    auto bytesReceived = [pConsole]() -> uint64_t {
        return pConsole != nullptr && pConsole->m_pReceiver != nullptr
                   ? pConsole->m_pReceiver->BytesReceived()
                   : 0;
    };
    m_pDownload = new CHistoryDownload(g_pDeviceLink, bytesReceived, m_pKeeper.get(), timing, this);
    connect(m_pDownload, &CHistoryDownload::Progress, this, &CArchiveController::ShowProgress);
    connect(m_pDownload, &CHistoryDownload::Finished, this,
            &CArchiveController::OnDownloadFinished);
}

void CArchiveController::OnTestResult(std::span<const uint8_t> payload,
                                      const CQuorixView::RunConditions& run) {
    const std::optional<MeasurementResult> result = DecodeResult(payload);
    if (!result) {
        return;
    }
    // The entry combines the decoded result with run's parameters and its three memo texts,
    // stamped with the current UTC time.
    const MemoTexts memo = MemoTextsOf(run.memo[0], run.memo[1], run.memo[2]);
    ArchiveEntry entry =
        EntryFromResult(*result, run.parameters, memo, QDateTime::currentDateTimeUtc());
    // An open archive window reloads only when Keep reports the entry stored.
    if (m_pKeeper->Keep(entry) && m_pWindow) {
        m_pWindow->Reload();
    }
}

bool CArchiveController::TakeIndexEntry(std::span<const uint8_t> payload) {
    const std::optional<HistoryIndexEntry> entry = DecodeIndexEntry(payload);
    // Returns false both for an undecodable payload and when the download declines the entry, so
    // the caller cannot tell the two apart.
    return entry && m_pDownload->OnIndexEntry(*entry);
}

bool CArchiveController::TakeRecord(std::span<const uint8_t> payload) {
    const std::optional<StoredRecord> record = DecodeRecord(payload);
    return record && m_pDownload->OnRecord(*record);
}

void CArchiveController::OnRecordShown(std::span<const uint8_t> payload) {
    const std::optional<StoredRecord> record = DecodeRecord(payload);
    if (!record) {
        return;
    }
    ArchiveEntry entry = EntryFromRecord(*record, std::nullopt, QDateTime::currentDateTimeUtc());
    if (m_pKeeper->Keep(entry) && m_pWindow) {
        m_pWindow->Reload();
    }
}

void CArchiveController::OnDownloadAll() {
    if (m_pDownload->IsRunning()) {
        return;
    }
    if (g_pDeviceLink == nullptr || !g_pDeviceLink->IsConnected()) {
        Notice(tr("请先连接仪器"));
        return;
    }
    // A maximum of 0 shows a busy bar until ShowProgress learns the total. Auto close and reset
    // are off, so only OnDownloadFinished closes the dialog.
    m_pProgress = new QProgressDialog(tr("正在读取仪器的记录索引……"), tr("取消"), 0, 0, m_pFrame);
    m_pProgress->setWindowTitle(tr("下载全部记录"));
    m_pProgress->setWindowModality(Qt::WindowModal);
    m_pProgress->setMinimumDuration(0);
    m_pProgress->setAutoClose(false);
    m_pProgress->setAutoReset(false);
    m_pProgressBar = new QProgressBar(m_pProgress);
    m_pProgressBar->setRange(0, 0);
    m_pProgress->setBar(m_pProgressBar);
    // A click on 取消 only reaches the download through Cancel; the dialog itself is closed in
    // OnDownloadFinished.
    connect(m_pProgress, &QProgressDialog::canceled, m_pDownload, &CHistoryDownload::Cancel);
    m_pProgress->show();
    m_pDownload->Start();
}

void CArchiveController::ShowProgress(int done, int total) {
    if (m_pProgress == nullptr) {
        return;
    }
    // The bar is set directly: QProgressDialog::setValue runs the event loop for a modal
    // dialog, and the next record, or a click on 取消 that ends the download and the
    // dialog, would be taken inside the telling of this one.
    m_pProgressBar->setMaximum(total);
    m_pProgressBar->setValue(done);
    m_pProgress->setLabelText(tr("正在下载仪器中的记录：%1 / %2").arg(done).arg(total));
}

void CArchiveController::OnDownloadFinished(const CHistoryDownload::Summary& summary) {
    if (m_pProgress != nullptr) {
        // Closing a QProgressDialog emits canceled, so the connections are cut first to keep that
        // signal from reaching the finished download.
        m_pProgress->disconnect(this);
        m_pProgress->disconnect(m_pDownload);
        m_pProgress->close();
        m_pProgress->deleteLater();
        m_pProgress = nullptr;
        m_pProgressBar = nullptr;
    }
    if (m_pWindow) {
        m_pWindow->Reload();
    }
    Notice(CHistoryDownload::SummaryText(summary));
}

QString CArchiveController::WaitingText() const {
    QStringList lines;
    // Builds one line per queue in the keeper's queue folder. The text is empty when nothing
    // waits.
    for (const WaitingQueue& queue : WaitingQueues(m_pKeeper->QueueFolder())) {
        lines << tr("%1 条测量在本机等待上传到 %2").arg(queue.count).arg(queue.server);
    }
    return lines.join(QLatin1Char('\n'));
}

void CArchiveController::OnOpenArchive() {
    // With no current archive, only a notice is shown. The waiting queues are appended on a new
    // line when there are any.
    if (m_pKeeper->Archive() == nullptr) {
        const QString waiting = WaitingText();
        Notice(tr("档案服务器暂时无法连接，测量保存在本机，连接恢复后可查看。") +
               (waiting.isEmpty() ? QString() : QLatin1Char('\n') + waiting));
        return;
    }
    if (!m_pWindow) {
        // The keeper's archive is asked for at each use: a server archive is replaced when
        // the server comes back.
        CArchiveKeeper* pKeeper = m_pKeeper.get();
        m_pWindow =
            new CArchiveWindow(ArchiveSource([pKeeper] { return pKeeper->Archive(); }), m_pFrame);
        m_pWindow->SetSettingsFolder(ChooseSettingsDirectory(m_strAppDir, UserSettingsDirectory()));
        m_pWindow->m_fnWaiting = [this] { return WaitingText(); };
        // Choosing an entry shows its screen on the console; nothing happens while there is no
        // console.
        connect(m_pWindow, &CArchiveWindow::ShowEntry, this, [this](const QString& screen) {
            if (m_pConsole != nullptr) {
                m_pConsole->ShowScreen(screen);
            }
        });
    }
    m_pWindow->show();
    m_pWindow->raise();
    m_pWindow->activateWindow();
}

void CArchiveController::OnArchiveServer() {
    bool ok = false;
    // A URL stored before passwords were refused is shown without its password.
    const QString current =
        QUrl(QString::fromStdString(LoadArchiveServer(m_strAppDir))).toString(QUrl::RemovePassword);
    const QString url =
        QInputDialog::getText(m_pFrame, tr("档案服务器"),
                              tr("团队共用的 PostgreSQL 档案地址（留空则使用本机档案）：\n"
                                 "例如 postgresql://用户@服务器:5432/quorix"),
                              QLineEdit::Normal, current, &ok);
    if (!ok) {
        return;
    }
    const QString trimmed = url.trimmed();
    // An empty address is accepted, which the prompt presents as using the local archive. Any
    // other address must pass IsPostgresTarget.
    if (!trimmed.isEmpty() && !IsPostgresTarget(trimmed)) {
        Notice(tr("地址应以 postgresql:// 开头"));
        return;
    }
    std::string why;
    if (!SaveArchiveServer(m_strAppDir, trimmed.toStdString(), &why)) {
        Notice(tr("无法保存档案服务器设置：%1").arg(QString::fromStdString(why)));
        return;
    }
    Notice(tr("档案服务器设置已保存，重新启动程序后生效。"));
}
