// The real save dialog on Qt's offscreen platform, answered by finding it and accepting it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "platform/FileDialog.h"

namespace {

// Owns one QApplication for the whole suite, because the dialog needs a running application and
// only one may exist at a time.
class FileDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Kept static because QApplication holds on to argc and argv, so they must outlive it.
        static int argc = 1;
        static char name[] = "export_file_dialog_test";
        static char* argv[] = {name, nullptr};
        s_app = std::make_unique<QApplication>(argc, argv);
    }
    // Destroys the application after the suite's last test.
    static void TearDownTestSuite() { s_app.reset(); }

    // Runs the dialog; once it is up, check inspects it and may accept or reject it.
    QString Run(const SaveFileRequest& request, std::function<void(QFileDialog*)> check) {
        bool seen = false;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                ADD_FAILURE() << "no file dialog";
                return;
            }
            seen = true;
            check(dialog);
        });
        // A zero-interval single shot fires only once an event loop runs; here that is the
        // dialog's modal loop inside GetSaveFileName, so the callback finds the dialog already up.
        timer.start(0);
        const QString path = GetSaveFileName(nullptr, request);
        // False if the callback never ran or found no file dialog.
        EXPECT_TRUE(seen);
        return path;
    }

    static std::unique_ptr<QApplication> s_app;
};

std::unique_ptr<QApplication> FileDialogTest::s_app;

TEST_F(FileDialogTest, SaveDialogReturnsTheFullPathChosenAsTyped) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An empty file that exists, so accepting it would prompt if the dialog confirmed overwrites.
    const QString existing = dir.filePath(QStringLiteral("rec"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const QString path =
        Run({QStringLiteral("测试记录"), QStringLiteral("数据文件(*.txt)"), false},
            [&](QFileDialog* dialog) {
                EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
                EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("数据文件(*.txt)")});
                EXPECT_TRUE(dialog->defaultSuffix().isEmpty());
                EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
                // An existing file: the caller asks, not the dialog.
                dialog->setDirectory(dir.path());
                // Selecting the full path checks that the path comes back exactly as chosen.
                dialog->selectFile(existing);
                QMetaObject::invokeMethod(dialog, "accept");
            });
    EXPECT_EQ(path, existing);
}

TEST_F(FileDialogTest, CancelGivesAnEmptyPath) {
    const QString path =
        Run({QStringLiteral("测试记录"), QStringLiteral("数据文件(*.txt)"), true},
            [](QFileDialog* dialog) {
                // With the request's third field true, the dialog confirms overwrites itself; with
                // false, as in the test above, it does not.
                EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
                dialog->reject();
            });
    // Rejecting yields an empty string, not the last selection.
    EXPECT_TRUE(path.isEmpty());
}

}  // namespace
