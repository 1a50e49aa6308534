#include "app/QuorixApp.h"

#include <QCoreApplication>
#include <QScreen>
#include <QStringList>

#include "app/ArchiveLocation.h"
#include "app/MainFrame.h"
#include "app/PortSettings.h"
#include "archive/ArchiveKeeper.h"
#include "platform/MessageBox.h"

CQuorixApp::CQuorixApp(std::string strAppDir) : m_strAppDir(std::move(strAppDir)) {}

CQuorixApp::~CQuorixApp() = default;

bool CQuorixApp::InitInstance() {
    LoadPortSettings(m_strAppDir, &m_nPort, &m_nBaud);
    m_pMainWnd = std::make_unique<CMainFrame>(m_nPort, m_nBaud, m_strAppDir);
    // Sized to the screen first, so that the window fills it also where no window manager
    // carries out the maximising (a bare X server such as Xvfb).
    if (QScreen* screen = m_pMainWnd->screen()) {
        m_pMainWnd->setGeometry(screen->availableGeometry());
    }
    m_pMainWnd->showMaximized();
    OpenArchive();
    return true;
}

void CQuorixApp::OpenArchive() {
    // Without an archive the program still measures; it says once why nothing is kept.
    auto pKeeper = std::make_unique<CArchiveKeeper>(
        ArchiveTarget(QCoreApplication::arguments(), m_strAppDir), ArchiveFolder(m_strAppDir));
    // What opening has to tell (a server away, a queue sent) is shown once the window has
    // its archive.
    QStringList notices;
    pKeeper->m_fnNotice = [&notices](const QString& text) { notices << text; };
    QString error;
    if (!pKeeper->Open(&error)) {
        ShowMessage(m_pMainWnd.get(),
                    QStringLiteral("测量档案无法打开，本次测量不会存档：\n%1").arg(error));
        return;
    }
    m_pMainWnd->SetArchive(std::move(pKeeper));
    for (const QString& text : notices) {
        ShowMessage(m_pMainWnd.get(), text);
    }
}
