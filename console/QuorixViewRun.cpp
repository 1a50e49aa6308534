// The console's measurement run: starting a test or the power output, the run's status
// screens, the result, and the instrument's print and save.

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <optional>
#include <string>

#include "console/FwNumEdt.h"
#include "console/QuorixView.h"
#include "protocol/DeviceLink.h"
#include "protocol/ResponseReceiver.h"
#include "screens/RunScreens.h"

namespace {

QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// The header is built from the strings captured when the run started, not from the live combos, so
// a combo changed during the run does not alter the run screens.
QString CQuorixView::RunHeader() const {
    return ToQString(FormatRunHeader(m_strItem.toStdString(), m_strCurrent.toStdString(),
                                     m_strMode.toStdString()));
}

// Dispatches on the start button's current role: StartTest and PowerOn start the instrument,
// PowerOff stops the power output, and any other role returns from a finished run.
void CQuorixView::OnStartMeasurement() {
    // The progress count is reset so that the count later passed to OnTestProgress starts over for
    // this run.
    if (m_pReceiver != nullptr) {
        m_pReceiver->ZeroProgressCount();
    }
    // The role is copied because SetStartAction changes m_startAction partway through the branch.
    const StartAction action = m_startAction;

    if (action == StartAction::StartTest || action == StartAction::PowerOn) {
        // The distances are read before anything changes: a distance out of range has shown
        // its message and the console stays ready, rather than starting the instrument with
        // a distance other than the one typed.
        if (!UpdateData(true)) {
            return;
        }
        // History widgets are hidden, and inputs, print and save are locked for the duration of
        // the run.
        m_listHistory->hide();
        m_groupHistory->hide();
        m_staticHistoryCount->hide();
        EnableInputs(false);
        m_btnPrint->setEnabled(false);
        m_btnSave->setEnabled(false);
        // A test turns the button into Return. Power output turns it into PowerOff and keeps it
        // enabled so the output can be stopped at any time.
        if (action == StartAction::StartTest) {
            SetStartAction(StartAction::Return);
        } else {
            SetStartAction(StartAction::PowerOff);
            m_btnStart->setEnabled(true);
        }
        // m_lastRun keeps the parameter block and the three memo texts exactly as they were when
        // the run began.
        const TestParameters tp = BuildTestParameters();
        m_lastRun = {tp.Block(),
                     {m_editDevice->text(), m_editTester->text(), m_editLocation->text()}};
        if (g_pDeviceLink != nullptr) {
            g_pDeviceLink->StartTest(tp.item, tp.current, tp.mode, tp.frequency, tp.spacing, tp.a,
                                     tp.b);
        }
        // These strings feed RunHeader for every screen of this run.
        m_strItem = m_comboItem->currentText();
        m_strCurrent = m_comboCurrent->currentText();
        m_strMode = m_comboFreqMode->currentText();
        return;
    }

    // Start stays disabled until the instrument reports power off; OnPowerOff then sets the role
    // to PowerOn and re-enables it.
    if (action == StartAction::PowerOff) {
        if (g_pDeviceLink != nullptr) {
            g_pDeviceLink->PowerOff();
        }
        ShowScreen(ToQString(SwitchingPowerOffScreen()));
        EnableInputs(true);
        m_btnPrint->setEnabled(false);
        m_btnSave->setEnabled(false);
        m_btnStart->setEnabled(false);
        return;
    }

    // Return after a run; the panel keeps its screen until the instrument's title answer.
    SetStartAction(StartAction::StartTest);
    if (g_pDeviceLink != nullptr) {
        g_pDeviceLink->Back();
    }
    EnableInputs(true);
    m_btnPrint->setEnabled(false);
    m_btnSave->setEnabled(false);
    OnSelchangeTestItem();
}

void CQuorixView::OnConnectionLost() {
    // Only the Return and PowerOff roles mean a run or power output is on screen.
    if (m_startAction != StartAction::Return && m_startAction != StartAction::PowerOff) {
        return;  // no run on screen
    }
    // After a result the instrument's print and save were offered: that record stays.
    if (!m_btnPrint->isEnabled() && !m_btnSave->isEnabled()) {
        ShowScreen(ToQString(ConnectionLostScreen()));
    }
    m_btnPrint->setEnabled(false);
    m_btnSave->setEnabled(false);
    OnSelchangeTestItem();
}

// Print stays disabled until OnPrintDone re-enables it.
void CQuorixView::OnInstrumentPrint() {
    m_btnPrint->setEnabled(false);
    if (g_pDeviceLink != nullptr) {
        g_pDeviceLink->InstrumentPrint();
    }
    ShowScreen(ToQString(PrintingScreen()));
}

// Save stays disabled until OnSaveDone re-enables it.
void CQuorixView::OnInstrumentSave() {
    m_btnSave->setEnabled(false);
    if (g_pDeviceLink != nullptr) {
        g_pDeviceLink->InstrumentSave();
    }
    ShowScreen(ToQString(SavingScreen()));
}

void CQuorixView::OnPrintDone() {
    m_btnPrint->setEnabled(true);
    ShowScreen(ToQString(PrintedScreen()));
}

void CQuorixView::OnSaveDone() {
    m_btnSave->setEnabled(true);
    ShowScreen(ToQString(SavedScreen()));
    // The saved screen is followed by OnHistoryUpload.
    OnHistoryUpload();
}

void CQuorixView::OnTitleScreen() {
    ShowScreen(TitleScreen());
}

// The instrument reports power off, so the button becomes PowerOn and is enabled again.
void CQuorixView::OnPowerOff() {
    SetStartAction(StartAction::PowerOn);
    m_btnStart->setEnabled(true);
    ShowScreen(TitleScreen());
}

void CQuorixView::OnPowerRamp(uint8_t p0) {
    // A status of 1 shows the ramp screen. Any other value shows the communication failure and
    // re-enables start, so the operator is not left without a button.
    if (p0 == 1) {
        ShowScreen(ToQString(PowerRampScreen(RunHeader().toStdString())));
        return;
    }
    ShowScreen(ToQString(PowerCommFailureScreen()));
    m_btnStart->setEnabled(true);
}

void CQuorixView::OnTestPreparing(uint8_t p0) {
    // Same rule as OnPowerRamp: 1 means preparing, and any other value is a sampling communication
    // failure.
    if (p0 == 1) {
        ShowScreen(ToQString(TestPreparingScreen(RunHeader().toStdString())));
        return;
    }
    ShowScreen(ToQString(SamplingCommFailureScreen()));
    m_btnStart->setEnabled(true);
}

void CQuorixView::OnTestProgress(std::span<const uint8_t> payload, int count) {
    // A payload that does not decode is ignored and the screen is left as it was; count only
    // passes through to the screen text.
    const std::optional<ProgressSample> sample = DecodeProgress(payload);
    if (!sample) {
        return;
    }
    ShowScreen(ToQString(ProgressScreen(RunHeader().toStdString(), *sample, count)));
}

void CQuorixView::OnTestResult(std::span<const uint8_t> payload) {
    const std::optional<MeasurementResult> result = DecodeResult(payload);
    if (!result) {
        return;
    }
    // Selects ρ rather than Vx for the second value of the result screen.
    const bool bResistivity = ShownItem() == kItemResistivity;
    // The frequencies of the chosen list entry; each code is the list index plus one.
    const auto mode = static_cast<FrequencyMode>(SelectedIndex(m_comboFreqMode) + 1);
    const auto code = static_cast<uint8_t>(SelectedIndex(m_comboFrequency) + 1);
    ShowScreen(ToQString(ResultScreen(RunHeader().toStdString(), *result, bResistivity,
                                      NominalFrequencies(mode, code))));
    // Enabling print and save marks that a result is on screen; OnConnectionLost relies on this.
    m_btnPrint->setEnabled(true);
    m_btnSave->setEnabled(true);
    m_btnStart->setEnabled(true);
    emit RecordShown();
}

void CQuorixView::OnPowerError(uint8_t p0) {
    ShowScreen(ToQString(PowerErrorScreen(p0)));
    // After a power source error, start is re-enabled so the operator can act.
    m_btnStart->setEnabled(true);
}

void CQuorixView::OnPowerOutput() {
    ShowScreen(ToQString(PowerOutputScreen(RunHeader().toStdString())));
}
