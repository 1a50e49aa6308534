#include "app/dialogs/HelpDocument.h"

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
const QString kManual = QStringLiteral("quorix/manual.html");

bool IsFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}
}  // namespace

QString InstalledManualPath(const QString& strAppDir) {
    if (!strAppDir.isEmpty()) {
        const QString beside =
            QDir(strAppDir).absoluteFilePath(QStringLiteral(QUORIX_MANUAL_FROM_BIN));
        if (IsFile(beside)) {
            return QDir::cleanPath(beside);
        }
    }
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation, kManual);
}

QString HelpDocumentPath(const QString& strCurrentDir, const QString& strAppDir) {
    const QString helpDoc = QDir(strCurrentDir).absoluteFilePath(kHelpDoc);
    if (IsFile(helpDoc)) {
        return helpDoc;
    }
    return InstalledManualPath(strAppDir);
}

bool OpenHelpDocument(QWidget* pParent) {
    const QString path =
        HelpDocumentPath(QDir::currentPath(), QString::fromStdString(GetAppDirectory()));
    if (path.isEmpty()) {
        ShowMessage(pParent, QStringLiteral("没有找到帮助文档：当前文件夹中没有 help.doc，"
                                            "用户手册也没有随程序安装。"));
        return false;
    }
    qCDebug(lcApp).noquote() << "opening help" << path;
    if (QFileInfo(path).fileName() != kHelpDoc) {
        // The manual is shown by the program itself.
        if (!CManualWindow::Show(pParent, path)) {
            ShowMessage(pParent, QStringLiteral("无法读取帮助文档 %1。").arg(path));
            return false;
        }
        return true;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        ShowMessage(pParent, QStringLiteral("无法打开帮助文档 %1：没有找到打开它的程序。\n"
                                            "请安装 xdg-utils（sudo apt install xdg-utils）"
                                            "和能打开该文档的程序，例如 LibreOffice Writer。")
                                 .arg(path));
        return false;
    }
    return true;
}
