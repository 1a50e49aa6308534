#pragma once
// Opening the Qt SQL connection of an archive: an SQLite file (created with its folder, in
// write-ahead-log mode) or a PostgreSQL server named by a URL.

#include <QString>

#include "archive/ArchiveResult.h"

enum class ArchiveEngine;

// Adds and opens the connection named name to target. The caller removes the connection
// afterwards, whether it opened or not.
ArchiveStatus OpenConnection(const QString& name, const QString& target, ArchiveEngine engine);
