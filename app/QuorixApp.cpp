#include "app/QuorixApp.h"

#include <QScreen>

#include "app/MainFrame.h"
#include "app/PortSettings.h"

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
    return true;
}
