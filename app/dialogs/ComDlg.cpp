#include "app/dialogs/ComDlg.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPushButton>
#include <algorithm>
#include <cstring>

#include "app/dialogs/DialogIds.h"
#include "platform/DialogTemplate.h"
#include "platform/MessageBox.h"
#include "protocol/DeviceLink.h"
#include "serial/PortMap.h"
#include "settings/PortSettings.h"

namespace {
// Both lists only offer their entries: a typed text would be ignored silently.
constexpr DlgItem kComDlgItems[] = {
    {IDOK, DlgItemKind::DefPushButton, 56, 149, 50, 14, QT_TRANSLATE_NOOP("CComDlg", "确定")},
    {IDCANCEL, DlgItemKind::PushButton, 159, 149, 50, 14, QT_TRANSLATE_NOOP("CComDlg", "取消")},
    {0, DlgItemKind::GroupBox, 41, 25, 188, 106, QT_TRANSLATE_NOOP("CComDlg", "通讯设置")},
    {0, DlgItemKind::Static, 73, 63, 25, 8, QT_TRANSLATE_NOOP("CComDlg", "串\u3000口")},
    {0, DlgItemKind::Static, 73, 93, 25, 8, QT_TRANSLATE_NOOP("CComDlg", "波特率")},
    {IDC_COMBO_PORT, DlgItemKind::DropDownList, 130, 60, 71, 95, ""},
    {IDC_COMBO_BAUD, DlgItemKind::DropDownList, 129, 92, 71, 107, ""},
};
constexpr DlgTemplate kComDlg = {IDD_COMDLG,  QT_TRANSLATE_NOOP("CComDlg", "通讯设置"), 9, 273, 180,
                                 kComDlgItems};

constexpr int kPortEntries = 20;
constexpr const char* kBaudEntries[] = {"300",   "600",    "1200",  "2400",  "4800",
                                        "9600",  "19200",  "38400", "43000", "56000",
                                        "57600", "115200", "256000"};
constexpr int kDefaultBaud = 9600;
// Item data of a port entry: its port number, and for a device the index of its choice.
constexpr int kPortRole = Qt::UserRole;
constexpr int kChoiceRole = Qt::UserRole + 1;
}  // namespace

CComDlg::CComDlg(QWidget* pParent, CComDlgHost* pFrame) : QDialog(pParent), m_pFrame(pFrame) {
    BuildDialog(this, kComDlg);
    m_comboPort = static_cast<QComboBox*>(GetDlgItem(this, IDC_COMBO_PORT));
    m_comboBaud = static_cast<QComboBox*>(GetDlgItem(this, IDC_COMBO_BAUD));
    for (int i = 1; i <= kPortEntries; ++i) {
        m_comboPort->addItem(QStringLiteral("COM%1").arg(i), i);
    }
    m_choices = AssignPortNumbers(CurrentSerialDevices());
    for (size_t i = 0; i < m_choices.size(); ++i) {
        const PortChoice& choice = m_choices[i];
        m_comboPort->addItem(PortChoiceText(choice), choice.nPort);
        const int nIndex = m_comboPort->count() - 1;
        m_comboPort->setItemData(nIndex, static_cast<int>(i), kChoiceRole);
        m_comboPort->setItemData(nIndex, QString::fromStdString(choice.device.strStable),
                                 Qt::ToolTipRole);
    }
    // The field keeps the width of the layout; the opened list is as wide as its entries.
    m_comboPort->view()->setMinimumWidth(m_comboPort->view()->sizeHintForColumn(0) + 24);
    for (const char* baud : kBaudEntries) {
        m_comboBaud->addItem(QString::fromLatin1(baud));
    }

    // OK applies the choice instead of closing at once.
    auto* ok = static_cast<QPushButton*>(GetDlgItem(this, IDOK));
    ok->disconnect(this);
    connect(ok, &QPushButton::clicked, this, &CComDlg::OnClickedOK);
    ok->setFocus();

    OnInitDialog();
}

void CComDlg::OnInitDialog() {
    // What the program opened last (COM1 at 9600 before any): confirming the dialog
    // untouched opens it again.
    SelectPort(m_pFrame->GetPortInUse());
    SelectBaud(m_pFrame->GetBaudInUse());
}

void CComDlg::SelectPort(int nPort) {
    int nIndex = m_comboPort->findData(nPort, kPortRole);
    if (nIndex < 0 && nPort >= 1) {
        m_comboPort->addItem(QStringLiteral("COM%1").arg(nPort), nPort);
        nIndex = m_comboPort->count() - 1;
    }
    m_comboPort->setCurrentIndex(std::max(nIndex, 0));
}

void CComDlg::SelectBaud(int nBaud) {
    const QString text = QString::number(nBaud);
    int nIndex = m_comboBaud->findText(text);
    if (nIndex < 0 && nBaud > 0) {
        m_comboBaud->addItem(text);
        nIndex = m_comboBaud->count() - 1;
    }
    m_comboBaud->setCurrentIndex(nIndex >= 0 ? nIndex : m_comboBaud->findText("9600"));
}

void CComDlg::OnClickedOK() {
    const int nIndex = m_comboPort->currentIndex();
    int nPort = nIndex >= 0 ? m_comboPort->itemData(nIndex, kPortRole).toInt() : 1;
    if (nPort < 1) {
        nPort = 1;
    }
    int nBaud = kDefaultBaud;
    if (m_comboBaud->currentIndex() >= 0) {
        nBaud = ReadDecimal(m_comboBaud->currentText().toStdString());
    }

    // A device without a port number yet gets its link in the ports folder, to its stable
    // name, so that it keeps the number when plugged into another socket.
    const QVariant choiceIndex =
        nIndex >= 0 ? m_comboPort->itemData(nIndex, kChoiceRole) : QVariant();
    if (choiceIndex.isValid() && !g_pDeviceLink->IsPortOpen()) {
        PortChoice& choice = m_choices[static_cast<size_t>(choiceIndex.toInt())];
        if (choice.bNeedsLink) {
            if (int err = LinkPort(nPort, choice.device.strStable); err != 0) {
                ShowMessage(this, tr("无法在端口文件夹 %1 中为COM%2建立链接（%3）")
                                      .arg(QString::fromStdString(PortsDirectory()))
                                      .arg(nPort)
                                      .arg(QString::fromLocal8Bit(std::strerror(err))));
                return;
            }
            choice.bNeedsLink = false;
        }
    }

    // Changes nothing when a port is already open (OK again after a failed write).
    g_pDeviceLink->OpenPort(nPort, nBaud);
    if (!g_pDeviceLink->IsPortOpen()) {
        if (!m_pFrame->ReportPortInUse(nPort)) {
            ShowMessage(this, tr("串口打开失败"));
        }
        return;
    }
    m_pFrame->ReportPortOpened(nPort, nBaud);

    std::string strError;
    if (!SavePortSettings(m_pFrame->GetAppDir(), nPort, nBaud, &strError)) {
        // The port is open; the operator may retry the write with OK or keep the old file
        // with Cancel.
        ShowMessage(this, tr("端口设置无法保存到 %1（%2）")
                              .arg(QString::fromStdString(SettingsFilePath(m_pFrame->GetAppDir())),
                                   QString::fromStdString(strError)));
        return;
    }
    accept();
}
