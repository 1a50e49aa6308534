// Printing with a real LibreOffice, run on a private Xvfb display with a fresh profile. Each test
// is its own process; the first one starts LibreOffice once and checks every print case on it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XController2.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "export/WriterPrint.h"
#include "export/WriterSession.h"
#include "platform/MessageBox.h"

using namespace css;

// Readable failure output for Qt strings.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QString kResultScreen = QStringLiteral(
    "     接地阻抗/3A/双频\r\n\r\n         Rx=1.215kΩ\r\n         Zx=1.234kΩ\r\n"
    "         Vx=12.35V\r\n         Ix=2.980A\r\n         φ=10.00°\r\n         f1=45.00Hz\r\n"
    "         f2=55.00Hz\r\n\r\n    2025-03-09 08:05:07");

const QStringList kResultLines = {
    QStringLiteral("     接地阻抗/3A/双频"),  QString(),
    QStringLiteral("         Rx=1.215kΩ"),    QStringLiteral("         Zx=1.234kΩ"),
    QStringLiteral("         Vx=12.35V"),     QStringLiteral("         Ix=2.980A"),
    QStringLiteral("         φ=10.00°"),      QStringLiteral("         f1=45.00Hz"),
    QStringLiteral("         f2=55.00Hz"),    QString(),
    QStringLiteral("    2025-03-09 08:05:07")};

QString ToQString(const rtl::OUString& text) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.getStr()), text.getLength());
}

QStringList Paragraphs(const uno::Reference<frame::XModel>& model) {
    uno::Reference<text::XTextDocument> document(model, uno::UNO_QUERY_THROW);
    uno::Reference<container::XEnumerationAccess> access(document->getText(), uno::UNO_QUERY_THROW);
    QStringList paragraphs;
    uno::Reference<container::XEnumeration> items = access->createEnumeration();
    while (items->hasMoreElements()) {
        uno::Reference<text::XTextRange> paragraph(items->nextElement(), uno::UNO_QUERY_THROW);
        paragraphs.append(ToQString(paragraph->getString()));
    }
    return paragraphs;
}

// The text documents LibreOffice has open.
std::vector<uno::Reference<frame::XModel>> Documents() {
    std::vector<uno::Reference<frame::XModel>> documents;
    uno::Reference<frame::XDesktop2> desktop = frame::Desktop::create(ConnectedOfficeContext());
    uno::Reference<container::XEnumeration> items = desktop->getComponents()->createEnumeration();
    while (items->hasMoreElements()) {
        uno::Reference<text::XTextDocument> document(items->nextElement(), uno::UNO_QUERY);
        if (document.is()) {
            documents.emplace_back(document, uno::UNO_QUERY_THROW);
        }
    }
    return documents;
}

// What the documents hold, for failure messages.
std::string Describe(const std::vector<uno::Reference<frame::XModel>>& documents) {
    std::string text;
    for (const auto& document : documents) {
        text += "[" + Paragraphs(document).join(QStringLiteral("|")).toStdString() + "] ";
    }
    return text;
}

void Wait(int milliseconds) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(milliseconds);
    loop.exec();
}

// The name of the view the document shows ("PrintPreview" for the print preview), once it has
// settled: the switch may complete after the dispatch returns.
QString ViewName(const uno::Reference<frame::XModel>& model) {
    QString name;
    QElapsedTimer timer;
    timer.start();
    do {
        uno::Reference<frame::XController2> controller(model->getCurrentController(),
                                                       uno::UNO_QUERY);
        name = controller.is() ? ToQString(controller->getViewControllerName()) : QString();
        if (name == QStringLiteral("PrintPreview")) {
            break;
        }
        Wait(100);
    } while (timer.elapsed() < 20000);
    return name;
}

bool WindowVisible(const uno::Reference<frame::XModel>& model) {
    uno::Reference<awt::XWindow2> window(
        model->getCurrentController()->getFrame()->getContainerWindow(), uno::UNO_QUERY_THROW);
    return window->isVisible();
}

bool Contains(const std::vector<uno::Reference<frame::XModel>>& documents,
              const uno::Reference<frame::XModel>& model) {
    for (const auto& document : documents) {
        if (document == model) {
            return true;
        }
    }
    return false;
}

class WriterPrintTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "writer_print_test";
        static char* argv[] = {name, nullptr};
        s_app = std::make_unique<QApplication>(argc, argv);
    }
    static void TearDownTestSuite() { s_app.reset(); }

    void SetUp() override {
        m_previousBox = SetBoxResponder([this](const BoxRequest& request) {
            m_boxes.push_back(request);
            return BoxAnswer::Ok;
        });
    }
    void TearDown() override {
        SetBoxResponder(m_previousBox);
        StopOffice();
        if (m_xvfb.state() != QProcess::NotRunning) {
            m_xvfb.terminate();
            m_xvfb.waitForFinished(10000);
        }
    }

    // A private X display and a fresh profile for the LibreOffice this test starts.
    void PrepareOffice() {
        ASSERT_TRUE(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_home.path() + QStringLiteral("/.config")).toUtf8());
        qputenv("SAL_USE_VCLPLUGIN", "gen");
        qunsetenv("QUORIX_SOFFICE");
        // The display (and with it LibreOffice) goes when this test process dies.
        m_xvfb.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_xvfb.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"),
                      QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                      QStringLiteral("0"), QStringLiteral("1280x1024x24")});
        ASSERT_TRUE(m_xvfb.waitForStarted(10000));
        QByteArray display;
        while (!display.contains('\n') && m_xvfb.waitForReadyRead(30000)) {
            display += m_xvfb.readAllStandardOutput();
        }
        ASSERT_TRUE(display.contains('\n')) << "Xvfb gave no display";
        qputenv("DISPLAY", ":" + display.trimmed());
    }

    // Closes what the test opened and ends LibreOffice, as the operator would; kills what is
    // left of the process started after a generous wait.
    void StopOffice() {
        const qint64 pid = StartedOfficeProcessId();
        const pid_t group = pid > 0 ? getpgid(static_cast<pid_t>(pid)) : -1;
        const uno::Reference<uno::XComponentContext> context = ConnectedOfficeContext();
        QElapsedTimer timer;
        timer.start();
        if (context.is()) {
            try {
                for (const auto& document : Documents()) {
                    uno::Reference<util::XModifiable>(document, uno::UNO_QUERY_THROW)
                        ->setModified(false);
                    uno::Reference<util::XCloseable>(document, uno::UNO_QUERY_THROW)->close(true);
                }
                frame::Desktop::create(context)->terminate();
                // Until the connection breaks.
                while (timer.elapsed() < 60000) {
                    frame::Desktop::create(context)->getComponents();
                    Wait(200);
                }
            } catch (const uno::Exception&) {
                // The connection ends with LibreOffice.
            }
        }
        while (pid > 0 && kill(static_cast<pid_t>(pid), 0) == 0 && timer.elapsed() < 60000) {
            Wait(200);
        }
        if (group > 1 && kill(static_cast<pid_t>(pid), 0) == 0) {
            ADD_FAILURE() << "LibreOffice did not end; killed";
            kill(-group, SIGKILL);
        }
    }

    static std::unique_ptr<QApplication> s_app;
    QTemporaryDir m_home;
    QProcess m_xvfb;
    std::vector<BoxRequest> m_boxes;
    BoxResponder m_previousBox;
};

std::unique_ptr<QApplication> WriterPrintTest::s_app;

TEST_F(WriterPrintTest, EachPrintOpensANewDocumentWithThePanelLinesInPrintPreview) {
    PrepareOffice();

    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(PrintRecord(nullptr, kResultScreen)) << m_boxes.at(0).text.toStdString();
    std::cout << "first print (LibreOffice start included): " << timer.elapsed() << " ms\n";
    ASSERT_TRUE(m_boxes.empty()) << m_boxes[0].text.toStdString();
    std::vector<uno::Reference<frame::XModel>> documents = Documents();
    ASSERT_EQ(documents.size(), 1u) << Describe(documents);
    const uno::Reference<frame::XModel> first = documents[0];
    EXPECT_EQ(Paragraphs(first), kResultLines);
    EXPECT_EQ(ViewName(first), QStringLiteral("PrintPreview"));
    EXPECT_TRUE(WindowVisible(first));

    // An empty panel: a second, blank document; the first stays open as it was.
    timer.restart();
    ASSERT_TRUE(PrintRecord(nullptr, QString())) << m_boxes.at(0).text.toStdString();
    std::cout << "second print: " << timer.elapsed() << " ms\n";
    EXPECT_TRUE(m_boxes.empty());
    documents = Documents();
    ASSERT_EQ(documents.size(), 2u) << Describe(documents);
    ASSERT_TRUE(Contains(documents, first));
    const uno::Reference<frame::XModel> second =
        documents[0] == first ? documents[1] : documents[0];
    EXPECT_EQ(Paragraphs(second), QStringList{QString()});
    EXPECT_EQ(ViewName(second), QStringLiteral("PrintPreview"));
    EXPECT_TRUE(WindowVisible(second));
    EXPECT_EQ(Paragraphs(first), kResultLines);
    EXPECT_EQ(ViewName(first), QStringLiteral("PrintPreview"));

    // The operator ends LibreOffice; the next print starts it again.
    StopOffice();
    ASSERT_TRUE(PrintRecord(nullptr, QStringLiteral("a\r\nb"))) << m_boxes.at(0).text.toStdString();
    EXPECT_TRUE(m_boxes.empty());
    documents = Documents();
    ASSERT_EQ(documents.size(), 1u) << Describe(documents);
    EXPECT_EQ(Paragraphs(documents[0]), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(WriterPrintTest, UnavailableLibreOfficeIsReportedAndTheProgramRunsOn) {
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* name;
        QString soffice;
        QString message;
    } cases[] = {
        {"missing installation", dir.filePath(QStringLiteral("missing/soffice")),
         QStringLiteral("未找到 LibreOffice，无法打印测试记录。")},
        {"program that fails", QStringLiteral("/bin/false"),
         QStringLiteral("LibreOffice 无法启动，无法打印测试记录。")},
    };
    for (const auto& c : cases) {
        qputenv("QUORIX_SOFFICE", c.soffice.toUtf8());
        for (int attempt = 0; attempt < 2; ++attempt) {
            m_boxes.clear();
            EXPECT_FALSE(PrintRecord(nullptr, kResultScreen)) << c.name;
            ASSERT_EQ(m_boxes.size(), 1u) << c.name;
            EXPECT_EQ(m_boxes[0].caption, QStringLiteral("系统提示")) << c.name;
            EXPECT_TRUE(m_boxes[0].text.startsWith(c.message)) << m_boxes[0].text.toStdString();
        }
    }
    // The event loop still runs.
    bool fired = false;
    QTimer::singleShot(0, [&fired] { fired = true; });
    Wait(50);
    EXPECT_TRUE(fired);
}

}  // namespace
