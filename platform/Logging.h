#pragma once
// The program's logging categories, off below warnings unless turned on:
//   quorix.serial  port open, close and gone, with the device path
//   quorix.frames  every frame written and read (hex), every dropped byte or frame and why
//   quorix.print   saving and printing the record
//   quorix.app     start-up: settings file, translations, help
// QT_LOGGING_RULES (e.g. "quorix.*=true") or --log-level turns them on.

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcSerial)
Q_DECLARE_LOGGING_CATEGORY(lcFrames)
Q_DECLARE_LOGGING_CATEGORY(lcPrint)
Q_DECLARE_LOGGING_CATEGORY(lcApp)

// The levels --log-level takes, lowest first.
QStringList LogLevelNames();
// Turns the quorix.* categories on from that level up: "debug", "info", "warning" (the
// default) or "critical". False for any other name. QT_LOGGING_RULES still has the last word.
bool SetLogLevel(const QString& name);
