// quorix: the desktop host program of the ground-grid earthing-impedance tester.

#include <QApplication>

#include "app/PortSettings.h"
#include "app/QuorixApp.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorix"));

    CQuorixApp app(GetAppDirectory());
    if (!app.InitInstance()) {
        return 1;
    }
    return QApplication::exec();
}
