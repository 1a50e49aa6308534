#pragma once
// CComDlg: the communication settings dialog. OK opens the chosen port at once through the
// device link, reports it in the main window's port pane and stores the choice in
// Config.ini for the next start.

#include <QDialog>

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

    CMainFrame* m_pFrame;
};
