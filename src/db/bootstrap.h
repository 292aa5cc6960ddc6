#pragma once

#include "db/database.h"

namespace lendora::db {

struct NewDatabaseOptions {
    QString adminPassword;                   // operator 001's initial password
    SchemaVersion version = kCurrentVersion; // older versions only for fixtures of the upgrade tests
    bool seed = true;                        // the system row, operator 001, reader types, dictionaries, classes
};

// Creates every table of the library database at the given version, its indexes and (when asked)
// the rows a new library starts with, in one transaction. Fails when a library table already exists.
DbStatus createLibraryDatabase(Database& db, const NewDatabaseOptions& options);

// Inserts one row, leaving out the columns the table does not have at `version`.
DbStatus insertRow(Database& db, const Table& table, const QVariantHash& values,
                   SchemaVersion version = kCurrentVersion);

// Creates the embedded database file when it is missing (first start); a no-op otherwise.
// Returns whether a new file was made; an error when creating failed (the half-made file is removed).
DbResult<bool> ensureEmbeddedDatabase(const QString& path, const QString& adminPassword);

// The print setup store print.dat beside the program: created with its table when missing.
DbStatus ensurePrintSetupStore(const QString& path);

} // namespace lendora::db
