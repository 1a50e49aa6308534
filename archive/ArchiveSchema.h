#pragma once
// The archive's schema, version 4, on SQLite and PostgreSQL alike but for the types of the
// key and the time columns, and the way an archive of an older version is brought to it
// (ArchiveMigration.cpp). docs/archive.md describes the tables and the view for people.

#include <QStringList>

#include "archive/ArchiveResult.h"

class QSqlDatabase;
enum class ArchiveEngine;

// The version this program writes.
constexpr int kArchiveVersion = 4;

// The statements that make the tables, indexes and the view of the current version in an
// empty database (schema_version apart).
QStringList ArchiveTables(ArchiveEngine engine);

// The version the archive is at: 0 for a database without the archive's tables.
ArchiveResult<int> ReadSchemaVersion(const QSqlDatabase& db, ArchiveEngine engine);

// Brings the archive up to the current version in one transaction, which holds a lock that
// serialises every program opening the same archive meanwhile. Nothing is written (nor
// any privilege needed beyond reading) when it is current already.
ArchiveStatus MigrateArchive(QSqlDatabase& db, ArchiveEngine engine);
