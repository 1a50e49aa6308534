#pragma once
// CAboutDlg: the about box, with the program icon, its name and version, and the settings
// file in use.

#include <QDialog>
#include <QString>

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    // strSettingsFile: the Config.ini this run reads and writes.
    explicit CAboutDlg(QWidget* parent = nullptr, const QString& strSettingsFile = {});
};

// "vurarerizi 1.0 版", with the program's version (the build's project version).
QString AboutVersionText();
