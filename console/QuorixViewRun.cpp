// The console's measurement run: starting a test or the power output, the run's status
// screens, the result, and the instrument's print and save.

#include "console/QuorixView.h"

void CQuorixView::OnStartMeasurement() {}

void CQuorixView::OnInstrumentPrint() {}

void CQuorixView::OnInstrumentSave() {}

void CQuorixView::OnPrintDone() {}

void CQuorixView::OnSaveDone() {}

void CQuorixView::OnTitleScreen() {}

void CQuorixView::OnPowerOff() {}

void CQuorixView::OnPowerRamp(uint8_t /*p0*/) {}

void CQuorixView::OnTestPreparing(uint8_t /*p0*/) {}

void CQuorixView::OnTestProgress(std::span<const uint8_t> /*payload*/, int /*count*/) {}

void CQuorixView::OnTestResult(std::span<const uint8_t> /*payload*/) {}

void CQuorixView::OnPowerError(uint8_t /*p0*/) {}

void CQuorixView::OnPowerOutput() {}
