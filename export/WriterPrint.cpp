#include "export/WriterPrint.h"

#include <QApplication>
#include <QCursor>

#include "export/WriterSession.h"
#include "platform/MessageBox.h"

namespace {
// Shows the wait cursor while it lives, when there is a window system.
class WaitCursor {
public:
    WaitCursor() : m_shown(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        if (m_shown) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
    }
    ~WaitCursor() {
        if (m_shown) {
            QApplication::restoreOverrideCursor();
        }
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_shown;
};
}  // namespace

bool PrintRecord(QWidget* parent, const QString& panelText) {
    // Events keep being handled while LibreOffice starts; a second print command arriving
    // meanwhile is not started on top of the first.
    static bool busy = false;
    if (busy) {
        return false;
    }
    busy = true;
    QString message;
    bool shown = false;
    {
        WaitCursor cursor;
        shown = OpenRecordInPrintPreview(panelText, &message).is();
    }
    busy = false;
    if (!shown) {
        ShowMessage(parent, message);
    }
    return shown;
}
