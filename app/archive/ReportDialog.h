#pragma once
// 生成报告: the dialog that asks for what a test report needs besides the measurements
// (organisation, limit, remark, format), and the writing of the report with its progress
// while the window stays usable, its printing and its opening afterwards.

#include <QDialog>
#include <optional>

#include "report/ReportDocument.h"
#include "report/ReportWriter.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class CReportDialog : public QDialog {
    Q_OBJECT
public:
    // count: the measurements the report will hold, selected ones or all the filter finds
    // (shown). organisation: the one stored.
    CReportDialog(int count, bool selected, const QString& organisation, QWidget* parent = nullptr);

    QString Organisation() const;
    // The limit entered; none when the field is empty.
    std::optional<double> Limit() const;
    QString Remark() const;
    ReportFormat Format() const;
    // True when the dialog was left with 打印... rather than 生成...
    bool PrintChosen() const { return m_bPrint; }

    QLineEdit* m_editOrganisation = nullptr;
    QLineEdit* m_editLimit = nullptr;
    QPlainTextEdit* m_editRemark = nullptr;
    QComboBox* m_comboFormat = nullptr;
    QPushButton* m_btnMake = nullptr;
    QPushButton* m_btnPrint = nullptr;

public slots:
    // Checks the limit (empty, or a number above zero) before the dialog closes.
    void OnMake();
    void OnPrint();

private:
    bool CheckLimit();
    bool m_bPrint = false;
};

enum class ReportOutcome { Written, Cancelled, Failed };

// Writes doc to path on a thread of its own while the event loop runs on; a progress dialog
// (with 取消) shows when it takes longer than half a second. Failed with the reason in *error.
ReportOutcome WriteReportInBackground(QWidget* parent, const ReportDocument& doc,
                                      ReportFormat format, const QString& path, QString* error);

// Prints doc through Qt's print dialog. False when the dialog was cancelled or printing failed
// (told to the operator).
bool PrintReport(QWidget* parent, const ReportDocument& doc);

// Asks whether to open the written report and opens it with the desktop's program for it; tells
// the operator when there is none.
void OfferToOpen(QWidget* parent, const QString& path);
