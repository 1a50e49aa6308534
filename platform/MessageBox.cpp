/*
 * Builds modal message boxes from a request, or passes the request to an installed responder.
 * ShowMessage and ShowApplicationError only fill in caption and icon and go through ShowBox.
 */
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "platform/Logging.h"

namespace {
BoxResponder& Responder() {
    static BoxResponder responder;
    return responder;
}
}  // namespace

BoxResponder SetBoxResponder(BoxResponder responder) {
    BoxResponder previous = std::move(Responder());
    Responder() = std::move(responder);
    return previous;
}

BoxAnswer ShowBox(QWidget* parent, const BoxRequest& request) {
    if (Responder()) {
        return Responder()(request);
    }
    QMessageBox box(
        request.icon == BoxIcon::Error ? QMessageBox::Critical : QMessageBox::Information,
        request.caption, request.text,
        request.buttons == BoxButtons::YesNo ? (QMessageBox::Yes | QMessageBox::No)
                                             : QMessageBox::Ok,
        parent);
    const int answer = box.exec();
    // Any way out of a Yes/No box other than Yes, such as closing it, counts as No.
    if (request.buttons == BoxButtons::YesNo) {
        return answer == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
    }
    // An OK box answers Ok however it was closed.
    return BoxAnswer::Ok;
}

BoxAnswer ShowMessage(QWidget* parent, const QString& text, BoxButtons buttons) {
    // The caption is looked up in the translation context "MessageBox"; the icon here is always
    // Information.
    return ShowBox(parent, {QCoreApplication::translate("MessageBox", "系统提示"), text, buttons,
                            BoxIcon::Information});
}

void ShowApplicationError(const QString& text) {
    // What the serial driver reports is also kept in the log (stderr, the journal).
    qCWarning(lcSerial).noquote() << text.trimmed();
    ShowBox(nullptr, {QStringLiteral("Application Error"), text, BoxButtons::Ok, BoxIcon::Error});
}
