#pragma once
// CComDlg: the communication settings dialog. OK opens the chosen port at once through the
// device link, reports it in the main window's port pane and stores the choice in
// Config.ini for the next start. Below COM1-COM20 the port list offers the serial devices
// present on the machine, each under the port number that reaches it.

#include <QDialog>
#include <string>
#include <vector>

#include "app/dialogs/SerialDevices.h"

class QComboBox;

// What the dialog asks of the main window, which implements it: the port in use, and the
// panes that report a port opened or held by another program.
class CComDlgHost {
public:
    virtual ~CComDlgHost() = default;
    virtual int GetPortInUse() const = 0;
    virtual int GetBaudInUse() const = 0;
    virtual void ReportPortOpened(int nPort, int nBaud) = 0;
    virtual bool ReportPortInUse(int nPort) = 0;
    // The folder whose Config.ini the dialog writes.
    virtual const std::string& GetAppDir() const = 0;
};

class CComDlg : public QDialog {
    Q_OBJECT
public:
    CComDlg(QWidget* pParent, CComDlgHost* pFrame);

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

    CComDlgHost* m_pFrame;
    // The devices listed below COM1-COM20, in list order.
    std::vector<PortChoice> m_choices;
};
