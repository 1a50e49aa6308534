// LibreOffice where the build did not find it, made in a private mount namespace: none at all
// (/usr/lib/libreoffice and /opt under empty folders, no soffice in PATH), where the program
// starts and the print command opens Qt's print preview of the record; one under /opt, found
// through PATH, which prints; and LibreOffice without the print helper (its package not
// installed), where the print command opens Qt's print preview too.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>

#include "export/OfficeLocation.h"
#include "export/PrintHelper.h"
#include "export/PrintJob.h"
#include "platform/MessageBox.h"
#include "tests/export/OfficeFixture.h"
#include "tests/export/PrivateMounts.h"
#include "tests/support/qt/QtTestSupport.h"

namespace {

// Hides LibreOffice from this process and what it starts. Empty on success, else why not.
std::string HideOffice(const QString& emptyDir) {
    std::string why = EnterPrivateMounts();
    if (!why.empty()) {
        return why;
    }
    for (const char* dir : {"/usr/lib/libreoffice", "/opt"}) {
        if (access(dir, F_OK) == 0 &&
            mount("quorix-test", dir, "tmpfs", MS_RDONLY, "size=4k") != 0) {
            return std::string("cannot hide ") + dir + ": " + strerror(errno);
        }
    }
    qputenv("PATH", QFile::encodeName(emptyDir) + ":/usr/bin:/bin");
    return {};
}

// 打印 opens Qt's print preview of the record, and nothing else.
void ExpectQtPrintPreview() {
    std::vector<BoxRequest> boxes;
    const BoxResponder previous = SetBoxResponder([&boxes](const BoxRequest& request) {
        boxes.push_back(request);
        return BoxAnswer::Ok;
    });
    int pageCount = -1;
    QString title;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            if (auto* preview = dialog->findChild<QPrintPreviewWidget*>()) {
                pageCount = preview->pageCount();
            }
            dialog->reject();
        }
    });
    timer.start();
    CPrintJob job(nullptr);
    std::vector<bool> finished;
    QObject::connect(&job, &CPrintJob::Finished,
                     [&finished](bool shown) { finished.push_back(shown); });
    job.Start(QStringLiteral("     接地阻抗/3A/双频\r\n\r\n         Rx=1.215kΩ"));
    timer.stop();
    SetBoxResponder(previous);

    EXPECT_TRUE(boxes.empty()) << boxes[0].text.toStdString();
    EXPECT_EQ(title, QStringLiteral("打印预览 - 测试记录"));
    EXPECT_EQ(pageCount, 1);
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_FALSE(job.IsRunning());
}

TEST(PrintInstallations, WithoutLibreOfficeTheProgramStartsAndPrintsThroughQtPrintPreview) {
    // Before any thread: a user namespace needs a single-threaded process.
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string why = HideOffice(dir.path());
    if (!why.empty()) {
        GTEST_SKIP() << "needs a private mount namespace (root, or unprivileged user "
                        "namespaces): "
                     << why;
    }
    TestApp();
    ASSERT_EQ(FindOfficeProgramDir(DefaultOfficeSearch()), std::nullopt)
        << "LibreOffice is still visible";

    // The program starts: it links nothing of LibreOffice's.
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QUORIX_PORTS_DIR"), dir.path());
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(dir.path());
    program.start(QString::fromUtf8(QUORIX_EXECUTABLE), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    // A program that cannot load ends at once (127); one that runs is ended here.
    EXPECT_FALSE(program.waitForFinished(3000)) << "exit code " << program.exitCode() << ": "
                                                << program.readAllStandardError().toStdString();
    program.kill();
    program.waitForFinished(10000);

    // 打印 opens Qt's print preview of the record.
    ExpectQtPrintPreview();
}

TEST(PrintInstallations, LibreOfficeUnderOptInPathIsUsed) {
    const std::string why = EnterPrivateMounts();
    if (!why.empty()) {
        GTEST_SKIP() << "needs a private mount namespace (root, or unprivileged user "
                        "namespaces): "
                     << why;
    }
    // A second installation under /opt (the same files: the distribution's installation keeps
    // absolute links to its own place), first in PATH through a link as distributions make.
    const char* const moved = "/opt/libreoffice7.4";
    ASSERT_EQ(mount("quorix-test", "/opt", "tmpfs", 0, "size=64k"), 0) << strerror(errno);
    ASSERT_EQ(mkdir(moved, 0755), 0) << strerror(errno);
    ASSERT_EQ(mount("/usr/lib/libreoffice", moved, nullptr, MS_BIND | MS_REC, nullptr), 0)
        << strerror(errno);
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::link(QString::fromUtf8(moved) + QStringLiteral("/program/soffice"),
                            dir.filePath(QStringLiteral("libreoffice"))));
    qputenv("PATH", QFile::encodeName(dir.path()) + ":/usr/bin:/bin");

    TestApp();
    OfficeEnvironment office;
    office.Prepare();
    ASSERT_EQ(office.ProgramDir(), std::string(moved) + "/program");

    std::vector<BoxRequest> boxes;
    const BoxResponder previous = SetBoxResponder([&boxes](const BoxRequest& request) {
        boxes.push_back(request);
        return BoxAnswer::Ok;
    });
    CPrintJob job(nullptr);
    std::vector<bool> finished;
    QObject::connect(&job, &CPrintJob::Finished,
                     [&finished](bool shown) { finished.push_back(shown); });
    job.Start(QStringLiteral("     接地阻抗/3A/双频"));
    EXPECT_TRUE(WaitFor([&finished] { return !finished.empty(); }, 120000));
    SetBoxResponder(previous);
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_TRUE(boxes.empty()) << boxes[0].text.toStdString();

    // The LibreOffice that shows it runs from /opt.
    const std::vector<pid_t> pids = office.OfficeProcesses();
    ASSERT_FALSE(pids.empty());
    bool fromOpt = false;
    for (const pid_t pid : pids) {
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        fromOpt = fromOpt || exe.startsWith(QString::fromUtf8(moved));
    }
    EXPECT_TRUE(fromOpt);
}

TEST(PrintInstallations, WithLibreOfficeButWithoutThePrintHelperTheRecordOpensInQtPrintPreview) {
    // Before any thread: a user namespace needs a single-threaded process.
    const std::string why = EnterPrivateMounts();
    if (!why.empty()) {
        GTEST_SKIP() << "needs a private mount namespace (root, or unprivileged user "
                        "namespaces): "
                     << why;
    }
    // The package quorix-print is not installed: no helper beside the program (the build's
    // bin folder, where this test runs from, under an empty folder) nor in PATH.
    const std::string bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    ASSERT_EQ(mount("quorix-test", bin.c_str(), "tmpfs", MS_RDONLY, "size=4k"), 0)
        << strerror(errno);
    qputenv("PATH", "/usr/bin:/bin");
    TestApp();
    ASSERT_NE(FindOfficeProgramDir(DefaultOfficeSearch()), std::nullopt)
        << "LibreOffice is not installed";
    ASSERT_EQ(PrintHelperPath(), QString()) << "the helper is still visible";
    ASSERT_FALSE(FindPrintHelper().has_value());

    ExpectQtPrintPreview();
}

}  // namespace
