// The logging categories: off below warnings by default, --log-level and QT_LOGGING_RULES
// turn them on, and the Qt-free libraries' log arrives in quorix.serial and quorix.frames.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <mutex>
#include <vector>

#include "app/LogRouting.h"
#include "platform/Logging.h"
#include "serial/Log.h"

namespace {

// One message as it reached the handler, with the category name converted from the context's UTF-8
// pointer so that it compares directly with a QString.
struct Message {
    QtMsgType type;
    QString category;
    QString text;
};

// A function-local static shared by every test here; Capture appends to it and SetUp clears it, so
// each test sees only the messages of its own run.
std::vector<Message>& Messages() {
    static std::vector<Message> messages;
    return messages;
}

// Only messages that pass the category filters reach this handler, so the count of captured
// messages shows what the filters let through.
void Capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    Messages().push_back({type, QString::fromUtf8(context.category), text});
}

class LoggingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Messages().clear();
        // The previous handler is kept so that TearDown can put it back once the test ends.
        m_previous = qInstallMessageHandler(&Capture);
        InstallLogRouting();
    }
    // Handler, sink and filter rules are all reset, so a level turned on in one test does not
    // carry into the next.
    void TearDown() override {
        qInstallMessageHandler(m_previous);
        SetLogSink({});
        QLoggingCategory::setFilterRules(QString());
    }
    QtMessageHandler m_previous = nullptr;
};

TEST_F(LoggingTest, QuietByDefaultExceptWarnings) {
    // A rule from the environment would change the defaults this test checks.
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"));
    for (const QLoggingCategory* category : {&lcSerial(), &lcFrames(), &lcPrint(), &lcApp()}) {
        EXPECT_FALSE(category->isDebugEnabled()) << category->categoryName();
        EXPECT_FALSE(category->isInfoEnabled()) << category->categoryName();
        EXPECT_TRUE(category->isWarningEnabled()) << category->categoryName();
    }
    // Debug on the frames channel is filtered out by default, which is why exactly one message,
    // the warning, is captured.
    QUORIX_LOG(LogChannel::Frames, LogLevel::Debug, "read 24 2a 01 00 00 2a");
    QUORIX_LOG(LogChannel::Serial, LogLevel::Warning, "write failed");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].type, QtWarningMsg);
    EXPECT_EQ(Messages()[0].category, QStringLiteral("quorix.serial"));
    EXPECT_EQ(Messages()[0].text, QStringLiteral("write failed"));
}

TEST_F(LoggingTest, DebugLevelRoutesEachChannelToItsCategory) {
    ASSERT_TRUE(SetLogLevel(QStringLiteral("debug")));
    QUORIX_LOG(LogChannel::Frames, LogLevel::Debug, "dropped byte 55: outside a frame");
    QUORIX_LOG(LogChannel::Serial, LogLevel::Info, "opened COM1 (/dev/ttyS0) at 9600 bit/s");
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[0].type, QtDebugMsg);
    EXPECT_EQ(Messages()[0].category, QStringLiteral("quorix.frames"));
    EXPECT_EQ(Messages()[0].text, QStringLiteral("dropped byte 55: outside a frame"));
    EXPECT_EQ(Messages()[1].type, QtInfoMsg);
    EXPECT_EQ(Messages()[1].category, QStringLiteral("quorix.serial"));
    // The debug level opens every category, including the two that no message used here.
    EXPECT_TRUE(lcApp().isDebugEnabled());
    EXPECT_TRUE(lcPrint().isDebugEnabled());
}

// Case and surrounding blanks are ignored ("Info", " critical "), and "critical" turns off even
// warnings; a rejected name such as "verbose" or an empty one leaves the defaults in place, with
// warnings only.
TEST_F(LoggingTest, LevelNames) {
    struct {
        const char* name;
        bool accepted;
        bool debug, info, warning;
    } cases[] = {
        {"debug", true, true, true, true},      {"Info", true, false, true, true},
        {"warning", true, false, false, true},  {" critical ", true, false, false, false},
        {"verbose", false, false, false, true}, {"", false, false, false, true},
    };
    for (const auto& c : cases) {
        // The previous case's level is cleared first, since the expectations for a rejected name
        // are the defaults and not what the last accepted name set.
        QLoggingCategory::setFilterRules(QString());
        EXPECT_EQ(SetLogLevel(QString::fromUtf8(c.name)), c.accepted) << c.name;
        EXPECT_EQ(lcFrames().isDebugEnabled(), c.debug) << c.name;
        EXPECT_EQ(lcFrames().isInfoEnabled(), c.info) << c.name;
        EXPECT_EQ(lcFrames().isWarningEnabled(), c.warning) << c.name;
        // The same through the Qt-free side.
        EXPECT_EQ(LogEnabled(LogChannel::Serial, LogLevel::Debug), c.debug) << c.name;
    }
}

}  // namespace
