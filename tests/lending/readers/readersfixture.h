/*
 * Helpers shared by the reader tests: they build only the rows those tests need through the
 * schema's insertRow, read single values back, set the reader numbering in the system table and
 * run several connections in parallel. Each helper logs the database error with qWarning and
 * returns false, an invalid QVariant or zero instead of failing the test, so callers wrap them in
 * QVERIFY or compare the result. All of them take the Database to act on, so the same helpers
 * serve a test's main connection and each desk's own connection.
 */
#pragma once

#include "db/bootstrap.h"
#include "db/schema.h"
#include "support/testdatabase.h"

#include <QTest>

#include <functional>
#include <thread>
#include <vector>

// A small library built inside each test: a reader type, readers, loans, fee and recharge rows with
// only the columns the reader windows read.
namespace readerstest {

using lendora::Money;
using lendora::db::Database;

inline QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Expects text that Money::parse accepts, such as "15" or "0.01".
inline Money yuan(const char* amount) {
    return *Money::parse(QString::fromLatin1(amount));
}

inline bool insert(Database& db, const char* table, const QVariantHash& values) {
    const lendora::db::DbStatus s = lendora::db::insertRow(db, *lendora::db::findTable(u8(table)), values);
    if (!s) {
        qWarning() << "insert into" << u8(table) << "failed:" << s.error.description;
    }
    return s.ok();
}

inline bool exec(Database& db, const QString& sql, const QVariantList& params = {}) {
    auto r = db.exec(sql, params);
    if (!r) {
        qWarning() << sql << r.error().description;
    }
    return r.ok();
}

inline QVariant scalar(Database& db, const QString& sql, const QVariantList& params = {}) {
    auto r = db.scalar(sql, params);
    if (!r) {
        qWarning() << sql << r.error().description;
        return {};
    }
    return r.value();
}

// The table name is spliced into the SQL text while the reader number is bound as a parameter; a
// failed query yields an invalid QVariant, which counts as 0.
inline int count(Database& db, const char* table, const QString& reader) {
    return scalar(db, u8("SELECT COUNT(*) FROM %1 WHERE 读者编号 = ?").arg(u8(table)), {reader}).toInt();
}

inline bool addType(Database& db, const QString& name, int validityYears = 0) {
    return insert(db, "读者类型",
                  {{u8("类型名称"), name},
                   {u8("书籍借出册数"), 2},
                   {u8("书籍借出天数"), 30},
                   {u8("有效期"), validityYears},
                   {u8("无限制"), false}});
}

// Every reader made here is of type 学生 in 三年级, valid until 2030-01-01, and named 读者 followed by
// its number, so D1 becomes 读者D1.
inline bool addReader(Database& db, const QString& number, const char* balance = "0", const char* state = "正常") {
    return insert(db, "读者资料",
                  {{u8("读者编号"), number},
                   {u8("读者姓名"), QString(u8("读者") + number)},
                   {u8("读者类型"), u8("学生")},
                   {u8("部门"), u8("三年级")},
                   {u8("读者状态"), u8(state)},
                   {u8("有效日期"), QDate(2030, 1, 1)},
                   {u8("充值余额"), QVariant::fromValue(yuan(balance))}});
}

inline Money balance(Database& db, const QString& reader) {
    return Money::fromVariant(scalar(db, u8("SELECT 充值余额 FROM 读者资料 WHERE 读者编号 = ?"), {reader}));
}

inline qint64 readerCounter(Database& db) {
    return scalar(db, u8("SELECT 当前读者编号 FROM system")).toLongLong();
}

// The UPDATE has no WHERE clause, so it writes every row of system.
inline bool setReaderNumbering(Database& db, int width, const QString& prefix, const QString& suffix, int counter) {
    return exec(db, u8("UPDATE system SET 读者编号宽度 = ?, 读者编号前缀 = ?, 读者编号后缀 = ?, 当前读者编号 = ?"),
                {width, prefix, suffix, counter});
}

// Runs `desks` desks at once, each on its own connection in its own thread, as several machines do;
// `work` returns the text of the desk's outcome.
inline QStringList atOnce(const lendora::test::TestDatabase& t, int desks,
                          const std::function<QString(int, Database&)>& work) {
    // One slot per desk is sized before any thread starts, so each thread writes only its own
    // element and needs no lock; the threads capture by reference, which holds because all of them
    // are joined before the function returns.
    std::vector<QString> results(static_cast<size_t>(desks));
    std::vector<std::thread> threads;
    for (int i = 0; i < desks; ++i) {
        threads.emplace_back([&, i] {
            // A desk whose connection fails puts the error text in its slot and never calls work.
            auto opened = Database::open(t.config());
            results[static_cast<size_t>(i)] =
                opened ? work(i, *opened.value()) : QStringLiteral("connection: ") + opened.error().description;
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return QStringList(results.begin(), results.end());
}

} // namespace readerstest
