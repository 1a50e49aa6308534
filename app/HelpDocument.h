#pragma once
// The help command's document: "help.doc" in the current folder when one is there (the
// program's old help file), else the user manual installed with the program.

#include <QString>

class QWidget;

// The manual installed with the program: share/quorix/manual.html beside the program's
// bin folder (also how the build tree is laid out), else the first one in the system's
// data folders. Empty when there is none.
QString InstalledManualPath(const QString& strAppDir);

// The document to open from strCurrentDir; empty when there is none.
QString HelpDocumentPath(const QString& strCurrentDir, const QString& strAppDir);

// Opens the help document with the desktop's viewer. When there is none, or nothing can open
// it (no xdg-open), says so in a message box instead. True when the viewer was started.
bool OpenHelpDocument(QWidget* pParent);
