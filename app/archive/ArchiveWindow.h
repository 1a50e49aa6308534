#pragma once
// CArchiveWindow: 测量档案, the archive as a table: filtered by text and date range, sorted by
// any column, a measurement opened into the console's panel, deleted after a question,
// exported as CSV, and the trend of one location or device number.

#include <QWidget>
#include <functional>

#include "app/archive/ArchiveTableModel.h"
#include "archive/Archive.h"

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
    QLabel* m_labelCount = nullptr;

public slots:
    void OnFilterChanged();
    void OnShowSelected();
    void OnDeleteSelected();
    // Exports the selected rows, or all rows of the filter when none is selected, to path
    // (asked for when empty). False on failure (told to the operator).
    bool OnExportCsv(const QString& path = {});
    void OnTrend();

signals:
    // The screen of a measurement to show in the console's panel.
    void ShowEntry(const QString& screen);

private:
    void UpdateCount();
    // The archive now, or null (told to the operator) while its server is away.
    CArchive* ArchiveOrTell();

    ArchiveSource m_source;
    CArchiveTableModel* m_pModel = nullptr;
    QTableView* m_pTable = nullptr;
};
