/*
 * Builds the measurement form inside a scroll area, lays it out for a scale factor and keeps its
 * parameter controls consistent with one another. CreateControls makes every control once,
 * registers each with its id and its rectangle in dialog units in m_layout, and wires the buttons
 * and combos to their handlers. ApplyScale turns those rectangles into pixels for one scale, and
 * resizeEvent picks the largest scale in eighths that fits the viewport. OnInitialUpdate must run
 * once after construction; it sets the defaults, creates the history columns and disables the
 * inputs, and its flag also decides whether ApplyScale sets the status panel's font. The combo
 * handlers keep the frequency list, the start action and the spacing inputs in step with the
 * chosen item and mode, while UpdateData moves the distances and the panel text between the
 * members and the controls.
 */
#include "console/QuorixView.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <algorithm>
#include <array>
#include <cmath>

#include "console/FwNumEdt.h"
#include "platform/ComboRows.h"
#include "platform/DialogUnits.h"
#include "platform/MessageBox.h"
#include "protocol/DeviceLink.h"
#include "protocol/MemoCode.h"
#include "screens/RunScreens.h"

namespace {

// Form 101 is laid out in dialog units of its font, a Song-style CJK face of 9 points.
constexpr double kFormFontPoints = 9;
// Form size in dialog units. FormSize maps it at scale 1 for sizeHint and for the fit test in
// resizeEvent; ApplyScale maps it at the current scale to resize the form.
constexpr int kFormWidthDu = 699;
constexpr int kFormHeightDu = 332;
// The form grows in steps of an eighth while the larger form still fits the window.
constexpr int kScaleSteps = 8;
// Height of the form's edit fields, and at most of its combo boxes' fields.
constexpr int kFieldHeightDu = 14;
// The history list's 编号 column, in pixels at scale 1.
constexpr int kNumberColumnWidth = 40;

// The status panel's font: Song style, 25 pixels (at scale 1) from the top of the highest
// glyph to the bottom of the lowest (the cell height), default weight.
QFont ScreenFont(double dScale) {
    QFont f = SongFont(kFormFontPoints);
    // The pixel size starts at the wanted cell height and shrinks one pixel at a time until the
    // font's line height fits. For example, at scale 1.5 the cell is lround(37.5) = 38, so the
    // size starts at 38. The loop stops at 1 pixel, so a face that never fits still ends the loop.
    const int nCell = static_cast<int>(std::lround(25 * dScale));
    int nPixels = nCell;
    f.setPixelSize(nPixels);
    while (nPixels > 1 && QFontMetrics(f).height() > nCell) {
        f.setPixelSize(--nPixels);
    }
    return f;
}

// Group boxes are captioned on their frame's top line, as those of dialog forms are.
// Screens are CR LF joined; the label breaks lines on LF alone.
QString ForLabel(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

void SetCurSel(QComboBox* pCombo, int index) {
    // An index outside the list, whether negative or at or past count, clears the selection
    // instead. For example, index 5 on the four-entry dual-frequency list selects nothing.
    pCombo->setCurrentIndex(index >= 0 && index < pCombo->count() ? index : -1);
}

}  // namespace

int SelectedIndex(const QComboBox* pCombo) {
    // Handlers use this rather than currentIndex, so a combo left with no selection by SetCurSel
    // still gets the behaviour of entry 0, such as the single-frequency list.
    const int index = pCombo->currentIndex();
    return index < 0 ? 0 : index;
}

CQuorixView::CQuorixView(QWidget* parent) : QScrollArea(parent) {
    // The form keeps its layout inside the view, centred; a smaller window scrolls it.
    setFrameShape(QFrame::NoFrame);
    // The form keeps the pixel size ApplyScale gives it and is never stretched or squeezed to the
    // viewport, so a smaller window shows scroll bars.
    setWidgetResizable(false);
    setAlignment(Qt::AlignCenter);
    m_pForm = new QWidget;
    setFont(TextFont(kFormFontPoints));
    CreateControls();
    setWidget(m_pForm);
    // This first layout runs before OnInitialUpdate, so m_bInitialised is still false and the
    // status panel keeps the view's font until OnInitialUpdate gives it ScreenFont.
    ApplyScale(1.0);
}

CQuorixView::~CQuorixView() = default;

void CQuorixView::CreateControls() {
    // Controls get their geometry from ApplyScale.
    auto place = [&](auto* w, int nId, int x, int y, int cx, int cy) {
        return m_layout.Add(w, nId, x, y, cx, cy);
    };
    auto group = [&](const QString& caption, int nId, int x, int y, int cx, int cy) {
        auto* g = new QGroupBox(caption, m_pForm);
        place(g, nId, x, y, cx, cy);
        return g;
    };
    auto label = [&](const QString& caption, int nId, int x, int y, int cx, int cy) {
        auto* l = new QLabel(caption, m_pForm);
        l->setTextFormat(Qt::PlainText);
        place(l, nId, x, y, cx, cy);
        return l;
    };
    auto combo = [&](int nId, int x, int y, int cx, const QStringList& entries) {
        auto* c = new QComboBox(m_pForm);
        // The combo is editable so the operator may type into it (ShownItem returns -1 for such
        // text), and NoInsert keeps typed text from becoming a new entry.
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->addItems(entries);
        FitComboRows(c);
        // The field keeps its own height, whatever the table gives the opened list.
        place(c, nId, x, y, cx, kFieldHeightDu);
        return c;
    };
    auto button = [&](const QString& caption, int nId, int x, int y, int cx, int cy) {
        auto* b = new QPushButton(caption, m_pForm);
        place(b, nId, x, y, cx, cy);
        return b;
    };
    auto digitsEdit = [&](int nId, int x, int y, int cx, int cy) {
        auto* e = new QLineEdit(m_pForm);
        e->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        place(e, nId, x, y, cx, cy);
        return e;
    };
    auto memoEdit = [&](int nId, int x, int y, int cx, int cy) {
        auto* e = new CFwNumEdt(m_pForm);
        // Typing stops at the eight places of a memo, with the beep of a refused character.
        e->SetMaxLen(static_cast<int>(kMemoLength));
        place(e, nId, x, y, cx, cy);
        return e;
    };

    // Group boxes first, so that the controls inside them lie above them.
    group(tr("测试参数"), 0, 27, 14, 177, 112);
    group(tr("电阻率参数"), 0, 27, 140, 177, 77);
    group(tr("测试备忘"), 0, 27, 232, 177, 96);
    group(tr("操作选择"), 0, 228, 14, 288, 84);
    m_groupResult = group(tr("测试结果"), IDC_GROUP_RESULT, 227, 114, 288, 214);
    // The history group is kept so that OnInitialUpdate, OnHistoryUpload and OnHistoryClear can
    // hide or show it together with the list.
    m_groupHistory = group(tr("历史数据索引"), IDC_GROUP_HISTORY, 536, 15, 145, 312);

    label(tr("测试项目："), 0, 48, 40, 41, 8);
    // The handlers test positions in this list: kItemPowerMode is entry 1 and kItemResistivity is
    // entry 4. Reordering the entries changes which item gets power-mode or resistivity behaviour.
    m_comboItem = combo(IDC_COMBO_ITEM, 94, 37, 87,
                        {QCoreApplication::translate("TestItem", "接地阻抗"),
                         QCoreApplication::translate("TestItem", "电源模式"),
                         QCoreApplication::translate("TestItem", "电压桩"),
                         QCoreApplication::translate("TestItem", "电流桩"),
                         QCoreApplication::translate("TestItem", "电阻率")});
    label(tr("测试频率："), 0, 48, 65, 41, 8);
    m_comboFreqMode = combo(IDC_COMBO_FREQ_MODE, 94, 62, 87,
                            {QCoreApplication::translate("FrequencyMode", "单频"),
                             QCoreApplication::translate("FrequencyMode", "双频")});
    // Starts empty; OnSelchangeFreqMode fills it with the entries of the chosen mode.
    m_comboFrequency = combo(IDC_COMBO_FREQUENCY, 94, 79, 87, {});
    label(tr("测试电流："), 0, 48, 105, 41, 8);
    m_comboCurrent = combo(IDC_COMBO_CURRENT, 94, 102, 87,
                           {QStringLiteral("1A"), QStringLiteral("2A"), QStringLiteral("3A"),
                            QStringLiteral("4A"), QStringLiteral("5A")});

    label(tr("测试距离："), 0, 48, 168, 41, 8);
    // Entry 0 (等距) uses the single distance edit and entry 1 the a/b pair, which share one row.
    // ShowSpacingLayout switches between them, and the pair starts hidden to match the default
    // entry 0. The trailing 米 label always stays visible.
    m_comboSpacing = combo(IDC_COMBO_SPACING, 94, 164, 87, {tr("等距"), tr("不等距")});
    m_staticA = label(QStringLiteral("a="), IDC_STATIC_A, 47, 192, 9, 8);
    m_editDistA = digitsEdit(IDC_EDIT_DIST_A, 57, 189, 37, 14);
    m_staticMetreA = label(tr("米"), IDC_STATIC_METRE_A, 95, 191, 9, 8);
    m_staticB = label(QStringLiteral("b="), IDC_STATIC_B, 121, 192, 9, 8);
    m_editDistB = digitsEdit(IDC_EDIT_DIST_B, 131, 189, 37, 14);
    m_editDistance = digitsEdit(IDC_EDIT_DISTANCE, 103, 189, 66, 14);
    label(tr("米"), 0, 169, 191, 9, 8);
    for (QWidget* w : {static_cast<QWidget*>(m_staticA), static_cast<QWidget*>(m_editDistA),
                       static_cast<QWidget*>(m_staticMetreA), static_cast<QWidget*>(m_staticB),
                       static_cast<QWidget*>(m_editDistB)}) {
        w->hide();
    }

    label(tr("设备编号："), 0, 48, 261, 41, 8);
    label(tr("测试人员："), 0, 48, 284, 41, 8);
    label(tr("测试地点："), 0, 48, 305, 41, 8);
    m_editDevice = memoEdit(IDC_EDIT_DEVICE, 95, 258, 44, 14);
    m_editTester = memoEdit(IDC_EDIT_TESTER, 95, 280, 43, 14);
    m_editLocation = memoEdit(IDC_EDIT_LOCATION, 95, 302, 43, 14);
    m_btnSaveDevice = button(tr("保存"), IDC_BTN_SAVE_DEVICE, 143, 258, 40, 14);
    m_btnSaveTester = button(tr("保存"), IDC_BTN_SAVE_TESTER, 143, 280, 40, 14);
    m_btnSaveLocation = button(tr("保存"), IDC_BTN_SAVE_LOCATION, 143, 302, 40, 14);

    m_btnReadParams = button(tr("读取参数"), IDC_BTN_READ_PARAMS, 249, 40, 73, 18);
    m_btnStart = button(StartCaption(m_startAction), IDC_BTN_START, 249, 67, 73, 18);
    m_btnPrint = button(tr("仪器打印"), IDC_BTN_PRINT, 335, 40, 73, 18);
    m_btnSave = button(tr("仪器保存"), IDC_BTN_SAVE, 335, 67, 73, 18);
    m_btnUpload = button(tr("上传历史数据"), IDC_BTN_UPLOAD, 421, 40, 73, 18);
    m_btnClear = button(tr("清空历史数据"), IDC_BTN_CLEAR, 421, 67, 73, 18);

    // Its text comes only from m_strScreen through UpdateData(false).
    m_staticScreen = label(QString(), IDC_SCREEN, 252, 129, 239, 189);
    m_staticScreen->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Shows a count of zero until OnHistoryIndexEntry sets the instrument's stored count.
    m_staticHistoryCount =
        label(QString::fromStdString(HistoryCounterText(0)), IDC_HISTORY_COUNT, 562, 41, 95, 8);

    m_listHistory = new QTableWidget(m_pForm);
    place(m_listHistory, IDC_LIST_HISTORY, 551, 62, 115, 250);
    m_listHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listHistory->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listHistory->verticalHeader()->hide();
    // Mouse events reach the viewport, not the table itself, so the filter watches the viewport
    // and eventFilter routes its releases to the click handlers.
    m_listHistory->viewport()->installEventFilter(this);

    // Message map.
    connect(m_btnStart, &QPushButton::clicked, this, [this] { OnStartMeasurement(); });
    connect(m_btnReadParams, &QPushButton::clicked, this, [this] { OnReadParameters(); });
    connect(m_btnUpload, &QPushButton::clicked, this, [this] { OnHistoryUpload(); });
    connect(m_btnPrint, &QPushButton::clicked, this, [this] { OnInstrumentPrint(); });
    connect(m_btnSave, &QPushButton::clicked, this, [this] { OnInstrumentSave(); });
    connect(m_btnClear, &QPushButton::clicked, this, [this] { OnHistoryClear(); });
    // activated is emitted only on the user's choice, never by setCurrentIndex. Code that changes
    // a selection must therefore call the handler itself, as OnInitialUpdate and OnParametersRead
    // do.
    connect(m_comboFreqMode, &QComboBox::activated, this, [this] { OnSelchangeFreqMode(); });
    connect(m_comboSpacing, &QComboBox::activated, this, [this] { OnSelchangeSpacing(); });
    connect(m_btnSaveDevice, &QPushButton::clicked, this,
            [this] { OnSaveMemo(MemoField::DeviceNumber); });
    connect(m_btnSaveTester, &QPushButton::clicked, this,
            [this] { OnSaveMemo(MemoField::Tester); });
    connect(m_btnSaveLocation, &QPushButton::clicked, this,
            [this] { OnSaveMemo(MemoField::Location); });
    connect(m_comboItem, &QComboBox::activated, this, [this] { OnSelchangeTestItem(); });
    connect(m_comboFrequency, &QComboBox::activated, this, [this] { OnSelchangeFrequency(); });
}

void CQuorixView::ApplyScale(double dScale) {
    m_dScale = dScale;
    m_pForm->setFont(TextFont(kFormFontPoints * dScale));
    // Units are measured on the unscaled 9-point face and mapped at dScale, so each rectangle
    // grows by the same factor as the fonts set here.
    const CDialogUnits du(SongFont(kFormFontPoints), dScale);
    m_layout.Place(du, [&](QWidget* pWidget, QRect* pRect) {
        if (auto* pCombo = qobject_cast<QComboBox*>(pWidget)) {
            // The field is as high as the edits of the form, so that the two frequency
            // combos, 17 units apart, never overlap.
            pRect->setHeight(std::min(pCombo->sizeHint().height(), du.MapY(kFieldHeightDu)));
        } else if (auto* pMemo = qobject_cast<CFwNumEdt*>(pWidget)) {
            // The eight places of a memo fit the field whatever the characters.
            pMemo->setFont(FixedPitchTextFont(kFormFontPoints * dScale));
        } else if (auto* pGroup = qobject_cast<QGroupBox*>(pWidget)) {
            // A widget with a style sheet of its own does not follow its parent's font.
            pGroup->setStyleSheet(GroupBoxStyle(dScale));
            pGroup->setFont(m_pForm->font());
        }
    });

    // The list's header keeps a font of its own.
    m_listHistory->horizontalHeader()->setFont(m_pForm->font());
    // Rows as high as a line of the list's text, as report lists have them; 编号 keeps its
    // width and 测试时间 takes the rest of the list's width.
    const int nRowHeight = m_listHistory->fontMetrics().height() + 4;
    m_listHistory->verticalHeader()->setMinimumSectionSize(nRowHeight);
    m_listHistory->verticalHeader()->setDefaultSectionSize(nRowHeight);
    // There are no columns until OnInitialUpdate creates them, so the call from the constructor
    // skips the width and OnInitialUpdate sets it itself.
    if (m_listHistory->columnCount() > 0) {
        m_listHistory->setColumnWidth(0,
                                      static_cast<int>(std::lround(kNumberColumnWidth * dScale)));
    }

    // Set only once OnInitialUpdate has run; before that, OnInitialUpdate applies the panel font
    // itself.
    if (m_bInitialised) {
        m_staticScreen->setFont(ScreenFont(dScale));
    }
    // The form is resized last, after all of its children are placed; the scroll area then centres
    // it or scrolls it.
    m_pForm->resize(du.MapSize(kFormWidthDu, kFormHeightDu));
}

void CQuorixView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // The room the viewport would have without scroll bars.
    const QSize room = maximumViewportSize();
    const QSize form = FormSize();
    const double dFit = std::min(static_cast<double>(room.width()) / form.width(),
                                 static_cast<double>(room.height()) / form.height());
    // Example: room 1600×900 and a 1000×500 form give dFit = min(1.6, 1.8) = 1.6, and
    // floor(12.8)/8 = 1.5. Room smaller than the form gives dFit below 1, so the scale stays 1 and
    // the form scrolls.
    const double dScale = std::max(1.0, std::floor(dFit * kScaleSteps) / kScaleSteps);
    // Scales are multiples of 1/8, which a double holds exactly, so this comparison reapplies the
    // layout only when the step really changes.
    if (dScale != m_dScale) {
        ApplyScale(dScale);
    }
}

QSize CQuorixView::FormSize() const {
    // Always at scale 1, whatever the current scale, so resizeEvent compares the room with the
    // base size.
    const CDialogUnits du(SongFont(kFormFontPoints));
    return du.MapSize(kFormWidthDu, kFormHeightDu);
}

QSize CQuorixView::sizeHint() const {
    return FormSize();
}

QWidget* CQuorixView::GetDlgItem(int nId) const {
    return m_layout.Item(nId);
}

bool CQuorixView::eventFilter(QObject* watched, QEvent* event) {
    // Qt delivers a double click as press, release, double-click press, release. The flag drops
    // the second release, so the list gets one click action rather than two.
    if (m_listHistory && watched == m_listHistory->viewport() &&
        event->type() == QEvent::MouseButtonDblClick) {
        // A double click is one click on the list: the release that ends it asks for
        // nothing more.
        m_bSkipNextRelease = true;
    }
    if (m_listHistory && watched == m_listHistory->viewport() &&
        event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_bSkipNextRelease) {
            m_bSkipNextRelease = false;
        } else if (mouse->button() == Qt::LeftButton) {
            OnClickHistoryList();
        } else if (mouse->button() == Qt::RightButton) {
            OnRClickHistoryList();
        }
    }
    // Events are only observed here and always passed on, so the table still handles selection
    // itself.
    return QScrollArea::eventFilter(watched, event);
}

void CQuorixView::OnInitialUpdate() {
    // Later calls do nothing, so the defaults are applied once.
    if (m_bInitialised) {
        return;
    }
    m_bInitialised = true;

    // setCurrentIndex does not emit activated, so the handlers are called directly. The item
    // handler runs first, because power mode forces single frequency; the mode handler then
    // refills the frequency list, and only after that is entry 0 chosen.
    m_comboItem->setCurrentIndex(0);      // 接地阻抗
    m_comboFreqMode->setCurrentIndex(1);  // 双频
    m_comboCurrent->setCurrentIndex(2);   // 3A
    m_comboSpacing->setCurrentIndex(0);   // 等距

    OnSelchangeTestItem();
    OnSelchangeFreqMode();
    m_comboFrequency->setCurrentIndex(0);

    ShowScreen(TitleScreen());

    // EnableInputs leaves these two buttons out, so they are disabled here and are enabled only as
    // records are shown.
    m_btnPrint->setEnabled(false);
    m_btnSave->setEnabled(false);

    m_listHistory->setShowGrid(true);
    m_listHistory->horizontalHeader()->setSectionsMovable(true);
    m_listHistory->setColumnCount(2);
    m_listHistory->setHorizontalHeaderLabels({tr("编号"), tr("测试时间")});
    m_listHistory->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // 测试时间 takes what 编号 leaves of the list's width: no column reaches beyond the list,
    // so the list never scrolls sideways.
    m_listHistory->setColumnWidth(0, static_cast<int>(std::lround(kNumberColumnWidth * m_dScale)));
    m_listHistory->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    // The history panel stays hidden until OnHistoryUpload shows it.
    m_listHistory->hide();
    m_groupHistory->hide();
    m_staticHistoryCount->hide();

    EnableInputs(false);

    // Eight zeros, one per place of a memo, until the instrument sends the real memo codes.
    const QString zeros = QStringLiteral("00000000");
    m_editDevice->setText(zeros);
    m_editTester->setText(zeros);
    m_editLocation->setText(zeros);

    // m_bInitialised is already true, so from now on ApplyScale also rescales the panel font.
    m_staticScreen->setFont(ScreenFont(m_dScale));
    m_staticScreen->update();
}

QString CQuorixView::TitleScreen() {
    // Lines are CR LF joined, and ForLabel turns them into LF for the label. The leading blank
    // lines and spaces position the title in the panel. OnHistoryCleared's timer compares the
    // panel text against screens, so this text is not altered on display.
    return QCoreApplication::translate("RunScreens",
                                       "\r\n\r\n\r\n       viroder\r\n           测试仪");
}

void CQuorixView::ShowScreen(QString text) {
    m_strScreen = std::move(text);
    // Also rewrites the three distance edits from the members, which discards any text typed into
    // them since the last UpdateData(true).
    UpdateData(false);
}

bool CQuorixView::ReadDistance(QLineEdit* pEdit, int nMax, int& value) {
    const std::optional<int> parsed = ParseDistance(pEdit->text().toStdString(), nMax);
    if (!parsed) {
        // value is left untouched on failure. The text is selected so that the operator's next
        // keystrokes replace it.
        ShowMessage(this, QString::fromStdString(DistanceRangeMessage(nMax)));
        pEdit->setFocus();
        pEdit->selectAll();
        return false;
    }
    value = *parsed;
    return true;
}

bool CQuorixView::UpdateData(bool bSaveAndValidate) {
    if (!bSaveAndValidate) {
        m_staticScreen->setText(ForLabel(m_strScreen));
        m_editDistA->setText(QString::number(m_nDistA));
        m_editDistance->setText(QString::number(m_nDistance));
        m_editDistB->setText(QString::number(m_nDistB));
        return true;
    }
    // All three edits are checked, including the ones hidden by the current spacing layout.
    // Reading stops at the first failure, and fields read before it keep their new values: if a is
    // valid and the single distance is not, m_nDistA is updated while m_nDistance and m_nDistB
    // keep their old values.
    int value = 0;
    if (!ReadDistance(m_editDistA, kMaxDistanceAB, value)) {
        return false;
    }
    m_nDistA = static_cast<int16_t>(value);
    if (!ReadDistance(m_editDistance, kMaxSingleDistance, value)) {
        return false;
    }
    m_nDistance = static_cast<uint8_t>(value);
    if (!ReadDistance(m_editDistB, kMaxDistanceAB, value)) {
        return false;
    }
    m_nDistB = static_cast<int16_t>(value);
    return true;
}

void CQuorixView::EnableSpacingInputs(bool bEnable) {
    // The spacing combo is disabled along with the distance edits, so spacing can only be changed
    // when these inputs are enabled (resistivity).
    m_editDistance->setEnabled(bEnable);
    m_editDistA->setEnabled(bEnable);
    m_editDistB->setEnabled(bEnable);
    m_comboSpacing->setEnabled(bEnable);
}

void CQuorixView::EnableInputs(bool bEnable) {
    EnableSpacingInputs(bEnable);
    // Each id here is registered in CreateControls, so GetDlgItem finds a control for all of them.
    // Print and Save are not listed and keep their own state.
    for (int nId : {IDC_EDIT_DEVICE, IDC_EDIT_TESTER, IDC_EDIT_LOCATION, IDC_COMBO_ITEM,
                    IDC_COMBO_FREQ_MODE, IDC_COMBO_FREQUENCY, IDC_COMBO_CURRENT,
                    IDC_BTN_SAVE_DEVICE, IDC_BTN_SAVE_TESTER, IDC_BTN_SAVE_LOCATION,
                    IDC_BTN_READ_PARAMS, IDC_BTN_START, IDC_BTN_UPLOAD, IDC_BTN_CLEAR}) {
        GetDlgItem(nId)->setEnabled(bEnable);
    }
}

void CQuorixView::ShowSpacingLayout(bool bEqual) {
    m_editDistance->setVisible(bEqual);
    for (QWidget* w : {static_cast<QWidget*>(m_staticA), static_cast<QWidget*>(m_editDistA),
                       static_cast<QWidget*>(m_staticMetreA), static_cast<QWidget*>(m_staticB),
                       static_cast<QWidget*>(m_editDistB)}) {
        w->setVisible(!bEqual);
    }
}

TestParameters CQuorixView::BuildTestParameters() {
    ParameterIndices sel;
    // Raw currentIndex values, -1 when a combo has no selection, go to EncodeTestParameters
    // unchanged. The distances come from the members, not the edits, so UpdateData(true) has to
    // run first to include typed values.
    sel.item = m_comboItem->currentIndex();
    sel.current = m_comboCurrent->currentIndex();
    sel.mode = m_comboFreqMode->currentIndex();
    sel.frequency = m_comboFrequency->currentIndex();
    sel.spacing = m_comboSpacing->currentIndex();
    const TestParameters tp = EncodeTestParameters(sel, m_nDistance, m_nDistA, m_nDistB);
    m_nDistA = tp.a;
    m_nDistB = tp.b;
    return tp;
}

QString CQuorixView::StartCaption(StartAction action) {
    // StartTest leaves the switch and gets the default caption, as does any value that matches no
    // case.
    switch (action) {
        case StartAction::PowerOn:
            return tr("开启电源");
        case StartAction::PowerOff:
            return tr("关闭电源");
        case StartAction::Return:
            return tr("返回");
        case StartAction::StartTest:
            break;
    }
    return tr("开始测量");
}

void CQuorixView::SetStartAction(StartAction action) {
    m_startAction = action;
    m_btnStart->setText(StartCaption(action));
}

int CQuorixView::ShownItem() const {
    // findText matches exactly and case-sensitively by default, so typed text that differs in any
    // character gives -1.
    return m_comboItem->findText(m_comboItem->currentText());
}

void CQuorixView::OnSelchangeTestItem() {
    // Resistivity alone enables the spacing inputs. Choosing 电源模式 sets the start action to
    // PowerOn, forces mode entry 0 and refills the eight single frequencies, because activated
    // would not run the mode handler.
    const int item = SelectedIndex(m_comboItem);
    if (item == kItemResistivity) {
        EnableSpacingInputs(true);
        SetStartAction(StartAction::StartTest);
        return;
    }
    EnableSpacingInputs(false);
    if (item == kItemPowerMode) {  // always a single frequency
        SetStartAction(StartAction::PowerOn);
        m_comboFreqMode->setCurrentIndex(0);
        OnSelchangeFreqMode();
    } else {
        SetStartAction(StartAction::StartTest);
    }
}

void CQuorixView::OnSelchangeFreqMode() {
    // Emptying the list also clears its selection before the new entries are added.
    while (m_comboFrequency->count() > 0) {
        m_comboFrequency->removeItem(0);
    }
    if (SelectedIndex(m_comboFreqMode) == 0) {  // 单频
        m_comboFrequency->addItems({QStringLiteral("45Hz"), QStringLiteral("50Hz"),
                                    QStringLiteral("55Hz"), QStringLiteral("60Hz"),
                                    QStringLiteral("65Hz"), QStringLiteral("47.5Hz"),
                                    QStringLiteral("52.5Hz"), QStringLiteral("40Hz")});
        // m_nFreq comes from the operator's choices and lies within 0–7, the eight single entries.
        SetCurSel(m_comboFrequency, m_nFreq);
        return;
    }
    if (SelectedIndex(m_comboItem) == kItemPowerMode) {
        ShowMessage(this, tr("电源模式下只能单频测试"));
        m_comboFreqMode->setCurrentIndex(0);
        // Mode entry 0 has just been set, so this nested call takes the single branch and the
        // recursion goes one level only.
        OnSelchangeFreqMode();
        return;
    }
    m_comboFrequency->addItems({QStringLiteral("45/55Hz"), QStringLiteral("55/65Hz"),
                                QStringLiteral("47.5/52.5Hz"), QStringLiteral("40/60Hz")});
    // The dual list has four entries. For example, a single-frequency choice of 47.5Hz (index 5)
    // becomes index 0, 45/55Hz, and that reset is stored.
    if (m_nFreq > 3) {
        m_nFreq = 0;
    }
    SetCurSel(m_comboFrequency, m_nFreq);
}

void CQuorixView::OnSelchangeFrequency() {
    // Only the operator's choices reach m_nFreq. Selections made in code, as in OnParametersRead,
    // leave it unchanged.
    m_nFreq = SelectedIndex(m_comboFrequency);
}

void CQuorixView::OnSelchangeSpacing() {
    // Entry 0 is equal spacing; no selection counts as entry 0 and also shows the single edit.
    ShowSpacingLayout(SelectedIndex(m_comboSpacing) == 0);  // 等距
}

void CQuorixView::OnReadParameters() {
    // Without a link the press does nothing; the instrument's answer arrives later through
    // OnParametersRead.
    if (g_pDeviceLink) {
        g_pDeviceLink->ReadParameters();
    }
}

void CQuorixView::OnParametersRead(std::span<const uint8_t> payload) {
    // Payloads shorter than the nine-byte block are ignored, and any bytes after the ninth are not
    // used.
    if (payload.size() < 9) {
        return;
    }
    std::array<uint8_t, 9> p{};
    std::copy_n(payload.begin(), p.size(), p.begin());
    const ParameterReadBack rb = DecodeTestParameters(p);

    SetCurSel(m_comboItem, rb.sel.item);
    SetCurSel(m_comboFreqMode, rb.sel.mode);
    SetCurSel(m_comboCurrent, rb.sel.current);
    SetCurSel(m_comboSpacing, rb.sel.spacing);

    // SetCurSel emits no activated, so the handlers run here. The item handler may override the
    // mode that was read (power mode forces single). The frequency is selected only after the mode
    // handler has refilled the list, because that handler empties it.
    OnSelchangeTestItem();
    OnSelchangeFreqMode();
    SetCurSel(m_comboFrequency, rb.sel.frequency);
    OnSelchangeSpacing();

    // Only the distances of the spacing that was read are replaced; the others keep their current
    // values.
    if (rb.bEqualSpacing) {
        m_nDistance = rb.nDistance;
    } else {
        m_nDistA = rb.nDistA;
        m_nDistB = rb.nDistB;
    }
    ShowScreen(TitleScreen());
    UpdateData(false);
}

void CQuorixView::OnDisconnected() {
    // Only the inputs are disabled; the panel text and the history list stay as they were.
    EnableInputs(false);
}
