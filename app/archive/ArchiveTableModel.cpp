/*
 * Serves archive entries to a table view one page at a time. Reload fetches the first page that
 * matches the current filter and sort, and fetchMore appends the next page whenever the view asks
 * for one and the previous page was full. SetFilter and sort both restart through Reload. The
 * total is counted apart, on a worker thread with its own archive opened from the same target. A
 * generation number, bumped by every Reload, lets a late count be dropped. CellText turns one
 * field of an entry into cell text with the console's value formatters.
 */
#include "app/archive/ArchiveTableModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>

#include "screens/ValueFormat.h"

namespace {

// The console's "Zx=1.234kΩ" without its label.
QString Value(const std::string& labelled) {
    // indexOf gives -1 when there is no '=', so mid(0) then returns the whole text unchanged.
    const QString text = QString::fromStdString(labelled);
    return text.mid(text.indexOf(QLatin1Char('=')) + 1);
}

// An absent frequency shows as an empty cell.
QString Hertz(const std::optional<double>& value) {
    return value ? QString::fromStdString(FormatFixed(*value, 2)) + QStringLiteral("Hz")
                 : QString();
}

// ColDate and any unknown column sort by measurement time; the shared Vx / ρ column sorts by the
// Vx key.
ArchiveSortKey SortKeyOf(int column) {
    switch (column) {
        case CArchiveTableModel::ColLocation:
            return ArchiveSortKey::Location;
        case CArchiveTableModel::ColDevice:
            return ArchiveSortKey::DeviceNumber;
        case CArchiveTableModel::ColTester:
            return ArchiveSortKey::Tester;
        case CArchiveTableModel::ColItem:
            return ArchiveSortKey::TestItem;
        case CArchiveTableModel::ColZx:
            return ArchiveSortKey::Zx;
        case CArchiveTableModel::ColRx:
            return ArchiveSortKey::Rx;
        case CArchiveTableModel::ColVxRho:
            return ArchiveSortKey::Vx;
        case CArchiveTableModel::ColIx:
            return ArchiveSortKey::Ix;
        case CArchiveTableModel::ColPhi:
            return ArchiveSortKey::Phi;
        case CArchiveTableModel::ColF1:
            return ArchiveSortKey::F1;
        case CArchiveTableModel::ColF2:
            return ArchiveSortKey::F2;
        case CArchiveTableModel::ColCurrent:
            return ArchiveSortKey::Current;
        default:
            return ArchiveSortKey::MeasuredAt;
    }
}

}  // namespace

QString CellText(const ArchiveEntry& e, int column) {
    switch (column) {
        // Dates are shown in UTC; an invalid time shows as a dash.
        case CArchiveTableModel::ColDate:
            return e.measuredAt.isValid()
                       ? e.measuredAt.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                       : QStringLiteral("—");
        case CArchiveTableModel::ColLocation:
            return e.location;
        case CArchiveTableModel::ColDevice:
            return e.deviceNumber;
        case CArchiveTableModel::ColTester:
            return e.tester;
        case CArchiveTableModel::ColItem:
            return TestItemText(e);
        case CArchiveTableModel::ColZx:
            // The float cast matches ArchiveEntryScreen, so a cell and the console screen format
            // the same value.
            return Value(FormatImpedance("Zx", static_cast<float>(e.zxOhms)));
        case CArchiveTableModel::ColRx:
            return Value(FormatImpedance("Rx", static_cast<float>(e.rxOhms)));
        case CArchiveTableModel::ColVxRho:
            // ρ wins over Vx in this shared column and gets a "ρ " prefix to tell the two apart;
            // with neither value the cell is empty.
            if (e.rhoOhmMetres) {
                return QStringLiteral("ρ ") +
                       Value(FormatResistivity(static_cast<float>(*e.rhoOhmMetres)));
            }
            return e.vxVolts ? Value(FormatVoltage(static_cast<float>(*e.vxVolts))) : QString();
        case CArchiveTableModel::ColIx:
            return Value(FormatCurrent(static_cast<float>(e.ixAmperes)));
        case CArchiveTableModel::ColPhi:
            return Value(FormatPhase(static_cast<float>(e.phiDegrees)));
        case CArchiveTableModel::ColF1:
            return Hertz(e.f1Hz);
        case CArchiveTableModel::ColF2:
            return Hertz(e.f2Hz);
        case CArchiveTableModel::ColCurrent:
            return QStringLiteral("%1A").arg(e.CurrentAmperes());
        default:
            return {};
    }
}

// The first page is loaded at construction, so the view has rows as soon as it is attached.
CArchiveTableModel::CArchiveTableModel(ArchiveSource source, QObject* parent)
    : QAbstractTableModel(parent), m_source(std::move(source)) {
    Reload();
}

// The whole filter is replaced, and the rows start again from the first page.
void CArchiveTableModel::SetFilter(const ArchiveFilter& filter) {
    m_filter = filter;
    Reload();
}

void CArchiveTableModel::Reload() {
    // A full reset rather than row removals, because the rows, the filter and the sort may all
    // have changed.
    beginResetModel();
    // Bumping the generation makes OnCounted ignore a count that is still running for the previous
    // filter or sort.
    ++m_nGeneration;
    bool ok = false;
    m_rows.clear();
    // The first page comes at once; the rest as the view scrolls to it.
    if (CArchive* pArchive = m_source()) {
        ArchiveResult<std::vector<ArchiveEntry>> page =
            pArchive->Fetch(m_filter, m_sort, 0, kPageSize);
        // A null source or a failed fetch leaves zero rows and no more pages, so the view shows an
        // empty table with a total of 0 and no error.
        ok = page.Ok();
        if (ok) {
            m_rows = std::move(*page);
        }
    }
    // A full page means more rows may exist. For example, 200 rows with kPageSize 200 set m_bMore
    // and a total of -1 (counting), while 137 rows are known to be all of them, for a total of
    // 137.
    m_bMore = ok && static_cast<int>(m_rows.size()) == kPageSize;
    m_total = m_bMore ? -1 : static_cast<qint64>(m_rows.size());
    endResetModel();
    emit CountChanged();
    // Counted from the event loop: a reload that follows at once (the view's first sort)
    // leaves only its own count.
    if (m_bMore) {
        QTimer::singleShot(0, this, [this, generation = m_nGeneration] {
            if (generation == m_nGeneration) {
                CountMatches();
            }
        });
    }
}

// When the archive is away it returns without counting, so the total stays at -1.
void CArchiveTableModel::CountMatches() {
    CArchive* pArchive = m_source();
    if (pArchive == nullptr) {
        return;
    }
    // Counted on a connection of its own in another thread: a broad filter on a big archive
    // takes longer than the window may wait, and the page is on screen meanwhile.
    QPointer<CArchiveTableModel> model(this);
    QThreadPool::globalInstance()->start(
        [model, generation = m_nGeneration, target = pArchive->Target(), filter = m_filter] {
            qint64 count = -1;
            if (ArchiveResult<std::unique_ptr<CArchive>> counter = CArchive::Open(target)) {
                const ArchiveResult<qint64> counted = (*counter)->Count(filter);
                // Failing to open or to count gives -1, which OnCounted ignores.
                count = counted ? *counted : -1;
            }
            // The queued call to the application object brings the result back to its thread
            // before the model is touched.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [model, generation, count] {
                    if (model) {
                        model->OnCounted(generation, count);
                    }
                },
                Qt::QueuedConnection);
        });
}

// Counts from an earlier generation and failed counts are dropped.
void CArchiveTableModel::OnCounted(int generation, qint64 count) {
    if (generation != m_nGeneration || count < 0) {
        return;
    }
    // The count and the pages are read at different moments, so the count may be below the rows
    // already loaded; the max keeps the total at least the row count.
    m_total = std::max(count, static_cast<qint64>(m_rows.size()));
    emit CountChanged();
}

// Null for any row outside the loaded rows, including rows that are not fetched yet.
const ArchiveEntry* CArchiveTableModel::EntryAt(int row) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size())) {
        return nullptr;
    }
    return &m_rows[static_cast<std::size_t>(row)];
}

// A flat table: only the invisible root has children.
int CArchiveTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CArchiveTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Only display text is given, plus right alignment for the numeric columns from ColZx on.
QVariant CArchiveTableModel::data(const QModelIndex& index, int role) const {
    const ArchiveEntry* e = EntryAt(index.row());
    if (e == nullptr) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return CellText(*e, index.column());
    }
    if (role == Qt::TextAlignmentRole && index.column() >= ColZx) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant CArchiveTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // QT_TR_NOOP marks the Chinese labels for the translation tools, and tr translates each label
    // when it is asked for; the symbol labels pass through as they are.
    static const char* const kHeaders[ColumnCount] = {QT_TR_NOOP("日期"),
                                                      QT_TR_NOOP("地点"),
                                                      QT_TR_NOOP("设备编号"),
                                                      QT_TR_NOOP("测试人员"),
                                                      QT_TR_NOOP("测试项目"),
                                                      "Zx",
                                                      "Rx",
                                                      "Vx / ρ",
                                                      "Ix",
                                                      "φ",
                                                      "f1",
                                                      "f2",
                                                      QT_TR_NOOP("测试电流")};
    return section >= 0 && section < ColumnCount ? tr(kHeaders[section]) : QString();
}

// More pages exist only under the root, and only while the last fetch filled a whole page.
bool CArchiveTableModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_bMore;
}

void CArchiveTableModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid()) {
        return;
    }
    bool ok = false;
    std::vector<ArchiveEntry> page;
    if (CArchive* pArchive = m_source()) {
        ArchiveResult<std::vector<ArchiveEntry>> fetched =
            pArchive->Fetch(m_filter, m_sort, static_cast<int>(m_rows.size()), kPageSize);
        ok = fetched.Ok();
        if (ok) {
            page = std::move(*fetched);
        }
    }
    // A failed or short fetch stops further paging, and an empty page inserts nothing.
    m_bMore = ok && static_cast<int>(page.size()) == kPageSize;
    if (page.empty()) {
        return;
    }
    const int first = static_cast<int>(m_rows.size());
    // For example, with 200 rows held and 200 fetched, rows 200 to 399 are announced before they
    // are moved in.
    beginInsertRows({}, first, first + static_cast<int>(page.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(page.begin()),
                  std::make_move_iterator(page.end()));
    endInsertRows();
}

// Sorting is done by the database: the column becomes a sort key, and the first page is fetched
// again.
void CArchiveTableModel::sort(int column, Qt::SortOrder order) {
    m_sort.key = SortKeyOf(column);
    m_sort.descending = order == Qt::DescendingOrder;
    Reload();
}
