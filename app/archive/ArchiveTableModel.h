#pragma once
// The archive as a table model: rows are fetched a page at a time as the view scrolls to
// them, never all at once, so that the window opens at once on a large archive. Sorting and
// filtering are done by the database.

#include <QAbstractTableModel>
#include <functional>
#include <vector>

#include "archive/Archive.h"

// Where the archive window finds the archive: asked at each use, because the archive of a
// server that went away is gone (null) until it is back.
using ArchiveSource = std::function<CArchive*()>;

class CArchiveTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ColDate,
        ColLocation,
        ColDevice,
        ColTester,
        ColItem,
        ColZx,
        ColRx,
        ColVxRho,
        ColIx,
        ColPhi,
        ColF1,
        ColF2,
        ColCurrent,
        ColumnCount
    };
    static constexpr int kPageSize = 200;

    explicit CArchiveTableModel(ArchiveSource source, QObject* parent = nullptr);

    void SetFilter(const ArchiveFilter& filter);
    const ArchiveFilter& Filter() const { return m_filter; }
    const ArchiveSort& Sort() const { return m_sort; }
    // Reads the archive again (after a measurement was added or deleted).
    void Reload();
    // Matching entries in the archive (rows not yet fetched included); -1 while they are
    // being counted (the first page shows before the count, which may take a scan).
    qint64 TotalCount() const { return m_total; }
    const ArchiveEntry* EntryAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    void sort(int column, Qt::SortOrder order) override;

signals:
    void CountChanged();

private:
    void CountMatches();
    void OnCounted(int generation, qint64 count);

    ArchiveSource m_source;
    ArchiveFilter m_filter;
    ArchiveSort m_sort;
    std::vector<ArchiveEntry> m_rows;
    qint64 m_total = 0;
    bool m_bMore = false;   // the last page was full: there may be more rows
    int m_nGeneration = 0;  // a count started before a reload is not used
};

// The text of a value in a table cell ("1.234kΩ"), by the console's unit bands.
QString CellText(const ArchiveEntry& entry, int column);
