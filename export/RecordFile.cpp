#include "export/RecordFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/FileDialog.h"
#include "platform/Gbk.h"
#include "platform/MessageBox.h"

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

// Writes all bytes to fd; false with errno set on failure.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A new file beside target, open for writing, with a name no other file has; -1 with errno set
// when the folder takes no new file.
int CreateTemporary(const QByteArray& target, QByteArray* name) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash >= 0 ? target.left(slash + 1) : QByteArray();
    const QByteArray base = target.mid(slash + 1);
    for (int attempt = 0;; ++attempt) {
        // Hidden, and short enough for a long target name.
        *name = folder + '.' + base.left(64) + '.' +
                QByteArray::number(QRandomGenerator::system()->generate(), 36) + ".part";
        // Read and write for everyone the umask allows, as any new file.
        const int fd = open(name->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST || attempt == 100) {
            return fd;
        }
    }
}

}  // namespace

bool WriteRecordFile(const QString& path, const QByteArray& bytes, QString* error) {
    QByteArray target = QFile::encodeName(path);
    struct stat old {};
    bool exists = false;
    if (stat(target.constData(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) {
            *error = QCoreApplication::translate("RecordFile", "同名的文件夹已存在。");
            return false;
        }
        exists = true;
        // A link is followed: the file it names is replaced, the link stays.
        if (char* resolved = realpath(target.constData(), nullptr)) {
            target = resolved;
            free(resolved);
        }
    }

    // The old file is never opened for writing: the new text goes into a file of its own,
    // which replaces the old one only once every byte of it is on the disk.
    QByteArray temporary;
    const int fd = CreateTemporary(target, &temporary);
    if (fd < 0) {
        *error = ErrorText(errno);
        return false;
    }
    int failure = 0;
    if (exists && fchmod(fd, old.st_mode & 07777) != 0) {
        failure = errno;
    }
    if (failure == 0 &&
        (!WriteAll(fd, bytes.constData(), static_cast<size_t>(bytes.size())) || fsync(fd) != 0)) {
        failure = errno;
    }
    if (close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    if (failure == 0 && rename(temporary.constData(), target.constData()) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        unlink(temporary.constData());
        *error = ErrorText(failure);
        return false;
    }
    // The new name on the disk too. The record is in place already: a folder that cannot be
    // synced (some file systems refuse) changes nothing the operator could act on.
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash > 0 ? target.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    const int dir = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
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
