#include "app/QuorixApp.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QStringList>

#include "app/MainFrame.h"
#include "archive/ArchiveKeeper.h"
#include "platform/MessageBox.h"
#include "serial/PortMap.h"
#include "settings/ArchiveLocation.h"
#include "settings/PortSettings.h"

CQuorixApp::CQuorixApp(std::string strAppDir, StartOptions options)
    : m_strAppDir(std::move(strAppDir)), m_options(std::move(options)) {}

CQuorixApp::~CQuorixApp() = default;

bool CQuorixApp::InitInstance() {
    LoadPortSettings(m_strAppDir, &m_nPort, &m_nBaud);
    ApplyStartOptions();
    m_pMainWnd = std::make_unique<CMainFrame>(m_nPort, m_nBaud, m_strAppDir);
    m_pMainWnd->SetPrintPreparation(true);
    m_pMainWnd->AddLanguageMenu();
    // Sized to the screen first, so that the window fills it also where no window manager
    // carries out the maximising (a bare X server such as Xvfb).
    if (QScreen* screen = m_pMainWnd->screen()) {
        m_pMainWnd->setGeometry(screen->availableGeometry());
    }
    m_pMainWnd->showMaximized();
    OpenArchive();
    return true;
}

void CQuorixApp::ApplyStartOptions() {
    if (m_options.nPort) {
        m_nPort = *m_options.nPort;
    }
    if (!m_options.strDevice.isEmpty()) {
        // /dev/ttyS<k> is COM(k+1) anyway. Any other device stands in for the configured
        // port number (COM1 when the file's number is unusable) for this run.
        static const QRegularExpression kTtyS(QStringLiteral("^/dev/ttyS([0-9]{1,3})$"));
        const QRegularExpressionMatch match = kTtyS.match(m_options.strDevice);
        if (match.hasMatch() && IsValidPortNumber(match.captured(1).toInt() + 1)) {
            m_nPort = match.captured(1).toInt() + 1;
        } else {
            if (!IsValidPortNumber(m_nPort)) {
                m_nPort = 1;
            }
            SetPortDevice(m_nPort, m_options.strDevice.toStdString());
        }
    }
    if (m_options.nBaud) {
        m_nBaud = *m_options.nBaud;
    }
}

void CQuorixApp::OpenArchive() {
    // Without an archive the program still measures; it says once why nothing is kept.
    auto pKeeper = std::make_unique<CArchiveKeeper>(
        QString::fromStdString(ArchiveTarget(m_options.strArchive.toStdString(), m_strAppDir)),
        QString::fromStdString(ArchiveFolder(m_strAppDir)));
    // What opening has to tell (a server away, a queue sent) is shown once the window has
    // its archive.
    QStringList notices;
    pKeeper->m_fnNotice = [&notices](const QString& text) { notices << text; };
    if (const ArchiveStatus opened = pKeeper->Open(); !opened) {
        ShowMessage(m_pMainWnd.get(), QCoreApplication::translate(
                                          "CQuorixApp", "测量档案无法打开，本次测量不会存档：\n%1")
                                          .arg(opened.ErrorText()));
        return;
    }
    m_pMainWnd->SetArchive(std::move(pKeeper));
    for (const QString& text : notices) {
        ShowMessage(m_pMainWnd.get(), text);
    }
}
