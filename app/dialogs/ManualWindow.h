#pragma once
// CManualWindow: the user manual shown in a window of the program's own, so that help opens
// on every machine, with or without a web browser.

#include <QDialog>
#include <QString>

class QTextBrowser;

class CManualWindow : public QDialog {
    Q_OBJECT
public:
    // Shows the manual at strPath in the one manual window (made on first use, raised
    // afterwards). False when the file cannot be read.
    static bool Show(QWidget* pParent, const QString& strPath);
    // The window while it is open, else null.
    static CManualWindow* Current();

    QTextBrowser* Browser() const { return m_pBrowser; }

private:
    explicit CManualWindow(QWidget* pParent);
    bool Load(const QString& strPath);

    QTextBrowser* m_pBrowser = nullptr;
};
