#pragma once
// CFwNumEdt: a single-line edit that lets through the keyboard only the characters a memo
// text can carry (digits, Latin letters, the blank) and backspace; any other character is
// dropped with the system beep. Keys that type no character (arrows, Home, End, Delete) and
// editing shortcuts are not filtered; pasted text is not filtered either.

#include <QLineEdit>

class CFwNumEdt : public QLineEdit {
    Q_OBJECT
public:
    explicit CFwNumEdt(QWidget* parent = nullptr);

    // Longest text accepted while typing; 0 means no limit. Backspace always works.
    void SetMaxLen(int n);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

    // Decides one typed character: true lets the edit insert it (or delete, for backspace).
    // A refused character beeps, except at the length limit.
    bool OnChar(char32_t nChar);
    // The system's default beep; the hook exists so tests can hear it.
    virtual void MessageBeep();

private:
    int m_nMaxLen = 0;
};
