#pragma once
// The program's save-file dialog. Tests install a responder that answers every dialog and
// records its request instead of showing it.

#include <QString>
#include <functional>

class QWidget;

struct SaveFileRequest {
    QString initialName;  // file name (or path) the dialog opens with
    QString filter;       // one name filter, e.g. "数据文件(*.txt)"
    // Whether the dialog itself asks before an existing file is chosen. Off when the caller
    // changes the name afterwards and asks about the name it will really write.
    bool confirmOverwrite = true;
};

// Returns the chosen path, or an empty string when the dialog was cancelled.
using SaveFileResponder = std::function<QString(const SaveFileRequest&)>;

// Installs a responder (an empty function restores the real dialog); returns the previous one.
SaveFileResponder SetSaveFileResponder(SaveFileResponder responder);

// Modal save dialog (not an open dialog), no default suffix. Returns the full path chosen or an
// empty string when cancelled.
QString GetSaveFileName(QWidget* parent, const SaveFileRequest& request);
