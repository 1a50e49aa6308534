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

// Opens the help document: help.doc with the desktop's application for it (through
// xdg-open), the manual in the program's own window. When there is none, or nothing can open
// help.doc (no xdg-open), says so in a message box instead. True when it was opened.
bool OpenHelpDocument(QWidget* pParent);
