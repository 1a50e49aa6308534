#pragma once
// Helpers of the console's widget tests: choosing combo entries and typing as the operator
// does (the application and the message-box recorder come from the support library).

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QString>
#include <QStringList>
#include <QTest>
#include <vector>

#include "tests/support/qt/QtTestSupport.h"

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
