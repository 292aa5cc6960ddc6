/*
 * Drives the lending, return and renewal desks through a CirculationService using card and item
 * numbers that are hostile or name nothing. initTestCase adds one reader type a single time. init
 * empties the six circulation tables before every data row and adds readers R1 and R2 and books B1
 * and B2 of that type. unknownNumbers snapshots all six tables, so any write by a refused lookup
 * fails the row. hostileKeysAreOrdinaryKeys stores the hostile text as both a reader and a book
 * key, then runs it through a loan, a renewal and a return.
 */
#include "hostile.h"
#include "lending/circulation/circulationservice.h"
#include "lending/circulation/lendingdesk.h"
#include "lending/circulation/returndesk.h"

using namespace badinput;
using namespace lendora;
using namespace lendora::circulation;
using lendora::test::MockClock;
using lendora::test::TestDatabase;

// Hostile card and item numbers at the lending, return and renewal desks: a number that names no
// reader or item is refused with the desk's message and nothing is written; a hostile number that
// is a stored key works like any other and touches only its own rows.
class tst_BadInputCirculation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    // The database is released here, at the end of the whole test case, not per row. Rows share it
    // and depend on init to empty the tables.
    void cleanupTestCase() { m_db.reset(); }

    void unknownNumbers_data();
    void unknownNumbers();
    void hostileKeysAreOrdinaryKeys_data() {
        QTest::addColumn<QString>("text");
        addHostileTextRows(false);
    }
    void hostileKeysAreOrdinaryKeys();

private:
    Database& db() { return m_db->db(); }
    // The tables init empties and both tests snapshot. The reader type table is left out, so the
    // type from initTestCase survives every init.
    QStringList tables() {
        return {u8("读者资料"), u8("书籍资料"), u8("期刊资料"), u8("书籍借阅记录"), u8("期刊借阅记录"), u8("费用明细")};
    }
    // Every reader gets the type added in initTestCase, a valid date far ahead and a positive
    // balance, so a lookup can fail only on the number itself.
    bool addReader(const QString& number) {
        return insert(db(), "读者资料",
                      {{u8("读者编号"), number},
                       {u8("读者姓名"), u8("读者")},
                       {u8("读者类型"), u8("学生")},
                       {u8("读者状态"), u8("正常")},
                       {u8("有效日期"), QDate(2030, 1, 1)},
                       {u8("充值余额"), QVariant::fromValue(Money::fromYuan(100))}});
    }
    // One copy with one still on the shelf. A successful loan therefore drops the remaining count
    // to 0, and a return brings it back to 1.
    bool addBook(const QString& number) {
        return insert(db(), "书籍资料",
                      {{u8("书籍编号"), number},
                       {u8("书籍名称"), u8("书")},
                       {u8("价格"), QVariant::fromValue(Money::fromYuan(20))},
                       {u8("馆藏总量"), 1},
                       {u8("馆内剩余"), 1},
                       {u8("在馆状态"), u8("在馆")},
                       {u8("是否注销"), false}});
    }

    std::unique_ptr<TestDatabase> m_db;
    // Kept across data rows. hostileKeysAreOrdinaryKeys moves it forward one day and back again,
    // so each row starts on the same day.
    MockClock m_clock;
};

void tst_BadInputCirculation::initTestCase() {
    m_db = std::make_unique<TestDatabase>();
    LENDORA_VERIFY_DB(*m_db);
    // Only the reader type table is emptied here. Emptying it at this point leaves the one type
    // inserted next as the only type for the whole run.
    QVERIFY(emptyTables(db(), {u8("读者类型")}));
    QVERIFY(insert(db(), "读者类型",
                   {{u8("类型名称"), u8("学生")},
                    {u8("书籍借出册数"), 5},
                    {u8("书籍借出天数"), 30},
                    {u8("书籍续借次数"), 2},
                    {u8("书籍续借天数"), 10},
                    {u8("期刊借出册数"), 5},
                    {u8("期刊借出天数"), 30},
                    {u8("无限制"), false}}));
}

void tst_BadInputCirculation::init() {
    QVERIFY(emptyTables(db(), tables()));
    QVERIFY(addReader(u8("R1")));
    QVERIFY(addReader(u8("R2")));
    QVERIFY(addBook(u8("B1")));
    QVERIFY(addBook(u8("B2")));
}

void tst_BadInputCirculation::unknownNumbers_data() {
    QTest::addColumn<QString>("text");
    addHostileTextRows();
    // clang-format off
    QTest::newRow("empty")            << QString();
    QTest::newRow("whitespace")       << u8(" \t ");
    QTest::newRow("fragment of R1")   << u8("R");
    QTest::newRow("wildcard")         << u8("%");
    QTest::newRow("one-char wildcard")<< u8("R_");
    // clang-format on
}

void tst_BadInputCirculation::unknownNumbers() {
    QFETCH(QString, text);
    CirculationService service(db(), m_clock, u8("管理员"), false);
    // Taken before any desk exists, so the final compare covers everything the desks do, including
    // their lookups.
    const QStringList before = snapshot(db(), tables());

    LendingDesk lending(service);
    const LendingDesk::Lookup nobody = lending.lookupReader(text);
    QVERIFY(!nobody.outcome.isOk());
    QVERIFY(!nobody.outcome.text.isEmpty());
    QVERIFY(!lending.reader().has_value());

    // A known reader is loaded first, so the refusal of the item below can only come from the item
    // number.
    QVERIFY(lending.lookupReader(u8("R1")).outcome.isOk());
    for (const ItemKind kind : {ItemKind::Book, ItemKind::Periodical}) {
        const Outcome refused = lending.addItem(text, kind);
        QVERIFY(!refused.isOk());
        QVERIFY(!refused.text.isEmpty());
    }
    // A refused item adds no row to the pending loan list.
    QVERIFY(lending.rows().isEmpty());

    // Both modes of the return desk get the same checks: an unknown reader is refused, a known one
    // is accepted, an unknown book is refused, and the row list stays empty.
    for (const ReturnDesk::Mode mode : {ReturnDesk::Mode::Return, ReturnDesk::Mode::Renewal}) {
        ReturnDesk desk(service, mode);
        QVERIFY(!desk.lookupReader(text).isOk());
        QVERIFY(desk.lookupReader(u8("R1")).isOk());
        const Outcome refused = desk.addItem(text, ItemKind::Book);
        QVERIFY(!refused.isOk());
        QVERIFY(desk.rows().isEmpty());
    }
    // No lookup, refusal or pending list wrote anything to any of the six tables.
    QCOMPARE(snapshot(db(), tables()), before);
}

// A reader and a book whose numbers are hostile texts: lent, renewed and returned like any other,
// and no other reader's or item's row moves.
void tst_BadInputCirculation::hostileKeysAreOrdinaryKeys() {
    QFETCH(QString, text);
    // The rows are stored under the trimmed text, while the desks below are given the raw text, so
    // each lookup must trim it to find them.
    const QString key = text.trimmed();
    if (text.contains(QChar(0)) && db().engine() == db::Engine::Postgres) {
        QSKIP("the server stores no NUL in a text column");
    }
    QVERIFY(addReader(key));
    QVERIFY(addBook(key));
    // The rows mentioning R1 or B1, the reader and book not used here, are kept to show that the
    // loan, renewal and return never changed them.
    const QStringList others = snapshot(db(), tables()).filter(u8("R1")) + snapshot(db(), tables()).filter(u8("B1"));
    CirculationService service(db(), m_clock, u8("管理员"), false);

    LendingDesk lending(service);
    QVERIFY(lending.lookupReader(text).outcome.isOk());
    const Outcome added = lending.addItem(text, ItemKind::Book);
    QVERIFY2(added.isOk(), qPrintable(added.text));
    QVERIFY(CirculationService::isSaved(lending.save()));
    // Lending the one copy takes the remaining count from 1 to 0, and exactly one loan record
    // pairs the hostile reader with the hostile book.
    QCOMPARE(scalar(db(), u8("SELECT 馆内剩余 FROM 书籍资料 WHERE 书籍编号 = ?"), {key}).toInt(), 0);
    QCOMPARE(
        scalar(db(), u8("SELECT COUNT(*) FROM 书籍借阅记录 WHERE 读者编号 = ? AND 书籍编号 = ?"), {key, key}).toInt(),
        1);

    ReturnDesk renewal(service, ReturnDesk::Mode::Renewal);
    QVERIFY(renewal.lookupReader(text).isOk());
    QVERIFY(renewal.addItem(text, ItemKind::Book).isOk());
    QVERIFY(CirculationService::isSaved(renewal.save()));

    // The return is booked one day after the loan and renewal. The clock is moved back straight
    // after, so the next data row starts on the same day.
    m_clock.advanceDays(1);
    ReturnDesk returning(service, ReturnDesk::Mode::Return);
    QVERIFY(returning.lookupReader(text).isOk());
    QVERIFY(returning.addItem(text, ItemKind::Book).isOk());
    QVERIFY(CirculationService::isSaved(returning.save()));
    m_clock.advanceDays(-1);
    QCOMPARE(scalar(db(), u8("SELECT 馆内剩余 FROM 书籍资料 WHERE 书籍编号 = ?"), {key}).toInt(), 1);
    // After the return, no loan record in the table is still marked unreturned.
    QCOMPARE(scalar(db(), u8("SELECT COUNT(*) FROM 书籍借阅记录 WHERE 是否归还 = ?"), {u8("未归还")}).toInt(), 0);

    const QStringList after = snapshot(db(), tables()).filter(u8("R1")) + snapshot(db(), tables()).filter(u8("B1"));
    QCOMPARE(after, others);
}

QTEST_GUILESS_MAIN(tst_BadInputCirculation)
#include "tst_badinput_circulation.moc"
