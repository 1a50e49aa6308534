/*
 * Provides the single application of a Qt test program and the box recorder. BoxRecorder installs
 * its own responder, keeping the one it replaced and restoring it when destroyed, so recorders can
 * nest.
 */
#include "tests/support/qt/QtTestSupport.h"

QApplication* TestApp() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return app;
    }
    static int argc = 1;
    static char name[] = "quorix_tests";
    static char* argv[] = {name, nullptr};
    // argc and argv are static because QApplication keeps references to them.
    return new QApplication(argc, argv);
}

BoxRecorder::BoxRecorder(BoxAnswer standing) : m_standing(standing) {
    m_previous = SetBoxResponder([this](const BoxRequest& request) {
        m_boxes.push_back(request);
        if (m_onBox) {
            m_onBox(request);
        }
        // OK-only boxes never consume a queued answer.
        if (request.buttons == BoxButtons::Ok) {
            return BoxAnswer::Ok;
        }
        if (m_answers.empty()) {
            return m_standing;
        }
        const BoxAnswer answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    });
}

BoxRecorder::~BoxRecorder() {
    SetBoxResponder(m_previous);
}

QStringList BoxRecorder::Texts() const {
    QStringList texts;
    for (const BoxRequest& box : m_boxes) {
        texts << box.text;
    }
    return texts;
}
