// Dialog units and the message boxes' responder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"

namespace {
QApplication* TestApp() {
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

TEST(DialogUnitsTest, ConvertsWithRounding) {
    // A font 7 pixels wide on average and 15 high: x * 7 / 4, y * 15 / 8, halves rounded up.
    const CDialogUnits du(7, 15);
    EXPECT_EQ(du.MapX(4), 7);
    EXPECT_EQ(du.MapX(50), 88);    // 87.5
    EXPECT_EQ(du.MapX(273), 478);  // 477.75
    EXPECT_EQ(du.MapY(8), 15);
    EXPECT_EQ(du.MapY(14), 26);    // 26.25
    EXPECT_EQ(du.MapY(180), 338);  // 337.5
    EXPECT_EQ(du.MapRect(56, 149, 50, 14), QRect(98, 279, 88, 26));
    EXPECT_EQ(du.MapSize(235, 55), QSize(411, 103));
}

TEST(DialogUnitsTest, FollowsTheFont) {
    TestApp();
    const CDialogUnits small(SongFont(9));
    const CDialogUnits large(SongFont(18));
    EXPECT_GT(small.BaseX(), 2);
    EXPECT_GT(small.BaseY(), small.BaseX());
    // A font twice as large gives a layout about twice as large.
    EXPECT_NEAR(large.MapX(273), 2 * small.MapX(273), small.MapX(273) / 4);
    EXPECT_NEAR(large.MapY(180), 2 * small.MapY(180), small.MapY(180) / 4);

    QWidget parent;
    auto* label = new QLabel(&parent);
    small.Place(label, 73, 63, 25, 8);
    EXPECT_EQ(label->geometry(), small.MapRect(73, 63, 25, 8));
}

TEST(MessageBoxTest, ResponderAnswersAndRecords) {
    TestApp();
    std::vector<BoxRequest> seen;
    const BoxResponder previous = SetBoxResponder([&seen](const BoxRequest& request) {
        seen.push_back(request);
        return request.buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
    });
    EXPECT_EQ(ShowMessage(nullptr, QStringLiteral("连接成功")), BoxAnswer::Ok);
    EXPECT_EQ(ShowMessage(nullptr, QStringLiteral("串口已连接，是否需要关闭？"), BoxButtons::YesNo),
              BoxAnswer::Yes);
    ShowApplicationError(QStringLiteral("tcsetattr failed"));
    SetBoxResponder(previous);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].caption, QStringLiteral("系统提示"));
    EXPECT_EQ(seen[0].icon, BoxIcon::Information);
    EXPECT_EQ(seen[0].buttons, BoxButtons::Ok);
    EXPECT_EQ(seen[1].buttons, BoxButtons::YesNo);
    EXPECT_EQ(seen[1].icon, BoxIcon::Information);
    EXPECT_EQ(seen[2].caption, QStringLiteral("Application Error"));
    EXPECT_EQ(seen[2].icon, BoxIcon::Error);
    EXPECT_EQ(seen[2].text, QStringLiteral("tcsetattr failed"));
}
}  // namespace
