// The console's history panel: the index of the records stored in the instrument, showing,
// deleting and clearing them.

#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <array>
#include <optional>
#include <string>

#include "console/FwNumEdt.h"
#include "console/QuorixView.h"
#include "platform/MessageBox.h"
#include "protocol/DeviceLink.h"
#include "screens/RunScreens.h"
#include "screens/ValueFormat.h"

namespace {

// How long the cleared screen stays before the title returns.
constexpr int kClearedScreenMs = 1000;

QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

// The row the operator clicked: the current row while it is selected; a click beside the
// rows clears the selection and leaves none (-1).
int SelectionMark(const QTableWidget* pList) {
    const int row = pList->currentRow();
    // currentRow can remain set after a click that clears the selection, so the selection test is
    // what makes such a click count as none.
    if (row < 0 || row >= pList->rowCount() || !pList->selectionModel()->isRowSelected(row, {})) {
        return -1;
    }
    return row;
}

QString CellText(const QTableWidget* pList, int row, int column) {
    const QTableWidgetItem* pItem = pList->item(row, column);
    // A cell with no item reads as empty text.
    return pItem == nullptr ? QString() : pItem->text();
}

QTableWidgetItem* CentredItem(const QString& text) {
    auto* pItem = new QTableWidgetItem(text);
    pItem->setTextAlignment(Qt::AlignCenter);
    return pItem;
}

}  // namespace

void CQuorixView::OnHistoryUpload() {
    // Rows are emptied before the request, so the index entries that arrive through
    // OnHistoryIndexEntry are appended to an empty list. The panel is shown even when there is no
    // link.
    m_listHistory->setRowCount(0);
    if (g_pDeviceLink != nullptr) {
        g_pDeviceLink->RequestHistoryIndex();
    }
    m_listHistory->show();
    m_groupHistory->show();
    m_staticHistoryCount->show();
    m_btnSave->setEnabled(false);
    m_btnPrint->setEnabled(false);
}

void CQuorixView::OnHistoryClear() {
    if (g_pDeviceLink != nullptr) {
        g_pDeviceLink->ClearHistory();
    }
    // The panel is hidden at once; its rows are emptied only when OnHistoryCleared reports that
    // the instrument has cleared them.
    m_listHistory->hide();
    m_groupHistory->hide();
    m_staticHistoryCount->hide();
}

void CQuorixView::OnHistoryIndexEntry(std::span<const uint8_t> payload) {
    const std::optional<HistoryIndexEntry> entry = DecodeIndexEntry(payload);
    // A malformed entry is ignored. Each valid entry updates the stored count, is appended as the
    // last row and shows the help screen again.
    if (!entry) {
        return;
    }
    m_staticHistoryCount->setText(ToQString(HistoryCounterText(entry->stored)));
    const int row = m_listHistory->rowCount();
    m_listHistory->insertRow(row);
    m_listHistory->setItem(row, 0, CentredItem(ToQString(HistoryRowNumber(entry->number))));
    m_listHistory->setItem(row, 1, CentredItem(ToQString(FormatDateTime(entry->date))));
    ShowScreen(ToQString(HistoryHelpScreen()));
}

void CQuorixView::OnHistoryCleared() {
    m_listHistory->setRowCount(0);
    const QString cleared = ToQString(HistoryClearedScreen());
    ShowScreen(cleared);
    // The timer is created once and reused; calling start again restarts the full second.
    if (m_pClearedTimer == nullptr) {
        m_pClearedTimer = new QTimer(this);
        m_pClearedTimer->setSingleShot(true);
        connect(m_pClearedTimer, &QTimer::timeout, this, [this] {
            // Responses keep being handled during the second; a screen they showed stays.
            if (m_strScreen == ToQString(HistoryClearedScreen())) {
                ShowScreen(TitleScreen());
            }
        });
    }
    m_pClearedTimer->start(kClearedScreenMs);
}

void CQuorixView::OnClickHistoryList() {
    const int mark = SelectionMark(m_listHistory);
    if (mark < 0) {
        return;
    }
    // The clicked row's time is kept because the record that answers the request arrives later, in
    // OnHistoryRecord, which puts this time on its screen.
    m_strRecordTime = CellText(m_listHistory, mark, 1);
    const uint8_t number = ParseRecordNumber(CellText(m_listHistory, mark, 0).toStdString());
    if (g_pDeviceLink != nullptr) {
        g_pDeviceLink->ReadHistoryRecord(number);
    }
    m_btnSave->setEnabled(false);
}

void CQuorixView::OnRClickHistoryList() {
    const int mark = SelectionMark(m_listHistory);
    if (mark < 0) {
        return;
    }
    // Taken before asking: responses handled while the question is open may empty the list.
    const uint8_t number = ParseRecordNumber(CellText(m_listHistory, mark, 0).toStdString());
    if (ShowMessage(this, tr("确定要删除此条记录？"), BoxButtons::YesNo) != BoxAnswer::Yes) {
        return;
    }
    if (g_pDeviceLink != nullptr) {
        g_pDeviceLink->DeleteHistoryRecord(number);
    }
}

void CQuorixView::OnHistoryRecord(std::span<const uint8_t> payload) {
    const std::optional<StoredRecord> record = DecodeRecord(payload);
    if (!record) {
        return;
    }
    // The stored record's three memos replace whatever the memo edits held, in the order device,
    // tester, location.
    const std::array<CFwNumEdt*, 3> edits = {m_editDevice, m_editTester, m_editLocation};
    for (std::size_t i = 0; i < edits.size(); ++i) {
        edits[i]->setText(QString::fromStdString(MemoDisplayText(record->memo.codes[i].data())));
    }
    ShowScreen(ToQString(RecordScreen(*record, m_strRecordTime.toStdString())));
    // A shown record can be printed, and RecordShown tells listeners that the panel now holds one.
    m_btnPrint->setEnabled(true);
    emit RecordShown();
}
