#pragma once
// The program's message boxes: caption "系统提示" with the information icon (OK, or Yes and
// No), and the driver's "Application Error" box with the error icon. Tests install a
// responder that answers every box and records its text instead of showing it.

#include <QString>
#include <functional>

class QWidget;

enum class BoxButtons { Ok, YesNo };
enum class BoxIcon { Information, Error };
enum class BoxAnswer { Ok, Yes, No };

struct BoxRequest {
    QString caption;
    QString text;
    BoxButtons buttons = BoxButtons::Ok;
    BoxIcon icon = BoxIcon::Information;
};

using BoxResponder = std::function<BoxAnswer(const BoxRequest&)>;

// Installs a responder (an empty function restores the real boxes); returns the previous one.
BoxResponder SetBoxResponder(BoxResponder responder);

// Modal box captioned "系统提示" with the information icon.
BoxAnswer ShowMessage(QWidget* parent, const QString& text, BoxButtons buttons = BoxButtons::Ok);
// Modal box captioned "Application Error" with the error icon, without owner.
void ShowApplicationError(const QString& text);
// Any box; the two above are shorthands of it.
BoxAnswer ShowBox(QWidget* parent, const BoxRequest& request);
