#pragma once
// The Qt half of the tests' support library: the one QApplication of a test program, and a
// recorder that answers every message box and keeps what it showed.

#include <QApplication>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

#include "platform/MessageBox.h"

// The test program's application, made at the first call and never destroyed: Qt's own
// shutdown at exit must not race the static destructors.
QApplication* TestApp();

// Answers every message box and records it. OK boxes get OK; a question gets the next
// queued answer, or else the standing answer (No unless told otherwise). onBox runs while
// the box is "open".
class BoxRecorder {
public:
    explicit BoxRecorder(BoxAnswer standing = BoxAnswer::No);
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    // The answer to the next question (queued in order).
    void Answer(BoxAnswer answer) { m_answers.push_back(answer); }
    // The answer to questions once the queue is empty.
    void SetAnswer(BoxAnswer answer) { m_standing = answer; }
    void OnBox(std::function<void(const BoxRequest&)> fn) { m_onBox = std::move(fn); }

    const std::vector<BoxRequest>& Boxes() const { return m_boxes; }
    QStringList Texts() const;
    void Clear() { m_boxes.clear(); }

private:
    BoxResponder m_previous;
    BoxAnswer m_standing;
    std::vector<BoxRequest> m_boxes;
    std::deque<BoxAnswer> m_answers;
    std::function<void(const BoxRequest&)> m_onBox;
};
