#include "console/FwNumEdt.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <algorithm>
#include <optional>
#include <string>

#include "platform/Gbk.h"

namespace {
bool IsMemoKeyChar(char32_t ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
           ch == ' ' || ch == 8;
}

// Keys that move, delete forward or leave the field; they type nothing.
bool IsNonCharacterKey(int key) {
    switch (key) {
        case Qt::Key_Delete:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return true;
        default:
            return false;
    }
}

// Length of the text in bytes of the GBK code page, as the length limit counts it: a
// character outside ASCII (pasted Chinese text) counts two.
qsizetype ByteLength(const QString& text) {
    const std::string utf8 = text.toStdString();
    const std::optional<std::string> gbk = Utf8ToGbk(utf8);
    return static_cast<qsizetype>(gbk ? gbk->size() : utf8.size());
}
}  // namespace

CFwNumEdt::CFwNumEdt(QWidget* parent) : QLineEdit(parent) {}

void CFwNumEdt::SetMaxLen(int n) {
    m_nMaxLen = n;
}

bool CFwNumEdt::OnChar(char32_t nChar) {
    if (nChar == 8) {
        return true;
    }
    if (IsMemoKeyChar(nChar) && Fits(1)) {
        return true;
    }
    MessageBeep();
    return false;
}

bool CFwNumEdt::Fits(qsizetype nChars) const {
    // Typed characters replace the selection.
    return m_nMaxLen == 0 || ByteLength(text()) - ByteLength(selectedText()) + nChars <= m_nMaxLen;
}

void CFwNumEdt::MessageBeep() {
    QApplication::beep();
}

void CFwNumEdt::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    const bool bShortcut = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (typed.isEmpty() || bShortcut || IsNonCharacterKey(event->key())) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QList<uint> chars = typed.toUcs4();
    if (chars.size() > 1) {
        // One key press that types several characters (a compose sequence): each character is
        // filtered on its own, as if typed one after the other.
        for (const uint ch : chars) {
            const char32_t nChar = ch;
            if (OnChar(nChar)) {
                insert(QString::fromUcs4(&nChar, 1));
            }
        }
        event->accept();
        return;
    }
    char32_t nChar = typed.at(0).unicode();
    if (event->key() == Qt::Key_Backspace) {
        nChar = 8;
    } else if (!typed.toUcs4().isEmpty()) {
        nChar = typed.toUcs4().front();
    }
    if (OnChar(nChar)) {
        QLineEdit::keyPressEvent(event);
    } else {
        event->accept();
    }
}

void CFwNumEdt::inputMethodEvent(QInputMethodEvent* event) {
    // Text composed by an input method arrives here instead of as key presses; it is held to
    // the same rules as a whole, so Chinese text cannot be typed in either way.
    const QList<uint> chars = event->commitString().toUcs4();
    const bool bMemoChars =
        std::all_of(chars.begin(), chars.end(), [](uint ch) { return IsMemoKeyChar(ch); });
    if (!chars.isEmpty() && (!bMemoChars || !Fits(chars.size()))) {
        MessageBeep();
        QInputMethodEvent dropped;
        QLineEdit::inputMethodEvent(&dropped);
        event->accept();
        return;
    }
    QLineEdit::inputMethodEvent(event);
}
