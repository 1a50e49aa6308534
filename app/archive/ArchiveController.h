#pragma once
// CArchiveController: the main window's part of the measurement archive. It keeps every
// final result of a live run and every record read from the instrument, runs 下载全部记录
// with its progress dialog, opens the archive window, and tells the operator about the
// archive server. The main window owns it and calls its hooks from the response handlers.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "app/archive/HistoryDownload.h"
#include "console/QuorixView.h"

class CArchiveKeeper;
class CArchiveWindow;
class QMainWindow;
class QMenu;
class QProgressBar;
class QProgressDialog;

class CArchiveController : public QObject {
    Q_OBJECT
public:
    // The archive menu goes into pFrame's menu bar; strAppDir is the folder of archive.ini;
    // stored records and archived measurements are shown on pConsole.
    CArchiveController(QMainWindow* pFrame, std::string strAppDir, CQuorixView* pConsole,
                       std::unique_ptr<CArchiveKeeper> pKeeper);
    ~CArchiveController() override;

    CArchiveKeeper* Keeper() const { return m_pKeeper.get(); }
    CHistoryDownload* Download() const { return m_pDownload; }
    // The archive menu (测量档案, 下载全部记录, 档案服务器...).
    QMenu* Menu() const { return m_pMenu; }

    // Hooks of the main window's response handlers. The take hooks return true when a
    // download consumed the response (the console does not see it then).
    void OnTestResult(std::span<const uint8_t> payload, const CQuorixView::RunConditions& run);
    bool TakeIndexEntry(std::span<const uint8_t> payload);
    bool TakeRecord(std::span<const uint8_t> payload);
    // A record the console showed (after a click in its history list).
    void OnRecordShown(std::span<const uint8_t> payload);

    // Time-outs of the download (tests shorten them).
    void SetDownloadTiming(CHistoryDownload::Timing timing);

public slots:
    void OnDownloadAll();
    void OnOpenArchive();
    void OnArchiveServer();

private:
    void Notice(const QString& text);
    // How many measurements wait in the local queues, for which server; empty when none.
    QString WaitingText() const;
    void ConnectKeeper();
    void ShowProgress(int done, int total);
    void OnDownloadFinished(const CHistoryDownload::Summary& summary);

    QMainWindow* m_pFrame;
    std::string m_strAppDir;
    CQuorixView* m_pConsole;
    std::unique_ptr<CArchiveKeeper> m_pKeeper;
    CHistoryDownload* m_pDownload = nullptr;
    QProgressDialog* m_pProgress = nullptr;
    QProgressBar* m_pProgressBar = nullptr;  // m_pProgress's bar
    QPointer<CArchiveWindow> m_pWindow;
    QMenu* m_pMenu = nullptr;
    QTimer m_reconnectTimer;  // while the archive server is away
};
