#pragma once

#include "db/schema.h"

#include <QString>
#include <QVariant>

namespace lendora::db {

enum class Engine { Sqlite, Postgres };

// Everything that differs between the embedded engine and the server, in one place. Statements are
// written once in the common SQL both engines speak; only what this class returns is spliced in, and
// never a value: values are always bound.
class Dialect {
public:
    explicit Dialect(Engine engine)
        : m_engine(engine) {}

    Engine engine() const { return m_engine; }
    bool isPostgres() const { return m_engine == Engine::Postgres; }

    // DDL
    QString columnDefinition(const Column& column) const;
    QString createTableSql(const Table& table, SchemaVersion version = kCurrentVersion) const;
    QStringList createIndexSql(const Table& table, SchemaVersion version = kCurrentVersion) const;
    QString addColumnSql(const QString& table, const Column& column) const;
    QString dropColumnSql(const QString& table, const QString& column) const;

    // Expressions
    QString boolLiteral(bool value) const;
    // Case-insensitive pattern match, as both desks' databases always matched: "LIKE" or "ILIKE".
    QString likeOperator() const;
    // A typed fragment as the bound pattern that finds it anywhere in a column. "%" and "_" stay the
    // operator's wildcards (the desk always let them type 红%梦), but a backslash is an ordinary
    // character: the server's LIKE would take it as an escape and the embedded one would not, so the
    // same search would list different rows per engine. It is bound to containsTest()'s placeholder.
    static QString containsPattern(const QString& text);
    // "<column> LIKE ? ESCAPE '\'" (ILIKE on the server): the test a containsPattern() value is bound to.
    QString containsTest(const QString& column) const;
    // " FOR UPDATE" where the engine locks rows read in a write transaction; empty on SQLite, whose
    // write transactions are exclusive from their first statement.
    QString forUpdate() const;
    // The engine's own row address, for tables without a key column (the loan tables): a row read
    // with it in a write transaction can be updated exactly, and a second desk's update of the same
    // row is seen (rows affected 0). "rowid" on SQLite, "ctid" on the server.
    QString rowIdColumn() const { return isPostgres() ? QStringLiteral("ctid") : QStringLiteral("rowid"); }
    // The statement that opens a write transaction.
    QString beginSql() const;

    // Money in statements. The embedded engine keeps a money column as a double, and sums and
    // differences of doubles drift (0.70 - 0.40 is 0.29999999999999993, which then compares below
    // 0.30). Statements therefore add, subtract and compare whole ten-thousandths, bound as
    // Money::units(), and store the double nearest to the exact four-decimal amount: the same double
    // a bound Money is, and one that reads back exactly. The server's numeric(19,4) is exact as it
    // is; the same expressions run there unchanged.
    //
    // The amount of a money expression in ten-thousandths, a whole number (Null stays Null).
    QString moneyUnits(const QString& expression) const;
    // The amount, as a money column stores it, of an expression of whole ten-thousandths.
    QString moneyFromUnits(const QString& unitsExpression) const;
    // The new value of `column` moved by the bound ten-thousandths, a Null balance counting as 0:
    // "UPDATE t SET c = " + moneyPlusUnits("c") + " WHERE ...".
    QString moneyPlusUnits(const QString& column) const;
    // True for the rows of `column` whose stored amount is not yet the exact value of its four
    // decimals (doubles written by arithmetic of older versions or of other programs). Text the
    // embedded engine may hold in the column is left alone.
    QString inexactMoneyTest(const QString& column) const;

    // A value as it is bound for this engine: dates as "yyyy-MM-dd", date-times as
    // "yyyy-MM-dd hh:mm:ss" on both (no time zone games), Money exactly, booleans as the engine wants.
    QVariant toDb(const QVariant& value) const;

    // PostgreSQL folds unquoted English identifiers to lower case; Chinese ones are kept.
    QString foldIdentifier(const QString& name) const;

private:
    Engine m_engine;
};

} // namespace lendora::db
