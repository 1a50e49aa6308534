#pragma once
// CQuorixView: the measurement console, form 101, in the main window: centred, enlarged as a
// whole (fonts included) when the window has room for a larger form, scrolled when the window
// is smaller than the form. It shows the test parameters and their rules, the status
// panel through which every screen is shown, the memo fields and the history index, and
// handles the instrument's responses.

#include <QScrollArea>
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "console/ConsoleIds.h"
#include "platform/DialogTemplate.h"
#include "protocol/Measurement.h"
#include "protocol/ResponseHandler.h"
#include "screens/Parameters.h"

class CFwNumEdt;
class CResponseReceiver;
class QComboBox;
class QFont;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

class CQuorixView : public QScrollArea, public CResponseHandler {
    Q_OBJECT
public:
    // What a press of the start button does. The button's caption only shows it: the
    // decision never reads the caption, which changes with the language.
    enum class StartAction {
        StartTest,  // "开始测量": start a measurement
        PowerOn,    // "开启电源": start the power output (power mode)
        PowerOff,   // "关闭电源": end the power output
        Return,     // "返回": leave the run's screens for the title
    };
    // Entries of the test item list by index (an item's code is its index plus one).
    static constexpr int kItemPowerMode = 1;
    static constexpr int kItemResistivity = 4;

    explicit CQuorixView(QWidget* parent = nullptr);
    ~CQuorixView() override;

    // Start-up, once, when the console is first shown: defaults, title screen, everything
    // disabled until the instrument acknowledges a connection.
    void OnInitialUpdate();

    // The control of form 101 with the given id (nullptr for an unknown id).
    QWidget* GetDlgItem(int nId) const;

    // Moves values between the bound controls and the members: false writes the status
    // panel text and the three distances into their controls; true reads the distances back
    // (a, then the single distance, then b), checking each range. A failing field shows a
    // message naming its range, takes the focus and stops the reading: the result is false.
    bool UpdateData(bool bSaveAndValidate = true);

    // Stores text in m_strScreen and writes every bound value to its control, so the distance
    // edits show the stored distances again.
    void ShowScreen(QString text);
    static QString TitleScreen();

    void EnableInputs(bool bEnable);
    void EnableSpacingInputs(bool bEnable);
    void ShowSpacingLayout(bool bEqual);

    // The parameter block of the current selections and distances. With equal spacing the
    // single distance is copied into m_nDistB and m_nDistA first.
    TestParameters BuildTestParameters();

    // Parameter rules.
    void OnSelchangeTestItem();
    void OnSelchangeFreqMode();
    void OnSelchangeFrequency();
    void OnSelchangeSpacing();

    // Buttons.
    void OnReadParameters();
    void OnStartMeasurement();
    void OnInstrumentPrint();
    void OnInstrumentSave();
    void OnHistoryClear();
    void OnSaveMemo(MemoField field);

    // The port has closed or the instrument has gone: a run in progress ends (its result,
    // if it has one, stays on screen; otherwise the panel says the connection was lost) and
    // the start button is ready for a new run.
    void OnConnectionLost();

    // First line of the run screens, from the texts captured when the run started.
    QString RunHeader() const;

    StartAction GetStartAction() const { return m_startAction; }
    // The start button's caption for an action.
    static QString StartCaption(StartAction action);
    // The entry of the test item list whose text the item field shows; -1 when the field
    // holds a text of no entry (the operator may type into it).
    int ShownItem() const;

    // History list clicks.
    void OnClickHistoryList();
    void OnRClickHistoryList();

    // The console's part of the connect acknowledgement: enables the console and fills the
    // memo edits from the 24 codes.
    void OnMemoReceived(std::span<const uint8_t> payload);

    // Responses of the instrument.
    void OnConnectAck(std::span<const uint8_t> payload) override;
    void OnParametersRead(std::span<const uint8_t> payload) override;
    void OnHistoryIndexEntry(std::span<const uint8_t> payload) override;
    void OnDisconnected() override;
    void OnHistoryCleared() override;
    void OnMemoSaved(MemoField field) override;
    void OnPrintDone() override;
    void OnHistoryUpload() override;
    void OnSaveDone() override;
    void OnHistoryRecord(std::span<const uint8_t> payload) override;
    void OnTitleScreen() override;
    void OnPowerOff() override;
    void OnPowerRamp(uint8_t p0) override;
    void OnTestPreparing(uint8_t p0) override;
    void OnTestProgress(std::span<const uint8_t> payload, int count) override;
    void OnTestResult(std::span<const uint8_t> payload) override;
    void OnPowerError(uint8_t p0) override;
    void OnPowerOutput() override;

    // The form's own size, at scale 1.
    QSize sizeHint() const override;

    // How much the form is enlarged: 1, or more in steps of an eighth while it fits the window.
    double FormScale() const { return m_dScale; }

    QString m_strRecordTime;   // test time of the history row clicked last
    QString m_strItem;         // test item text captured at the start of a test
    QString m_strCurrent;      // current text captured at the start of a test
    QString m_strMode;         // frequency mode text captured at the start of a test
    int32_t m_nFreq = 0;       // frequency index last chosen by the operator
    QString m_strScreen;       // text of the status panel (lines joined by CR LF)
    int16_t m_nDistA = 20;     // distance a in metres (unequal spacing)
    uint8_t m_nDistance = 20;  // distance in metres (equal spacing)
    int16_t m_nDistB = 20;     // distance b in metres (unequal spacing)
    CFwNumEdt* m_editDevice = nullptr;
    CFwNumEdt* m_editTester = nullptr;
    CFwNumEdt* m_editLocation = nullptr;
    QTableWidget* m_listHistory = nullptr;
    // The receiver that owns the count of progress frames (the main window sets it); every
    // press of the start button zeroes its count.
    CResponseReceiver* m_pReceiver = nullptr;
    // What the run started last was: its parameter block and the three memo texts at its
    // start. The main window hands it to the archive with the run's result.
    struct RunConditions {
        ParameterBlock parameters;
        std::array<QString, 3> memo;
    };
    const RunConditions& LastRunConditions() const { return m_lastRun; }

    RunConditions m_lastRun;

    // The other controls of the form.
    QComboBox* m_comboItem = nullptr;
    QComboBox* m_comboFreqMode = nullptr;
    QComboBox* m_comboFrequency = nullptr;
    QComboBox* m_comboCurrent = nullptr;
    QComboBox* m_comboSpacing = nullptr;
    QLineEdit* m_editDistance = nullptr;
    QLineEdit* m_editDistA = nullptr;
    QLineEdit* m_editDistB = nullptr;
    QLabel* m_staticA = nullptr;
    QLabel* m_staticB = nullptr;
    QLabel* m_staticMetreA = nullptr;
    QPushButton* m_btnReadParams = nullptr;
    QPushButton* m_btnStart = nullptr;
    QPushButton* m_btnPrint = nullptr;
    QPushButton* m_btnSave = nullptr;
    QPushButton* m_btnUpload = nullptr;
    QPushButton* m_btnClear = nullptr;
    QPushButton* m_btnSaveDevice = nullptr;
    QPushButton* m_btnSaveTester = nullptr;
    QPushButton* m_btnSaveLocation = nullptr;
    QGroupBox* m_groupResult = nullptr;
    QGroupBox* m_groupHistory = nullptr;
    QLabel* m_staticHistoryCount = nullptr;
    QLabel* m_staticScreen = nullptr;

signals:
    // The status panel shows a record worth printing: a measurement result or a stored record.
    void RecordShown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A control and its rectangle on the form, in dialog units.
    void CreateControls();
    // Font, positions and sizes of everything on the form for scale dScale.
    void ApplyScale(double dScale);
    QSize FormSize() const;
    CFwNumEdt* MemoEdit(MemoField field) const;
    QPushButton* MemoSaveButton(MemoField field) const;
    // Reads one distance edit into value; shows the range message on failure.
    bool ReadDistance(QLineEdit* pEdit, int nMax, int& value);
    // Sets what the start button does, and its caption with it.
    void SetStartAction(StartAction action);

    QWidget* m_pForm = nullptr;  // the form's surface, parent of every control
    CDialogLayout m_layout;      // every control of the form, in creation order
    double m_dScale = 1.0;
    QTimer* m_pClearedTimer = nullptr;  // title screen one second after the records are cleared
    bool m_bInitialised = false;
    StartAction m_startAction = StartAction::StartTest;
    bool m_bSkipNextRelease = false;  // the release that ends a double click on the list
};

// Selected index of a combo; no selection counts as the first entry.
int SelectedIndex(const QComboBox* pCombo);
