// The frames the console writes, read at the far end of a real pseudo-terminal through a real
// device link.

#include <gtest/gtest.h>

#include <QPushButton>
#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ConsoleTestSupport.h"
#include "console/ConsoleIds.h"
#include "console/FwNumEdt.h"
#include "console/QuorixView.h"
#include "platform/UiBridge.h"
#include "protocol/DeviceLink.h"
#include "tests/support/PtyPair.h"

using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<uint8_t>;

// Port messages are ignored, so no reply is ever processed. These tests check only what is
// written; errors are collected for TearDown.
class CTestOwner : public CPortOwner {
public:
    void PostToOwner(std::function<void()> fn) override { m_bridge.Post(std::move(fn)); }
    void OnPortMessage(unsigned /*msg*/, unsigned /*wParam*/, unsigned /*lParam*/) override {}
    void OnPortError(const PortError& error) override {
        m_errors.push_back(FormatPortError(error));
    }

    std::vector<std::string> m_errors;

private:
    CUiBridge m_bridge;
};

class ConsoleLinkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestApp(); }

    // com7 in the ports folder points at the pty slave, so OpenPort(7) opens the line the test
    // reads from the master side.
    void SetUp() override {
        m_dir.Link(7, m_pty.slaveName);
        m_pLink = std::make_unique<CDeviceLink>(&m_owner);
        ASSERT_TRUE(m_pLink->OpenPort(7, 9600));
        // The view reaches the link only through this global, which is how its button clicks come
        // out on the pty.
        g_pDeviceLink = m_pLink.get();
        m_pView = std::make_unique<CQuorixView>();
        m_pView->OnInitialUpdate();
        m_pView->show();
        // Twenty-four zero codes stand in for the connect reply and enable the console's controls.
        m_pView->OnMemoReceived(std::array<uint8_t, 24>{});
    }

    void TearDown() override {
        // The view is destroyed before the global is cleared and the port closed, so it never
        // holds a dangling link.
        m_pView.reset();
        g_pDeviceLink = nullptr;
        m_pLink->ClosePort();
        EXPECT_TRUE(m_owner.m_errors.empty());
    }

    // The next frame written to the line.
    Bytes NextFrame() { return m_pty.Read(14, 5s); }

    // Select-all and backspace clear the edit, then real key events go through the edit's input
    // filtering, unlike setText.
    void TypeMemo(int nId, const QString& text) {
        auto* pEdit = qobject_cast<CFwNumEdt*>(m_pView->GetDlgItem(nId));
        pEdit->setFocus();
        pEdit->selectAll();
        QTest::keyClick(pEdit, Qt::Key_Backspace);
        QTest::keyClicks(pEdit, text);
    }
    void Click(int nId) {
        QTest::mouseClick(qobject_cast<QPushButton*>(m_pView->GetDlgItem(nId)), Qt::LeftButton);
    }
    QString Text(int nId) const {
        return qobject_cast<CFwNumEdt*>(m_pView->GetDlgItem(nId))->text();
    }

    PortsDir m_dir;
    PtyPair m_pty;
    CTestOwner m_owner;
    std::unique_ptr<CDeviceLink> m_pLink;
    std::unique_ptr<CQuorixView> m_pView;
};

TEST_F(ConsoleLinkTest, ReadParametersSendsB1) {
    Click(IDC_BTN_READ_PARAMS);
    EXPECT_EQ(NextFrame(), (Bytes{0x24, 0xB1, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                  0x09, 0x2D, 0x2A}));
}

TEST_F(ConsoleLinkTest, MemoSavesPadOrCutToEightCodes) {
    // A short text is padded with blanks on the wire and kept as it is in the edit.
    TypeMemo(IDC_EDIT_DEVICE, "AB12");
    Click(IDC_BTN_SAVE_DEVICE);
    // The frame is start, D2, length 9, then the codes for A, B, 1, 2 (0x0A 0x0B 0x01 0x02), four
    // 0x3E blank pads, 0x00, checksum and 0x2A.
    EXPECT_EQ(NextFrame(), (Bytes{0x24, 0xD2, 0x09, 0x0A, 0x0B, 0x01, 0x02, 0x3E, 0x3E, 0x3E, 0x3E,
                                  0x00, 0x10, 0x2A}));
    EXPECT_EQ(Text(IDC_EDIT_DEVICE), "AB12");

    // A ten-character text is cut to its first eight, in the edit too.
    TypeMemo(IDC_EDIT_TESTER, "ABCDEFGHIJ");
    Click(IDC_BTN_SAVE_TESTER);
    EXPECT_EQ(NextFrame(), (Bytes{0x24, 0xD3, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11,
                                  0x00, 0x6C, 0x2A}));
    EXPECT_EQ(Text(IDC_EDIT_TESTER), "ABCDEFGH");

    // The inner space goes out as the same 0x3E blank code used for padding: a → 0x24, blank, b →
    // 0x25, then five pads.
    TypeMemo(IDC_EDIT_LOCATION, "a b");
    Click(IDC_BTN_SAVE_LOCATION);
    EXPECT_EQ(NextFrame(), (Bytes{0x24, 0xD4, 0x09, 0x24, 0x3E, 0x25, 0x3E, 0x3E, 0x3E, 0x3E, 0x3E,
                                  0x00, 0xBD, 0x2A}));
    EXPECT_EQ(Text(IDC_EDIT_LOCATION), "a b");
}

TEST_F(ConsoleLinkTest, PastedCharactersOutsideTheTableGoOutAsZero) {
    auto* pEdit = qobject_cast<CFwNumEdt*>(m_pView->GetDlgItem(IDC_EDIT_DEVICE));
    // Trace: x → 0x3B; '-', 中, é and _ → 0x00; Z → 0x23. That makes six codes, and two 0x3E pads
    // fill the eight places.
    pEdit->setText(QStringLiteral("x-中é_Z"));  // as pasted: not filtered
    Click(IDC_BTN_SAVE_DEVICE);
    EXPECT_EQ(NextFrame(), (Bytes{0x24, 0xD2, 0x09, 0x3B, 0x00, 0x00, 0x00, 0x00, 0x23, 0x3E, 0x3E,
                                  0x00, 0xDA, 0x2A}));
}

TEST_F(ConsoleLinkTest, ReceivedMemoTakesTypingAtItsEnd) {
    // The instrument pads "DEV01" with three blanks.
    std::array<uint8_t, 24> codes{};
    // The same 62 blank code that pads outgoing memos is trimmed from the shown text.
    const uint8_t dev01[] = {13, 14, 31, 0, 1, 62, 62, 62};
    std::copy(std::begin(dev01), std::end(dev01), codes.begin());
    m_pView->OnMemoReceived(codes);
    ASSERT_EQ(Text(IDC_EDIT_DEVICE), "DEV01");

    auto* pEdit = qobject_cast<CFwNumEdt*>(m_pView->GetDlgItem(IDC_EDIT_DEVICE));
    pEdit->setFocus();
    QTest::keyClick(pEdit, Qt::Key_End);
    QTest::keyClicks(pEdit, "X");
    EXPECT_EQ(Text(IDC_EDIT_DEVICE), "DEV01X");
    // X goes out as 0x21 in the sixth place; only two pads remain.
    Click(IDC_BTN_SAVE_DEVICE);
    EXPECT_EQ(NextFrame(), (Bytes{0x24, 0xD2, 0x09, 0x0D, 0x0E, 0x1F, 0x00, 0x01, 0x21, 0x3E, 0x3E,
                                  0x00, 0xD8, 0x2A}));
    EXPECT_EQ(Text(IDC_EDIT_DEVICE), "DEV01X");

    // Eight places: the ninth character typed is refused, so what is shown is what is saved.
    BoxRecorder boxes;
    m_pView->OnMemoSaved(MemoField::DeviceNumber);
    // Y and Z fill places seven and eight (0x22, 0x23); Q is refused.
    QTest::keyClicks(pEdit, "YZQ");
    EXPECT_EQ(Text(IDC_EDIT_DEVICE), "DEV01XYZ");
    Click(IDC_BTN_SAVE_DEVICE);
    EXPECT_EQ(NextFrame(), (Bytes{0x24, 0xD2, 0x09, 0x0D, 0x0E, 0x1F, 0x00, 0x01, 0x21, 0x22, 0x23,
                                  0x00, 0xA1, 0x2A}));
}

}  // namespace
