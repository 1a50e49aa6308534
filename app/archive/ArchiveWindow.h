#pragma once
// CArchiveWindow: 测量档案, the archive as a table: filtered by text and date range, sorted by
// any column, a measurement opened into the console's panel, deleted after a question,
// exported as CSV, the trend of one location or device number, and a test report of the
// selected measurements (or of all the filter finds) as PDF or ODT, or printed.

#include <QWidget>
#include <functional>
#include <string>

#include "app/archive/ArchiveTableModel.h"
#include "archive/Archive.h"

#include <optional>
#include <vector>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

class CArchiveWindow : public QWidget {
    Q_OBJECT
public:
    CArchiveWindow(ArchiveSource source, QWidget* parent = nullptr);
    // A window on an archive that stays.
    explicit CArchiveWindow(CArchive* pArchive, QWidget* parent = nullptr);

    // Reads the archive again, keeping the filter and order.
    void Reload();
    // The filter of the controls.
    ArchiveFilter CurrentFilter() const;
    // Ids of the selected rows, in table order.
    std::vector<qint64> SelectedIds() const;

    CArchiveTableModel* Model() const { return m_pModel; }
    QTableView* Table() const { return m_pTable; }
    // What waits in the local queues for a server, shown beside the count (may be unset).
    std::function<QString()> m_fnWaiting;
    QLineEdit* m_editText = nullptr;
    QCheckBox* m_checkFrom = nullptr;
    QDateEdit* m_dateFrom = nullptr;
    QCheckBox* m_checkTo = nullptr;
    QDateEdit* m_dateTo = nullptr;
    QPushButton* m_btnShow = nullptr;
    QPushButton* m_btnDelete = nullptr;
    QPushButton* m_btnExport = nullptr;
    QPushButton* m_btnTrend = nullptr;
    QPushButton* m_btnReport = nullptr;
    QLabel* m_labelCount = nullptr;

public slots:
    void OnFilterChanged();
    void OnShowSelected();
    void OnDeleteSelected();
    // Exports the selected rows, or all rows of the filter when none is selected, to path
    // (asked for when empty). False on failure (told to the operator).
    bool OnExportCsv(const QString& path = {});
    void OnTrend();
    // 生成报告...: asks for the report's details, then where to save it (or prints it), writes
    // it and offers to open it.
    void OnReport();

public:
    // The measurements of a report: the selected rows, or all the filter finds (in time order).
    // No value (told to the operator) when the archive is away or they are too many.
    std::optional<std::vector<ArchiveEntry>> ReportEntries();
    // The folder of report.ini (the organisation and the report numbers); the settings
    // folder unless set.
    void SetSettingsFolder(const std::string& folder) { m_strSettingsFolder = folder; }

signals:
    // The screen of a measurement to show in the console's panel.
    void ShowEntry(const QString& screen);

private:
    void UpdateCount();
    // The archive now, or null (told to the operator) while its server is away.
    CArchive* ArchiveOrTell();

    ArchiveSource m_source;
    std::string m_strSettingsFolder;
    CArchiveTableModel* m_pModel = nullptr;
    QTableView* m_pTable = nullptr;
};
