/*
 * Shows the save dialog, or passes the request to an installed responder instead. The responder is
 * one function-local static that both functions share, so installing one changes every later call.
 */
#include "platform/FileDialog.h"

#include <QFileDialog>

namespace {
SaveFileResponder& Responder() {
    static SaveFileResponder responder;
    return responder;
}
}  // namespace

SaveFileResponder SetSaveFileResponder(SaveFileResponder responder) {
    SaveFileResponder previous = std::move(Responder());
    Responder() = std::move(responder);
    return previous;
}

QString GetSaveFileName(QWidget* parent, const SaveFileRequest& request) {
    // With a responder installed, no dialog is built and parent goes unused.
    if (Responder()) {
        return Responder()(request);
    }
    QFileDialog dialog(parent, QString(), request.initialName, request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return dialog.selectedFiles().constFirst();
}
