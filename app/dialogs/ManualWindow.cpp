/*
 * Keeps one manual window for the whole program. g_pWindow tracks it as a QPointer, and
 * WA_DeleteOnClose deletes the window on close, so the pointer then reads null. Show reuses a live
 * window, or builds a new one, and records it only after Load succeeds.
 */
#include "app/dialogs/ManualWindow.h"

#include <QFile>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/AppIcons.h"

namespace {
// A QPointer clears itself when the dialog is destroyed. That is how Current and Show see a closed
// window as gone.
QPointer<CManualWindow> g_pWindow;
}  // namespace

CManualWindow::CManualWindow(QWidget* pParent) : QDialog(pParent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowIcon(LoadSvgIcon(QStringLiteral("help.svg")));
    m_pBrowser = new QTextBrowser(this);
    // Links to the web go to the desktop's browser; links within the manual stay here.
    m_pBrowser->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pBrowser);
    resize(900, 700);
}

bool CManualWindow::Load(const QString& strPath) {
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // The base URL is set before the HTML so that relative links and images resolve against the
    // manual's own folder.
    m_pBrowser->document()->setBaseUrl(QUrl::fromLocalFile(strPath));
    m_pBrowser->setHtml(QString::fromUtf8(file.readAll()));
    const QString title = m_pBrowser->documentTitle();
    // Used when the HTML has no title.
    setWindowTitle(title.isEmpty() ? tr("帮助") : title);
    return true;
}

bool CManualWindow::Show(QWidget* pParent, const QString& strPath) {
    CManualWindow* window = g_pWindow;
    const bool bNew = window == nullptr;
    if (bNew) {
        window = new CManualWindow(pParent);
    }
    // Load fails only when the file will not open, before it changes anything. A window already on
    // screen therefore keeps its previous page.
    if (!window->Load(strPath)) {
        if (bNew) {
            // A window made for this call is not kept hidden and empty.
            delete window;
        }
        return false;
    }
    g_pWindow = window;
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

CManualWindow* CManualWindow::Current() {
    return g_pWindow;
}
