#pragma once
// CMainFrame: the program's only top-level window. It carries the menu, the toolbar and the
// status bar with its clock, creates the device link and opens the configured port, owns
// the serial driver's messages and the response receiver, and forwards every response of
// the instrument to the console view.

#include <QDateTime>
#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/dialogs/ComDlg.h"
#include "platform/UiBridge.h"
#include "protocol/DeviceLink.h"
#include "protocol/ResponseHandler.h"
#include "protocol/ResponseReceiver.h"
#include "serial/PortOwner.h"
#include "settings/Language.h"

class CArchiveController;
class CArchiveKeeper;
class CPrintJob;
class CQuorixView;
class QAction;
class QLabel;
class QMenu;
class QToolBar;

// "时间: %Y-%m-%d %H:%M:%S"
QString FormatClockText(const QDateTime& time);
// "COM%d已打开，波特率为%dbps"
QString FormatPortOpenedText(int nPort, int nBaud);
// The port could not be opened because another program holds it; names the device.
QString FormatPortInUseText(int nPort, const std::string& strDevice);

class CMainFrame : public QMainWindow,
                   public CPortOwner,
                   public CResponseHandler,
                   public CComDlgHost {
    Q_OBJECT
public:
    // Opens port nPort at nBaud once the window is built; strAppDir is where the settings
    // dialog writes Config.ini.
    CMainFrame(int nPort, int nBaud, std::string strAppDir, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Status bar panes by index, and toolbar entries by index (separators included).
    void SetPaneText(int nIndex, const QString& text);
    QString GetPaneText(int nIndex) const;
    void SetToolBarButtonText(int nIndex, const QString& text);
    QString GetToolBarButtonText(int nIndex) const;
    QToolBar* GetToolBar() const { return m_wndToolBar; }
    // Shows the newly opened port in the port pane.
    void ReportPortOpened(int nPort, int nBaud) override;
    // Tells the operator that port nPort is held by another program, when that is why the
    // last open failed; false (and nothing shown) otherwise.
    bool ReportPortInUse(int nPort) override;
    // The port and rate opened last (COM1 and 9600 before any): the settings dialog offers
    // them again.
    int GetPortInUse() const override { return m_nPortInUse; }
    int GetBaudInUse() const override { return m_nBaudInUse; }
    const std::string& GetAppDir() const override { return m_strAppDir; }
    // The handler that responses are forwarded to: the console view, or a test's recorder.
    void SetView(CResponseHandler* pView) { m_pView = pView; }
    // The measurement console that fills the window.
    CQuorixView* GetConsoleView() const { return m_pConsole; }
    // The print command's job; null until the first print or the first record shown.
    CPrintJob* GetPrintJob() const { return m_pPrintJob; }
    // Whether LibreOffice is made ready in the background once a record is shown, so that the
    // first print does not wait for its start (the program turns it on; off until then).
    void SetPrintPreparation(bool bOn) { m_bPreparePrint = bOn; }
    bool GetPrintPreparation() const { return m_bPreparePrint; }
    // Adds the choice of the language of the next start to the view menu (the program does;
    // the window's own tests see the menus without it).
    void AddLanguageMenu();
    // Keeps measurements in the archive from now on (its menu joins the menu bar).
    void SetArchive(std::unique_ptr<CArchiveKeeper> pKeeper);
    CArchiveController* GetArchive() const { return m_pArchive; }

    int m_nPanePort = 1;
    int m_nPaneDevice = 2;
    int m_nPaneTime = 3;

    // Longest wait on closing for the disconnect frame to reach the line.
    static constexpr std::chrono::milliseconds kCloseWait{500};

    // CPortOwner
    void PostToOwner(std::function<void()> fn) override;
    void OnPortMessage(unsigned msg, unsigned wParam, unsigned lParam) override;
    void OnPortError(const PortError& error) override;

    // CResponseHandler: the connect acknowledgement is the frame's own; every response is
    // forwarded to the console view.
    void OnConnectAck(std::span<const uint8_t> payload) override;
    void OnParametersRead(std::span<const uint8_t> payload) override;
    void OnHistoryIndexEntry(std::span<const uint8_t> payload) override;
    void OnDisconnected() override;
    void OnHistoryCleared() override;
    void OnMemoSaved(MemoField field) override;
    void OnPrintDone() override;
    void OnHistoryUpload() override;
    void OnSaveDone() override;
    void OnHistoryRecord(std::span<const uint8_t> payload) override;
    void OnTitleScreen() override;
    void OnPowerOff() override;
    void OnPowerRamp(uint8_t p0) override;
    void OnTestPreparing(uint8_t p0) override;
    void OnTestProgress(std::span<const uint8_t> payload, int count) override;
    void OnTestResult(std::span<const uint8_t> payload) override;
    void OnPowerError(uint8_t p0) override;
    void OnPowerOutput() override;

public slots:
    void OnConnect();
    void OnSettings();
    void OnSaveRecord();
    void OnPrintRecord();
    void OnHelpDocument();
    void OnToolbarExit();
    void OnAppAbout();
    void OnTimer(int nIDEvent);
    // Saves the language of the next start (nothing: follow the system).
    void OnLanguage(std::optional<UiLanguage> language);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void ConnectCommand(QAction* action, int nCommand);
    void CreateMenu();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateView();
    void OpenConfiguredPort(int nPort, int nBaud);
    void OnPortGone();
    void OnRecordShown();
    // The print command's job, made on first use.
    CPrintJob* PrintJob();
    // The window without a port: panes, connect caption, connected flag, receiver and
    // console as after the line has gone.
    void ShowPortClosed();
    void UpdateLockIndicators();
    QString PanelText() const;
    // Hands a response on to the console view; dropped while there is none.
    template <typename... Params, typename... Args>
    void ToView(void (CResponseHandler::*handler)(Params...), Args... args) {
        if (m_pView != nullptr) {
            (m_pView->*handler)(args...);
        }
    }

    std::string m_strAppDir;
    CUiBridge m_bridge;
    std::unique_ptr<CDeviceLink> m_pLink;
    CResponseReceiver m_receiver;
    // Where responses go: the console view (while it is null, responses are dropped).
    CResponseHandler* m_pView = nullptr;       // where responses go (normally m_pConsole)
    CQuorixView* m_pConsole = nullptr;         // the console filling the window: panel, run state
    CArchiveController* m_pArchive = nullptr;  // child of the window

    QToolBar* m_wndToolBar = nullptr;
    std::array<QLabel*, 7> m_panes{};
    QMenu* m_pViewMenu = nullptr;
    QAction* m_pViewToolBar = nullptr;
    QAction* m_pViewStatusBar = nullptr;
    QTimer m_clockTimer;
    bool m_bPortGoneReported = false;
    int m_nPortInUse = 1;
    int m_nBaudInUse = 9600;
    CPrintJob* m_pPrintJob = nullptr;
    bool m_bPreparePrint = false;
};
