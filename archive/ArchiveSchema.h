#pragma once
// The archive's schema as a list of migrations: migration i brings an archive from version i
// to version i + 1. The same schema on SQLite and PostgreSQL; only the key column differs.
// ArchiveMigration.cpp runs them.

#include <QStringList>
#include <vector>

#include "archive/ArchiveResult.h"

class QSqlDatabase;
enum class ArchiveEngine;

std::vector<QStringList> ArchiveMigrations(ArchiveEngine engine);

// The version whose statements leave the rows in measurement_v2 for the program to move.
constexpr int kMovedRowsVersion = 3;

// The version the archive is at.
ArchiveResult<int> ReadSchemaVersion(const QSqlDatabase& db);

// Brings the archive up to the newest version, each step in one transaction.
ArchiveStatus MigrateArchive(QSqlDatabase& db, ArchiveEngine engine);
