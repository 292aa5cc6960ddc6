/*
 * Moves a library database's schema forward one version at a time and keeps the desk's own tables
 * and indexes in place. The version lives in system.ver as a number with two decimals. Each step
 * alters tables, records the new version, and commits in one transaction only when every statement
 * succeeded. UpgradeSchema makes one step per call, and upgradeToCurrent repeats it while handling
 * the 503-to-504 price step itself. At or above kCurrentVersion, a once-only upkeep step repairs
 * drifted money values and records itself in the upkeep table.
 */
#include "db/upgrade.h"

#include <QDateTime>
#include <QSet>

namespace lendora::db {

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

const QString kUpgradeDone = QStringLiteral("数据库升级成功,现在退出系统,请重新进行软件！");
const QString kTooOld = QStringLiteral("检测到您的数据库版本为早期的数据库,无法自动升级！请联系我们手动升级！");
const QString kUpgrading = QStringLiteral("检测到您的数据库版本为早期的数据库,现在为您升级数据库,请稍等！");

// Dereferences both lookups, so the table and column must be in the schema description; the
// column's definition there decides what the ALTER adds.
const Column& schemaColumn(const char* table, const char* column) {
    return *findTable(u8(table))->column(u8(column));
}

// Keeps only success or the error; the affected row count is dropped.
DbStatus run(Database& db, const QString& sql, const QVariantList& params = {}) {
    const DbResult<int> r = db.exec(sql, params);
    return r ? DbStatus{} : DbStatus{r.error()};
}

// Adds a column unless an earlier, interrupted run already did.
DbStatus addColumn(Database& db, const char* table, const char* column) {
    if (db.columnExists(u8(table), u8(column))) {
        return {};
    }
    return run(db, db.dialect().addColumnSql(u8(table), schemaColumn(table, column)));
}

// The version is stored divided by 100, so 503 is written as 5.03, and every row of system gets
// it.
DbStatus setVersion(Database& db, SchemaVersion version) {
    return run(db, QStringLiteral("UPDATE system SET ver = ?"), {version / 100.0});
}

using Step = DbStatus (*)(Database&);

// Declared ahead because runUpkeep, which comes before the definition, runs stepExactMoney through
// it.
DbStatus inTransaction(Database& db, Step step);

// Moves 502 to 503: creates the fees table and its indexes when absent, adds three columns each to
// two tables, then records 503.
DbStatus step503(Database& db) {
    const Table& fees = *findTable(u8("费用明细"));
    if (!db.tableExists(fees.name)) {
        if (DbStatus s = run(db, db.dialect().createTableSql(fees)); !s) {
            return s;
        }
        for (const QString& sql : db.dialect().createIndexSql(fees)) {
            if (DbStatus s = run(db, sql); !s) {
                return s;
            }
        }
    }
    for (const char* column : {"期刊刊次", "种次号", "索取号"}) {
        if (DbStatus s = addColumn(db, "期刊资料", column); !s) {
            return s;
        }
    }
    for (const char* column : {"权限设置", "财务查询", "财务统计"}) {
        if (DbStatus s = addColumn(db, "sysuser", column); !s) {
            return s;
        }
    }
    return setVersion(db, 503);
}

// Moves 504 to 505: adds one column, sets it to 5 in every row, then records 505.
DbStatus step505(Database& db) {
    if (DbStatus s = addColumn(db, "读者类型", "有效期"); !s) {
        return s;
    }
    if (DbStatus s = run(db, u8("UPDATE 读者类型 SET 有效期 = 5")); !s) {
        return s;
    }
    return setVersion(db, 505);
}

// Moves 505 to 506: adds nine columns to system, zeroes three of them, then records 506.
DbStatus step506(Database& db) {
    for (const char* column : {"书籍编号前缀", "书籍编号后缀", "期刊编号前缀", "期刊编号后缀", "读者编号前缀",
                               "读者编号后缀", "当前期刊编号", "当前书籍编号", "当前读者编号"}) {
        if (DbStatus s = addColumn(db, "system", column); !s) {
            return s;
        }
    }
    if (DbStatus s = run(db, u8("UPDATE system SET 当前书籍编号 = 0, 当前期刊编号 = 0, 当前读者编号 = 0")); !s) {
        return s;
    }
    return setVersion(db, 506);
}

// Moves 506 to 507: drops a column only where it still exists, so a database without it still
// reaches 507.
DbStatus step507(Database& db) {
    if (db.columnExists(u8("读者资料"), u8("无限制"))) {
        if (DbStatus s = run(db, db.dialect().dropColumnSql(u8("读者资料"), u8("无限制"))); !s) {
            return s;
        }
    }
    return setVersion(db, 507);
}

const QString kExactMoneyStep = QStringLiteral("exact-money");

// A missing upkeep table means no step has ever run. A found row reads as 1; no row reads as null.
DbResult<bool> upkeepDone(Database& db, const QString& step) {
    const Table& steps = upkeepStepsTable();
    if (!db.tableExists(steps.name)) {
        return false;
    }
    DbResult<QVariant> found = db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE step = ?").arg(steps.name), {step});
    if (!found) {
        return found.error();
    }
    return !found.value().isNull();
}

// Creates the upkeep table on first use; each finished step gets one row holding the time it was
// done.
DbStatus markUpkeepDone(Database& db, const QString& step) {
    const Table& steps = upkeepStepsTable();
    if (!db.tableExists(steps.name)) {
        if (DbStatus s = run(db, db.dialect().createTableSql(steps)); !s) {
            return s;
        }
    }
    return run(db, QStringLiteral("INSERT INTO %1 (step, done) VALUES (?, ?)").arg(steps.name),
               {step, QDateTime::currentDateTime()});
}

// Amounts that earlier arithmetic on doubles left drifted (0.29999999999999993 for 0.30) become
// the double of their four-decimal value. Only rows that differ are written.
DbStatus stepExactMoney(Database& db) {
    // Another desk logging in at the same moment may have made the step while this one waited for
    // the write lock.
    DbResult<bool> done = upkeepDone(db, kExactMoneyStep);
    if (!done) {
        return {done.error()};
    }
    if (done.value()) {
        return {};
    }
    for (const Table& table : libraryTables()) {
        for (const Column& column : table.columns) {
            // Money columns missing from an older database are skipped rather than failing the
            // step.
            if (column.type != ColumnType::Money || !db.columnExists(table.name, column.name)) {
                continue;
            }
            const Dialect& d = db.dialect();
            if (DbStatus s = run(db, QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %4")
                                         .arg(table.name, column.name, d.moneyFromUnits(d.moneyUnits(column.name)),
                                              d.inexactMoneyTest(column.name)));
                !s) {
                return s;
            }
        }
    }
    // The marker is written in the same transaction as the updates, so the step counts as done
    // only when they commit.
    return markUpkeepDone(db, kExactMoneyStep);
}

// The upkeep steps of a database at the current version; they end nothing and show nothing.
DbStatus runUpkeep(Database& db) {
    // The server's numeric columns were never inexact: nothing to do, and no table to add there.
    if (db.dialect().isPostgres()) {
        return {};
    }
    // Checked outside a transaction, so an already repaired database opens none; stepExactMoney
    // checks again inside one.
    DbResult<bool> done = upkeepDone(db, kExactMoneyStep);
    if (!done) {
        return {done.error()};
    }
    if (done.value()) {
        return {};
    }
    return inTransaction(db, stepExactMoney);
}

// All distinct values are read before any update runs. Null prices are skipped and leave their
// price column as it was. For example, the texts "12.50元" and "RMB 8" give two updates, 12.50 and
// 8, however many books share them.
DbStatus fillPrices(Database& db, const QString& table, const QString& textColumn) {
    // One update per distinct printed price: a library has far fewer prices than books.
    Query distinct(db, QStringLiteral("SELECT DISTINCT %1 FROM %2").arg(textColumn, table));
    if (!distinct.exec()) {
        return {distinct.error()};
    }
    QList<QPair<QString, Money>> prices;
    while (distinct.next()) {
        const QVariant v = distinct.value(0);
        if (!v.isNull()) {
            prices.append({v.toString(), priceFromText(v.toString())});
        }
    }
    for (const auto& [text, price] : prices) {
        if (DbStatus s = run(db, QStringLiteral("UPDATE %1 SET 价格 = ? WHERE %2 = ?").arg(table, textColumn),
                             {QVariant::fromValue(price), text});
            !s) {
            return s;
        }
    }
    return {};
}

// Moves 503 to 504: adds the price column to both tables, records 504, then fills the column from
// each table's printed-price text. It runs in the caller's transaction, so the version commits
// only together with the filled prices.
DbStatus stepPrice(Database& db) {
    for (const char* table : {"书籍资料", "期刊资料"}) {
        if (DbStatus s = addColumn(db, table, "价格"); !s) {
            return s;
        }
    }
    if (DbStatus s = setVersion(db, 504); !s) {
        return s;
    }
    if (DbStatus s = fillPrices(db, u8("书籍资料"), u8("书籍价格")); !s) {
        return s;
    }
    return fillPrices(db, u8("期刊资料"), u8("期刊价格"));
}

// Returns without committing as soon as the step fails, so commit runs only after a complete
// success.
DbStatus inTransaction(Database& db, Step step) {
    Transaction tx(db);
    if (!tx.status()) {
        return tx.status();
    }
    if (DbStatus s = step(db); !s) {
        return s;
    }
    return tx.commit();
}

// On failure, `to` equals `from`; on success, the outcome carries kUpgradeDone as its end message.
UpgradeOutcome runStep(Database& db, SchemaVersion from, SchemaVersion to, Step step, const QString& startMessage) {
    UpgradeOutcome outcome;
    outcome.from = from;
    outcome.startMessage = startMessage;
    if (DbStatus s = inTransaction(db, step); !s) {
        outcome.kind = UpgradeOutcome::Kind::Failed;
        outcome.to = from;
        outcome.error = s.error;
        return outcome;
    }
    outcome.kind = UpgradeOutcome::Kind::Upgraded;
    outcome.to = to;
    outcome.endMessage = kUpgradeDone;
    return outcome;
}

// Indexes of our own on the library's tables. The loan statistics count the loans of a range by
// their return state: with both columns in one index the engine answers from the index alone
// instead of reading each loan row of the range.
struct OwnIndex {
    const char* name;
    const char* table;
    const char* columns;
};
constexpr OwnIndex kOwnIndexes[] = {
    {"lendora_bookloan_lent_state", "书籍借阅记录", "借阅日期, 是否归还"},
    {"lendora_periodicalloan_lent_state", "期刊借阅记录", "借阅日期, 是否归还"},
};

// A failed lookup counts as absent, so the caller goes on to try creating the index.
bool indexExists(Database& db, const QString& name) {
    const QString sql = db.dialect().isPostgres()
                            ? QStringLiteral("SELECT 1 FROM pg_indexes WHERE schemaname = current_schema() AND "
                                             "indexname = ?")
                            : QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
    const DbResult<QVariant> found = db.scalar(sql, {name});
    return found && !found.value().isNull();
}

// Made once, at the first open of a database that lacks them; a later open only looks them up.
DbStatus ensureOwnIndexes(Database& db) {
    for (const OwnIndex& index : kOwnIndexes) {
        const QString name = QString::fromLatin1(index.name);
        // Tables this database lacks are skipped, so an older database does not fail here.
        if (!db.tableExists(u8(index.table)) || indexExists(db, name)) {
            continue;
        }
        const DbResult<int> made = db.exec(
            QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)").arg(name, u8(index.table), u8(index.columns)));
        // Another program opening the same server database may have made it meanwhile.
        if (!made && !indexExists(db, name)) {
            return DbStatus{made.error()};
        }
    }
    return {};
}

} // namespace

// Creates only the missing own tables, together with their indexes, in one transaction, then makes
// sure the own indexes exist. When no table is missing, no transaction is opened.
DbStatus ensureOwnTables(Database& db) {
    std::vector<const Table*> missing;
    for (const Table& table : ownTables()) {
        if (!db.tableExists(table.name)) {
            missing.push_back(&table);
        }
    }
    if (missing.empty()) {
        return ensureOwnIndexes(db);
    }
    Transaction tx(db);
    if (!tx.status()) {
        return tx.status();
    }
    for (const Table* table : missing) {
        // IF NOT EXISTS: another desk opening the same database may have made it meanwhile.
        QString create = db.dialect().createTableSql(*table);
        // Replaces the first 12 characters, the length of "CREATE TABLE", so createTableSql must
        // start with exactly those words.
        create.replace(0, 12, QStringLiteral("CREATE TABLE IF NOT EXISTS"));
        if (DbStatus s = run(db, create); !s) {
            return s;
        }
        for (const QString& index : db.dialect().createIndexSql(*table)) {
            if (DbStatus s = run(db, index); !s) {
                return s;
            }
        }
    }
    if (DbStatus s = tx.commit(); !s) {
        return s;
    }
    return ensureOwnIndexes(db);
}

// Reads the first number in free text: skips to the first digit, takes digits and at most one
// point, and drops a trailing point. "￥12.50元" gives 12.50, "8.元" gives 8 and "1.2.3" gives 1.2.
// Text without digits, or a number that fails to parse, gives an empty Money. Any other result is
// rounded to cents.
Money priceFromText(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && !(text.at(start) >= QLatin1Char('0') && text.at(start) <= QLatin1Char('9'))) {
        ++start;
    }
    if (start == text.size()) {
        return {};
    }
    qsizetype end = start;
    bool seenPoint = false;
    while (end < text.size()) {
        const QChar c = text.at(end);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ++end;
        } else if (c == QLatin1Char('.') && !seenPoint) {
            seenPoint = true;
            ++end;
        } else {
            break;
        }
    }
    QString number = text.mid(start, end - start);
    if (number.endsWith(QLatin1Char('.'))) {
        number.chop(1);
    }
    const std::optional<Money> parsed = Money::parse(number);
    return parsed ? parsed->roundedToCents() : Money();
}

// Reads only the first row of system; an empty table is an error rather than a version.
DbResult<SchemaVersion> readSchemaVersion(Database& db) {
    Query q(db, QStringLiteral("SELECT ver FROM system"));
    if (!q.exec()) {
        return q.error();
    }
    if (!q.next()) {
        return DbError::make(DbError::NoCurrentRecord, QStringLiteral("system 表没有记录"));
    }
    return versionFromNumber(q.number(QStringLiteral("ver")));
}

// Makes at most one step per call. 502 moves to 503 with a start message, and anything lower is
// TooOld and left untouched. 504, 505 and 506 each move up one version. 503 and any other value
// come back unchanged, with kind left at its default unless upkeep, run only at or above
// kCurrentVersion, fails.
UpgradeOutcome UpgradeSchema(Database& db) {
    const DbResult<SchemaVersion> version = readSchemaVersion(db);
    if (!version) {
        UpgradeOutcome failed;
        failed.kind = UpgradeOutcome::Kind::Failed;
        failed.error = version.error();
        return failed;
    }
    const SchemaVersion v = version.value();
    if (v < 503) {
        if (v == 502) {
            return runStep(db, v, 503, step503, kUpgrading);
        }
        UpgradeOutcome tooOld;
        tooOld.kind = UpgradeOutcome::Kind::TooOld;
        tooOld.from = tooOld.to = v;
        tooOld.endMessage = kTooOld;
        return tooOld;
    }
    if (v == 504) {
        return runStep(db, v, 505, step505, {});
    }
    if (v == 505) {
        return runStep(db, v, 506, step506, {});
    }
    if (v == 506) {
        return runStep(db, v, 507, step507, {});
    }
    UpgradeOutcome upToDate;
    upToDate.from = upToDate.to = v;
    if (v >= kCurrentVersion) {
        if (DbStatus s = runUpkeep(db); !s) {
            upToDate.kind = UpgradeOutcome::Kind::Failed;
            upToDate.error = s.error;
        }
    }
    return upToDate;
}

// Any version below 504 runs the price step, which adds the columns and records 504.
DbStatus upgradePriceColumns(Database& db) {
    const DbResult<SchemaVersion> version = readSchemaVersion(db);
    if (!version) {
        return {version.error()};
    }
    if (version.value() >= 504) {
        return {};
    }
    return inTransaction(db, stepPrice);
}

// Repeats single steps, at most 8, until one is not an upgrade. From 502 it goes to 503, then
// through stepPrice to 504, then to 505, 506 and 507, each committed on its own. A failure or
// TooOld is returned with `from` set to the starting version, and the steps already committed
// stay.
UpgradeOutcome upgradeToCurrent(Database& db) {
    UpgradeOutcome total;
    const DbResult<SchemaVersion> start = readSchemaVersion(db);
    if (!start) {
        total.kind = UpgradeOutcome::Kind::Failed;
        total.error = start.error();
        return total;
    }
    total.from = total.to = start.value();
    for (int guard = 0; guard < 8; ++guard) {
        UpgradeOutcome one;
        if (total.to == 503) {
            one = runStep(db, 503, 504, stepPrice, {});
        } else {
            one = UpgradeSchema(db);
        }
        if (one.kind == UpgradeOutcome::Kind::UpToDate) {
            break;
        }
        if (one.kind != UpgradeOutcome::Kind::Upgraded) {
            one.from = total.from;
            return one;
        }
        total.kind = UpgradeOutcome::Kind::Upgraded;
        total.to = one.to;
        total.endMessage = one.endMessage;
    }
    return total;
}

} // namespace lendora::db
