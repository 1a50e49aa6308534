#pragma once
// The archive's queries: the entries a filter selects, in the order asked, a page at a time;
// one entry by id; and the number a filter selects.

#include <vector>

#include "archive/ArchiveEntry.h"
#include "archive/ArchiveResult.h"

class QSqlDatabase;
enum class ArchiveEngine;
struct ArchiveFilter;
struct ArchiveSort;

ArchiveResult<std::vector<ArchiveEntry>> QueryPage(const QSqlDatabase& db, ArchiveEngine engine,
                                                   const ArchiveFilter& filter,
                                                   const ArchiveSort& sort, int offset, int limit);
ArchiveResult<ArchiveEntry> QueryOne(const QSqlDatabase& db, ArchiveEngine engine, qint64 id);
ArchiveResult<qint64> QueryCount(const QSqlDatabase& db, ArchiveEngine engine,
                                 const ArchiveFilter& filter);
