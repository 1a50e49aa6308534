/*
 * Tests how a console result screen is saved as a record file. The fixture drives SaveRecord with
 * queued answers: it swaps the save-dialog and message-box responders for its own, which answer in
 * order and record each request, and it hands over the panel text through a callback that counts
 * its reads. The tests check the name that RecordFilePath derives and the GBK bytes with CR LF
 * breaks that RecordFileBytes produces. They also check the overwrite question, the return to the
 * dialog after No, and that a failed write keeps any existing record and reports the reason.
 * Read-only and full file systems are built inside a private mount namespace from
 * EnterPrivateMounts, and those parts skip when it cannot be entered.
 */
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "export/RecordFile.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "tests/export/PrivateMounts.h"

// Readable failure output for Qt strings.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// A result screen as the console shows it: CR LF between lines, no line end at the end.
const QString kResultScreen = QStringLiteral(
    "     接地阻抗/3A/双频\r\n\r\n         Rx=1.215kΩ\r\n         Zx=1.234kΩ\r\n"
    "         Vx=12.35V\r\n         Ix=2.980A\r\n         φ=10.00°\r\n         f1=45.00Hz\r\n"
    "         f2=55.00Hz\r\n\r\n    2025-03-09 08:05:07");

// The same screen in GBK.
const std::vector<unsigned char> kResultScreenGbk = {
    0x20, 0x20, 0x20, 0x20, 0x20, 0xbd, 0xd3, 0xb5, 0xd8, 0xd7, 0xe8, 0xbf, 0xb9, 0x2f, 0x33, 0x41,
    0x2f, 0xcb, 0xab, 0xc6, 0xb5, 0x0d, 0x0a, 0x0d, 0x0a, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x52, 0x78, 0x3d, 0x31, 0x2e, 0x32, 0x31, 0x35, 0x6b, 0xa6, 0xb8, 0x0d, 0x0a, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x5a, 0x78, 0x3d, 0x31, 0x2e, 0x32, 0x33, 0x34,
    0x6b, 0xa6, 0xb8, 0x0d, 0x0a, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x56, 0x78,
    0x3d, 0x31, 0x32, 0x2e, 0x33, 0x35, 0x56, 0x0d, 0x0a, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x49, 0x78, 0x3d, 0x32, 0x2e, 0x39, 0x38, 0x30, 0x41, 0x0d, 0x0a, 0x20, 0x20, 0x20,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0xa6, 0xd5, 0x3d, 0x31, 0x30, 0x2e, 0x30, 0x30, 0xa1, 0xe3,
    0x0d, 0x0a, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x66, 0x31, 0x3d, 0x34, 0x35,
    0x2e, 0x30, 0x30, 0x48, 0x7a, 0x0d, 0x0a, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x66, 0x32, 0x3d, 0x35, 0x35, 0x2e, 0x30, 0x30, 0x48, 0x7a, 0x0d, 0x0a, 0x0d, 0x0a, 0x20, 0x20,
    0x20, 0x20, 0x32, 0x30, 0x32, 0x35, 0x2d, 0x30, 0x33, 0x2d, 0x30, 0x39, 0x20, 0x30, 0x38, 0x3a,
    0x30, 0x35, 0x3a, 0x30, 0x37};

// Turns the expected byte table into a QByteArray so it compares directly with file contents; the
// length comes from the vector, so zero bytes would not cut it short.
QByteArray Bytes(const std::vector<unsigned char>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// An unreadable file adds a non-fatal failure and returns an empty array, so the caller's
// comparison fails too while a loop over cases carries on.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return file.readAll();
}

// ASSERT inside a void helper returns only from this helper, so the calling test keeps running
// after a failed write.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Answers the save dialogs with the queued paths (an empty path cancels) and every message box
// with the queued answers; records what was asked.
class SaveRecordTest : public ::testing::Test {
protected:
    // The previous responders are kept so TearDown can put them back; otherwise later tests would
    // call lambdas bound to this destroyed fixture.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_previousDialog = SetSaveFileResponder([this](const SaveFileRequest& request) {
            m_dialogs.push_back(request);
            // Runs after the request is recorded but before a path is returned, so a test can
            // change the panel while the dialog counts as open.
            if (m_onDialog) {
                m_onDialog();
            }
            // An empty queue answers with an empty path, which SaveRecord takes as a cancelled
            // dialog; tests rely on this to end the return-to-dialog loop.
            if (m_paths.empty()) {
                return QString();
            }
            QString path = m_paths.front();
            m_paths.erase(m_paths.begin());
            return path;
        });
        m_previousBox = SetBoxResponder([this](const BoxRequest& request) {
            m_boxes.push_back(request);
            // A box with nothing queued was not expected. It is recorded as a failure and answered
            // Ok so the save can still run to its end.
            if (m_answers.empty()) {
                ADD_FAILURE() << "unexpected box: " << request.text.toStdString();
                return BoxAnswer::Ok;
            }
            BoxAnswer answer = m_answers.front();
            m_answers.erase(m_answers.begin());
            return answer;
        });
    }
    void TearDown() override {
        SetSaveFileResponder(m_previousDialog);
        SetBoxResponder(m_previousBox);
    }

    QString Path(const QString& name) const { return m_dir.filePath(name); }

    // The panel is handed over as a callback that counts its reads, so tests can tell whether and
    // when SaveRecord took the text.
    bool Save() {
        return SaveRecord(nullptr, [this] {
            ++m_panelReads;
            return m_panel;
        });
    }

    // A fresh temporary folder per test, removed with the fixture; every chosen path is built
    // inside it.
    QTemporaryDir m_dir;
    QString m_panel = kResultScreen;
    int m_panelReads = 0;
    std::vector<QString> m_paths;
    std::vector<BoxAnswer> m_answers;
    std::function<void()> m_onDialog;
    std::vector<SaveFileRequest> m_dialogs;
    std::vector<BoxRequest> m_boxes;
    SaveFileResponder m_previousDialog;
    BoxResponder m_previousBox;
};

// The panel shows a progress line until the dialog answers, and the file must hold kResultScreen,
// so the text has to be read after the dialog is confirmed. The name, typed without an extension,
// is written with ".txt" appended.
TEST_F(SaveRecordTest, WritesTheScreenShownWhenTheDialogIsConfirmedInGbkWithCrLf) {
    m_panel = QStringLiteral("     测试中……5%");
    m_onDialog = [this] { m_panel = kResultScreen; };  // a result arrives while the dialog is open
    m_paths = {Path(QStringLiteral("测试记录"))};

    EXPECT_TRUE(Save());

    ASSERT_EQ(m_dialogs.size(), 1u);
    EXPECT_EQ(m_dialogs[0].initialName, QStringLiteral("测试记录"));
    EXPECT_EQ(m_dialogs[0].filter, QStringLiteral("数据文件(*.txt)"));
    EXPECT_EQ(ReadAll(Path(QStringLiteral("测试记录.txt"))), Bytes(kResultScreenGbk));
    EXPECT_TRUE(m_boxes.empty());
}

// An empty panel still creates the file, with zero bytes rather than a lone line break.
TEST_F(SaveRecordTest, EmptyPanelGivesAnEmptyFile) {
    m_panel.clear();
    m_paths = {Path(QStringLiteral("empty"))};

    EXPECT_TRUE(Save());

    const QString path = Path(QStringLiteral("empty.txt"));
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFile(path).size(), 0);
}

// No queued path means the dialog is cancelled: Save returns false, the panel is never read and
// the folder stays empty.
TEST_F(SaveRecordTest, CancelledDialogWritesNothing) {
    EXPECT_FALSE(Save());
    EXPECT_EQ(m_panelReads, 0);
    EXPECT_TRUE(QDir(m_dir.path()).isEmpty());
}

// ".txt" is kept only when its first occurrence in the path is at the very end. So "rec.txt" stays
// as it is, while "rec.TXT" and "a.txt.b" get one appended, and so does "a.txt.b.txt", whose first
// ".txt" sits after "a".
TEST_F(SaveRecordTest, ChosenNamesAndTheNamesWritten) {
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {
        {"测试记录", "测试记录.txt"},       {"rec.txt", "rec.txt"},
        {"rec.TXT", "rec.TXT.txt"},         {"a.txt.b", "a.txt.b.txt"},
        {"a.txt.b.txt", "a.txt.b.txt.txt"},
    };
    // All cases write into the same folder, and each derived name differs, so each case must add
    // exactly one file.
    for (const auto& c : cases) {
        m_paths = {Path(QString::fromUtf8(c.chosen))};
        EXPECT_TRUE(Save()) << c.chosen;
        EXPECT_EQ(ReadAll(Path(QString::fromUtf8(c.written))), Bytes(kResultScreenGbk)) << c.chosen;
    }
    // Nothing else was written: one file per case.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), std::size(cases));
}

// The search for ".txt" covers the whole path, folders included: for "/data.txt/a.txt" the first
// match is in the folder name, so a second ".txt" is appended.
TEST(RecordFilePath, OnlyTheFirstTxtOfTheWholePathCounts) {
    EXPECT_EQ(RecordFilePath(QStringLiteral("/data/a")), QStringLiteral("/data/a.txt"));
    EXPECT_EQ(RecordFilePath(QStringLiteral("/data/a.txt")), QStringLiteral("/data/a.txt"));
    EXPECT_EQ(RecordFilePath(QStringLiteral("/data.txt/a")), QStringLiteral("/data.txt/a.txt"));
    EXPECT_EQ(RecordFilePath(QStringLiteral("/data.txt/a.txt")),
              QStringLiteral("/data.txt/a.txt.txt"));
}

// The overwrite question comes from SaveRecord itself and names the derived file, which can differ
// from the name typed into the dialog.
TEST_F(SaveRecordTest, ExistingFileOfTheFinalNameIsReplacedOnlyAfterYes) {
    const QString existing = Path(QStringLiteral("rec.txt"));
    WriteAll(existing, "old record");

    // Typed without ".txt": the question is about rec.txt. No goes back to the dialog, which
    // is then cancelled.
    m_paths = {Path(QStringLiteral("rec"))};
    m_answers = {BoxAnswer::No};
    EXPECT_FALSE(Save());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, QStringLiteral("系统提示"));
    EXPECT_EQ(m_boxes[0].buttons, BoxButtons::YesNo);
    EXPECT_TRUE(m_boxes[0].text.contains(QDir::toNativeSeparators(existing)));
    ASSERT_EQ(m_dialogs.size(), 2u);
    EXPECT_FALSE(m_dialogs[0].confirmOverwrite);  // the dialog does not ask about the typed name
    // After No the dialog opens again with the typed path as its initial name; the empty queue
    // then cancels it, so nothing is written.
    EXPECT_EQ(m_dialogs[1].initialName, Path(QStringLiteral("rec")));
    EXPECT_EQ(ReadAll(existing), QByteArray("old record"));

    // No, then another name in the dialog: the existing file stays, the other one is written.
    m_boxes.clear();
    m_paths = {Path(QStringLiteral("rec")), Path(QStringLiteral("other"))};
    m_answers = {BoxAnswer::No};
    EXPECT_TRUE(Save());
    EXPECT_EQ(ReadAll(existing), QByteArray("old record"));
    EXPECT_EQ(ReadAll(Path(QStringLiteral("other.txt"))), Bytes(kResultScreenGbk));

    // Yes replaces it.
    m_boxes.clear();
    m_paths = {Path(QStringLiteral("rec.txt"))};
    m_answers = {BoxAnswer::Yes};
    EXPECT_TRUE(Save());
    // Typed with ".txt" already, the name is unchanged; the single box is the question, and the
    // file is replaced only after Yes.
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(ReadAll(existing), Bytes(kResultScreenGbk));
}

// Both cases fail when the derived file is opened. "folder" becomes "folder.txt", which is made a
// directory below, and "missing/rec" has no parent folder.
TEST_F(SaveRecordTest, FailedWriteIsReportedAndNotTakenForSaved) {
    const struct {
        const char* name;
        QString chosen;
    } cases[] = {
        {"folder of the final name", Path(QStringLiteral("folder"))},
        {"missing folder", Path(QStringLiteral("missing/rec"))},
    };
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("folder.txt")));
    for (const auto& c : cases) {
        m_boxes.clear();
        m_paths = {c.chosen};
        // Only the failure box is expected: the directory at folder.txt draws no overwrite
        // question.
        m_answers = {BoxAnswer::Ok};
        EXPECT_FALSE(Save()) << c.name;
        ASSERT_EQ(m_boxes.size(), 1u) << c.name;
        EXPECT_EQ(m_boxes[0].caption, QStringLiteral("系统提示")) << c.name;
        EXPECT_EQ(m_boxes[0].buttons, BoxButtons::Ok) << c.name;
        EXPECT_TRUE(m_boxes[0].text.startsWith(QStringLiteral("测试记录保存失败！"))) << c.name;
        // The failure text names the derived path in native separators, not the path typed.
        EXPECT_TRUE(m_boxes[0].text.contains(QDir::toNativeSeparators(RecordFilePath(c.chosen))))
            << c.name;
    }
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("folder.txt"))).isDir());
    // A failed save must not create the missing parent folder.
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("missing"))));
}

// Saving through a symbolic link answers the question with Yes and writes the target. The link
// stays a link and the target keeps its 0640 mode.
TEST_F(SaveRecordTest, ReplacedRecordKeepsItsPermissionsAndLinksStay) {
    const QString target = Path(QStringLiteral("target.txt"));
    WriteAll(target, "old");
    ASSERT_EQ(chmod(QFile::encodeName(target).constData(), 0640), 0);
    const QString link = Path(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(target, link));

    m_paths = {link};
    m_answers = {BoxAnswer::Yes};
    EXPECT_TRUE(Save());

    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(target), Bytes(kResultScreenGbk));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Hidden entries are listed too, so a leftover temporary file from the write would make this
    // comparison fail.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("link.txt"), QStringLiteral("target.txt")}));
}

// A FIFO at the chosen name (anyone may make one in a shared folder): the save command reports
// it at once instead of blocking on it or handing the record to whoever reads it.
TEST_F(SaveRecordTest, FifoAtTheNameIsReportedWithoutBlocking) {
    const QString fifo = Path(QStringLiteral("planted.txt"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    m_paths = {fifo};
    // The FIFO already exists at the name, so the first answer is Yes to the overwrite question;
    // Ok then dismisses the failure report.
    m_answers = {BoxAnswer::Yes, BoxAnswer::Ok};
    EXPECT_FALSE(Save());
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[1].text, QStringLiteral("测试记录保存失败！\n文件：%1\n原因：这不是普通文件"
                                              "（而是管道、套接字或设备），没有写入。")
                                   .arg(fifo));
    struct stat st {};
    // lstat confirms the FIFO is still there and was not swapped for a regular file.
    ASSERT_EQ(lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// CR LF, lone LF, lone CR and U+2029 each become one CR LF; existing CR LF is not doubled,
// trailing breaks stay and none is added at the end.
TEST(RecordFileBytes, LineBreaksOfAnyKindBecomeCrLfAndNothingIsAdded) {
    const struct {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QString(), QByteArray()},
        {QStringLiteral("a\r\nb"), QByteArray("a\r\nb")},
        {QStringLiteral("a\nb"), QByteArray("a\r\nb")},
        {QStringLiteral("a\rb"), QByteArray("a\r\nb")},
        {QStringLiteral("a") + QChar::ParagraphSeparator + QStringLiteral("b"),
         QByteArray("a\r\nb")},
        {QStringLiteral("a\r\n\r\n"), QByteArray("a\r\n\r\n")},
        {QStringLiteral("\r\n"), QByteArray("\r\n")},
    };
    for (const auto& c : cases) {
        const std::optional<QByteArray> bytes = RecordFileBytes(c.text);
        // Even empty text must give a value, an empty array, not nullopt.
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(*bytes, c.bytes) << c.text.toStdString();
    }
}

// ---- failing file systems ----

// A folder that takes no new file, through a read-only mount (root ignores permissions) and,
// for an operator who is not root, through its permissions while the old file itself is
// writable: it must not be rewritten in place.
TEST_F(SaveRecordTest, ReadOnlyFolderKeepsTheOldRecordAndReportsTheFailure) {
    const QByteArray oldRecord = "old record\r\n";

    // Folder without write permission, as an operator who is not root: a forked child drops to
    // nobody when the test runs as root.
    {
        SCOPED_TRACE("folder without write permission");
        const QString dir = m_dir.path() + QStringLiteral("/locked");
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString existing = dir + QStringLiteral("/rec.txt");
        WriteAll(existing, oldRecord);
        // Inside a user namespace of its own the process may ignore folder permissions, so the
        // check would prove nothing.
        if (InUserNamespace()) {
            GTEST_SKIP() << "this process has entered a user namespace of its own, where "
                            "permissions do not hold: run the test in a process of its own";
        }
        // Root bypasses permission checks. Under root, the temporary folder, the locked folder and
        // the file are therefore handed to nobody, and the child runs as that user.
        uid_t uid = getuid();
        gid_t gid = getgid();
        if (uid == 0) {
            const passwd* nobody = getpwnam("nobody");
            ASSERT_NE(nobody, nullptr);
            uid = nobody->pw_uid;
            gid = nobody->pw_gid;
            for (const QString& path : {m_dir.path(), dir, existing}) {
                ASSERT_EQ(chown(QFile::encodeName(path).constData(), uid, gid), 0);
            }
        }
        // Mode 0555 removes write permission from the folder while the file stays writable, so
        // only an in-place rewrite could change the record.
        ASSERT_EQ(chmod(QFile::encodeName(dir).constData(), 0555), 0);

        // The child sends its error text through the pipe. Its exit code gives the outcome: 0 for
        // a reported failure with the whole text sent, 1 when it claims the record was saved, 2
        // for a short write, and 3 when it cannot drop privileges.
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(out[0]);
            // setgroups and setgid come before setuid because, once setuid has dropped root, the
            // process may no longer change its groups.
            if (getuid() == 0 &&
                (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) {
                // _exit skips the parent's atexit handlers and test teardown, which the forked
                // copy must not run.
                _exit(3);
            }
            QString error;
            const bool saved = WriteRecordFile(existing, Bytes(kResultScreenGbk), &error);
            const QByteArray text = error.toUtf8();
            const ssize_t written = write(out[1], text.constData(), text.size());
            _exit(saved ? 1 : written == text.size() ? 0 : 2);
        }
        // The parent closes its write end so the read loop sees end of file once the child exits.
        close(out[1]);
        QByteArray error;
        char buf[256];
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) {
            error.append(buf, n);
        }
        close(out[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: reported as saved";
        EXPECT_EQ(QString::fromUtf8(error), QStringLiteral("没有写入权限。"));
        EXPECT_EQ(ReadAll(existing), oldRecord);
        // Only the old file may be left; any temporary file made for the write must be gone.
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("rec.txt")});
        // Write permission is restored so the temporary folder can be removed afterwards.
        chmod(QFile::encodeName(dir).constData(), 0755);
    }

    // Read-only mount, through the whole save command.
    {
        SCOPED_TRACE("read-only mount");
        // An empty string means the private namespace was entered; otherwise it holds the reason,
        // and the rest of this test is skipped.
        const std::string why = EnterPrivateMounts();
        if (!why.empty()) {
            GTEST_SKIP() << "the read-only mount needs a private mount namespace: " << why;
        }
        const QString dir = m_dir.path() + QStringLiteral("/ro");
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString existing = dir + QStringLiteral("/rec.txt");
        WriteAll(existing, oldRecord);
        const QByteArray root = QFile::encodeName(dir);
        // The folder is bind-mounted onto itself and then remounted read-only, because a bind
        // mount takes the read-only flag only through a remount.
        ASSERT_EQ(mount(root.constData(), root.constData(), nullptr, MS_BIND, nullptr), 0)
            << strerror(errno);
        ASSERT_EQ(
            mount(nullptr, root.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
            << strerror(errno);

        m_boxes.clear();
        m_paths = {existing, dir + QStringLiteral("/new")};
        // Two saves, over the existing record and then under a new name: Yes to the question, then
        // Ok to each of the two failure boxes.
        m_answers = {BoxAnswer::Yes, BoxAnswer::Ok, BoxAnswer::Ok};
        EXPECT_FALSE(Save());
        EXPECT_FALSE(Save());
        ASSERT_EQ(m_boxes.size(), 3u);
        for (const size_t i : {size_t{1}, size_t{2}}) {
            EXPECT_TRUE(m_boxes[i].text.startsWith(QStringLiteral("测试记录保存失败！")))
                << m_boxes[i].text.toStdString();
            EXPECT_TRUE(m_boxes[i].text.contains(QStringLiteral("文件系统是只读的")))
                << m_boxes[i].text.toStdString();
        }
        EXPECT_EQ(ReadAll(existing), oldRecord);
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("rec.txt")});
        // MNT_DETACH unmounts even while something still uses the mount.
        umount2(root.constData(), MNT_DETACH);
    }
}

// The disk is full: no room for data, or no room for another file. Saving over an existing
// record and saving a new one must both fail with the message, keep the old record byte for
// byte and leave nothing new behind.
TEST_F(SaveRecordTest, FullDiskKeepsTheOldRecordAndReportsTheFailure) {
    const std::string why = EnterPrivateMounts();
    if (!why.empty()) {
        GTEST_SKIP() << "needs a private mount namespace (root, or unprivileged user "
                        "namespaces): "
                     << why;
    }
    const struct {
        const char* name;
        const char* options;
        // When true, the tmpfs runs out of inodes through many empty files; when false, one filler
        // file uses up its data blocks.
        bool fillFiles;  // use up the files, not the data blocks
    } cases[] = {
        {"no room for data", "size=64k,mode=0777", false},
        {"no room for another file", "size=1m,nr_inodes=8,mode=0777", true},
    };
    const QByteArray oldRecord = "     接地阻抗\r\n\r\n         Rx=0.500Ω";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir mountPoint;
        ASSERT_TRUE(mountPoint.isValid());
        const QByteArray root = QFile::encodeName(mountPoint.path());
        ASSERT_EQ(mount("quorix-test", root.constData(), "tmpfs", 0, c.options), 0)
            << strerror(errno);
        const QString dir = mountPoint.path();
        const QString full = dir + QStringLiteral("/full.txt");
        WriteAll(full, oldRecord);

        // Fill it to the brim.
        if (c.fillFiles) {
            // Empty files are created until the file system refuses with ENOSPC, which is then the
            // only error accepted.
            for (int n = 0;; ++n) {
                const QByteArray name = root + "/f" + QByteArray::number(n);
                const int fd = open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                if (fd < 0) {
                    ASSERT_EQ(errno, ENOSPC) << strerror(errno);
                    break;
                }
                close(fd);
            }
        } else {
            const QByteArray filler = root + "/filler";
            const int fd = open(filler.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(fd, 0) << strerror(errno);
            const std::vector<char> block(4096, 'x');
            // Whole 4096-byte blocks first, then single bytes, so the last partial block is used
            // up as well.
            while (write(fd, block.data(), block.size()) > 0) {
            }
            while (write(fd, "x", 1) > 0) {
            }
            EXPECT_EQ(errno, ENOSPC) << strerror(errno);
            close(fd);
        }
        // The listing includes the filler files; after both saves it must be unchanged, so no
        // temporary or new file may remain.
        const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden);

        // Over the existing record (Yes to the question), then under a new name.
        m_boxes.clear();
        m_paths = {full, dir + QStringLiteral("/new")};
        // The existing record draws the question (Yes); each of the two saves then ends with a
        // failure box answered Ok.
        m_answers = {BoxAnswer::Yes, BoxAnswer::Ok, BoxAnswer::Ok};
        EXPECT_FALSE(Save());
        EXPECT_FALSE(Save());

        ASSERT_EQ(m_boxes.size(), 3u);
        for (const size_t i : {size_t{1}, size_t{2}}) {
            EXPECT_TRUE(m_boxes[i].text.startsWith(QStringLiteral("测试记录保存失败！")))
                << m_boxes[i].text.toStdString();
            EXPECT_TRUE(m_boxes[i].text.contains(QStringLiteral("磁盘空间不足")))
                << m_boxes[i].text.toStdString();
        }
        EXPECT_EQ(ReadAll(full), oldRecord);
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden), before);
        EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/new.txt")));
        umount2(root.constData(), MNT_DETACH);
    }
}

}  // namespace
