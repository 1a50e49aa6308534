#pragma once
// Helpers of the console's widget tests: one QApplication for the test program, and a
// recorder that answers every message box and keeps its text.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QTest>
#include <vector>

#include "platform/MessageBox.h"

inline void EnsureApplication() {
    if (QApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "console_test";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

class BoxRecorder {
public:
    explicit BoxRecorder(BoxAnswer answer = BoxAnswer::Ok) {
        m_previous = SetBoxResponder([this, answer](const BoxRequest& request) {
            m_boxes.push_back(request);
            return answer;
        });
    }
    ~BoxRecorder() { SetBoxResponder(m_previous); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    QStringList Texts() const {
        QStringList texts;
        for (const BoxRequest& box : m_boxes) {
            texts << box.text;
        }
        return texts;
    }
    const std::vector<BoxRequest>& Boxes() const { return m_boxes; }
    void Clear() { m_boxes.clear(); }

private:
    std::vector<BoxRequest> m_boxes;
    BoxResponder m_previous;
};

// Chooses entry index of a combo the way the operator does with the mouse: opens the
// drop-down list and clicks the entry.
inline void ChooseEntry(QComboBox* pCombo, int index) {
    pCombo->showPopup();
    QAbstractItemView* pList = pCombo->view();
    const QRect rect = pList->visualRect(pList->model()->index(index, 0));
    QTest::mouseClick(pList->viewport(), Qt::LeftButton, {}, rect.center());
    if (pList->isVisible()) {
        pCombo->hidePopup();
    }
}

// Types text character by character as key presses, also characters that have no key of
// their own on a Latin keyboard.
inline void TypeChars(QWidget* pWidget, const QString& text) {
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(pWidget, ch.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Press, pWidget, Qt::Key_unknown, QString(ch),
                                Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, pWidget, Qt::Key_unknown, QString(ch),
                                Qt::NoModifier);
        }
    }
}

inline QStringList Entries(const QComboBox* pCombo) {
    QStringList entries;
    for (int i = 0; i < pCombo->count(); ++i) {
        entries << pCombo->itemText(i);
    }
    return entries;
}
