#include "archive/ArchiveFailure.h"

#include <QSqlError>

ArchiveError Failure(const QString& what, const QString& detail, ArchiveFault fault) {
    const QString text = detail.trimmed();
    if (what.isEmpty() || text.isEmpty()) {
        return {fault, what.isEmpty() ? text : what};
    }
    return {fault, what + QStringLiteral("：") + text};
}

ArchiveError Failure(const QString& what, const QSqlError& error) {
    return Failure(what, error.text());
}
