#include "app/ComDlg.h"

#include <QComboBox>
#include <QPushButton>

#include "app/DialogTemplate.h"
#include "app/MainFrame.h"
#include "app/PortSettings.h"
#include "app/Resource.h"
#include "platform/MessageBox.h"
#include "protocol/DeviceLink.h"

namespace {
constexpr DlgItem kComDlgItems[] = {
    {IDOK, DlgItemKind::DefPushButton, 56, 149, 50, 14, "确定"},
    {IDCANCEL, DlgItemKind::PushButton, 159, 149, 50, 14, "取消"},
    {0, DlgItemKind::GroupBox, 41, 25, 188, 106, "通讯设置"},
    {0, DlgItemKind::Static, 73, 63, 25, 8, "串\u3000口"},
    {0, DlgItemKind::Static, 73, 93, 25, 8, "波特率"},
    {IDC_COMBO_PORT, DlgItemKind::DropDownCombo, 130, 60, 71, 95, ""},
    {IDC_COMBO_BAUD, DlgItemKind::DropDownCombo, 129, 92, 71, 107, ""},
};
constexpr DlgTemplate kComDlg = {IDD_COMDLG, "通讯设置", 9, 273, 180, kComDlgItems};

constexpr int kPortEntries = 20;
constexpr const char* kBaudEntries[] = {"300",   "600",    "1200",  "2400",  "4800",
                                        "9600",  "19200",  "38400", "43000", "56000",
                                        "57600", "115200", "256000"};
constexpr int kDefaultBaud = 9600;
}  // namespace

CComDlg::CComDlg(CMainFrame* pFrame) : QDialog(pFrame), m_pFrame(pFrame) {
    BuildDialog(this, kComDlg);
    m_comboPort = static_cast<QComboBox*>(GetDlgItem(this, IDC_COMBO_PORT));
    m_comboBaud = static_cast<QComboBox*>(GetDlgItem(this, IDC_COMBO_BAUD));
    for (int i = 1; i <= kPortEntries; ++i) {
        m_comboPort->addItem(QStringLiteral("COM%1").arg(i));
    }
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
    // The fields show the defaults with nothing selected, whatever Config.ini holds.
    m_comboPort->setCurrentIndex(-1);
    m_comboPort->setEditText(QStringLiteral("COM1"));
    m_comboBaud->setCurrentIndex(-1);
    m_comboBaud->setEditText(QStringLiteral("9600"));
}

void CComDlg::OnClickedOK() {
    // Only the list selections count: entry i stands for port i + 1.
    int nPort = m_comboPort->currentIndex() + 1;
    if (nPort < 1) {
        nPort = 1;
    }
    int nBaud = kDefaultBaud;
    if (m_comboBaud->currentIndex() >= 0) {
        nBaud = ReadDecimal(m_comboBaud->itemText(m_comboBaud->currentIndex()).toStdString());
    }

    // Changes nothing when a port is already open (OK again after a failed write).
    g_pDeviceLink->OpenPort(nPort, nBaud);
    if (!g_pDeviceLink->IsPortOpen()) {
        ShowMessage(this, QStringLiteral("串口打开失败"));
        return;
    }
    m_pFrame->ReportPortOpened(nPort, nBaud);

    std::string strError;
    if (!SavePortSettings(m_pFrame->GetAppDir(), nPort, nBaud, &strError)) {
        // The port is open; the operator may retry the write with OK or keep the old file
        // with Cancel.
        ShowMessage(this, QStringLiteral("端口设置无法保存到 %1（%2）")
                              .arg(QString::fromStdString(m_pFrame->GetAppDir() + "Config.ini"),
                                   QString::fromStdString(strError)));
        return;
    }
    accept();
}
