#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace lendora::db {

// Schema versions as stored in system.ver, in hundredths (5.07 → 507): doubles never compare exactly.
using SchemaVersion = int;
constexpr SchemaVersion kCurrentVersion = 507;
constexpr SchemaVersion kFirstVersion = 501;
SchemaVersion versionFromNumber(double ver);
QString versionText(SchemaVersion version); // 507 → "5.07"

enum class ColumnType {
    Text,    // varchar(width)
    Memo,    // long text
    Integer, // whole numbers
    Number,  // double precision
    Money,   // fixed point, four decimals
    Date,    // date, or date and time
    YesNo,   // boolean
    Blob,    // bytes of an image file
    Counter, // auto-numbered primary key
    Any,     // not read or written by the desks; kept so whole-table lists show it
};

struct Column {
    QString name;
    ColumnType type = ColumnType::Text;
    int width = 255;      // Text only
    QString defaultValue; // SQL default as a neutral literal: "0", "1", "5"; empty = none
    bool notNull = false;
    SchemaVersion since = kFirstVersion; // the version that added the column
    SchemaVersion removedIn = 0;         // the version that dropped it (0: still there)

    bool existsAt(SchemaVersion v) const { return v >= since && (removedIn == 0 || v < removedIn); }
};

struct Index {
    QString name; // ASCII, unique in the database
    QStringList columns;
};

struct Table {
    QString name;
    std::vector<Column> columns; // table order matters: whole-table lists show it
    std::vector<Index> indexes;
    SchemaVersion since = kFirstVersion;

    const Column* column(const QString& name) const; // case-insensitive
    QStringList columnNames(SchemaVersion version = kCurrentVersion) const;
};

// The library database: every table both desks share, declared once; drives the DDL of a new
// database, the fixtures of older versions and the upgrade checks.
const std::vector<Table>& libraryTables();
const Table* findTable(const QString& name); // case-insensitive ("sysUser" finds sysuser)

// The right columns of sysuser, in table order.
QStringList operatorRightColumns();

// True when a column of that name anywhere in the schema is a yes/no column (lists show 是/否).
bool isYesNoColumn(const QString& columnName);

// The name as the schema writes it ("ID", "PASSWORD") for a name a driver reports ("id").
// With a table, that table's spelling wins (期刊资料 writes "id", the others "ID").
QString canonicalColumnName(const QString& reported, const QString& table = {});

// The print setup store kept beside the database (print.dat).
const Table& printSetupTable();

// A table of this system's own in the library database: the upkeep steps already made on it that
// the schema version does not record (one row per step, by name).
const Table& upkeepStepsTable();

// The tables of this system's own that features beyond the library tables keep their data in (the
// library tables keep their columns: other programs read them with `select *`). Every program makes
// the missing ones when it opens a library database (`ensureOwnTables`); a new table is added here.
const std::vector<Table>& ownTables();

} // namespace lendora::db
