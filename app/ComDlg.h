#pragma once
// CComDlg: the communication settings dialog. OK opens the chosen port at once through the
// device link, reports it in the main window's port pane and stores the choice in
// Config.ini for the next start. Below COM1-COM20 the port list offers the serial devices
// present on the machine, each under the port number that reaches it.

#include <QDialog>
#include <vector>

#include "app/SerialDevices.h"

class CMainFrame;
class QComboBox;

class CComDlg : public QDialog {
    Q_OBJECT
public:
    explicit CComDlg(CMainFrame* pFrame);

    QComboBox* m_comboPort = nullptr;
    QComboBox* m_comboBaud = nullptr;

public slots:
    void OnClickedOK();

private:
    void OnInitDialog();
    // Selects the entry of nPort (adding a plain "COMn" for a port the list lacks), and of
    // the rate nBaud likewise.
    void SelectPort(int nPort);
    void SelectBaud(int nBaud);

    CMainFrame* m_pFrame;
    // The devices listed below COM1-COM20, in list order.
    std::vector<PortChoice> m_choices;
};
