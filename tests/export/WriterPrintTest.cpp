// Printing with a real LibreOffice through quorix-print, on a private Xvfb display with a fresh
// profile. Each test is its own process and starts its own LibreOffice.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XController2.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <iostream>
#include <memory>
#include <osl/file.hxx>
#include <ostream>
#include <rtl/bootstrap.hxx>
#include <string>
#include <vector>

#include "export/OfficeLocation.h"
#include "export/OfficeWarmup.h"
#include "export/PrintJob.h"
#include "platform/MessageBox.h"
#include "tests/export/OfficeFixture.h"
#include "tests/support/qt/QtTestSupport.h"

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

rtl::OUString ToOUString(const std::string& text) {
    return rtl::OUString(text.data(), static_cast<sal_Int32>(text.size()), RTL_TEXTENCODING_UTF8);
}

// The test's own view of the LibreOffice the helper made the documents in.
class OfficeView {
public:
    explicit OfficeView(const OfficeEnvironment& office) {
        static uno::Reference<uno::XComponentContext> local = [&office] {
            rtl::OUString rcUrl;
            osl::FileBase::getFileURLFromSystemPath(
                ToOUString(office.ProgramDir() + "/fundamentalrc"), rcUrl);
            rtl::Bootstrap::set(rtl::OUString("URE_BOOTSTRAP"), rcUrl);
            return cppu::defaultBootstrap_InitialComponentContext();
        }();
        const uno::Reference<bridge::XUnoUrlResolver> resolver =
            bridge::UnoUrlResolver::create(local);
        m_remote.set(resolver->resolve(ToOUString("uno:pipe,name=" + office.Pipe() +
                                                  ";urp;StarOffice.ComponentContext")),
                     uno::UNO_QUERY_THROW);
    }

    // The text documents LibreOffice has open.
    std::vector<uno::Reference<frame::XModel>> Documents() const {
        std::vector<uno::Reference<frame::XModel>> documents;
        uno::Reference<frame::XDesktop2> desktop = frame::Desktop::create(m_remote);
        uno::Reference<container::XEnumeration> items =
            desktop->getComponents()->createEnumeration();
        while (items->hasMoreElements()) {
            uno::Reference<text::XTextDocument> document(items->nextElement(), uno::UNO_QUERY);
            if (document.is()) {
                documents.emplace_back(document, uno::UNO_QUERY_THROW);
            }
        }
        return documents;
    }

private:
    uno::Reference<uno::XComponentContext> m_remote;
};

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

QString ViewName(const uno::Reference<frame::XModel>& model) {
    uno::Reference<frame::XController2> controller(model->getCurrentController(), uno::UNO_QUERY);
    return controller.is() ? ToQString(controller->getViewControllerName()) : QString();
}

bool WindowVisible(const uno::Reference<frame::XModel>& model) {
    uno::Reference<awt::XWindow2> window(
        model->getCurrentController()->getFrame()->getContainerWindow(), uno::UNO_QUERY_THROW);
    return window->isVisible();
}

bool Modified(const uno::Reference<frame::XModel>& model) {
    return uno::Reference<util::XModifiable>(model, uno::UNO_QUERY_THROW)->isModified();
}

class WriterPrintTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Never destroyed: Qt's own shutdown at exit must not race the UNO runtime.
        TestApp();
    }

    void SetUp() override {
        m_previousBox = SetBoxResponder([this](const BoxRequest& request) {
            m_boxes.push_back(request);
            return BoxAnswer::Ok;
        });
        m_job = std::make_unique<CPrintJob>(nullptr);
        QObject::connect(m_job.get(), &CPrintJob::Finished,
                         [this](bool shown) { m_finished.push_back(shown); });
        QObject::connect(m_job.get(), &CPrintJob::StatusText,
                         [this](const QString& text, int) { m_status.push_back(text); });
        m_office.Prepare();
        // The helper's files go here.
        ASSERT_TRUE(m_tmp.isValid());
        m_previousTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    }

    // What the helpers have left behind (LibreOffice keeps files of its own here too).
    QStringList LeftFiles() const {
        return QDir(m_tmp.path()).entryList({QStringLiteral("quorix-*")}, QDir::AllEntries);
    }
    void TearDown() override {
        m_job.reset();
        qputenv("TMPDIR", m_previousTmp);
        SetBoxResponder(m_previousBox);
    }

    // One print command to its end; returns its milliseconds, or -1 when it did not end.
    qint64 Print(const QString& text, int timeoutMs = 120000) {
        const size_t before = m_finished.size();
        QElapsedTimer timer;
        timer.start();
        m_job->Start(text);
        if (!WaitFor([&] { return m_finished.size() > before; }, timeoutMs)) {
            return -1;
        }
        return timer.elapsed();
    }

    std::string Boxes() const {
        std::string text;
        for (const BoxRequest& box : m_boxes) {
            text += "[" + box.text.toStdString() + "] ";
        }
        return text;
    }

    OfficeEnvironment m_office;
    QTemporaryDir m_tmp;
    QByteArray m_previousTmp;
    std::unique_ptr<CPrintJob> m_job;
    std::vector<bool> m_finished;
    std::vector<QString> m_status;
    std::vector<BoxRequest> m_boxes;
    BoxResponder m_previousBox;
};

TEST_F(WriterPrintTest, EachPrintOpensANewUnmodifiedDocumentWithThePanelLinesInPrintPreview) {
    const qint64 first = Print(kResultScreen);
    ASSERT_GE(first, 0) << "the print did not end";
    std::cout << "first print (LibreOffice start included): " << first << " ms\n";
    ASSERT_EQ(m_finished, std::vector<bool>{true}) << Boxes();
    ASSERT_TRUE(m_boxes.empty()) << Boxes();
    ASSERT_FALSE(m_status.empty());
    EXPECT_EQ(m_status.front(), QStringLiteral("正在启动 LibreOffice…"));
    EXPECT_FALSE(m_job->IsRunning());

    std::vector<uno::Reference<frame::XModel>> documents = OfficeView(m_office).Documents();
    ASSERT_EQ(documents.size(), 1u);
    const uno::Reference<frame::XModel> firstDocument = documents[0];
    EXPECT_EQ(Paragraphs(firstDocument), kResultLines);
    EXPECT_EQ(ViewName(firstDocument), QStringLiteral("PrintPreview"));
    EXPECT_TRUE(WindowVisible(firstDocument));
    // Closing it asks nothing: the operator has edited nothing.
    EXPECT_FALSE(Modified(firstDocument));

    // An empty panel: a second, blank document; the first stays open as it was. LibreOffice
    // runs on, so this one does not wait for its start.
    const qint64 second = Print(QString());
    ASSERT_GE(second, 0) << "the print did not end";
    std::cout << "second print: " << second << " ms\n";
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
    documents = OfficeView(m_office).Documents();
    ASSERT_EQ(documents.size(), 2u);
    const uno::Reference<frame::XModel> secondDocument =
        documents[0] == firstDocument ? documents[1] : documents[0];
    EXPECT_EQ(Paragraphs(secondDocument), QStringList{QString()});
    EXPECT_EQ(ViewName(secondDocument), QStringLiteral("PrintPreview"));
    EXPECT_FALSE(Modified(secondDocument));
    EXPECT_EQ(Paragraphs(firstDocument), kResultLines);

    // The operator ends LibreOffice; the next print starts it again. Characters with a meaning
    // in the document's markup, tabs and runs of blanks arrive as they are.
    m_office.Stop();
    ASSERT_GE(Print(QStringLiteral("a <&> \"'\tb\r\n  x  y ")), 0);
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
    documents = OfficeView(m_office).Documents();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(Paragraphs(documents[0]),
              (QStringList{QStringLiteral("a <&> \"'\tb"), QStringLiteral("  x  y ")}));
    EXPECT_EQ(LeftFiles(), QStringList());
}

// A LibreOffice that hangs: the helper reports it before the limit; a helper that hangs itself
// is ended at the limit. A print while one runs is refused; after the report the operator may
// print again at once, and once LibreOffice answers again the print succeeds.
TEST_F(WriterPrintTest, HungLibreOfficeOrHelperIsEndedAndReported) {
    ASSERT_GE(Print(QStringLiteral("start")), 0);
    ASSERT_TRUE(m_boxes.empty()) << Boxes();
    ASSERT_FALSE(m_office.OfficeProcesses().empty());
    m_office.Signal(SIGSTOP);

    m_job->SetTimeLimit(std::chrono::milliseconds(6000));
    QElapsedTimer timer;
    timer.start();
    m_job->Start(kResultScreen);
    EXPECT_LT(timer.elapsed(), 2000) << "the print command waited for the helper";
    EXPECT_TRUE(m_job->IsRunning());
    // A second print while the first runs: refused, not queued.
    m_job->Start(kResultScreen);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, QStringLiteral("系统提示"));
    EXPECT_TRUE(m_boxes[0].text.startsWith(QStringLiteral("LibreOffice 正在启动")))
        << m_boxes[0].text.toStdString();
    EXPECT_TRUE(m_job->IsRunning());

    // The helper's own report, at five sixths of the limit.
    m_boxes.clear();
    ASSERT_TRUE(WaitFor([this] { return m_finished.size() == 2; }, 60000));
    EXPECT_FALSE(m_finished.back());
    ASSERT_EQ(m_boxes.size(), 1u) << Boxes();
    EXPECT_TRUE(
        m_boxes[0].text.startsWith(QStringLiteral("LibreOffice 没有响应，无法打印测试记录。\n"
                                                  "LibreOffice 在 5 秒内没有响应（")))
        << Boxes();
    EXPECT_FALSE(m_job->IsRunning());

    // A helper that does not report: ended at the limit.
    m_boxes.clear();
    m_job->Start(kResultScreen);
    const qint64 helper = m_job->HelperProcessId();
    ASSERT_GT(helper, 0);
    kill(static_cast<pid_t>(helper), SIGSTOP);
    ASSERT_TRUE(WaitFor([this] { return m_finished.size() == 3; }, 60000));
    EXPECT_FALSE(m_finished.back());
    ASSERT_EQ(m_boxes.size(), 1u) << Boxes();
    EXPECT_EQ(m_boxes[0].text, QStringLiteral("LibreOffice 没有响应，无法打印测试记录。\n"
                                              "打印预览 6 秒后仍未打开，已停止等待。"));
    EXPECT_FALSE(m_job->IsRunning());
    EXPECT_TRUE(WaitFor([helper] { return kill(static_cast<pid_t>(helper), 0) != 0; }, 10000))
        << "the helper was not ended";

    // A helper that dies is reported as such.
    m_boxes.clear();
    m_job->Start(kResultScreen);
    const qint64 dying = m_job->HelperProcessId();
    ASSERT_GT(dying, 0);
    kill(static_cast<pid_t>(dying), SIGKILL);
    ASSERT_TRUE(WaitFor([this] { return m_finished.size() == 4; }, 60000));
    EXPECT_FALSE(m_finished.back());
    ASSERT_EQ(m_boxes.size(), 1u) << Boxes();
    EXPECT_EQ(m_boxes[0].text, QStringLiteral("打印程序 quorix-print 出错，无法打印测试记录。\n"
                                              "quorix-print 异常终止。"));
    EXPECT_FALSE(m_job->IsRunning());

    // LibreOffice answers again: printing works at once.
    m_office.Signal(SIGCONT);
    m_boxes.clear();
    ASSERT_GE(Print(QStringLiteral("again")), 0);
    EXPECT_TRUE(m_finished.back()) << Boxes();
}

// A LibreOffice whose soffice fails to start, found first in PATH: the helper's report reaches
// the operator as the matching message, and a second print gets the same.
TEST_F(WriterPrintTest, LibreOfficeThatFailsToStartIsReported) {
    // An installation of links to the real one, but with an soffice that fails.
    const QTemporaryDir fake;
    ASSERT_TRUE(fake.isValid());
    const QString program = FakeOffice(m_office.ProgramDir(), fake.path(), "#!/bin/sh\nexit 3\n");
    ASSERT_FALSE(program.isEmpty());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(program) + ':' + path);

    for (int attempt = 0; attempt < 2; ++attempt) {
        m_boxes.clear();
        ASSERT_GE(Print(kResultScreen), 0);
        EXPECT_FALSE(m_finished.back());
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].caption, QStringLiteral("系统提示"));
        EXPECT_EQ(m_boxes[0].text, QStringLiteral("LibreOffice 无法启动，无法打印测试记录。\n") +
                                       program + QStringLiteral("/soffice 异常退出（退出码 3）。"));
        EXPECT_FALSE(m_job->IsRunning());
    }
    qputenv("PATH", path);
    EXPECT_EQ(LeftFiles(), QStringList());
}

// A print pressed while LibreOffice is being made ready waits for that instead of being refused
// or starting a LibreOffice of its own, and opens exactly one preview. That LibreOffice, having
// shown a preview, runs on after the session; a later session's preparation finds it running
// and leaves it so.
TEST_F(WriterPrintTest, PrintDuringPreparationOpensOnePreviewInTheLibreOfficePrepared) {
    m_job->Prepare();
    COfficeWarmup* warmup = m_job->Warmup();
    ASSERT_TRUE(warmup->IsRunning());
    m_job->Start(kResultScreen);
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
    EXPECT_TRUE(m_job->IsWaiting());
    EXPECT_EQ(m_job->HelperProcessId(), 0) << "the print did not wait for the preparation";
    // A second print meanwhile is refused as before.
    m_job->Start(kResultScreen);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].text.startsWith(QStringLiteral("LibreOffice 正在启动")));
    m_boxes.clear();

    ASSERT_TRUE(WaitFor([this] { return !m_finished.empty(); }, 120000));
    EXPECT_EQ(m_finished, std::vector<bool>{true}) << Boxes();
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
    // The preparation may still be loading Writer beside the print.
    ASSERT_TRUE(WaitFor([warmup] { return !warmup->IsRunning(); }, 60000));
    EXPECT_TRUE(warmup->StartedOffice());
    EXPECT_EQ(OfficeInstances(m_office), 1u);
    const std::vector<uno::Reference<frame::XModel>> documents = OfficeView(m_office).Documents();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(Paragraphs(documents[0]), kResultLines);
    EXPECT_EQ(ViewName(documents[0]), QStringLiteral("PrintPreview"));
    EXPECT_TRUE(WindowVisible(documents[0]));

    m_job.reset();
    auto next = std::make_unique<CPrintJob>(nullptr);
    next->Prepare();
    ASSERT_TRUE(WaitFor([&next] { return !next->Warmup()->IsRunning(); }, 60000));
    EXPECT_FALSE(next->Warmup()->StartedOffice());
    next.reset();
    Wait(5000);
    EXPECT_EQ(OfficeInstances(m_office), 1u) << "the LibreOffice that showed a preview was ended";
    EXPECT_EQ(OfficeView(m_office).Documents().size(), 1u);

    // A record shown once a print has gone to LibreOffice prepares nothing beside it.
    m_office.Stop();
    auto printing = std::make_unique<CPrintJob>(nullptr);
    printing->Start(kResultScreen);
    printing->Prepare();
    EXPECT_FALSE(printing->Warmup()->WasStarted());
    ASSERT_TRUE(WaitFor([&printing] { return !printing->IsRunning(); }, 120000));
    EXPECT_EQ(OfficeInstances(m_office), 1u);
    EXPECT_EQ(OfficeView(m_office).Documents().size(), 1u);
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// A LibreOffice started ahead of need that never showed a document does not outlive the
// session, whether the session ends after the preparation or during it; ending the session
// takes a moment only.
TEST_F(WriterPrintTest, PreparedLibreOfficeThatShowedNothingIsEndedWithTheSession) {
    const struct {
        const char* name;
        bool waitUntilReady;
    } cases[] = {{"after the preparation", true}, {"during the preparation", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(OfficeInstances(m_office), 0u);
        auto job = std::make_unique<CPrintJob>(nullptr);
        job->Prepare();
        if (c.waitUntilReady) {
            ASSERT_TRUE(WaitFor([&job] { return !job->Warmup()->IsRunning(); }, 60000));
            ASSERT_TRUE(job->Warmup()->StartedOffice());
            ASSERT_EQ(OfficeInstances(m_office), 1u);
        } else {
            // Until LibreOffice has been started.
            ASSERT_TRUE(WaitFor([this] { return !m_office.OfficeProcesses().empty(); }, 30000));
        }
        QElapsedTimer timer;
        timer.start();
        job->EndSession();
        EXPECT_LT(timer.elapsed(), 3000) << "ending the session waited";
        job.reset();
        EXPECT_TRUE(WaitFor([this] { return m_office.OfficeProcesses().empty(); }, 60000))
            << "the unused LibreOffice runs on";
        // Left to be ended by the fixture otherwise.
        m_office.Stop();
    }
    EXPECT_TRUE(m_boxes.empty()) << Boxes();
}

// The helper on its own: wrong arguments and a folder without LibreOffice, each with its exit
// status and one line.
TEST(QuorixPrint, ReportsByExitStatusAndOneLine) {
    const std::optional<std::string> office = FindOfficeProgramDir(DefaultOfficeSearch());
    ASSERT_TRUE(office.has_value());
    const QString helper = QStringLiteral(QUORIX_PRINT_HELPER);
    const struct {
        QStringList arguments;
        int status;
        QString line;
    } cases[] = {
        {{QStringLiteral("--bogus")}, 2, QStringLiteral("quorix-print: unknown argument --bogus")},
        {{QStringLiteral("--deadline-ms"), QStringLiteral("0")},
         2,
         QStringLiteral("quorix-print: bad --deadline-ms value")},
        {{QStringLiteral("--office")}, 2, QStringLiteral("quorix-print: --office needs a value")},
        {{QStringLiteral("--office"), QStringLiteral("/nonexistent/program")},
         3,
         QStringLiteral("未找到 LibreOffice：/nonexistent/program 中没有 soffice。")},
        {{QStringLiteral("--prepare"), QStringLiteral("--office"),
          QStringLiteral("/nonexistent/program")},
         3,
         QStringLiteral("未找到 LibreOffice：/nonexistent/program 中没有 soffice。")},
        {{QStringLiteral("--starting")},
         2,
         QStringLiteral("quorix-print: --starting goes with --end-unused")},
        {{QStringLiteral("--prepare"), QStringLiteral("--end-unused")},
         2,
         QStringLiteral("quorix-print: unknown argument --end-unused")},
    };
    for (const auto& c : cases) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), QString::fromStdString(*office));
        process.setProcessEnvironment(environment);
        process.start(helper, c.arguments);
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(30000)) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.status) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()), c.line + u'\n');
    }
}

}  // namespace
