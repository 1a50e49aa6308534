// Shows the main window maximised, as the program starts it, on the screen and with the fonts
// of the environment it is started in, and prints what the operator would see of its console
// as key=value lines: the faces fontconfig gave the layout, the CJK families it offers, the
// sizes of the screen, the window, the console's room and its form, whether a scroll bar
// shows, the one-line texts wider than their control, and the memo fields that cannot show
// eight places of their widest characters.
//
//   console_fit_probe PORTS_DIR APP_DIR

#include <QApplication>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextStream>
#include <QTimer>
#include <cstdio>

#include "app/MainFrame.h"
#include "console/FwNumEdt.h"
#include "console/QuorixView.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"

namespace {
QString SizeText(const QSize& size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// The room for text inside an edit's frame and margins.
int TextRoom(const QLineEdit* edit) {
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit);
    return edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit).width() -
           2 * 2;  // the edit's own margin either side
}
}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fputs("usage: console_fit_probe PORTS_DIR APP_DIR\n", stderr);
        return 2;
    }
    // The configured port is one that cannot open: no machine's serial port is touched.
    qputenv("QUORIX_PORTS_DIR", argv[1]);
    QApplication app(argc, argv);
    QStringList boxes;
    SetBoxResponder([&boxes](const BoxRequest& request) {
        boxes << request.text;
        return BoxAnswer::Ok;
    });

    CMainFrame frame(1, 9600, argv[2]);
    frame.showMaximized();
    // The platform's answer to maximising, and the resize it brings.
    QEventLoop settle;
    QTimer settled;
    settled.setSingleShot(true);
    QObject::connect(&settled, &QTimer::timeout, &settle, &QEventLoop::quit);
    settled.start(500);
    settle.exec();

    CQuorixView* view = frame.GetConsoleView();
    QWidget* form = view->widget();
    QStringList clipped;
    for (const QLabel* label : form->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().contains(u'\n') &&
            label->fontMetrics().horizontalAdvance(label->text()) > label->width()) {
            clipped << label->text();
        }
    }
    for (const QPushButton* button : form->findChildren<QPushButton*>()) {
        const int frameWidth = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        if (button->fontMetrics().horizontalAdvance(button->text()) >
            button->width() - 2 * frameWidth) {
            clipped << button->text();
        }
    }
    QStringList shortMemos;
    for (const CFwNumEdt* memo : form->findChildren<CFwNumEdt*>()) {
        for (const char ch : {'W', 'M', 'm', '1'}) {
            const QString places(8, QLatin1Char(ch));
            if (memo->fontMetrics().horizontalAdvance(places) > TextRoom(memo)) {
                shortMemos << memo->objectName() + u':' + places;
            }
        }
    }

    QTextStream out(stdout);
    out << "song=" << QFontInfo(SongFont(9)).family() << "\n";
    out << "text=" << QFontInfo(TextFont(9)).family() << "\n";
    out << "cjk=" << QFontDatabase::families(QFontDatabase::SimplifiedChinese).join(u',') << "\n";
    out << "screen=" << SizeText(frame.screen()->geometry().size()) << "\n";
    out << "window=" << SizeText(frame.size()) << "\n";
    out << "room=" << SizeText(view->viewport()->size()) << "\n";
    out << "form=" << SizeText(form->size()) << "\n";
    out << "scale=" << view->FormScale() << "\n";
    out << "hbar=" << (view->horizontalScrollBar()->isVisible() ? 1 : 0) << "\n";
    out << "vbar=" << (view->verticalScrollBar()->isVisible() ? 1 : 0) << "\n";
    out << "clipped=" << clipped.join(u'|') << "\n";
    out << "short_memos=" << shortMemos.join(u'|') << "\n";
    out << "boxes=" << boxes.size() << "\n";
    return 0;
}
