#pragma once

#include "db/database.h"

namespace lendora::db {

// What one start's schema check did. The login shows `startMessage` (when set) before the work and
// `endMessage` after it; `endsProgram` tells the desk to end, as every step that ran or refused does.
struct UpgradeOutcome {
    enum class Kind {
        UpToDate, // 5.07 or later, or a version no step matches: on to the login
        Upgraded, // one step ran
        TooOld,   // below 5.02: cannot be upgraded, nothing changed
        Failed,   // a statement failed; nothing of the step stays
    };
    Kind kind = Kind::UpToDate;
    SchemaVersion from = 0;
    SchemaVersion to = 0;
    QString startMessage;
    QString endMessage;
    DbError error;

    bool endsProgram() const { return kind == Kind::Upgraded || kind == Kind::TooOld; }
};

DbResult<SchemaVersion> readSchemaVersion(Database& db);

// Creates the tables of `ownTables()` a library database does not have yet, with their indexes, in
// one transaction, and then the indexes of our own on the library's tables that it lacks (the loan
// statistics' ones); a no-op when all are there. Safe when another program makes them at the same time.
DbStatus ensureOwnTables(Database& db);

// One step per start, in the desk's order: 5.02→5.03, 5.04→5.05, 5.05→5.06, 5.06→5.07. The step
// runs in one transaction. A database at the current version gets the upkeep steps it has not had
// yet, once each, without ending the program: on an embedded file, every stored amount becomes the
// exact value of its four decimals (recorded in the table lendora_upkeep; `system`.`ver` stays).
// A failed upkeep step changes nothing and is reported as Failed.
UpgradeOutcome UpgradeSchema(Database& db);

// 5.03→5.04: the numeric price columns, filled from the printed prices. Run by the classification
// statistics on an older database; a no-op at 5.04 or later. One transaction.
DbStatus upgradePriceColumns(Database& db);

// The number a printed price stands for: the longest numeric part from the first digit on,
// rounded to two decimals ("CNY25.80" → 25.80; no digit → 0).
Money priceFromText(const QString& text);

// Every pending step in order up to the current version, the price step included, each in its own
// transaction (lendoractl upgrade). Stops at the first failure.
UpgradeOutcome upgradeToCurrent(Database& db);

} // namespace lendora::db
