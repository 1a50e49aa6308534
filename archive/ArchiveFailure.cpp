#include "archive/ArchiveFailure.h"

#include <QSqlError>

ArchiveError Failure(const QString& what, const QString& detail, ArchiveFault fault) {
    const QString text = detail.trimmed();
    return {fault, text.isEmpty() ? what : what + QStringLiteral("：") + text};
}

ArchiveError Failure(const QString& what, const QSqlError& error) {
    return Failure(what, error.text());
}
