#pragma once

#include "db/bootstrap.h"
#include "db/database.h"
#include "db/schema.h"
#include "support/testdatabase.h"

#include <QCryptographicHash>
#include <QSqlField>
#include <QSqlRecord>
#include <QTest>

// What an operator can type into a box that a careless statement would take for SQL, a pattern or
// a path, and a way to see that a refused save changed nothing.
namespace badinput {

using lendora::db::Database;

inline QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Texts that are valid data: a save stores them as typed and a search finds them back literally.
// Each is also a probe: if it reached the statement text it would change what the statement does.
inline void addHostileTextRows(bool withLong = true) {
    // clang-format off
    QTest::newRow("single quote")        << u8("O'Brien");
    QTest::newRow("double quote")        << u8("say \"hi\"");
    QTest::newRow("percent")             << u8("50%");
    QTest::newRow("underscore")          << u8("a_b");
    QTest::newRow("backslash")           << u8("C:\\tmp\\");
    QTest::newRow("or 1=1")              << u8("' OR '1'='1");
    QTest::newRow("drop table")          << u8("'; DROP TABLE 读者资料; --");
    QTest::newRow("delete statement")    << u8("1; DELETE FROM 书籍资料");
    QTest::newRow("comment")             << u8("x' --");
    QTest::newRow("tab and newline")     << u8("a\tb\r\nc");
    QTest::newRow("escape character")    << u8("\x1b[31mred");
    QTest::newRow("NUL character")       << QString(u8("a") + QChar(0) + u8("b"));
    // clang-format on
    if (withLong) {
        QTest::newRow("10k characters") << QString(10'000, QLatin1Char('x'));
    }
}

// Numbers and money as a hurried or hostile operator types them; none of them is a plain number.
inline void addBadNumberRows() {
    // clang-format off
    QTest::newRow("letters after digits") << u8("12a");
    QTest::newRow("exponent")             << u8("1e9");
    QTest::newRow("blank")                << u8(" ");
    QTest::newRow("full-width digits")    << u8("１２");
    QTest::newRow("NaN")                  << u8("NaN");
    QTest::newRow("beyond 64 bits")       << u8("99999999999999999999999");
    QTest::newRow("thousands separator")  << u8("1,000");
    QTest::newRow("injection")            << u8("1; DELETE FROM 读者资料");
    QTest::newRow("double sign")          << u8("--5");
    // clang-format on
}

// Every row of the tables, one text per row (pictures as their digest), sorted: two snapshots are
// equal when nothing in those tables changed.
inline QStringList snapshot(Database& db, const QStringList& tables) {
    QStringList rows;
    for (const QString& table : tables) {
        lendora::db::Query q(db, QStringLiteral("SELECT * FROM ") + table);
        if (!q.exec()) {
            rows << table + QStringLiteral(": ") + q.error().description;
            continue;
        }
        while (q.next()) {
            const QSqlRecord r = q.record();
            QStringList cells{table};
            for (int i = 0; i < r.count(); ++i) {
                const QVariant v = r.value(i);
                if (v.isNull()) {
                    cells << QStringLiteral("<null>");
                } else if (v.userType() == QMetaType::QByteArray) {
                    cells << QString::fromLatin1(
                        QCryptographicHash::hash(v.toByteArray(), QCryptographicHash::Sha1).toHex());
                } else {
                    cells << v.toString();
                }
            }
            rows << cells.join(QChar(0x1f));
        }
    }
    rows.sort();
    return rows;
}

inline QVariant scalar(Database& db, const QString& sql, const QVariantList& params = {}) {
    auto r = db.scalar(sql, params);
    if (!r) {
        qWarning() << sql << r.error().description;
        return QStringLiteral("<error>");
    }
    return r.value();
}

inline bool insert(Database& db, const char* table, const QVariantHash& values) {
    const lendora::db::DbStatus s = lendora::db::insertRow(db, *lendora::db::findTable(u8(table)), values);
    if (!s) {
        qWarning() << "insert into" << u8(table) << "failed:" << s.error.description;
    }
    return s.ok();
}

// Empties the tables a suite writes, so one database serves every row of a table (a fresh library
// per row would make the suite slow on the server).
inline bool emptyTables(Database& db, const QStringList& tables) {
    for (const QString& table : tables) {
        if (auto r = db.exec(QStringLiteral("DELETE FROM ") + table); !r) {
            qWarning() << table << r.error().description;
            return false;
        }
    }
    return true;
}

// How wide a text column is (0: unbounded), so a test can type one character more.
inline int columnWidth(const char* table, const char* column) {
    if (const lendora::db::Table* t = lendora::db::findTable(u8(table))) {
        for (const lendora::db::Column& c : t->columns) {
            if (c.name == u8(column)) {
                return c.width;
            }
        }
    }
    return 0;
}

} // namespace badinput
