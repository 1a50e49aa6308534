#include "export/RecordFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "platform/FileDialog.h"
#include "platform/Gbk.h"
#include "platform/MessageBox.h"
#include "settings/UserFile.h"

QStringList RecordLines(const QString& text) {
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n' || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
                ++i;
            }
            lines.append(line);
            line.clear();
        } else {
            line.append(c);
        }
    }
    lines.append(line);
    return lines;
}

std::optional<QByteArray> RecordFileBytes(const QString& text) {
    const QByteArray utf8 = RecordLines(text).join(QStringLiteral("\r\n")).toUtf8();
    const std::optional<std::string> gbk = Utf8ToGbk(std::string_view(utf8.data(), utf8.size()));
    if (!gbk) {
        return std::nullopt;
    }
    return QByteArray(gbk->data(), static_cast<qsizetype>(gbk->size()));
}

QString RecordFilePath(const QString& chosen) {
    const QString suffix = QStringLiteral(".txt");
    const qsizetype at = chosen.indexOf(suffix, 0, Qt::CaseSensitive);
    if (at >= 0 && at + suffix.size() == chosen.size()) {
        return chosen;
    }
    return chosen + suffix;
}

namespace {

// The operator's reason for a failed system call.
QString ErrorText(int error) {
    switch (error) {
        case ENOSPC:
            return QCoreApplication::translate("RecordFile", "磁盘空间不足。");
        case EDQUOT:
            return QCoreApplication::translate("RecordFile", "超出磁盘配额。");
        case EACCES:
        case EPERM:
            return QCoreApplication::translate("RecordFile", "没有写入权限。");
        case EROFS:
            return QCoreApplication::translate("RecordFile", "文件系统是只读的。");
        case EIO:
            return QCoreApplication::translate("RecordFile", "磁盘读写错误。");
        case ENOENT:
        case ENOTDIR:
            return QCoreApplication::translate("RecordFile", "文件夹不存在。");
        case ENAMETOOLONG:
            return QCoreApplication::translate("RecordFile", "文件名太长。");
        default:
            return QString::fromLocal8Bit(strerror(error));
    }
}

}  // namespace

bool WriteRecordFile(const QString& path, const QByteArray& bytes, QString* error) {
    const UserFileResult result =
        WriteUserFile(QFile::encodeName(path).toStdString(),
                      std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (result) {
        return true;
    }
    if (error != nullptr) {
        *error = result.problem == UserFileProblem::System
                     ? ErrorText(result.error)
                     : QString::fromStdString(UserFileProblemText(result));
    }
    return false;
}

bool SaveRecord(QWidget* parent, const std::function<QString()>& panelText) {
    SaveFileRequest request{QCoreApplication::translate("RecordFile", "测试记录"),
                            QCoreApplication::translate("RecordFile", "数据文件(*.txt)"), false};
    QString path;
    for (;;) {
        const QString chosen = GetSaveFileName(parent, request);
        if (chosen.isEmpty()) {
            return false;
        }
        path = RecordFilePath(chosen);
        const QFileInfo info(path);
        if (!info.exists() || info.isDir()) {
            break;
        }
        const QString question =
            QCoreApplication::translate("RecordFile", "%1 已存在。\n要替换它吗？")
                .arg(QDir::toNativeSeparators(path));
        if (ShowMessage(parent, question, BoxButtons::YesNo) == BoxAnswer::Yes) {
            break;
        }
        request.initialName = chosen;
    }

    const std::optional<QByteArray> bytes = RecordFileBytes(panelText());
    QString error;
    if (!bytes) {
        error = QCoreApplication::translate("RecordFile", "系统缺少 GBK 编码转换。");
    } else if (WriteRecordFile(path, *bytes, &error)) {
        return true;
    }
    ShowMessage(parent,
                QCoreApplication::translate("RecordFile", "测试记录保存失败！\n文件：%1\n原因：%2")
                    .arg(QDir::toNativeSeparators(path), error));
    return false;
}
