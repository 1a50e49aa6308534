#include "export/RecordFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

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

bool WriteRecordFile(const QString& path, const QByteArray& bytes, QString* error) {
    if (QFileInfo(path).isDir()) {
        *error = QStringLiteral("同名的文件夹已存在。");
        return false;
    }
    QSaveFile file(path);
    // A file in a folder that allows no new files can still be written in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool SaveRecord(QWidget* parent, const std::function<QString()>& panelText) {
    SaveFileRequest request{QStringLiteral("测试记录"), QStringLiteral("数据文件(*.txt)"), false};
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
            QStringLiteral("%1 已存在。\n要替换它吗？").arg(QDir::toNativeSeparators(path));
        if (ShowMessage(parent, question, BoxButtons::YesNo) == BoxAnswer::Yes) {
            break;
        }
        request.initialName = chosen;
    }

    const std::optional<QByteArray> bytes = RecordFileBytes(panelText());
    QString error;
    if (!bytes) {
        error = QStringLiteral("系统缺少 GBK 编码转换。");
    } else if (WriteRecordFile(path, *bytes, &error)) {
        return true;
    }
    ShowMessage(parent, QStringLiteral("测试记录保存失败！\n文件：%1\n原因：%2")
                            .arg(QDir::toNativeSeparators(path), error));
    return false;
}
