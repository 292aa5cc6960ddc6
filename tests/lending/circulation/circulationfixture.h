/*
 * Builds a small library inside a test database and reads back the figures the circulation tests
 * check. Each insert helper starts from a default row, lays the caller's `changes` hash over it
 * key by key, and writes it through `lendora::db::insertRow`. A test therefore names only the
 * columns it cares about. `ItemKind` decides whether the book or the periodical table and number
 * column are used. Read helpers log a failed query with `qWarning` and return an empty or zero
 * value instead of stopping the test, so the failure shows up in the comparison that follows.
 */
#pragma once

#include "db/bootstrap.h"
#include "db/schema.h"
#include "lending/circulation/circulation.h"
#include "support/testdatabase.h"

#include <QTest>

// A small library built inside each test: reader types, readers, items and loans with only the
// columns the desks read, and the few figures the tests look at afterwards.
namespace circulationtest {

using lendora::Money;
using lendora::circulation::ItemKind;
using lendora::db::Database;

// Table and column names here are UTF-8 source literals, so every name goes through this to become
// a `QString`.
inline QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// The parse result is dereferenced directly, so the text must be an amount `Money::parse` accepts,
// such as "25.8" or "0".
inline Money yuan(const char* amount) {
    return *Money::parse(QString::fromLatin1(amount));
}

// Wraps the amount in a `QVariant` so it can sit in a `QVariantHash` row next to ints, dates and
// strings.
inline QVariant money(const char* amount) {
    return QVariant::fromValue(yuan(amount));
}

// The table's schema is looked up by its name. On a failed insert the error is logged and false is
// returned, which callers pass to `QVERIFY`.
inline bool insert(Database& db, const char* table, const QVariantHash& values) {
    const lendora::db::DbStatus s = lendora::db::insertRow(db, *lendora::db::findTable(u8(table)), values);
    if (!s) {
        qWarning() << "insert into" << u8(table) << "failed:" << s.error.description;
    }
    return s.ok();
}

// A reader type; `changes` overrides the defaults (2 books for 30 days, 1 renewal of 10 days,
// no rent or fine; 1 periodical for 15 days, 1 renewal of 7 days).
inline bool addType(Database& db, const QString& name, const QVariantHash& changes = {}) {
    QVariantHash row{{u8("类型名称"), name},           {u8("书籍借出册数"), 2},  {u8("书籍借出天数"), 30},
                     {u8("书籍续借次数"), 1},          {u8("书籍续借天数"), 10}, {u8("书籍每日租金"), money("0")},
                     {u8("书籍超期罚款"), money("0")}, {u8("期刊借出册数"), 1},  {u8("期刊借出天数"), 15},
                     {u8("期刊续借次数"), 1},          {u8("期刊续借天数"), 7},  {u8("期刊每日租金"), money("0")},
                     {u8("期刊超期罚款"), money("0")}, {u8("无限制"), false}};
    // Keys in `changes` replace defaults of the same name, and keys not in the defaults are added
    // to the row as new columns.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        row[it.key()] = it.value();
    }
    return insert(db, "读者类型", row);
}

inline bool addReader(Database& db, const QString& number, const QString& type, const QVariantHash& changes = {}) {
    // Defaults give reader "A001" the name "读者A001", an expiry of 2030-01-01 and a balance of 100.
    // A return charging 1.10 rent and 1.00 fine therefore leaves 97.90.
    QVariantHash row{{u8("读者编号"), number},      {u8("读者姓名"), QString(u8("读者") + number)},
                     {u8("读者性别"), u8("女")},    {u8("读者类型"), type},
                     {u8("读者状态"), u8("正常")},  {u8("有效日期"), QDate(2030, 1, 1)},
                     {u8("充值余额"), money("100")}};
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        row[it.key()] = it.value();
    }
    return insert(db, "读者资料", row);
}

inline bool addItem(Database& db, ItemKind kind, const QString& number, int total = 1, int remaining = 1,
                    const QVariantHash& changes = {}) {
    const bool book = kind == ItemKind::Book;
    // The shelf state follows the counts. `addItem(db, kind, n, 1, 0)` stores remaining 0 of 1 and
    // the state "借出", matching a loan added afterwards with `addLoan`.
    QVariantHash row{{book ? u8("书籍编号") : u8("期刊编号"), number},
                     {book ? u8("书籍名称") : u8("期刊名称"), QString(u8("名称") + number)},
                     {u8("索取号"), QString(u8("I247/") + number)},
                     {u8("价格"), money("25.8")},
                     {u8("馆藏总量"), total},
                     {u8("馆内剩余"), remaining},
                     {u8("在馆状态"), remaining < total ? u8("借出") : u8("在馆")},
                     {u8("馆藏地"), u8("本馆")},
                     {u8("是否注销"), false}};
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        row[it.key()] = it.value();
    }
    return insert(db, book ? "书籍资料" : "期刊资料", row);
}

inline bool addLoan(Database& db, ItemKind kind, const QString& reader, const QString& item, QDate lent, QDate due,
                    int renewals = 0, const QString& state = u8("未归还")) {
    const bool book = kind == ItemKind::Book;
    // With the default state "未归还" the row counts as an open loan in `openLoans` and in the desks'
    // lookups.
    return insert(db, book ? "书籍借阅记录" : "期刊借阅记录",
                  {{u8("读者编号"), reader},
                   {book ? u8("书籍编号") : u8("期刊编号"), item},
                   {u8("借阅日期"), lent},
                   {u8("应还日期"), due},
                   {u8("借出操作员"), u8("甲")},
                   {u8("已经续借"), renewals},
                   {u8("是否归还"), state}});
}

inline QString itemTable(ItemKind kind) {
    return kind == ItemKind::Book ? u8("书籍资料") : u8("期刊资料");
}
inline QString loanTable(ItemKind kind) {
    return kind == ItemKind::Book ? u8("书籍借阅记录") : u8("期刊借阅记录");
}
inline QString numberColumn(ItemKind kind) {
    return kind == ItemKind::Book ? u8("书籍编号") : u8("期刊编号");
}

// On error an invalid `QVariant` comes back, so the callers' `toInt()` yields 0 and `toString()`
// an empty string.
inline QVariant scalar(Database& db, const QString& sql, const QVariantList& params = {}) {
    auto r = db.scalar(sql, params);
    if (!r) {
        qWarning() << sql << r.error().description;
        return {};
    }
    return r.value();
}

// Only the item number is bound as a parameter. Table and column names come from the kind helpers
// and are spliced into the SQL with `arg`.
inline int remaining(Database& db, ItemKind kind, const QString& number) {
    return scalar(db, u8("SELECT 馆内剩余 FROM %1 WHERE %2 = ?").arg(itemTable(kind), numberColumn(kind)), {number})
        .toInt();
}

inline QString shelfState(Database& db, ItemKind kind, const QString& number) {
    return scalar(db, u8("SELECT 在馆状态 FROM %1 WHERE %2 = ?").arg(itemTable(kind), numberColumn(kind)), {number})
        .toString();
}

// Counts only loans still marked "未归还", so a saved return lowers it by one.
inline int openLoans(Database& db, ItemKind kind, const QString& number) {
    return scalar(db,
                  u8("SELECT COUNT(*) FROM %1 WHERE %2 = ? AND 是否归还 = ?").arg(loanTable(kind), numberColumn(kind)),
                  {number, u8("未归还")})
        .toInt();
}

inline Money balance(Database& db, const QString& reader) {
    return Money::fromVariant(scalar(db, u8("SELECT 充值余额 FROM 读者资料 WHERE 读者编号 = ?"), {reader}));
}

// The ledger rows of a reader as "项目 金额" texts, in the order they were written.
inline QStringList ledger(Database& db, const QString& reader) {
    // Ordering by ID returns the ledger rows in the order they were inserted. Tests compare
    // against the whole list, so an extra or reordered row fails.
    lendora::db::Query q(db, u8("SELECT 项目, 金额 FROM 费用明细 WHERE 读者编号 = ? ORDER BY ID"), {reader});
    QStringList rows;
    if (!q.exec()) {
        qWarning() << q.error().description;
        return rows;
    }
    while (q.next()) {
        // Each entry joins 项目 and the amount with one space, for example "租金 1.10".
        rows << q.text(u8("项目")) + QLatin1Char(' ') + q.money(u8("金额")).toString();
    }
    return rows;
}

} // namespace circulationtest
