// The console's history panel: the index of the records stored in the instrument, showing,
// deleting and clearing them.

#include "console/QuorixView.h"

void CQuorixView::OnHistoryUpload() {}

void CQuorixView::OnHistoryClear() {}

void CQuorixView::OnHistoryIndexEntry(std::span<const uint8_t> /*payload*/) {}

void CQuorixView::OnHistoryCleared() {}

void CQuorixView::OnClickHistoryList() {}

void CQuorixView::OnRClickHistoryList() {}

void CQuorixView::OnHistoryRecord(std::span<const uint8_t> /*payload*/) {}
