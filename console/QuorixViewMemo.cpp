// The memo fields of the console: the three texts the instrument stores with its
// measurements, received with the connect acknowledgement and saved one by one.

#include <QPushButton>
#include <optional>
#include <string>

#include "console/FwNumEdt.h"
#include "console/QuorixView.h"
#include "platform/MessageBox.h"
#include "protocol/DeviceLink.h"
#include "protocol/Measurement.h"
#include "protocol/MemoCode.h"

namespace {
// Message shown once the instrument confirms a memo save; a value outside the three enumerators
// falls through the switch and gives an empty text.
QString ConfirmationText(MemoField field) {
    switch (field) {
        case MemoField::DeviceNumber:
            return CQuorixView::tr("保存设备编号成功");
        case MemoField::Tester:
            return CQuorixView::tr("保存测试人员成功");
        case MemoField::Location:
            return CQuorixView::tr("保存测试地点成功");
    }
    return {};
}
}  // namespace

// Maps a memo field to its edit. A value outside the three enumerators falls back to the
// device-number edit, so the function always returns one of the three members.
CFwNumEdt* CQuorixView::MemoEdit(MemoField field) const {
    switch (field) {
        case MemoField::DeviceNumber:
            return m_editDevice;
        case MemoField::Tester:
            return m_editTester;
        case MemoField::Location:
            return m_editLocation;
    }
    return m_editDevice;
}

// Same mapping for the save buttons, with the same fallback to the device-number button.
QPushButton* CQuorixView::MemoSaveButton(MemoField field) const {
    switch (field) {
        case MemoField::DeviceNumber:
            return m_btnSaveDevice;
        case MemoField::Tester:
            return m_btnSaveTester;
        case MemoField::Location:
            return m_btnSaveLocation;
    }
    return m_btnSaveDevice;
}

// The connect acknowledgement carries the three memo texts, so it is handled exactly like a memo
// reply.
void CQuorixView::OnConnectAck(std::span<const uint8_t> payload) {
    OnMemoReceived(payload);
}

// Inputs are enabled and the item selection refreshed before decoding. A payload that fails to
// decode therefore still leaves the console usable, with the edits unchanged.
void CQuorixView::OnMemoReceived(std::span<const uint8_t> payload) {
    EnableInputs(true);
    OnSelchangeTestItem();
    const std::optional<MemoTexts> memo = DecodeConnectMemos(payload);
    if (!memo) {
        return;
    }
    // Blocks 0, 1 and 2 are the device number, tester and location, in that order. Each is read as
    // Latin-1, one byte per character.
    m_editDevice->setText(QString::fromLatin1(MemoDisplayText(memo->codes[0].data())));
    m_editTester->setText(QString::fromLatin1(MemoDisplayText(memo->codes[1].data())));
    m_editLocation->setText(QString::fromLatin1(MemoDisplayText(memo->codes[2].data())));
}

// The button stays disabled until OnMemoSaved re-enables it when the instrument confirms the save.
void CQuorixView::OnSaveMemo(MemoField field) {
    MemoSaveButton(field)->setEnabled(false);
    CFwNumEdt* pEdit = MemoEdit(field);
    QString text = pEdit->text();
    // The text is forced to exactly kMemoLength characters. A shorter text is padded with blanks
    // on the right, so "AB" gains kMemoLength minus two blanks. A longer text is cut, and the edit
    // is updated so the operator sees what is sent.
    if (text.size() < static_cast<qsizetype>(kMemoLength)) {
        text = text.leftJustified(kMemoLength, QLatin1Char(' '));
    } else {
        text = text.left(kMemoLength);
        pEdit->setText(text);
    }
    // Characters beyond Latin-1 (pasted text) have no memo code; they go out as code 0
    // like every other character outside the table.
    std::string chars;
    for (const QChar ch : text) {
        chars += ch.unicode() <= 0xff ? static_cast<char>(ch.unicode()) : '\0';
    }
    // The codes are built even when there is no link; in that case nothing is sent.
    const MemoCodeBlock codes = MemoTextToCodes(chars);
    if (!g_pDeviceLink) {
        return;
    }
    switch (field) {
        case MemoField::DeviceNumber:
            g_pDeviceLink->SaveDeviceNumber(codes);
            break;
        case MemoField::Tester:
            g_pDeviceLink->SaveTester(codes);
            break;
        case MemoField::Location:
            g_pDeviceLink->SaveLocation(codes);
            break;
    }
}

// Called on the instrument's confirmation; it ends the disabled state that OnSaveMemo began.
void CQuorixView::OnMemoSaved(MemoField field) {
    ShowMessage(this, ConfirmationText(field));
    MemoSaveButton(field)->setEnabled(true);
}
