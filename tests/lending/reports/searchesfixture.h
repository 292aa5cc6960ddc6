/*
 * Fills a test database with a small library for the search statements and reads a statement's
 * rows back as comparable text. insert takes a table by its schema name and writes one row,
 * logging the error and returning false when insertRow fails. addBook and addLoan fill the columns
 * of one book or loan around it. buildLibrary chains every insert with &&, so the first failure
 * skips the rest and the whole build reports false. rowKeys runs a SearchStatement with its
 * parameters and turns each row into one "a/b" key, which lets a test compare a result with a
 * plain list.
 */
#pragma once

#include "db/bootstrap.h"
#include "db/schema.h"
#include "lending/reports/searchstatements.h"
#include "support/testdatabase.h"

#include <QDate>
#include <QDateTime>
#include <QTest>

// A small library for the searches: three books, two periodicals, three readers, loans of both
// kinds, fee rows, all around "today", 2026-03-02.
namespace searchestest {

using lendora::db::Database;

inline QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// The fixture's "today": loans are lent, due and returned relative to it, so a loan due 2026-03-01
// and still open is one day past due, while one due on this day is not.
inline const QDate kToday(2026, 3, 2);

// Returns true only when insertRow's status is ok; the table is taken from the schema by name, so
// the name must be one the schema knows.
inline bool insert(Database& db, const char* table, const QVariantHash& row) {
    const lendora::db::DbStatus s = lendora::db::insertRow(db, *lendora::db::findTable(u8(table)), row);
    if (!s) {
        qWarning() << "insert into" << table << "failed:" << s.error.description;
    }
    return s.ok();
}

// The amount must be text that Money::parse accepts, since its result is taken without a check.
inline QVariant price(const char* amount) {
    return QVariant::fromValue(*lendora::Money::parse(QString::fromLatin1(amount)));
}

// The defaults make one copy on the shelf, priced 10, not withdrawn and without a publication
// date. The ISBN is built from the number, so "B001" gives "978-7-B001" and a null number gives
// "978-7-".
inline bool addBook(Database& db, const QVariant& number, const QString& name, const QString& classNumber,
                    const QString& state, const QDateTime& added, const QString& published = {}, bool withdrawn = false,
                    int total = 1, int onShelf = 1, const QVariant& amount = price("10")) {
    return insert(db, "书籍资料",
                  {{u8("书籍编号"), number},
                   {u8("书籍名称"), name},
                   {u8("标准ISBN"), QStringLiteral("978-7-%1").arg(number.toString())},
                   {u8("作者信息"), u8("曹雪芹")},
                   {u8("出版社名"), u8("人民文学出版社")},
                   {u8("印刷版面"), u8("平装")},
                   {u8("分类名称"), u8("文学")},
                   {u8("中图分类"), classNumber},
                   {u8("在馆状态"), state},
                   {u8("入库时间"), added},
                   {u8("出版日期"), published},
                   {u8("是否注销"), withdrawn},
                   {u8("馆藏总量"), total},
                   {u8("馆内剩余"), onShelf},
                   {u8("价格"), amount}});
}

// `book` picks both the table and the item column. A valid `returned` marks the loan 已归还 and
// stores the date; otherwise it is 未归还 with a null return date. Every loan starts with 0 renewals.
inline bool addLoan(Database& db, bool book, const char* reader, const char* item, QDate lent, QDate due,
                    QDate returned = {}) {
    return insert(db, book ? "书籍借阅记录" : "期刊借阅记录",
                  {{u8("读者编号"), u8(reader)},
                   {book ? u8("书籍编号") : u8("期刊编号"), u8(item)},
                   {u8("借阅日期"), lent},
                   {u8("应还日期"), due},
                   {u8("已经续借"), 0},
                   {u8("是否归还"), returned.isValid() ? u8("已归还") : u8("未归还")},
                   {u8("归还日期"), returned.isValid() ? QVariant(returned) : QVariant()}});
}

inline bool buildLibrary(Database& db) {
    const QDate d = kToday;
    bool ok =
        addBook(db, u8("B001"), u8("红楼梦"), u8("I242"), u8("在馆"), QDateTime(d, QTime(10, 15)), u8("1982-03-01")) &&
        addBook(db, u8("B002"), u8("Tom's Book"), u8("TP311"), u8("借出"), QDateTime(QDate(2026, 2, 10), QTime(0, 0)),
                u8("2020-05")) &&
        addBook(db, u8("B003"), u8("100%纯净"), u8("O1"), u8("在馆"), QDateTime(QDate(2026, 3, 1), QTime(23, 30)), {},
                true) &&
        addBook(db, QVariant(), u8("无编号"), u8("I1"), u8("在馆"), QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
    // P001 has no copy left on the shelf, to match its open loan below.
    ok = ok && insert(db, "期刊资料",
                      {{u8("期刊编号"), u8("P001")},
                       {u8("期刊名称"), u8("读者")},
                       {u8("刊期号"), u8("2026-01")},
                       {u8("总期号"), u8("501")},
                       {u8("主编信息"), u8("某某")},
                       {u8("中图分类"), u8("Z")},
                       {u8("在馆状态"), u8("借出")},
                       {u8("入库时间"), QDateTime(d, QTime(8, 0))},
                       {u8("是否注销"), false},
                       {u8("馆藏总量"), 1},
                       {u8("馆内剩余"), 0}});
    ok = ok && insert(db, "期刊资料",
                      {{u8("期刊编号"), u8("P002")},
                       {u8("期刊名称"), u8("青年文摘")},
                       {u8("刊期号"), u8("2025-12")},
                       {u8("总期号"), u8("480")},
                       {u8("主编信息"), u8("另某")},
                       {u8("中图分类"), u8("I")},
                       {u8("在馆状态"), u8("在馆")},
                       {u8("入库时间"), QDateTime(QDate(2025, 12, 1), QTime(9, 0))},
                       {u8("是否注销"), false},
                       {u8("馆藏总量"), 2},
                       {u8("馆内剩余"), 2}});
    // Every reader gets the same 单位; only the columns passed in differ between them.
    const auto reader = [&db](const char* number, const char* name, const char* sex, const char* type, const char* dept,
                              const char* status, QDate issued, const char* note) {
        return insert(db, "读者资料",
                      {{u8("读者编号"), u8(number)},
                       {u8("读者姓名"), u8(name)},
                       {u8("读者性别"), u8(sex)},
                       {u8("读者类型"), u8(type)},
                       {u8("部门"), u8(dept)},
                       {u8("单位"), u8("一中")},
                       {u8("读者状态"), u8(status)},
                       {u8("办证日期"), issued},
                       {u8("备注"), u8(note)}});
    };
    ok = ok && reader("R001", "张三", "男", "学生", "计算机系", "正常", QDate(2025, 9, 1), "班长") &&
         reader("R002", "李四", "女", "教师", "中文系", "挂失", QDate(2026, 3, 1), "") &&
         reader("R003", "王五", "女", "学生", "计算机系", "正常", d, "");
    // Against kToday: R001's B002 was due 2026-03-01 and is still out, so it is one day past due;
    // R003's B001 is due today and so is not overdue.
    ok = ok && addLoan(db, true, "R001", "B002", QDate(2026, 2, 20), QDate(2026, 3, 1))  // overdue
         && addLoan(db, true, "R002", "B001", d, d, d)                                   // lent and returned today
         && addLoan(db, true, "R003", "B001", QDate(2026, 1, 5), d)                      // due today: not overdue
         && addLoan(db, true, "R003", "B003", d, QDate(2026, 4, 1))                      // lent today, open
         && addLoan(db, false, "R002", "P001", QDate(2026, 2, 1), QDate(2026, 2, 28))    // overdue
         && addLoan(db, false, "R001", "P002", QDate(2026, 2, 1), QDate(2026, 3, 1), d); // lent last month, back today
    const auto fee = [&db](const char* who, const char* name, const char* item, const char* amount, QDate day) {
        return insert(db, "费用明细",
                      {{u8("读者编号"), u8(who)},
                       {u8("读者姓名"), u8(name)},
                       {u8("项目"), u8(item)},
                       {u8("金额"), price(amount)},
                       {u8("日期"), day},
                       {u8("操作员"), u8("管理员")}});
    };
    // R001 gets two fee rows on different days and R002 one in February, so the fee searches can
    // split by reader and by day.
    ok = ok && fee("R001", "张三", "租金", "0.50", d) && fee("R002", "李四", "充值", "100", QDate(2026, 2, 15)) &&
         fee("R001", "张三", "超期罚款", "1.20", QDate(2026, 3, 1));
    return ok;
}

// The rows of a statement as "a/b" texts of the named columns (by position), sorted unless `ordered`.
inline QStringList rowKeys(Database& db, const lendora::reports::SearchStatement& s, QList<int> columns,
                           bool ordered = false) {
    lendora::db::Query q(db, s.sql, s.params);
    // On failure the list holds one "error: …" entry, so a failed comparison shows the database's
    // description instead of an empty list.
    if (!q.exec()) {
        return {QStringLiteral("error: ") + q.error().description};
    }
    QStringList keys;
    while (q.next()) {
        QStringList parts;
        // Columns are picked by position; a null value's text is empty, so a key can read "a//c".
        for (int c : columns) {
            parts << q.value(c).toString();
        }
        keys << parts.join(QLatin1Char('/'));
    }
    // Sorting makes the comparison independent of the order the database returns rows in.
    if (!ordered) {
        keys.sort();
    }
    return keys;
}

} // namespace searchestest
