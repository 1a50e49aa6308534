#pragma once
// CFwNumEdt: a single-line edit that lets through the keyboard only the characters a memo
// text can carry (digits, Latin letters, the blank) and backspace; any other character is
// dropped with the system beep, as is a character that would make the text longer than its
// limit. Keys that type no character (arrows, Home, End, Delete) and editing shortcuts are not
// filtered; pasted text is not filtered either.

#include <QLineEdit>

class CFwNumEdt : public QLineEdit {
    Q_OBJECT
public:
    explicit CFwNumEdt(QWidget* parent = nullptr);

    // Longest text accepted while typing, in bytes of the GBK code page; 0 means no limit. A
    // typed character replaces the selection, so typing over selected text works at the
    // limit. Backspace always works.
    void SetMaxLen(int n);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

    // Decides one typed character: true lets the edit insert it (or delete, for backspace).
    // A refused character beeps.
    bool OnChar(char32_t nChar);
    // Whether nChars typed characters, replacing the selection, keep the text within the limit.
    bool Fits(qsizetype nChars) const;
    // The system's default beep; the hook exists so tests can hear it.
    virtual void MessageBeep();

private:
    int m_nMaxLen = 0;
};
