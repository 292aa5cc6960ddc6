/*
 * Tests importSheet, which reads the first sheet of a workbook into one of four tables chosen by
 * ImportTarget. Most tests build a sheet from the template header with the test helpers, import it
 * through importFile with ScriptedImportPrompts recording warnings, questions and progress, and
 * then check the outcome counters and the stored values. The tests cover number padding,
 * per-column defaults and parsing, full rollback on a bad row, duplicates against the table and
 * within the workbook, a declined confirmation, a binary .xls fixture, how ItemService numbering
 * works with imported books, and a child process killed in the middle of an import. main also
 * serves as that child's entry point.
 */
#include "db/accession.h"
#include "db/bootstrap.h"
#include "db/schema.h"
#include "lending/catalogue/itemservice.h"
#include "lending/maintenance/excelimport.h"
#include "maintenancefixture.h"
#include "support/testdatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <iostream>

using namespace lendora;
using namespace lendora::maintenance;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(lendora::maintenance::ImportTarget)

namespace {

// The columnRules rows expect book numbers padded to seven digits and periodical and reader
// numbers to five, and these widths produce that.
const NumberWidths kWidths{7, 5, 5};

// Takes the first column importColumns lists for the target, so that list must not be empty.
// failuresRollBackEverything puts "2" there to give its bad row a number of its own.
QString keyOf(ImportTarget target) {
    return importColumns(target, kWidths).front().sheetColumn;
}

// The cells a row needs besides the tested one: its number and its required column.
QHash<QString, QString> minimalRow(ImportTarget target) {
    // Only the cells each target rejects when missing are filled; every other column is left to
    // the import's defaults, which columnRules reads back.
    switch (target) {
    case ImportTarget::Books:
        return {{u"书籍编号"_s, u"1"_s}, {u"书籍名称"_s, u"红楼梦"_s}};
    case ImportTarget::Periodicals:
        return {{u"期刊编号"_s, u"1"_s}, {u"期刊名称"_s, u"读者"_s}};
    case ImportTarget::Readers:
        return {{u"读者编号"_s, u"1"_s}, {u"读者姓名"_s, u"张三"_s}};
    case ImportTarget::Loans:
        return {{u"书籍编号"_s, u"1"_s}, {u"读者编号"_s, u"1"_s}};
    }
    // Reached only for a value outside the four enumerators, and gives an empty row.
    return {};
}

int rowCount(db::Database& db, const QString& table) {
    return db.scalar(u"SELECT COUNT(*) FROM "_s + table).value().toInt();
}

// A stored value as the test compares it, by the kind of column.
QString stored(db::Database& db, const QString& table, const QString& column, const QString& kind) {
    db::Query q(db, u"SELECT "_s + column + u" FROM "_s + table);
    if (!q.exec() || !q.next()) {
        return u"<no row>"_s;
    }
    if (q.isNull(column)) {
        return u"<null>"_s;
    }
    if (kind == u"date") {
        return q.date(column).toString(u"yyyy-MM-dd"_s);
    }
    if (kind == u"money") {
        return q.money(column).toString();
    }
    if (kind == u"int") {
        return QString::number(q.integer(column));
    }
    if (kind == u"bool") {
        return q.yesNo(column) ? u"1"_s : u"0"_s;
    }
    return q.text(column);
}

// Runs one import of a workbook file's first sheet.
ImportOutcome importFile(db::Database& db, const QString& path, ImportTarget target, ImportPrompts& prompts,
                         const NumberWidths& widths = kWidths) {
    // A workbook that will not open is logged and gives a default-constructed outcome.
    // QList::value(0) gives an empty sheet name when the workbook has no sheets.
    QString error;
    std::unique_ptr<Workbook> book = Workbook::open(path, &error);
    if (!book) {
        qWarning("%s", qPrintable(error));
        return {};
    }
    return importSheet(db, *book, book->sheetNames().value(0), target, widths, prompts);
}

} // namespace

// The Excel import into the four tables.
class tst_ExcelImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void padding_data();
    void padding();
    void columnRules_data();
    void columnRules();
    void failuresRollBackEverything_data();
    void failuresRollBackEverything();
    void duplicatesAgainstTableAndWithinWorkbook();
    void cancelSilencesFurtherWarnings();
    void answeringNoLeavesTheTableAsItWas();
    void loanRecordsHaveNoDuplicates();
    void unreadableWorkbookAsksToCheckTheTemplate();
    void xlsWorkbook();
    void importedBooksAreFoundAndNumberedPast_data();
    void importedBooksAreFoundAndNumberedPast();
    void killedImportLeavesNothing();
};

// Each row gives a cell, a width and the text expected back. A cell of digits only is trimmed, its
// leading zeros dropped, and it is padded back to the width: "00123" at width 7 gives "0000123".
// Numbers longer than the width, text and decimals are kept as read once trimmed, and "0" at width
// 3 gives "000".
void tst_ExcelImport::padding_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("stored");
    // clang-format off
    QTest::newRow("short number padded")          << u"123"_s       << 7 << u"0000123"_s;
    QTest::newRow("leading zeros kept to width")  << u"00123"_s     << 7 << u"0000123"_s;
    QTest::newRow("number as long as the width")  << u"1234567"_s   << 7 << u"1234567"_s;
    QTest::newRow("longer number written in full")<< u"123456789"_s << 7 << u"123456789"_s;
    QTest::newRow("text unchanged")               << u"TS001"_s     << 7 << u"TS001"_s;
    QTest::newRow("decimal unchanged")            << u"12.5"_s      << 7 << u"12.5"_s;
    QTest::newRow("zero")                         << u"0"_s         << 3 << u"000"_s;
    QTest::newRow("text with blanks trimmed")     << u" TS001 "_s   << 7 << u"TS001"_s;
    QTest::newRow("number with blanks padded")    << u" 123 "_s     << 7 << u"0000123"_s;
    // clang-format on
}

void tst_ExcelImport::padding() {
    QFETCH(QString, cell);
    QFETCH(int, width);
    QFETCH(QString, stored);
    QCOMPARE(padNumber(cell, width), stored);
}

// Each row fills one sheet column next to the minimal row (none when sheetColumn is empty), then
// reads one table column back as kind. One cell can feed two columns: a price of 25.5 is stored as
// money "25.50" in 价格 and as the typed text "25.5" in 书籍价格, and a missing price gives 0.00 and
// "0".
void tst_ExcelImport::columnRules_data() {
    QTest::addColumn<ImportTarget>("target");
    QTest::addColumn<QString>("sheetColumn"); // empty: only the minimal row
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");
    const auto B = ImportTarget::Books;
    const auto P = ImportTarget::Periodicals;
    const auto R = ImportTarget::Readers;
    const auto L = ImportTarget::Loans;
    // clang-format off
    // Books: numbers, prices, copies, dates, status and withdrawal.
    QTest::newRow("book number padded")      << B << u"书籍编号"_s << u"123"_s   << u"书籍编号"_s << u"text"_s  << u"0000123"_s;
    QTest::newRow("book number text")        << B << u"书籍编号"_s << u"TS001"_s << u"书籍编号"_s << u"text"_s  << u"TS001"_s;
    QTest::newRow("price into 价格")          << B << u"价格"_s     << u"25.5"_s  << u"价格"_s     << u"money"_s << u"25.50"_s;
    QTest::newRow("price into 书籍价格")      << B << u"价格"_s     << u"25.5"_s  << u"书籍价格"_s << u"text"_s  << u"25.5"_s;
    QTest::newRow("no price: 0")             << B << QString()    << QString()  << u"价格"_s     << u"money"_s << u"0.00"_s;
    QTest::newRow("no price: 书籍价格 0")     << B << QString()    << QString()  << u"书籍价格"_s << u"text"_s  << u"0"_s;
    QTest::newRow("copies left default 1")   << B << QString()    << QString()  << u"馆内剩余"_s << u"int"_s   << u"1"_s;
    QTest::newRow("copies total default 1")  << B << QString()    << QString()  << u"馆藏总量"_s << u"int"_s   << u"1"_s;
    QTest::newRow("copies given")            << B << u"馆藏总量"_s << u"3"_s     << u"馆藏总量"_s << u"int"_s   << u"3"_s;
    QTest::newRow("arrival default")         << B << QString()    << QString()  << u"入库时间"_s << u"date"_s  << u"1999-01-01"_s;
    QTest::newRow("arrival typed")           << B << u"入库时间"_s << u"2024/3/5"_s << u"入库时间"_s << u"date"_s << u"2024-03-05"_s;
    QTest::newRow("published default text")  << B << QString()    << QString()  << u"出版日期"_s << u"text"_s  << u"1999-01-01"_s;
    QTest::newRow("published as read")       << B << u"出版日期"_s << u"2001.5"_s << u"出版日期"_s << u"text"_s << u"2001.5"_s;
    QTest::newRow("status default")          << B << QString()    << QString()  << u"在馆状态"_s << u"text"_s  << u"在馆"_s;
    QTest::newRow("status given")            << B << u"在馆状态"_s << u"借出"_s  << u"在馆状态"_s << u"text"_s  << u"借出"_s;
    QTest::newRow("not withdrawn: empty")    << B << QString()    << QString()  << u"是否注销"_s << u"bool"_s  << u"0"_s;
    QTest::newRow("not withdrawn: 否")        << B << u"是否注销"_s << u"否"_s    << u"是否注销"_s << u"bool"_s  << u"0"_s;
    QTest::newRow("not withdrawn: False")    << B << u"是否注销"_s << u"False"_s << u"是否注销"_s << u"bool"_s  << u"0"_s;
    QTest::newRow("withdrawn: 是")            << B << u"是否注销"_s << u"是"_s    << u"是否注销"_s << u"bool"_s  << u"1"_s;
    QTest::newRow("selected always 0")       << B << QString()    << QString()  << u"选中"_s     << u"int"_s   << u"0"_s;
    QTest::newRow("ISBN empty text")         << B << QString()    << QString()  << u"标准ISBN"_s << u"text"_s  << QString();
    QTest::newRow("number blanks trimmed")   << B << u"书籍编号"_s << u" TS002 "_s << u"书籍编号"_s << u"text"_s << u"TS002"_s;
    QTest::newRow("title blanks trimmed")    << B << u"书籍名称"_s << u" 红楼梦 "_s << u"书籍名称"_s << u"text"_s << u"红楼梦"_s;
    QTest::newRow("ISBN blanks trimmed")     << B << u"标准ISBN"_s << u"9787020002207 "_s << u"标准ISBN"_s << u"text"_s << u"9787020002207"_s;
    QTest::newRow("long abstract kept")      << B << u"内容简介"_s << QString(600, u'字') << u"内容简介"_s << u"text"_s << QString(600, u'字');
    // Periodicals
    QTest::newRow("periodical number padded")<< P << u"期刊编号"_s << u"42"_s    << u"期刊编号"_s << u"text"_s  << u"00042"_s;
    QTest::newRow("periodical price")        << P << u"价格"_s     << u"8"_s     << u"期刊价格"_s << u"text"_s  << u"8"_s;
    QTest::newRow("periodical number trimmed")<< P << u"期刊编号"_s << u"QK01 "_s << u"期刊编号"_s << u"text"_s << u"QK01"_s;
    QTest::newRow("ISSN trimmed")            << P << u"标准ISSN"_s << u" 1000-0003"_s << u"标准ISSN"_s << u"text"_s << u"1000-0003"_s;
    QTest::newRow("attachment left unset")   << P << QString()    << QString()  << u"附件"_s     << u"text"_s  << u"<null>"_s;
    QTest::newRow("frequency left unset")    << P << QString()    << QString()  << u"期刊刊期"_s << u"text"_s  << u"<null>"_s;
    QTest::newRow("periodical status")       << P << QString()    << QString()  << u"在馆状态"_s << u"text"_s  << u"在馆"_s;
    // Readers
    QTest::newRow("reader number padded")    << R << u"读者编号"_s << u"7"_s     << u"读者编号"_s << u"text"_s  << u"00007"_s;
    QTest::newRow("reader number trimmed")   << R << u"读者编号"_s << u"DZ01 "_s  << u"读者编号"_s << u"text"_s  << u"DZ01"_s;
    QTest::newRow("reader name trimmed")     << R << u"读者姓名"_s << u"张三 "_s  << u"读者姓名"_s << u"text"_s  << u"张三"_s;
    QTest::newRow("reader type default")     << R << QString()    << QString()  << u"读者类型"_s << u"text"_s  << u"未知"_s;
    QTest::newRow("reader state default")    << R << QString()    << QString()  << u"读者状态"_s << u"text"_s  << u"正常"_s;
    QTest::newRow("valid until default")     << R << QString()    << QString()  << u"有效日期"_s << u"date"_s  << u"2050-01-01"_s;
    QTest::newRow("born default")            << R << QString()    << QString()  << u"出生日期"_s << u"date"_s  << u"1999-01-01"_s;
    QTest::newRow("site default")            << R << QString()    << QString()  << u"馆藏地"_s   << u"text"_s  << u"本馆"_s;
    QTest::newRow("balance default")         << R << QString()    << QString()  << u"充值余额"_s << u"money"_s << u"0.00"_s;
    QTest::newRow("balance given")           << R << u"充值余额"_s << u"12.5"_s  << u"充值余额"_s << u"money"_s << u"12.50"_s;
    // Loan records: both numbers padded to their own widths.
    QTest::newRow("loan book padded")        << L << u"书籍编号"_s << u"123"_s   << u"书籍编号"_s << u"text"_s  << u"0000123"_s;
    QTest::newRow("loan reader padded")      << L << u"读者编号"_s << u"7"_s     << u"读者编号"_s << u"text"_s  << u"00007"_s;
    QTest::newRow("loan book trimmed")       << L << u"书籍编号"_s << u"TS002 "_s << u"书籍编号"_s << u"text"_s  << u"TS002"_s;
    QTest::newRow("loan reader trimmed")     << L << u"读者编号"_s << u" DZ01 "_s << u"读者编号"_s << u"text"_s  << u"DZ01"_s;
    QTest::newRow("lent default")            << L << QString()    << QString()  << u"借阅日期"_s << u"date"_s  << u"2010-01-01"_s;
    QTest::newRow("due default")             << L << QString()    << QString()  << u"应还日期"_s << u"date"_s  << u"2010-01-01"_s;
    QTest::newRow("returned left unset")     << L << QString()    << QString()  << u"归还日期"_s << u"date"_s  << u"<null>"_s;
    QTest::newRow("returned flag default")   << L << QString()    << QString()  << u"是否归还"_s << u"text"_s  << u"已归还"_s;
    QTest::newRow("renewals default")        << L << QString()    << QString()  << u"已经续借"_s << u"int"_s   << u"0"_s;
    QTest::newRow("operator empty")          << L << QString()    << QString()  << u"借出操作员"_s << u"text"_s << QString();
    // clang-format on
}

// The table must start empty so that stored reads back the imported row. Any notice fails the row,
// and its first text is printed.
void tst_ExcelImport::columnRules() {
    QFETCH(ImportTarget, target);
    QFETCH(QString, sheetColumn);
    QFETCH(QString, cell);
    QFETCH(QString, column);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    QTemporaryDir dir;
    QHash<QString, QString> cells = minimalRow(target);
    if (!sheetColumn.isEmpty()) {
        cells.insert(sheetColumn, cell);
    }
    const QStringList header = test::templateHeader(target);
    const QString path = test::writeSheet(dir, u"one.xlsx"_s, {header, test::templateRow(header, cells)});
    QVERIFY(!path.isEmpty());
    const QString table = importTargetName(target);
    const int before = rowCount(t.db(), table);
    QVERIFY(before == 0);
    test::ScriptedImportPrompts prompts;
    const ImportOutcome out = importFile(t.db(), path, target, prompts);
    QVERIFY2(out.notices.empty(), qPrintable(out.notices.empty() ? QString() : out.notices.front().text));
    QCOMPARE(out.result, ImportOutcome::Result::Committed);
    QCOMPARE(out.imported, 1);
    QCOMPARE(stored(t.db(), table, column, kind), expected);
}

// The good row lands on sheet row 2 and the bad row on row 3, so each notice names 第3行. A value
// error leaves the column slot before 信息不完整 empty, which gives two spaces, and puts its reason
// after the colon. A missing column is reported at row 2, the first row with a number.
void tst_ExcelImport::failuresRollBackEverything_data() {
    QTest::addColumn<ImportTarget>("target");
    QTest::addColumn<QString>("dropColumn"); // a template column left out of the sheet
    QTest::addColumn<QString>("badColumn");  // a cell of the second row
    QTest::addColumn<QString>("badCell");
    QTest::addColumn<QString>("notice");
    const QString check = u" 请检查Excel表中的该行资料，并更正后再导入！"_s;
    // clang-format off
    QTest::newRow("title missing")      << ImportTarget::Books << QString() << u"书籍名称"_s << QString()
        << u"在读取第3行时，发现该行 书籍名称 信息不完整："_s + check;
    // A name of blanks only counts as missing.
    QTest::newRow("name missing")       << ImportTarget::Readers << QString() << u"读者姓名"_s << u"  "_s
        << u"在读取第3行时，发现该行 读者姓名 信息不完整："_s + check;
    QTest::newRow("loan without reader")<< ImportTarget::Loans << QString() << u"读者编号"_s << QString()
        << u"在读取第3行时，发现该行 读者编号 信息不完整："_s + check;
    QTest::newRow("price not a number") << ImportTarget::Books << QString() << u"价格"_s << u"二十"_s
        << u"在读取第3行时，发现该行  信息不完整：价格 的值 “二十” 不是数值"_s + check;
    QTest::newRow("date not a date")    << ImportTarget::Readers << QString() << u"办证日期"_s << u"去年"_s
        << u"在读取第3行时，发现该行  信息不完整：办证日期 的值 “去年” 不是日期"_s + check;
    QTest::newRow("unknown withdrawal") << ImportTarget::Books << QString() << u"是否注销"_s << u"也许"_s
        << u"在读取第3行时，发现该行  信息不完整：是否注销 的值 “也许” 不是“是”或“否”"_s + check;
    QTest::newRow("text too long")      << ImportTarget::Books << QString() << u"作者信息"_s << QString(256, u'x')
        << u"在读取第3行时，发现该行  信息不完整：作者信息 的内容超过 255 个字符"_s + check;
    // A column missing from the sheet stops at the first row with a number.
    QTest::newRow("remarks column missing") << ImportTarget::Books << u"备注"_s << QString() << QString()
        << u"在读取第2行时，发现该行  信息不完整：工作表中没有 备注 列"_s + check;
    // clang-format on
}

// The bad row gets its own number through keyOf, so it is not taken as a repeat of the good row's
// "1" and the row check is what stops the import.
void tst_ExcelImport::failuresRollBackEverything() {
    QFETCH(ImportTarget, target);
    QFETCH(QString, dropColumn);
    QFETCH(QString, badColumn);
    QFETCH(QString, badCell);
    QFETCH(QString, notice);
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    QTemporaryDir dir;
    QStringList header = test::templateHeader(target);
    header.removeAll(dropColumn);
    QHash<QString, QString> good = minimalRow(target);
    QHash<QString, QString> bad = minimalRow(target);
    bad.insert(keyOf(target), u"2"_s);
    if (!badColumn.isEmpty()) {
        bad.insert(badColumn, badCell);
    }
    const QString path =
        test::writeSheet(dir, u"bad.xlsx"_s, {header, test::templateRow(header, good), test::templateRow(header, bad)});
    const QString table = importTargetName(target);
    test::ScriptedImportPrompts prompts;
    const ImportOutcome out = importFile(t.db(), path, target, prompts);
    QCOMPARE(out.result, ImportOutcome::Result::Failed);
    QCOMPARE(out.notices.size(), std::size_t(1));
    // One warning notice shown for 3000. The confirmation question is never asked, and the good
    // row is undone along with the bad one.
    QCOMPARE(out.notices.front(), (Notice{notice, 3000, Sound::Warning}));
    QVERIFY(prompts.questions.isEmpty());
    QCOMPARE(rowCount(t.db(), table), 0);
    // The connection is usable again: nothing is left of the failed transaction.
    QVERIFY(!t.db().inTransaction());
    // The insert into an unrelated table proves the connection can take new work.
    QVERIFY(t.db().exec(u"INSERT INTO 部门 (部门) VALUES ('后来')"_s).ok());
}

void tst_ExcelImport::duplicatesAgainstTableAndWithinWorkbook() {
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    // A stored 0000123 that a padded "123" must collide with.
    QVERIFY(t.db().exec(u"INSERT INTO 书籍资料 (书籍编号, 书籍名称) VALUES ('0000123', '旧书')"_s).ok());
    QTemporaryDir dir;
    const QStringList h = test::templateHeader(ImportTarget::Books);
    const auto row = [&](const QString& number) {
        return test::templateRow(h, {{u"书籍编号"_s, number}, {u"书籍名称"_s, u"书"_s}});
    };
    // Rows 2..7: against the table, new, repeated in the workbook, no number, new, text number.
    const QString path =
        test::writeSheet(dir, u"dups.xlsx"_s,
                         {h, row(u"123"_s), row(u"200"_s), row(u"0200"_s), row({}), row(u"300"_s), row(u"TS001"_s)});
    test::ScriptedImportPrompts prompts;
    // Number by number: "123" pads to 0000123 and repeats the stored row, "200" is new, "0200"
    // pads to the same 0000200 and repeats row 3, the empty number is skipped without warning or
    // count, and "300" and "TS001" are new. That makes 3 imported, duplicates at rows 2 and 4, and
    // 6 rows in total, counting the blank one.
    const ImportOutcome out = importFile(t.db(), path, ImportTarget::Books, prompts);
    QCOMPARE(out.result, ImportOutcome::Result::Committed);
    QCOMPARE(out.imported, 3);
    QCOMPARE(out.duplicates, 2);
    QCOMPARE(out.duplicateRows, (QList<int>{2, 4}));
    QCOMPARE(out.total, 6);
    QCOMPARE(
        prompts.warnings,
        (QStringList{
            u"第2行图书编号与数据库中现有图书编号重复！此行图书没有被导入。请检查Excel表中的该行资料，并更正后再导入！ \n\n按下取消不再提示重复信息！"_s,
            duplicateWarningText(ImportTarget::Books, 4)}));
    QCOMPARE(
        prompts.questions,
        QStringList{
            u"共导入了 3 条图书记录，其中有2条由于图书编号重复没有导入，确认这次导入操作吗(如果没有确认，导入将会无效)？ "_s});
    // The progress text is built from the imported count and the total.
    QCOMPARE(prompts.lastProgress, u"正在导入3条记录，总共6条记录"_s);
    // The old row plus three new ones; the stored title shows that a duplicate does not overwrite.
    QCOMPARE(rowCount(t.db(), u"书籍资料"_s), 4);
    QCOMPARE(t.db().scalar(u"SELECT 书籍名称 FROM 书籍资料 WHERE 书籍编号 = '0000123'"_s).value().toString(),
             u"旧书"_s);
}

void tst_ExcelImport::cancelSilencesFurtherWarnings() {
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    QTemporaryDir dir;
    const QStringList h = test::templateHeader(ImportTarget::Readers);
    const auto row = [&](const QString& number) {
        return test::templateRow(h, {{u"读者编号"_s, number}, {u"读者姓名"_s, u"某"_s}});
    };
    const QString path =
        test::writeSheet(dir, u"r.xlsx"_s, {h, row(u"1"_s), row(u"1"_s), row(u"1"_s), row(u"00001"_s)});
    test::ScriptedImportPrompts prompts;
    // Refusing the first duplicate warning turns later ones off. Rows 3, 4 and 5 all pad to 00001
    // like row 2, so three duplicates are counted but only row 3 is warned about.
    prompts.duplicateAnswer = false;
    const ImportOutcome out = importFile(t.db(), path, ImportTarget::Readers, prompts);
    QCOMPARE(out.duplicates, 3);
    QCOMPARE(
        prompts.warnings,
        QStringList{
            u"第3行读者编号与数据库中现有读者编号重复！此行读者没有被导入。请检查Excel表中的该行资料，并更正后再导入！ \n\n按下取消不再提示重复信息！"_s});
    QCOMPARE(
        prompts.questions,
        QStringList{
            u"共导入了 1 条读者记录，其中有3条由于读者编号重复没有导入，确认这次导入操作吗(如果没有确认，导入将会无效)？ "_s});
}

void tst_ExcelImport::answeringNoLeavesTheTableAsItWas() {
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    QVERIFY(t.db().exec(u"INSERT INTO 期刊资料 (期刊编号, 期刊名称) VALUES ('00001', '旧刊')"_s).ok());
    QTemporaryDir dir;
    const QStringList h = test::templateHeader(ImportTarget::Periodicals);
    QList<QStringList> rows{h};
    // Numbers 2 to 39 pad to 00002 to 00039 and never meet the stored 00001.
    for (int i = 2; i < 40; ++i) {
        rows << test::templateRow(h, {{u"期刊编号"_s, QString::number(i)}, {u"期刊名称"_s, u"刊"_s}});
    }
    const QString path = test::writeSheet(dir, u"p.xlsx"_s, rows);
    test::ScriptedImportPrompts prompts;
    // Declining the closing question discards the import. imported still reports the 38 rows read,
    // while the table keeps only its one row.
    prompts.confirmAnswer = false;
    const ImportOutcome out = importFile(t.db(), path, ImportTarget::Periodicals, prompts);
    QCOMPARE(out.result, ImportOutcome::Result::Discarded);
    QCOMPARE(out.imported, 38);
    QCOMPARE(rowCount(t.db(), u"期刊资料"_s), 1);
    // The same workbook imported again finds nothing of the first run.
    prompts.confirmAnswer = true;
    // No duplicates on the second run shows that nothing of the first run stayed behind to collide
    // with; after it the table holds 1 + 38 rows.
    QCOMPARE(importFile(t.db(), path, ImportTarget::Periodicals, prompts).duplicates, 0);
    QCOMPARE(rowCount(t.db(), u"期刊资料"_s), 39);
}

void tst_ExcelImport::loanRecordsHaveNoDuplicates() {
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    const int books = rowCount(t.db(), u"书籍资料"_s);
    QTemporaryDir dir;
    const QStringList h = test::templateHeader(ImportTarget::Loans);
    const auto row = [&](const QString& book) {
        return test::templateRow(h, {{u"书籍编号"_s, book}, {u"读者编号"_s, u"9"_s}, {u"是否归还"_s, u"未归还"_s}});
    };
    // Books that are not in the catalogue, one of them twice.
    const QString path = test::writeSheet(dir, u"l.xlsx"_s, {h, row(u"501"_s), row(u"501"_s), row(u"502"_s)});
    test::ScriptedImportPrompts prompts;
    const ImportOutcome out = importFile(t.db(), path, ImportTarget::Loans, prompts);
    QCOMPARE(out.imported, 3);
    QCOMPARE(out.duplicates, 0);
    QVERIFY(prompts.warnings.isEmpty());
    QCOMPARE(prompts.questions, QStringList{closingQuestionText(ImportTarget::Books, 3, 0)});
    QCOMPARE(rowCount(t.db(), u"书籍借阅记录"_s), 3);
    QCOMPARE(rowCount(t.db(), u"书籍资料"_s), books);
}

void tst_ExcelImport::unreadableWorkbookAsksToCheckTheTemplate() {
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    QTemporaryDir dir;
    // A sheet with only a header, then importSheet is asked for a sheet name the workbook lacks.
    const QString path = test::writeSheet(dir, u"w.xlsx"_s, {{u"书籍编号"_s}});
    QString error;
    std::unique_ptr<Workbook> book = Workbook::open(path, &error);
    QVERIFY(book);
    test::ScriptedImportPrompts prompts;
    const ImportOutcome out = importSheet(t.db(), *book, u"没有这页"_s, ImportTarget::Books, kWidths, prompts);
    QCOMPARE(out.result, ImportOutcome::Result::Failed);
    QVERIFY(!out.notices.empty());
    // The last notice asks the user to check the template and plays the information sound, and no
    // transaction is left open.
    QCOMPARE(out.notices.back(), (Notice{u"检查模版格式是否正确！"_s, 3000, Sound::Information}));
    QVERIFY(!t.db().inTransaction());
}

void tst_ExcelImport::xlsWorkbook() {
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    test::ScriptedImportPrompts prompts;
    const ImportOutcome out =
        importFile(t.db(), QStringLiteral(LENDORA_TEST_DATA "/books-biff8.xls"), ImportTarget::Books, prompts);
    QCOMPARE(out.result, ImportOutcome::Result::Committed);
    QCOMPARE(out.imported, 2);
    // Ordering by number puts the padded 0000123 before TS001, which the reads below rely on.
    db::Query q(t.db(), u"SELECT 书籍编号, 价格, 入库时间, 是否注销 FROM 书籍资料 ORDER BY 书籍编号"_s);
    QVERIFY(q.exec());
    QVERIFY(q.next());
    QCOMPARE(q.text(u"书籍编号"_s), u"0000123"_s);
    QCOMPARE(q.money(u"价格"_s).toString(), u"25.50"_s);
    QCOMPARE(q.date(u"入库时间"_s), QDate(2023, 9, 1));
    QVERIFY(q.next());
    QCOMPARE(q.text(u"书籍编号"_s), u"TS001"_s);
    QVERIFY(!q.yesNo(u"是否注销"_s));
}

namespace {

// The same rows written by the desk's own writer or by openpyxl (as a spreadsheet program would).
QString writeWith(const QString& writer, const QTemporaryDir& dir, const QList<QStringList>& rows) {
    if (writer == u"desk") {
        return test::writeSheet(dir, u"desk.xlsx"_s, rows);
    }
    QJsonArray sheet;
    for (const QStringList& r : rows) {
        sheet.append(QJsonArray::fromStringList(r));
    }
    const QString path = dir.filePath(u"openpyxl.xlsx"_s);
    QProcess python;
    python.start(u"/usr/bin/python3"_s,
                 {u"-c"_s,
                  u"import json, sys, openpyxl\n"
                  u"wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Sheet1'\n"
                  u"for row in json.load(sys.stdin): ws.append([c if c else None for c in row])\n"
                  u"wb.save(sys.argv[1])\n"_s,
                  path});
    python.write(QJsonDocument(sheet).toJson());
    // Closing stdin gives json.load its end of input; without it the script would wait until the
    // timeout.
    python.closeWriteChannel();
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning("openpyxl: %s", python.readAllStandardError().constData());
        return {};
    }
    return path;
}

} // namespace

// Books imported with blanks around their numbers, then the desk: it finds them by the number as
// typed, counts a blank-padded repeat as a duplicate, and 生成编号 proposes a number past them that
// the add then takes.
void tst_ExcelImport::importedBooksAreFoundAndNumberedPast_data() {
    QTest::addColumn<QString>("writer");
    QTest::newRow("desk's writer") << u"desk"_s;
    QTest::newRow("openpyxl") << u"openpyxl"_s;
}

void tst_ExcelImport::importedBooksAreFoundAndNumberedPast() {
    QFETCH(QString, writer);
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    // Numbering with prefix TS, eight characters wide, with the counter at 1.
    QVERIFY(t.db()
                .exec(u"UPDATE system SET 书籍编号前缀 = 'TS', 书籍编号后缀 = '', 书籍编号宽度 = 8, 当前书籍编号 = 1"_s)
                .ok());
    // The older import's number keeps a trailing blank, so matching must ignore it.
    QVERIFY(
        t.db()
            .exec(u"INSERT INTO 书籍资料 (书籍编号, 书籍名称) VALUES ('TS000003', '在前'), ('TS000009 ', '旧导入')"_s)
            .ok());
    QTemporaryDir dir;
    const QStringList h = test::templateHeader(ImportTarget::Books);
    const auto row = [&](const QString& number) {
        return test::templateRow(h, {{u"书籍编号"_s, number}, {u"书籍名称"_s, u"书"_s}});
    };
    // Rows 2..7: new, new, the stored TS000003, a repeat of row 3, new, the older import's TS000009.
    const QString path = writeWith(writer, dir,
                                   {h, row(u"TS000001 "_s), row(u"TS000002"_s), row(u" TS000003"_s),
                                    row(u"TS000002 "_s), row(u"TS000005"_s), row(u"TS000009"_s)});
    QVERIFY(!path.isEmpty());
    test::ScriptedImportPrompts prompts;
    const ImportOutcome out = importFile(t.db(), path, ImportTarget::Books, prompts);
    QCOMPARE(out.result, ImportOutcome::Result::Committed);
    QCOMPARE(out.imported, 3);
    // Rows 2, 3 and 6 are imported once trimmed. Row 4 (" TS000003") repeats the stored number,
    // row 5 repeats row 3, and row 7 matches the stored 'TS000009 ' despite its blank.
    QCOMPARE(out.duplicateRows, (QList<int>{4, 5, 7}));

    test::MockClock clock;
    catalogue::ItemService desk(t.db(), clock, catalogue::bookKind());
    // The book is found by the number without the blank the sheet gave it.
    QCOMPARE(desk.load(u"TS000001"_s).value().value(u"书籍名称"_s).toString(), u"书"_s);
    const auto proposal = desk.generateNumber();
    // Used numbers are 1, 2, 3, 5 and 9, so the first free one from the counter is 4.
    QCOMPARE(proposal.value().number, u"TS000004"_s);
    catalogue::AddRequest add;
    // Every field gets its opening value, or its clear value when there is none, before the number
    // and title are set. taken is carried over from the proposal.
    for (const catalogue::ItemField& f : catalogue::bookKind().fields) {
        add.values.insert(f.column, f.openingValue.isEmpty() ? f.clearValue : f.openingValue);
    }
    add.values.insert(u"书籍编号"_s, proposal.value().number);
    add.values.insert(u"书籍名称"_s, u"新书"_s);
    add.taken = proposal.value().taken;
    const catalogue::ItemOutcome added = desk.add(add);
    QVERIFY2(added.ok(), qPrintable(added.message + added.notice.text));
    // With 4 and 5 now used, the next proposal is 6. Six distinct numbers: the two old rows, three
    // imported and one added.
    QCOMPARE(desk.generateNumber().value().number, u"TS000006"_s);
    QCOMPARE(t.db().scalar(u"SELECT COUNT(DISTINCT 书籍编号) FROM 书籍资料"_s).value().toInt(), 6);
}

// A desk that dies in the middle of an import (power cut, killed) leaves the table as before.
void tst_ExcelImport::killedImportLeavesNothing() {
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    QVERIFY(t.db().exec(u"INSERT INTO 书籍资料 (书籍编号, 书籍名称) VALUES ('X', '在前')"_s).ok());
    QTemporaryDir dir;
    const QStringList h = test::templateHeader(ImportTarget::Books);
    QList<QStringList> rows{h};
    // 2000 rows keep the child importing long enough to be killed halfway through.
    for (int i = 1; i <= 2000; ++i) {
        rows << test::templateRow(h, {{u"书籍编号"_s, QString::number(i)}, {u"书籍名称"_s, u"书"_s}});
    }
    const QString path = test::writeSheet(dir, u"big.xlsx"_s, rows);

    const db::ConnectionConfig& c = t.config();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child is this same binary. main sees LENDORA_CHILD_IMPORT and runs runChildImport
    // against the parent's database file and schema instead of the tests.
    env.insert(u"LENDORA_CHILD_IMPORT"_s, path);
    env.insert(u"LENDORA_CHILD_FILE"_s, c.filePath);
    env.insert(u"LENDORA_CHILD_SCHEMA"_s, c.schema);
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QByteArray said;
    QElapsedTimer timer;
    timer.start();
    // Reads the child's output for up to 60 seconds, and stops early if the child exits, until
    // "halfway" appears.
    while (!said.contains("halfway") && timer.elapsed() < 60000 && child.state() == QProcess::Running) {
        child.waitForReadyRead(1000);
        said += child.readAllStandardOutput();
    }
    QVERIFY2(said.contains("halfway"), said.constData());
    // Killed while still asleep inside its open import.
    child.kill();
    QVERIFY(child.waitForFinished());

    std::unique_ptr<db::Database> after = t.openAnother();
    QVERIFY(after);
    // A new connection sees only the row seeded before the import, none of the 1000 the child had
    // written.
    QCOMPARE(rowCount(*after, u"书籍资料"_s), 1);
    if (c.engine == db::Engine::Sqlite) {
        QCOMPARE(after->scalar(u"PRAGMA integrity_check"_s).value().toString(), u"ok"_s);
    }
    // The insert shows that the killed connection left no lock behind.
    QVERIFY(after->exec(u"INSERT INTO 书籍资料 (书籍编号, 书籍名称) VALUES ('Y', '在后')"_s).ok());
}

namespace {

// The child of killedImportLeavesNothing: imports until halfway, says so, and waits to be killed.
class HaltingPrompts final : public ImportPrompts {
public:
    // Returning false turns off further duplicate warnings, so none can block the child.
    bool warnDuplicate(const QString&) override { return false; }
    void progress(const QString&, int imported, int) override {
        // At 1000 rows it prints the marker, flushed by std::endl so the parent can read it
        // through the pipe, then sleeps 120 seconds, longer than the parent waits, so the kill
        // comes while the import is still open.
        if (imported == 1000) {
            std::cout << "halfway" << std::endl;
            QThread::sleep(120);
        }
    }
    // Would accept the import, but the child is killed before the question comes.
    bool confirm(const QString&) override { return true; }
};

// Rebuilds the connection settings from the environment. The file and schema come from the parent,
// and the PostgreSQL settings from the test variables with defaults.
int runChildImport() {
    db::ConnectionConfig config;
    config.engine = test::engineUnderTest();
    config.filePath = qEnvironmentVariable("LENDORA_CHILD_FILE");
    config.schema = qEnvironmentVariable("LENDORA_CHILD_SCHEMA");
    config.host = qEnvironmentVariable("LENDORA_TEST_PG_HOST");
    config.port = qEnvironmentVariableIntValue("LENDORA_TEST_PG_PORT");
    // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, which falls
    // back to 5432.
    if (config.port == 0) {
        config.port = 5432;
    }
    config.user = qEnvironmentVariable("LENDORA_TEST_PG_USER", u"postgres"_s);
    config.databaseName = qEnvironmentVariable("LENDORA_TEST_PG_DATABASE", u"library_test"_s);
    auto opened = db::Database::open(config);
    if (!opened) {
        // Written to stdout, so the parent's failure message shows it among the output it
        // collected.
        std::cout << "no database: " << opened.error().description.toStdString() << std::endl;
        return 1;
    }
    HaltingPrompts prompts;
    importFile(*opened.value(), qEnvironmentVariable("LENDORA_CHILD_IMPORT"), ImportTarget::Books, prompts);
    return 0;
}

} // namespace

// A custom main in place of QTEST_GUILESS_MAIN, so the same binary can run either the tests or the
// child import. The QCoreApplication is created first in both cases.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("LENDORA_CHILD_IMPORT")) {
        return runChildImport();
    }
    tst_ExcelImport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_excelimport.moc"
