#include "app/MainFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <vector>

#include "app/Resource.h"
#include "app/archive/ArchiveController.h"
#include "app/dialogs/AboutDlg.h"
#include "app/dialogs/ComDlg.h"
#include "app/dialogs/HelpDocument.h"
#include "archive/ArchiveKeeper.h"
#include "console/QuorixView.h"
#include "export/PrintJob.h"
#include "export/RecordFile.h"
#include "platform/AppIcons.h"
#include "platform/MessageBox.h"
#include "settings/Language.h"
#include "settings/PortSettings.h"

namespace {
struct ToolBarEntry {
    int nCommand;  // 0: separator
    const char* caption;
    const char* icon;
};

// Entry 0 is the connect button whose caption follows the connection.
constexpr ToolBarEntry kToolBarEntries[] = {
    {ID_CONNECT, QT_TRANSLATE_NOOP("CMainFrame", "连接设备"), "connect.svg"},
    {ID_SETTINGS, QT_TRANSLATE_NOOP("CMainFrame", "通讯设置"), "settings.svg"},
    {0, "", nullptr},
    {ID_SAVE_RECORD, QT_TRANSLATE_NOOP("CMainFrame", "保存"), "save.svg"},
    {ID_PRINT_RECORD, QT_TRANSLATE_NOOP("CMainFrame", "打印"), "print.svg"},
    {0, "", nullptr},
    {ID_HELP_DOCUMENT, QT_TRANSLATE_NOOP("CMainFrame", "帮助"), "help.svg"},
    {ID_TOOLBAR_EXIT, QT_TRANSLATE_NOOP("CMainFrame", "退出"), "exit.svg"},
};

struct MenuEntry {
    int nCommand;  // 0: separator
    const char* text;
};

constexpr MenuEntry kFileMenu[] = {
    {ID_CONNECT, QT_TRANSLATE_NOOP("CMainFrame", "连接(&L)")},
    {ID_SETTINGS, QT_TRANSLATE_NOOP("CMainFrame", "设置(&S)")},
    {0, ""},
    {ID_SAVE_RECORD, QT_TRANSLATE_NOOP("CMainFrame", "保存(&S)")},
    {ID_PRINT_RECORD, QT_TRANSLATE_NOOP("CMainFrame", "打印(&P)")},
    {0, ""},
    {ID_APP_EXIT, QT_TRANSLATE_NOOP("CMainFrame", "退出(&X)")},
};
constexpr MenuEntry kHelpMenu[] = {
    {ID_HELP_DOCUMENT, QT_TRANSLATE_NOOP("CMainFrame", "帮助(&H)")},
    {ID_APP_ABOUT, QT_TRANSLATE_NOOP("CMainFrame", "关于 vurarerizi(&A)...")},
};

// Texts asked for when shown, so that they come in the language loaded at start-up.
QString NoPortText() {
    return CMainFrame::tr("没有连接串口");
}
QString NoDeviceText() {
    return CMainFrame::tr("没有连接设备");
}
QString ConnectCaption() {
    return CMainFrame::tr("连接设备");
}

// Lock indicators: pane index, text, name of the keyboard LED in /sys/class/leds.
struct LockIndicator {
    int nPane;
    const char* text;
    const char* led;
};
constexpr LockIndicator kLockIndicators[] = {
    {4, "CAP", "capslock"},
    {5, "NUM", "numlock"},
    {6, "SCRL", "scrolllock"},
};

// True when any keyboard's LED of that name is lit. Without readable LEDs (no keyboard, a
// virtual display) the lock counts as off.
bool IsLockLedOn(const char* led) {
    const QDir leds(QStringLiteral("/sys/class/leds"));
    const QStringList names =
        leds.entryList({QStringLiteral("*::") + QLatin1String(led)},
                       QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        QFile brightness(leds.filePath(name + QStringLiteral("/brightness")));
        if (brightness.open(QIODevice::ReadOnly) && brightness.readAll().trimmed().toInt() > 0) {
            return true;
        }
    }
    return false;
}
}  // namespace

QString FormatClockText(const QDateTime& time) {
    return CMainFrame::tr("时间: ") + time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString FormatPortOpenedText(int nPort, int nBaud) {
    return CMainFrame::tr("COM%1已打开，波特率为%2bps").arg(nPort).arg(nBaud);
}

QString FormatPortInUseText(int nPort, const std::string& strDevice) {
    return CMainFrame::tr("串口COM%1（%2）正被其他程序使用，请先关闭该程序再打开串口")
        .arg(nPort)
        .arg(QString::fromStdString(strDevice));
}

CMainFrame::CMainFrame(int nPort, int nBaud, std::string strAppDir, QWidget* parent)
    : QMainWindow(parent),
      m_strAppDir(std::move(strAppDir)),
      m_receiver(this, [this] { m_bridge.Post([this] { m_receiver.OnPortFrame(); }); }) {
    // The title never shows a document name.
    setWindowTitle(QStringLiteral("vurarerizi"));
    setWindowIcon(LoadSvgIcon(QStringLiteral("quorix.svg")));

    CreateMenu();
    CreateToolBar();
    CreateStatusBar();

    m_clockTimer.setInterval(kClockPeriodMs);
    connect(&m_clockTimer, &QTimer::timeout, this, [this] { OnTimer(ID_TIMER_CLOCK); });
    m_clockTimer.start();

    m_pLink = std::make_unique<CDeviceLink>(this);
    g_pDeviceLink = m_pLink.get();
    OpenConfiguredPort(nPort, nBaud);

    CreateView();
}

CMainFrame::~CMainFrame() {
    m_clockTimer.stop();
    // The link's monitor thread posts to this window: end it while the bridge still exists.
    if (g_pDeviceLink == m_pLink.get()) {
        g_pDeviceLink = nullptr;
    }
    m_pLink.reset();
}

// The command map: the handler each menu entry and toolbar button runs.
void CMainFrame::ConnectCommand(QAction* action, int nCommand) {
    void (CMainFrame::*handler)() = nullptr;
    switch (nCommand) {
        case ID_CONNECT:
            handler = &CMainFrame::OnConnect;
            break;
        case ID_SETTINGS:
            handler = &CMainFrame::OnSettings;
            break;
        case ID_SAVE_RECORD:
            handler = &CMainFrame::OnSaveRecord;
            break;
        case ID_PRINT_RECORD:
            handler = &CMainFrame::OnPrintRecord;
            break;
        case ID_HELP_DOCUMENT:
            handler = &CMainFrame::OnHelpDocument;
            break;
        case ID_APP_ABOUT:
            handler = &CMainFrame::OnAppAbout;
            break;
        case ID_TOOLBAR_EXIT:
            handler = &CMainFrame::OnToolbarExit;
            break;
        case ID_APP_EXIT:
            // Closing the window reaches the close handling.
            connect(action, &QAction::triggered, this, &QWidget::close);
            return;
        default:
            return;
    }
    connect(action, &QAction::triggered, this, handler);
}

void CMainFrame::CreateMenu() {
    auto addEntries = [this](QMenu* menu, std::span<const MenuEntry> entries) {
        for (const MenuEntry& entry : entries) {
            if (entry.nCommand == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(tr(entry.text));
            action->setData(entry.nCommand);
            ConnectCommand(action, entry.nCommand);
        }
    };

    addEntries(menuBar()->addMenu(tr("文件(&F)")), kFileMenu);

    QMenu* view = menuBar()->addMenu(tr("视图(&V)"));
    m_pViewMenu = view;
    m_pViewToolBar = view->addAction(tr("工具栏(&T)"));
    m_pViewToolBar->setData(ID_VIEW_TOOLBAR);
    m_pViewToolBar->setCheckable(true);
    m_pViewToolBar->setChecked(true);
    m_pViewStatusBar = view->addAction(tr("状态栏(&S)"));
    m_pViewStatusBar->setData(ID_VIEW_STATUS_BAR);
    m_pViewStatusBar->setCheckable(true);
    m_pViewStatusBar->setChecked(true);

    addEntries(menuBar()->addMenu(tr("帮助(&H)")), kHelpMenu);
}

void CMainFrame::AddLanguageMenu() {
    // The language takes effect at the next start: every text is looked up once, when shown.
    m_pViewMenu->addSeparator();
    QMenu* language = m_pViewMenu->addMenu(tr("语言(&G)"));
    auto* languages = new QActionGroup(language);
    const std::optional<UiLanguage> saved = LoadLanguage(m_strAppDir);
    const std::pair<QString, std::optional<UiLanguage>> choices[] = {
        {tr("跟随系统"), std::nullopt},
        {QStringLiteral("中文"), UiLanguage::Chinese},
        {QStringLiteral("English"), UiLanguage::English}};
    for (const auto& [text, choice] : choices) {
        QAction* action = language->addAction(text);
        action->setCheckable(true);
        action->setChecked(choice == saved);
        languages->addAction(action);
        connect(action, &QAction::triggered, this, [this, choice] { OnLanguage(choice); });
    }
}

void CMainFrame::CreateToolBar() {
    m_wndToolBar = new QToolBar(tr("工具栏"), this);
    m_wndToolBar->setObjectName(QStringLiteral("toolbar"));
    m_wndToolBar->setMovable(false);
    m_wndToolBar->setFloatable(false);
    m_wndToolBar->setIconSize(QSize(32, 32));
    m_wndToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_wndToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);

    for (const ToolBarEntry& entry : kToolBarEntries) {
        if (entry.nCommand == 0) {
            m_wndToolBar->addSeparator();
            continue;
        }
        QAction* action =
            m_wndToolBar->addAction(LoadSvgIcon(QString::fromUtf8(entry.icon)), tr(entry.caption));
        action->setData(entry.nCommand);
        ConnectCommand(action, entry.nCommand);
    }

    connect(m_pViewToolBar, &QAction::toggled, m_wndToolBar, &QWidget::setVisible);
    connect(m_wndToolBar, &QToolBar::visibilityChanged, m_pViewToolBar, &QAction::setChecked);
}

void CMainFrame::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    auto makePane = [bar](const QString& text) {
        auto* pane = new QLabel(text, bar);
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pane->setTextFormat(Qt::PlainText);
        return pane;
    };

    // Pane 0, the message pane, gives way to command prompts while they are shown.
    m_panes[0] = makePane(tr("就绪"));
    bar->addWidget(m_panes[0], 1);

    const std::pair<QString, int> fixedPanes[] = {
        {NoPortText(), 250}, {NoDeviceText(), 200}, {tr("时间: "), 200}};
    int nIndex = m_nPanePort;
    for (const auto& [text, width] : fixedPanes) {
        m_panes[nIndex] = makePane(text);
        m_panes[nIndex]->setFixedWidth(width);
        bar->addPermanentWidget(m_panes[nIndex]);
        ++nIndex;
    }

    // Lock indicators: sized for their text, which shows while the lock is on.
    for (const LockIndicator& lock : kLockIndicators) {
        QLabel* pane = makePane(QString());
        pane->setAlignment(Qt::AlignCenter);
        pane->setFixedWidth(pane->fontMetrics().horizontalAdvance(QLatin1String(lock.text)) + 12);
        bar->addPermanentWidget(pane);
        m_panes[static_cast<size_t>(lock.nPane)] = pane;
    }
    UpdateLockIndicators();

    connect(m_pViewStatusBar, &QAction::toggled, bar, &QWidget::setVisible);
}

// The one place where the central view is created: the measurement console, which gets
// every response and counts the progress frames in the receiver.
void CMainFrame::CreateView() {
    m_pConsole = new CQuorixView(this);
    m_pConsole->m_pReceiver = &m_receiver;
    setCentralWidget(m_pConsole);
    m_pView = m_pConsole;
    connect(m_pConsole, &CQuorixView::RecordShown, this, &CMainFrame::OnRecordShown);
    m_pConsole->OnInitialUpdate();
}

void CMainFrame::OpenConfiguredPort(int nPort, int nBaud) {
    // Port numbers the driver cannot take (from a hand-edited Config.ini) fail like a port
    // that cannot be opened. The baud rate goes to the driver as it stands, which reports a
    // rate it cannot set.
    if (nPort >= 1) {
        m_pLink->OpenPort(nPort, nBaud);
    }
    if (m_pLink->IsPortOpen()) {
        ReportPortOpened(nPort, nBaud);
    } else if (nPort >= 1) {
        // A second copy of the program, or another serial program, has the port.
        ReportPortInUse(nPort);
    }
}

void CMainFrame::ReportPortOpened(int nPort, int nBaud) {
    m_bPortGoneReported = false;
    m_nPortInUse = nPort;
    m_nBaudInUse = nBaud;
    // Nothing of a frame begun on another line (or before a reopen) belongs to this one.
    m_receiver.Reset();
    SetPaneText(m_nPanePort, FormatPortOpenedText(nPort, nBaud));
}

bool CMainFrame::ReportPortInUse(int nPort) {
    if (!m_pLink->m_port.IsInUseElsewhere()) {
        return false;
    }
    ShowMessage(this, FormatPortInUseText(nPort, m_pLink->m_port.GetDevicePath()));
    return true;
}

void CMainFrame::SetPaneText(int nIndex, const QString& text) {
    if (nIndex >= 0 && nIndex < static_cast<int>(m_panes.size())) {
        m_panes[static_cast<size_t>(nIndex)]->setText(text);
    }
}

QString CMainFrame::GetPaneText(int nIndex) const {
    if (nIndex >= 0 && nIndex < static_cast<int>(m_panes.size())) {
        return m_panes[static_cast<size_t>(nIndex)]->text();
    }
    return {};
}

void CMainFrame::SetToolBarButtonText(int nIndex, const QString& text) {
    const QList<QAction*> actions = m_wndToolBar->actions();
    if (nIndex >= 0 && nIndex < actions.size()) {
        actions[nIndex]->setText(text);
    }
}

QString CMainFrame::GetToolBarButtonText(int nIndex) const {
    const QList<QAction*> actions = m_wndToolBar->actions();
    return nIndex >= 0 && nIndex < actions.size() ? actions[nIndex]->text() : QString();
}

void CMainFrame::OnTimer(int nIDEvent) {
    if (nIDEvent == ID_TIMER_CLOCK) {
        SetPaneText(m_nPaneTime, FormatClockText(QDateTime::currentDateTime()));
        UpdateLockIndicators();
    }
}

void CMainFrame::UpdateLockIndicators() {
    for (const LockIndicator& lock : kLockIndicators) {
        SetPaneText(lock.nPane, IsLockLedOn(lock.led) ? QLatin1String(lock.text) : QString());
    }
}

// ---- port messages ----

void CMainFrame::PostToOwner(std::function<void()> fn) {
    m_bridge.Post(std::move(fn));
}

void CMainFrame::OnPortMessage(unsigned msg, unsigned wParam, unsigned /*lParam*/) {
    switch (msg) {
        case WM_PORT_RXCHAR:
            m_receiver.OnPortRxChar(static_cast<uint8_t>(wParam));
            break;
        case WM_PORT_IDLE:
            m_receiver.DropPartialFrame();
            break;
        case WM_PORT_GONE:
            OnPortGone();
            break;
        default:
            break;
    }
}

void CMainFrame::OnPortError(const PortError& error) {
    ShowApplicationError(QString::fromStdString(FormatPortError(error)));
}

void CMainFrame::OnPortGone() {
    // A report about a port that has been replaced by a newly opened one is stale.
    if (m_pLink->IsPortOpen() || m_bPortGoneReported) {
        return;
    }
    m_bPortGoneReported = true;
    ShowPortClosed();
    ShowMessage(this, tr("串口设备已断开，请检查连接后重新进行通讯设置"));
}

void CMainFrame::ShowPortClosed() {
    m_receiver.Reset();
    SetPaneText(m_nPanePort, NoPortText());
    // Without the line the instrument is no longer connected either.
    m_pLink->SetConnected(false);
    SetToolBarButtonText(0, ConnectCaption());
    SetPaneText(m_nPaneDevice, NoDeviceText());
    if (m_pConsole != nullptr) {
        // A run cut off by the lost line ends here.
        m_pConsole->OnConnectionLost();
    }
    if (m_pView != nullptr) {
        m_pView->OnDisconnected();
    }
}

// ---- commands ----

void CMainFrame::OnConnect() {
    if (!m_pLink->IsPortOpen()) {
        ShowMessage(this, tr("请先进行端口配置"));
        return;
    }
    if (!m_pLink->IsConnected()) {
        // Nothing else changes until the instrument answers.
        m_pLink->Connect();
        return;
    }
    // The console stays enabled until the instrument answers that it has disconnected.
    m_pLink->Disconnect();
    SetToolBarButtonText(0, ConnectCaption());
    SetPaneText(m_nPaneDevice, NoDeviceText());
}

void CMainFrame::OnSettings() {
    if (m_pLink->IsPortOpen()) {
        if (ShowMessage(this, tr("串口已连接，是否需要关闭？"), BoxButtons::YesNo) ==
            BoxAnswer::Yes) {
            m_pLink->ClosePort();
            // The window then looks as after the line has gone, without that report.
            m_bPortGoneReported = true;
            ShowPortClosed();
        }
        return;
    }
    CComDlg dlg(this, this);
    dlg.exec();
}

// The text of the console's status panel.
QString CMainFrame::PanelText() const {
    return m_pConsole != nullptr ? m_pConsole->m_strScreen : QString();
}

// The text saved is the one shown when the save dialog is confirmed.
void CMainFrame::OnSaveRecord() {
    SaveRecord(this, [this] { return PanelText(); });
}

CPrintJob* CMainFrame::PrintJob() {
    if (m_pPrintJob == nullptr) {
        m_pPrintJob = new CPrintJob(this);
        connect(m_pPrintJob, &CPrintJob::StatusText, this, [this](const QString& text, int ms) {
            if (text.isEmpty()) {
                statusBar()->clearMessage();
            } else {
                statusBar()->showMessage(text, ms);
            }
        });
    }
    return m_pPrintJob;
}

// Returns at once: LibreOffice is driven by a helper process while the window goes on.
void CMainFrame::OnPrintRecord() {
    PrintJob()->Start(PanelText());
}

// The operator may print the record now: LibreOffice is made ready in the background, so that
// the first print does not wait for its start.
void CMainFrame::OnRecordShown() {
    if (m_bPreparePrint) {
        PrintJob()->Prepare();
    }
}

void CMainFrame::OnHelpDocument() {
    // help.doc in the current directory, else the installed manual.
    OpenHelpDocument(this);
}

void CMainFrame::OnToolbarExit() {
    close();
}

void CMainFrame::OnAppAbout() {
    CAboutDlg dlg(this, QString::fromStdString(SettingsFilePath(m_strAppDir)));
    dlg.exec();
}

void CMainFrame::OnLanguage(std::optional<UiLanguage> language) {
    std::string why;
    if (!SaveLanguage(m_strAppDir, language, &why)) {
        ShowMessage(this, tr("无法保存语言设置：%1").arg(QString::fromStdString(why)));
        return;
    }
    ShowMessage(this, tr("语言设置已保存，重新启动程序后生效。"));
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The instrument learns that the host has gone: the disconnect frame is written before
    // the monitor thread is told to end.
    m_pLink->Disconnect();
    m_pLink->WaitUntilSent(kCloseWait);
    m_pLink->ClosePort();
    if (m_pPrintJob != nullptr) {
        m_pPrintJob->EndSession();
    }
    QMainWindow::closeEvent(event);
}

// ---- responses ----

void CMainFrame::OnConnectAck(std::span<const uint8_t> payload) {
    // The box runs a nested event loop: keep a copy of the payload for the steps after it.
    const std::vector<uint8_t> memo(payload.begin(), payload.end());
    ShowMessage(this, tr("连接成功"));
    SetPaneText(m_nPaneDevice, tr("设备连接成功"));
    m_pLink->SetConnected(true);
    SetToolBarButtonText(0, tr("断开连接"));
    if (m_pView != nullptr) {
        m_pView->OnConnectAck(memo);
    }
}

void CMainFrame::OnParametersRead(std::span<const uint8_t> payload) {
    ToView(&CResponseHandler::OnParametersRead, payload);
}

void CMainFrame::OnHistoryIndexEntry(std::span<const uint8_t> payload) {
    if (m_pArchive != nullptr && m_pArchive->TakeIndexEntry(payload)) {
        return;
    }
    ToView(&CResponseHandler::OnHistoryIndexEntry, payload);
}

void CMainFrame::OnDisconnected() {
    ToView(&CResponseHandler::OnDisconnected);
}

void CMainFrame::OnHistoryCleared() {
    ToView(&CResponseHandler::OnHistoryCleared);
}

void CMainFrame::OnMemoSaved(MemoField field) {
    ToView(&CResponseHandler::OnMemoSaved, field);
}

void CMainFrame::OnPrintDone() {
    ToView(&CResponseHandler::OnPrintDone);
}

void CMainFrame::OnHistoryUpload() {
    ToView(&CResponseHandler::OnHistoryUpload);
}

void CMainFrame::OnSaveDone() {
    ToView(&CResponseHandler::OnSaveDone);
}

void CMainFrame::OnHistoryRecord(std::span<const uint8_t> payload) {
    if (m_pArchive != nullptr && m_pArchive->TakeRecord(payload)) {
        return;
    }
    ToView(&CResponseHandler::OnHistoryRecord, payload);
    if (m_pArchive != nullptr) {
        m_pArchive->OnRecordShown(payload);
    }
}

void CMainFrame::OnTitleScreen() {
    ToView(&CResponseHandler::OnTitleScreen);
}

void CMainFrame::OnPowerOff() {
    ToView(&CResponseHandler::OnPowerOff);
}

void CMainFrame::OnPowerRamp(uint8_t p0) {
    ToView(&CResponseHandler::OnPowerRamp, p0);
}

void CMainFrame::OnTestPreparing(uint8_t p0) {
    ToView(&CResponseHandler::OnTestPreparing, p0);
}

void CMainFrame::OnTestProgress(std::span<const uint8_t> payload, int count) {
    ToView(&CResponseHandler::OnTestProgress, payload, count);
}

void CMainFrame::OnTestResult(std::span<const uint8_t> payload) {
    ToView(&CResponseHandler::OnTestResult, payload);
    if (m_pArchive != nullptr) {
        m_pArchive->OnTestResult(payload, m_pConsole != nullptr ? m_pConsole->LastRunConditions()
                                                                : CQuorixView::RunConditions{});
    }
}

void CMainFrame::SetArchive(std::unique_ptr<CArchiveKeeper> pKeeper) {
    delete m_pArchive;
    m_pArchive = pKeeper ? new CArchiveController(this, m_strAppDir, m_pConsole, std::move(pKeeper))
                         : nullptr;
}

void CMainFrame::OnPowerError(uint8_t p0) {
    ToView(&CResponseHandler::OnPowerError, p0);
}

void CMainFrame::OnPowerOutput() {
    ToView(&CResponseHandler::OnPowerOutput);
}
