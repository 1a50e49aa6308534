#pragma once
// The archive's failures from Qt SQL errors: the operator's text ("what" and the driver's
// detail) and the kind, told from the server's SQLSTATE code where it has one.

#include <QString>

#include "archive/ArchiveResult.h"

class QSqlError;

// A failure with the text "what：detail" (either alone when the other is empty).
ArchiveError Failure(const QString& what, const QString& detail = {},
                     ArchiveFault fault = ArchiveFault::Failed);

// A failure of a statement or a connection: the kind from the error.
ArchiveError Failure(const QString& what, const QSqlError& error);

// What a kind of failure means for the operator, in a sentence (empty for the kinds whose
// detail says it all).
QString FaultText(ArchiveFault fault);
