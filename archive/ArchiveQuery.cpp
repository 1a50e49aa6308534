#include "archive/ArchiveQuery.h"

#include <QCoreApplication>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <algorithm>

#include "archive/Archive.h"
#include "archive/ArchiveFailure.h"
#include "archive/ArchiveRows.h"

namespace {

QString ReadFailed() {
    return QCoreApplication::translate("CArchive", "无法读取档案");
}

QString SortColumn(ArchiveSortKey key) {
    switch (key) {
        case ArchiveSortKey::MeasuredAt:
            return QStringLiteral("m.measured_at");
        case ArchiveSortKey::Location:
            return QStringLiteral("l.text");
        case ArchiveSortKey::DeviceNumber:
            return QStringLiteral("d.text");
        case ArchiveSortKey::Tester:
            return QStringLiteral("t.text");
        case ArchiveSortKey::TestItem:
            return QStringLiteral("m.test_item");
        case ArchiveSortKey::Zx:
            return QStringLiteral("m.zx_ohm");
        case ArchiveSortKey::Rx:
            return QStringLiteral("m.rx_ohm");
        case ArchiveSortKey::Vx:
            return QStringLiteral("COALESCE(m.vx_volt, m.rho_ohm_m)");
        case ArchiveSortKey::Ix:
            return QStringLiteral("m.ix_ampere");
        case ArchiveSortKey::Phi:
            return QStringLiteral("m.phi_degree");
        case ArchiveSortKey::F1:
            return QStringLiteral("m.f1_hz");
        case ArchiveSortKey::F2:
            return QStringLiteral("m.f2_hz");
        case ArchiveSortKey::Current:
            return QStringLiteral("m.current_code");
    }
    return QStringLiteral("m.measured_at");
}

// The join a sort by key needs on the narrow rows (with the alias of kTextJoins).
QString SortJoin(ArchiveSortKey key) {
    switch (key) {
        case ArchiveSortKey::Location:
            return QStringLiteral(" JOIN memo_text l ON l.id = m.location_id");
        case ArchiveSortKey::DeviceNumber:
            return QStringLiteral(" JOIN memo_text d ON d.id = m.device_number_id");
        case ArchiveSortKey::Tester:
            return QStringLiteral(" JOIN memo_text t ON t.id = m.tester_id");
        default:
            return {};
    }
}

// A LIKE pattern that finds text literally: \, % and _ are escaped with \.
QString ContainsPattern(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// The WHERE clause of a filter and its bound values, in order.
struct Where {
    QString sql;
    QVariantList values;
};

// The ids of the memo texts that contain text, as a condition on a measurement's text ids:
// the filter is resolved on the small memo_text table, and the measurements are then
// selected by integer ids that the browsing index carries.
ArchiveResult<QString> TextCondition(const QSqlDatabase& db, ArchiveEngine engine,
                                     const QString& text) {
    // SQLite's LIKE ignores the case of Latin letters; PostgreSQL's ILIKE does the same.
    const QString like =
        engine == ArchiveEngine::SQLite ? QStringLiteral("LIKE") : QStringLiteral("ILIKE");
    // The escape clause only where the text needs it: a plain pattern matches faster.
    const bool special = text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('_')) ||
                         text.contains(QLatin1Char('\\'));
    const QString escape = special ? QStringLiteral(" ESCAPE '\\'") : QString();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT kind, id FROM memo_text WHERE text %1 ?%2").arg(like, escape));
    q.addBindValue(ContainsPattern(text));
    if (!q.exec()) {
        return Failure(ReadFailed(), q.lastError());
    }
    QHash<int, QStringList> ids;
    while (q.next()) {
        ids[q.value(0).toInt()] << QString::number(q.value(1).toLongLong());
    }
    // When every text of a kind matches, so does every measurement: no list of ids to test
    // (a text such as "0" matches most of a big archive).
    if (!q.exec(QStringLiteral("SELECT kind, COUNT(*) FROM memo_text GROUP BY kind"))) {
        return Failure(ReadFailed(), q.lastError());
    }
    while (q.next()) {
        if (ids.value(q.value(0).toInt()).size() == q.value(1).toLongLong()) {
            return QStringLiteral("1 = 1");
        }
    }
    const std::pair<TextKind, const char*> columns[] = {
        {TextKind::Location, "m.location_id"},
        {TextKind::DeviceNumber, "m.device_number_id"},
        {TextKind::Tester, "m.tester_id"},
    };
    QStringList any;
    for (const auto& [kind, column] : columns) {
        const QStringList& list = ids[static_cast<int>(kind)];
        if (!list.isEmpty()) {
            any << QStringLiteral("%1 IN (%2)")
                       .arg(QString::fromLatin1(column), list.join(QLatin1Char(',')));
        }
    }
    if (any.isEmpty()) {
        return QStringLiteral("1 = 0");
    }
    return QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

ArchiveResult<Where> WhereOf(const QSqlDatabase& db, const ArchiveFilter& filter,
                             ArchiveEngine engine) {
    QStringList parts;
    Where w;
    const QString text = filter.text.trimmed();
    if (!text.isEmpty()) {
        const ArchiveResult<QString> condition = TextCondition(db, engine, text);
        if (!condition) {
            return condition.Error();
        }
        parts << *condition;
    }
    if (!filter.location.isEmpty()) {
        parts << QStringLiteral(
                     "m.location_id IN (SELECT id FROM memo_text "
                     "WHERE kind = %1 AND text = ?)")
                     .arg(static_cast<int>(TextKind::Location));
        w.values << filter.location;
    }
    if (!filter.deviceNumber.isEmpty()) {
        parts << QStringLiteral(
                     "m.device_number_id IN (SELECT id FROM memo_text "
                     "WHERE kind = %1 AND text = ?)")
                     .arg(static_cast<int>(TextKind::DeviceNumber));
        w.values << filter.deviceNumber;
    }
    if (filter.testItem != 0) {
        parts << QStringLiteral("m.test_item = ?");
        w.values << static_cast<int>(filter.testItem);
    }
    if (filter.from.isValid()) {
        parts << QStringLiteral("m.measured_at >= ") + InstrumentTimeParameter(engine);
        w.values << filter.from.toSecsSinceEpoch();
    }
    if (filter.to.isValid()) {
        parts << QStringLiteral("m.measured_at <= ") + InstrumentTimeParameter(engine);
        w.values << filter.to.toSecsSinceEpoch();
    }
    if (!parts.isEmpty()) {
        w.sql = QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
    }
    return w;
}

}  // namespace

ArchiveResult<std::vector<ArchiveEntry>> QueryPage(const QSqlDatabase& db, ArchiveEngine engine,
                                                   const ArchiveFilter& filter,
                                                   const ArchiveSort& sort, int offset, int limit) {
    const ArchiveResult<Where> where = WhereOf(db, filter, engine);
    if (!where) {
        return where.Error();
    }
    const QString direction = sort.descending ? QStringLiteral("DESC") : QStringLiteral("ASC");
    const QString order =
        QStringLiteral(" ORDER BY %1 %2, m.id %2").arg(SortColumn(sort.key), direction);
    // The page's ids first, sorted on the narrow rows (with the one text the order needs);
    // then those rows with their texts.
    const QString page = QStringLiteral("SELECT m.id FROM measurement m%1%2%3 LIMIT ? OFFSET ?")
                             .arg(SortJoin(sort.key), where->sql, order);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM (%2) page JOIN measurement m ON m.id = page.id%3%4")
                  .arg(EntryColumnsSql(engine), page, EntryTextJoinsSql(), order));
    for (const QVariant& value : where->values) {
        q.addBindValue(value);
    }
    q.addBindValue(limit);
    q.addBindValue(offset);
    if (!q.exec()) {
        return Failure(ReadFailed(), q.lastError());
    }
    std::vector<ArchiveEntry> entries;
    // A page is reserved at most: the limit is a bound, not a size (a caller may ask for
    // "everything" with a huge one).
    constexpr int kReservedRows = 1000;
    entries.reserve(static_cast<std::size_t>(std::clamp(limit, 0, kReservedRows)));
    while (q.next()) {
        entries.push_back(EntryOf(q));
    }
    if (q.lastError().isValid()) {
        return Failure(ReadFailed(), q.lastError());
    }
    return entries;
}

ArchiveResult<ArchiveEntry> QueryOne(const QSqlDatabase& db, ArchiveEngine engine, qint64 id) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT %1 FROM measurement m%2 WHERE m.id = ?")
                  .arg(EntryColumnsSql(engine), EntryTextJoinsSql()));
    q.addBindValue(id);
    if (!q.exec()) {
        return Failure(ReadFailed(), q.lastError());
    }
    if (!q.next()) {
        return Failure(QCoreApplication::translate("CArchive", "档案中没有这条测量"), {},
                       ArchiveFault::NotFound);
    }
    return EntryOf(q);
}

ArchiveResult<qint64> QueryCount(const QSqlDatabase& db, ArchiveEngine engine,
                                 const ArchiveFilter& filter) {
    const ArchiveResult<Where> where = WhereOf(db, filter, engine);
    if (!where) {
        return where.Error();
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM measurement m") + where->sql);
    for (const QVariant& value : where->values) {
        q.addBindValue(value);
    }
    if (!q.exec() || !q.next()) {
        return Failure(ReadFailed(), q.lastError());
    }
    return q.value(0).toLongLong();
}
