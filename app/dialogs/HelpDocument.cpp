/*
 * Finds and opens the help command's document. HelpDocumentPath prefers a readable help.doc in the
 * given current folder and otherwise asks InstalledManualPath. That function tries the manual name
 * of the interface language and then manual.html, each first relative to the application folder
 * and then under quorix/ in the system's generic data folders. OpenHelpDocument chooses how to
 * show the path by its file name: help.doc goes to the desktop through QDesktopServices, any other
 * file to CManualWindow. Every failure ends in a message box and false.
 */
#include "app/dialogs/HelpDocument.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include "app/dialogs/ManualWindow.h"
#include "platform/Logging.h"
#include "platform/MessageBox.h"
#include "settings/AppDirectory.h"

namespace {
const QString kHelpDoc = QStringLiteral("help.doc");

// The manual in the language of the user interface: its file name is translated with the
// rest (manual.html is the Chinese one, the English translation names manual.en.html).
QString ManualFileName() {
    // The translation file decides the name; with no translation installed the source text
    // "manual.html" comes back unchanged.
    return QCoreApplication::translate("HelpDocument", "manual.html");
}

bool IsFile(const QString& path) {
    const QFileInfo info(path);
    // A folder fails isFile, and an unreadable file fails too, so the search moves on to the next
    // candidate instead of returning a path that cannot be shown.
    return info.isFile() && info.isReadable();
}
}  // namespace

QString InstalledManualPath(const QString& strAppDir) {
    // The Chinese manual stands in for a translation that is not installed.
    QStringList names{ManualFileName()};
    // Keeps manual.html from being tried twice. For an English interface the names are
    // {manual.en.html, manual.html}; for the Chinese one only {manual.html}.
    if (names.front() != QStringLiteral("manual.html")) {
        names << QStringLiteral("manual.html");
    }
    for (const QString& name : names) {
        // An empty strAppDir is skipped: QDir of an empty path is the current folder, so the
        // lookup would quietly depend on where the program was started.
        if (!strAppDir.isEmpty()) {
            // Takes the folder part of QUORIX_MANUAL_FROM_BIN, appends the name and resolves the
            // result against strAppDir.
            const QString beside = QDir(strAppDir).absoluteFilePath(
                QFileInfo(QStringLiteral(QUORIX_MANUAL_FROM_BIN)).path() + u'/' + name);
            if (IsFile(beside)) {
                // cleanPath folds the ".." segments that the relative part can bring in.
                return QDir::cleanPath(beside);
            }
        }
        // locate returns the first match across the data folders, or an empty string. Each name is
        // tried beside the program and then in the data folders before the next name, so a
        // translated manual anywhere wins over manual.html.
        const QString installed = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                         QStringLiteral("quorix/") + name);
        if (!installed.isEmpty()) {
            return installed;
        }
    }
    return {};
}

QString HelpDocumentPath(const QString& strCurrentDir, const QString& strAppDir) {
    // A help.doc in strCurrentDir wins over every installed manual.
    const QString helpDoc = QDir(strCurrentDir).absoluteFilePath(kHelpDoc);
    if (IsFile(helpDoc)) {
        return helpDoc;
    }
    return InstalledManualPath(strAppDir);
}

bool OpenHelpDocument(QWidget* pParent) {
    // The current folder is the process's working folder, not the application folder.
    const QString path =
        HelpDocumentPath(QDir::currentPath(), QString::fromStdString(GetAppDirectory()));
    if (path.isEmpty()) {
        ShowMessage(pParent,
                    QCoreApplication::translate("HelpDocument",
                                                "没有找到帮助文档：当前文件夹中没有 help.doc，"
                                                "用户手册也没有随程序安装。"));
        return false;
    }
    qCDebug(lcApp).noquote() << "opening help" << path;
    if (QFileInfo(path).fileName() != kHelpDoc) {
        // The manual is shown by the program itself.
        if (!CManualWindow::Show(pParent, path)) {
            ShowMessage(
                pParent,
                QCoreApplication::translate("HelpDocument", "无法读取帮助文档 %1。").arg(path));
            return false;
        }
        return true;
    }
    // openUrl is false when the desktop has no application for the file.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        ShowMessage(pParent,
                    QCoreApplication::translate("HelpDocument",
                                                "无法打开帮助文档 %1：没有找到打开它的程序。\n"
                                                "请安装 xdg-utils（sudo apt install xdg-utils）"
                                                "和能打开该文档的程序，例如 LibreOffice Writer。")
                        .arg(path));
        return false;
    }
    return true;
}
