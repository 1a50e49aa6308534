/*
 * Stops the program, through qFatal, with the failure's text when a failed archive result is asked
 * for its value.
 */
#include "archive/ArchiveResult.h"

#include <QtGlobal>

void StopOnArchiveFailure(const QString& text) {
    qFatal("archive value asked of a failure: %s", qUtf8Printable(text));
}
