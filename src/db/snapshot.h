#pragma once

#include "db/database.h"

#include <QString>

struct sqlite3;

namespace lendora::db {

// The outcome of writing a copy of the embedded database: empty error on success.
struct SnapshotResult {
    QString error;                 // the reason, in the operator's words
    bool permissionDenied = false; // the target folder or file cannot be written
    bool ok() const { return error.isEmpty(); }
};

// Writes a copy of the database `source` (schema "main") into `target` with SQLite's online backup:
// the copy shows the database at one moment, and other connections on the same file go on reading
// and writing meanwhile. It is written as a hidden temporary file in the target's folder and
// renamed over `target` only when complete, so `target` is always either what it was before or the
// whole new copy, never a part of one. The copy is a single file (no journal beside it).
SnapshotResult writeSqliteSnapshot(sqlite3* source, const QString& target);
// The same from an open connection of the desk; an error on the server.
SnapshotResult writeDatabaseSnapshot(Database& db, const QString& target);

} // namespace lendora::db
