#include "hostile.h"
#include "lending/reports/searchstatements.h"
#include "lending/reports/statistics.h"
#include "lending/reports/tableexport.h"

#include <QDir>
#include <QTemporaryDir>

#include <functional>

using namespace badinput;
using namespace lendora;
using namespace lendora::reports;

namespace {

// One text box of a search window: the table and column it searches, the column that tells the
// rows apart in the result, and how the window fills its criteria from the box.
struct SearchBox {
    const char* caption;
    const char* table;
    const char* column;
    const char* key;
    std::function<SearchStatement(const db::Dialect&, const QString&)> search;
};

template <class Criteria>
std::function<SearchStatement(const db::Dialect&, const QString&)>
box(SearchStatement (*build)(const db::Dialect&, const Criteria&), QString Criteria::*field) {
    return [build, field](const db::Dialect& d, const QString& text) {
        Criteria c;
        c.*field = text;
        return build(d, c);
    };
}

const std::vector<SearchBox>& searchBoxes() {
    static const std::vector<SearchBox> boxes{
        {"书籍编号", "书籍资料", "书籍编号", "书籍编号", box(bookSearch, &BookCriteria::number)},
        {"书籍名称", "书籍资料", "书籍名称", "书籍编号", box(bookSearch, &BookCriteria::title)},
        {"标准ISBN", "书籍资料", "标准ISBN", "书籍编号", box(bookSearch, &BookCriteria::isbn)},
        {"书籍出版社", "书籍资料", "出版社名", "书籍编号", box(bookSearch, &BookCriteria::publisher)},
        {"作者信息", "书籍资料", "作者信息", "书籍编号", box(bookSearch, &BookCriteria::author)},
        {"印刷版面", "书籍资料", "印刷版面", "书籍编号", box(bookSearch, &BookCriteria::binding)},
        {"分类名称", "书籍资料", "分类名称", "书籍编号", box(bookSearch, &BookCriteria::className)},
        {"书籍中图分类", "书籍资料", "中图分类", "书籍编号", box(bookSearch, &BookCriteria::classNumber)},
        {"期刊编号", "期刊资料", "期刊编号", "期刊编号", box(periodicalSearch, &PeriodicalCriteria::number)},
        {"期刊名称", "期刊资料", "期刊名称", "期刊编号", box(periodicalSearch, &PeriodicalCriteria::title)},
        {"标准ISSN", "期刊资料", "标准ISSN", "期刊编号", box(periodicalSearch, &PeriodicalCriteria::issn)},
        {"主编信息", "期刊资料", "主编信息", "期刊编号", box(periodicalSearch, &PeriodicalCriteria::editor)},
        {"刊期号", "期刊资料", "刊期号", "期刊编号", box(periodicalSearch, &PeriodicalCriteria::issue)},
        {"总期号", "期刊资料", "总期号", "期刊编号", box(periodicalSearch, &PeriodicalCriteria::volume)},
        {"读者编号", "读者资料", "读者编号", "读者编号", box(readerSearch, &ReaderCriteria::number)},
        {"读者姓名", "读者资料", "读者姓名", "读者编号", box(readerSearch, &ReaderCriteria::name)},
        {"备注", "读者资料", "备注", "读者编号", box(readerSearch, &ReaderCriteria::note)},
        {"部门", "读者资料", "部门", "读者编号", box(readerSearch, &ReaderCriteria::department)},
        {"读者类型", "读者资料", "读者类型", "读者编号", box(readerSearch, &ReaderCriteria::readerType)},
        {"账务读者编号", "费用明细", "读者编号", "操作员", box(ledgerSearch, &LedgerCriteria::readerNumber)},
        {"账务读者姓名", "费用明细", "读者姓名", "操作员", box(ledgerSearch, &LedgerCriteria::readerName)},
        {"费用名称", "费用明细", "项目", "操作员", box(ledgerSearch, &LedgerCriteria::item)},
    };
    return boxes;
}

// A row of the table with `column` and `key` set: the ledger search matches its three texts even
// when a box is empty, as its window always did, so a ledger row carries all three.
QVariantHash rowOf(const SearchBox& b, const QString& key, const QString& text) {
    QVariantHash row;
    if (qstrcmp(b.table, "费用明细") == 0) {
        row = {{u8("读者编号"), u8("X")}, {u8("读者姓名"), u8("X")}, {u8("项目"), u8("X")}};
    }
    row.insert(u8(b.key), key);
    row.insert(u8(b.column), text);
    return row;
}

QStringList keysOf(Database& db, const SearchStatement& s, const QString& key, QString* error) {
    db::Query q(db, s.sql, s.params);
    QStringList keys;
    if (!q.exec()) {
        *error = q.error().description;
        return keys;
    }
    while (q.next()) {
        keys << q.text(key);
    }
    keys.sort();
    return keys;
}

} // namespace

// Hostile text in every box of the search windows and odd date ranges: the statements are never
// changed by what is typed, and both engines list the same rows.
class tst_BadInputReports : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_db.reset(); }

    void everyBoxFindsTheTextLiterally_data();
    void everyBoxFindsTheTextLiterally();
    void emptyAndBlankBoxes();
    void loanSearchBoxes_data();
    void loanSearchBoxes();
    void dateRanges_data();
    void dateRanges();
    void statisticsOverTheWholePickerRange();
    void exportFileNames_data();
    void exportFileNames();

private:
    Database& db() { return m_db->db(); }
    // The server's client library ends a bound text at a NUL, which cuts the statement short: the
    // server refuses it as a whole (nothing after the NUL reaches it), and no such text can be
    // stored there to be found.
    bool nulOnTheServer(const QString& text, const QString& error) {
        return db().dialect().isPostgres() && text.contains(QChar(0)) && !error.isEmpty();
    }
    static QStringList searchedTables() {
        return {u8("书籍资料"), u8("期刊资料"), u8("读者资料"), u8("费用明细"), u8("书籍借阅记录")};
    }

    std::unique_ptr<test::TestDatabase> m_db;
};

void tst_BadInputReports::initTestCase() {
    m_db = std::make_unique<test::TestDatabase>();
    LENDORA_VERIFY_DB(*m_db);
}

void tst_BadInputReports::everyBoxFindsTheTextLiterally_data() {
    QTest::addColumn<QString>("text");
    addHostileTextRows();
}

// In each box in turn, a row holding the text and a row that does not: the search lists the first
// row only. None of the texts matches the other row even through its "%" or "_"; a text longer than
// the column cannot be stored, so nothing is found.
void tst_BadInputReports::everyBoxFindsTheTextLiterally() {
    QFETCH(QString, text);
    for (const SearchBox& b : searchBoxes()) {
        const QString where = u8(b.caption);
        QVERIFY(emptyTables(db(), searchedTables()));
        const bool keyIsText = qstrcmp(b.column, b.key) == 0;
        const QString hit = keyIsText ? text : u8("HIT");
        const int width = columnWidth(b.table, b.column);
        bool planted = false;
        if (width == 0 || text.size() <= width) {
            // The server takes no NUL in a text; a box holding one then finds nothing.
            planted = lendora::db::insertRow(db(), *db::findTable(u8(b.table)), rowOf(b, hit, text)).ok();
            QVERIFY2(planted || text.contains(QChar(0)), qPrintable(where));
        }
        QVERIFY(insert(db(), b.table, rowOf(b, u8("MISS"), u8("平凡的世界"))));
        QString error;
        const QStringList found = keysOf(db(), b.search(db().dialect(), text), u8(b.key), &error);
        if (nulOnTheServer(text, error)) {
            continue;
        }
        QVERIFY2(error.isEmpty(), qPrintable(where + u8(": ") + error));
        const QStringList expected = planted ? QStringList{hit} : QStringList{};
        QVERIFY2(found == expected, qPrintable(where + u8(": ") + found.join(u8(", "))));
    }
}

// An empty box is left out of the search; a box of blanks is searched for like any text.
void tst_BadInputReports::emptyAndBlankBoxes() {
    for (const SearchBox& b : searchBoxes()) {
        const QString where = u8(b.caption);
        QVERIFY(emptyTables(db(), searchedTables()));
        QVERIFY(insert(db(), b.table, rowOf(b, u8("A1"), u8("A1"))));
        QVERIFY(insert(db(), b.table, rowOf(b, u8("B 2"), u8("B 2"))));
        QString error;
        QCOMPARE(keysOf(db(), b.search(db().dialect(), QString()), u8(b.key), &error),
                 (QStringList{u8("A1"), u8("B 2")}));
        const QStringList blank = keysOf(db(), b.search(db().dialect(), u8(" ")), u8(b.key), &error);
        QVERIFY2(error.isEmpty(), qPrintable(where + u8(": ") + error));
        // The list boxes match exactly: no reader's 部门 is a single blank.
        const bool exact = where == u8("部门") || where == u8("读者类型");
        QCOMPARE(blank, exact ? QStringList{} : QStringList{u8("B 2")});
    }
}

void tst_BadInputReports::loanSearchBoxes_data() {
    QTest::addColumn<QString>("text");
    addHostileTextRows(false);
}

// The loan search joins readers, loans and items; a hostile text in any of its four boxes finds the
// one loan that holds it.
void tst_BadInputReports::loanSearchBoxes() {
    QFETCH(QString, text);
    const std::pair<const char*, QString LoanCriteria::*> boxes[] = {{"读者编号", &LoanCriteria::readerNumber},
                                                                     {"读者姓名", &LoanCriteria::readerName},
                                                                     {"书籍编号", &LoanCriteria::itemNumber},
                                                                     {"书籍名称", &LoanCriteria::title}};
    for (std::size_t i = 0; i < std::size(boxes); ++i) {
        const auto& [caption, field] = boxes[i];
        QVERIFY(emptyTables(db(), searchedTables()));
        QString hit[4] = {u8("RHIT"), u8("读者"), u8("BHIT"), u8("书名")};
        hit[i] = text;
        const auto plant = [this](const QString& reader, const QString& name, const QString& book,
                                  const QString& title) {
            return insert(db(), "读者资料", {{u8("读者编号"), reader}, {u8("读者姓名"), name}}) &&
                   insert(db(), "书籍资料", {{u8("书籍编号"), book}, {u8("书籍名称"), title}}) &&
                   insert(db(), "书籍借阅记录",
                          {{u8("读者编号"), reader},
                           {u8("书籍编号"), book},
                           {u8("借阅日期"), QDate(2026, 3, 1)},
                           {u8("应还日期"), QDate(2026, 4, 1)},
                           {u8("是否归还"), u8("未归还")}});
        };
        const bool planted = text.contains(QChar(0)) ? false : plant(hit[0], hit[1], hit[2], hit[3]);
        QVERIFY(plant(u8("RMISS"), u8("平凡"), u8("BMISS"), u8("世界")));
        LoanCriteria c;
        c.kind = DocumentKind::Books;
        c.*field = text;
        QString error;
        const QStringList found = keysOf(db(), loanSearch(db().dialect(), c), u8("书籍编号"), &error);
        if (nulOnTheServer(text, error)) {
            continue;
        }
        QVERIFY2(error.isEmpty(), qPrintable(u8(caption) + u8(": ") + error));
        QCOMPARE(found, planted ? QStringList{hit[2]} : QStringList{});
    }
}

void tst_BadInputReports::dateRanges_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("found");
    // Books accessioned (and published) on 1800-01-01, 2026-03-02 and 9999-12-31.
    // clang-format off
    QTest::newRow("the whole picker range")   << QDate(1752, 9, 14)  << QDate(9999, 12, 31) << QStringList{u8("B1800"), u8("B2026"), u8("B9999")};
    QTest::newRow("the last day there is")    << QDate(9999, 12, 31) << QDate(9999, 12, 31) << QStringList{u8("B9999")};
    QTest::newRow("before the calendar")      << QDate(1752, 1, 1)   << QDate(1900, 1, 1)   << QStringList{u8("B1800")};
    QTest::newRow("reversed range")           << QDate(2027, 1, 1)   << QDate(2025, 1, 1)   << QStringList{};
    QTest::newRow("no such day as the end")   << QDate(2026, 1, 1)   << QDate(2026, 2, 30)  << QStringList{u8("B2026"), u8("B9999")};
    QTest::newRow("no such day as the start") << QDate(2026, 2, 30)  << QDate(2026, 12, 31) << QStringList{u8("B1800"), u8("B2026")};
    // clang-format on
}

// Both the date-and-time range (入库时间) and the text range (出版日期) list the same books on both
// engines, up to the last day the pickers offer; a day that does not exist bounds nothing.
void tst_BadInputReports::dateRanges() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, found);
    QVERIFY(emptyTables(db(), searchedTables()));
    for (const QDate day : {QDate(1800, 1, 1), QDate(2026, 3, 2), QDate(9999, 12, 31)}) {
        QVERIFY(insert(db(), "书籍资料",
                       {{u8("书籍编号"), QVariant(u8("B") + QString::number(day.year()))},
                        {u8("入库时间"), QVariant(QDateTime(day, QTime(23, 30)))},
                        {u8("出版日期"), day.toString(u8("yyyy-MM-dd"))}}));
    }
    QString error;
    BookCriteria accessioned;
    accessioned.accessioned = {true, from, to};
    QCOMPARE(keysOf(db(), bookSearch(db().dialect(), accessioned), u8("书籍编号"), &error), found);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    BookCriteria published;
    published.published = {true, from, to};
    QCOMPARE(keysOf(db(), bookSearch(db().dialect(), published), u8("书籍编号"), &error), found);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// The statistics windows' pickers reach from 1752 to 9999: such a range counts everything.
void tst_BadInputReports::statisticsOverTheWholePickerRange() {
    QVERIFY(emptyTables(db(), searchedTables() << u8("图书分类")));
    QVERIFY(insert(db(), "图书分类", {{u8("分类号"), u8("I")}, {u8("分类名称"), u8("文学")}, {u8("父号"), 0}}));
    QVERIFY(insert(db(), "图书分类", {{u8("分类号"), u8("T\\")}, {u8("分类名称"), u8("工业")}, {u8("父号"), 0}}));
    QVERIFY(insert(db(), "书籍资料",
                   {{u8("书籍编号"), u8("B1")},
                    {u8("中图分类"), u8("I24")},
                    {u8("入库时间"), QDateTime(QDate(2026, 3, 2), QTime(10, 0))},
                    {u8("馆藏总量"), 2},
                    {u8("馆内剩余"), 1}}));
    const StatisticsRange whole{QDateTime(QDate(1752, 9, 14), QTime(0, 0)),
                                QDateTime(QDate(9999, 12, 31), QTime(23, 59))};
    auto loans = loanStatistics(db(), whole, u8("管理员"), QDate(2026, 3, 2));
    QVERIFY2(loans.ok(), qPrintable(loans.error().description));
    auto classes = classStatistics(db(), whole, false, u8("管理员"), QDate(2026, 3, 2));
    QVERIFY2(classes.ok(), qPrintable(classes.error().description));
    // Rows of seven cells: class I holds the book; "T\" is a class number, not an escape, and
    // holds none.
    const QStringList cells = classes.value().cells;
    QCOMPARE(cells.mid(0, 3), (QStringList{u8("I"), u8("1"), u8("2")}));
    QCOMPARE(cells.mid(7, 3), (QStringList{u8("T\\"), u8("0"), u8("0")}));
}

void tst_BadInputReports::exportFileNames_data() {
    QTest::addColumn<QString>("title");
    addHostileTextRows();
    // clang-format off
    QTest::newRow("up and out")        << u8("../../outside");
    QTest::newRow("absolute path")     << u8("/tmp/outside");
    QTest::newRow("drive and folders") << u8("C:\\Windows\\outside");
    QTest::newRow("only dots")         << u8("..");
    QTest::newRow("blank")             << u8("   ");
    QTest::newRow("long Chinese")      << QString(300, QChar(0x4e66));
    // clang-format on
}

// The list's title becomes the proposed file name: whatever it holds, the export lands as one file
// directly in the folder the operator picked.
void tst_BadInputReports::exportFileNames() {
    QFETCH(QString, title);
    QTemporaryDir parent;
    QVERIFY(QDir(parent.path()).mkdir(u8("chosen")));
    const QString folder = parent.filePath(u8("chosen"));
    const QString name = exportFileName(title);
    QVERIFY(name.endsWith(u8(".xlsx")));
    const QString path = folder + QLatin1Char('/') + name;
    const MemoryTableSource source = MemoryTableSource::fromCells({u8("书名")}, {title.left(100)});
    const ExportOutcome out = exportTable(source, ExportFormat::Csv, ListPrintJob{}, path);
    QVERIFY2(out.ok, qPrintable(out.error));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u8("chosen")});
}

QTEST_GUILESS_MAIN(tst_BadInputReports)
#include "tst_badinput_reports.moc"
