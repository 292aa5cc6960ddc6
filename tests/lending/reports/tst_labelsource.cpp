// What labels and cards print, read from the library database on both engines: number ranges,
// additions by date, any read-only query's first column, and the records in the order asked for.
#include "db/bootstrap.h"
#include "db/schema.h"
#include "lending/reports/labels/labelrecords.h"
#include "support/testdatabase.h"

#include <QTest>

using namespace lendora;
using namespace lendora::reports::labels;
using namespace Qt::StringLiterals;

class tst_LabelSource : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void ranges_data();
    void ranges();
    void additionsByDate();
    void recordsInTheOrderAsked();
    void queries_data();
    void queries();
    void readerCards();

private:
    // Inserts one row into 书籍资料 with fixed values for every column except the number, call number
    // and added time. It logs the error and returns false if the insert fails.
    bool addBook(const QString& number, const QString& callNumber, const QDateTime& added);
    // A new database for each test, made in init and dropped in cleanup, so writes in one test
    // never reach another.
    std::unique_ptr<test::TestDatabase> m_t;
};

bool tst_LabelSource::addBook(const QString& number, const QString& callNumber, const QDateTime& added) {
    QVariantHash row;
    row.insert(u"书籍编号"_s, number);
    row.insert(u"书籍名称"_s, QString(u"书 "_s + number));
    row.insert(u"价格"_s, 0);
    row.insert(u"馆藏总量"_s, 1);
    row.insert(u"馆内剩余"_s, 1);
    row.insert(u"在馆状态"_s, u"在馆"_s);
    row.insert(u"入库时间"_s, added);
    row.insert(u"是否注销"_s, false);
    row.insert(u"索取号"_s, callNumber);
    row.insert(u"馆藏地"_s, u"总馆"_s);
    row.insert(u"分卷册号"_s, u"上册"_s);
    const db::DbStatus s = db::insertRow(m_t->db(), *db::findTable(u"书籍资料"_s), row);
    if (!s) {
        qWarning() << s.error.description;
    }
    return s.ok();
}

// Five books. Three were added in March, on the 2nd, the 3rd and the 31st at 23:59. B00100 was
// added at midnight on April 1, and C0010 a month before the first.
void tst_LabelSource::init() {
    m_t = std::make_unique<test::TestDatabase>();
    QVERIFY2(m_t->ok(), qPrintable(m_t->error()));
    const QDateTime march(QDate(2026, 3, 2), QTime(10, 0));
    QVERIFY(addBook(u"B0009"_s, u"I247.5/9"_s, march));
    QVERIFY(addBook(u"B0010"_s, u"I247.5/10"_s, march.addDays(1)));
    QVERIFY(addBook(u"B0011"_s, u"I247.5/11"_s, QDateTime(QDate(2026, 3, 31), QTime(23, 59))));
    // B00100 is longer than its neighbours, and as text it sorts between B0010 and B0011.
    QVERIFY(addBook(u"B00100"_s, u"K825/1"_s, QDateTime(QDate(2026, 4, 1), QTime(0, 0))));
    QVERIFY(addBook(u"C0010"_s, u"K825/2"_s, march.addMonths(-1)));
}

void tst_LabelSource::cleanup() {
    m_t.reset();
}

void tst_LabelSource::ranges_data() {
    QTest::addColumn<QString>("range");
    QTest::addColumn<QStringList>("numbers");

    // Both bounds have the same width, so B00100, though it lies between them as text, is left
    // out.
    QTest::newRow("same width: a longer number between is left out")
        << u"B0009..B0011"_s << QStringList{u"B0009"_s, u"B0010"_s, u"B0011"_s};
    QTest::newRow("one number") << u"B0010..B0010"_s << QStringList{u"B0010"_s};
    QTest::newRow("reversed range is empty") << u"B0011..B0009"_s << QStringList{};
    // With bounds of different widths the comparison is plain text. "B0009" falls below "B001"
    // because '0' < '1' at the fifth character.
    QTest::newRow("different widths compare as text")
        << u"B001..B0011"_s << QStringList{u"B0010"_s, u"B00100"_s, u"B0011"_s};
    // Everything after ".." is the upper bound. As text it sorts just above "B0011", so the result
    // is the text range from B0009 and nothing more.
    QTest::newRow("quote in the range is a value")
        << u"B0009..B0011' OR '1'='1"_s << QStringList{u"B0009"_s, u"B0010"_s, u"B00100"_s, u"B0011"_s};
}

void tst_LabelSource::ranges() {
    QFETCH(QString, range);
    const auto parsed = parseRange(range);
    QVERIFY(parsed);
    const db::DbResult<QStringList> numbers = LabelSource(m_t->db()).itemNumbersInRange(parsed->first, parsed->second);
    QVERIFY2(numbers, qPrintable(numbers.error().description));
    QTEST(numbers.value(), "numbers");
    // A range needs both ends and the ".." between them.
    QVERIFY(!parseRange(u"B0009"_s));
    QVERIFY(!parseRange(u"..B0009"_s));
}

void tst_LabelSource::additionsByDate() {
    LabelSource source(m_t->db());
    // Both dates are inclusive whole days. The book added at 23:59 on March 31 counts, while the
    // one at midnight on April 1 and the February book do not.
    const db::DbResult<QStringList> march = source.itemNumbersAdded(QDate(2026, 3, 1), QDate(2026, 3, 31));
    QVERIFY2(march, qPrintable(march.error().description));
    QCOMPARE(march.value(), (QStringList{u"B0009"_s, u"B0010"_s, u"B0011"_s}));
    const db::DbResult<QStringList> day = source.itemNumbersAdded(QDate(2026, 4, 1), QDate(2026, 4, 1));
    QVERIFY(day);
    QCOMPARE(day.value(), QStringList{u"B00100"_s});
}

void tst_LabelSource::recordsInTheOrderAsked() {
    LabelSource source(m_t->db());
    // A periodical is inserted with raw SQL, so items must search the periodicals table as well as
    // the books.
    QVERIFY(
        m_t->db()
            .exec(u"INSERT INTO 期刊资料 (期刊编号, 期刊名称, 价格, 馆藏总量, 馆内剩余, 索取号, 期刊刊次, 是否注销) "
                  "VALUES ('QK0001', '读者', 0, 1, 1, 'Z228/3', '2026年第5期', ?)"_s,
                  {false})
            .ok());
    // The records come back in the order asked, and a number found nowhere goes to missing rather
    // than failing the call.
    const auto found = source.items({u"B0011"_s, u"nope"_s, u"QK0001"_s, u"B0009"_s});
    QVERIFY2(found, qPrintable(found.error().description));
    QCOMPARE(found.value().missing, QStringList{u"nope"_s});
    QCOMPARE(found.value().records.size(), 3);
    // "nope" is skipped, so the periodical moves up to index 1.
    QCOMPARE(found.value().records.at(1).number, u"QK0001"_s);
    // A periodical's issue, from 期刊刊次, takes the volume's place as its third spine line.
    QCOMPARE(spineLines(found.value().records.at(1)), (QStringList{u"Z228"_s, u"3"_s, u"2026年第5期"_s}));
    const ItemLabel& first = found.value().records.first();
    QCOMPARE(first.number, u"B0011"_s);
    QCOMPARE(first.site, u"总馆"_s);
    // The volume 上册 comes from addBook's fixed row.
    QCOMPARE(spineLines(first), (QStringList{u"I247.5"_s, u"11"_s, u"上册"_s}));
    QCOMPARE(found.value().records.last().number, u"B0009"_s);
}

void tst_LabelSource::queries_data() {
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QStringList>("numbers");

    // The statement's own DESC text order is kept, giving B0011, B00100, B0010, B0009. The
    // repeated B0009 appears once and the empty string is dropped, while C0010 never matches LIKE
    // 'B%'.
    QTest::newRow("its order, repeats once, blanks skipped")
        << u"SELECT 书籍编号 FROM 书籍资料 WHERE 书籍编号 LIKE 'B%' UNION ALL SELECT 'B0009' UNION ALL SELECT '' "
           "ORDER BY 1 DESC;"_s
        << true << QStringList{u"B0011"_s, u"B00100"_s, u"B0010"_s, u"B0009"_s};
    QTest::newRow("a write is refused") << u"DELETE FROM 书籍资料"_s << false << QStringList{};
    QTest::newRow("a write after a query is refused") << u"SELECT 1; DELETE FROM 书籍资料"_s << false << QStringList{};
    QTest::newRow("a write inside a query is refused")
        << u"WITH gone AS (DELETE FROM 书籍资料 RETURNING 书籍编号) SELECT 书籍编号 FROM gone"_s << false
        << QStringList{};
}

void tst_LabelSource::queries() {
    QFETCH(QString, statement);
    const db::DbResult<QStringList> numbers = LabelSource(m_t->db()).numbersOfQuery(statement);
    QTEST(numbers.ok(), "accepted");
    if (numbers) {
        QTEST(numbers.value(), "numbers");
    }
    // Nothing was changed, and the connection writes again afterwards.
    QCOMPARE(m_t->db().scalar(u"SELECT COUNT(*) FROM 书籍资料"_s).value().toInt(), 5);
    QVERIFY(m_t->db().exec(u"UPDATE 书籍资料 SET 备注 = ? WHERE 书籍编号 = ?"_s, {u"x"_s, u"B0009"_s}));
}

void tst_LabelSource::readerCards() {
    const QByteArray photo("\x89PNG not really a picture");
    QVariantHash row;
    row.insert(u"读者编号"_s, u"R0001"_s);
    row.insert(u"读者姓名"_s, u"李四"_s);
    row.insert(u"读者类型"_s, u"学生"_s);
    row.insert(u"部门"_s, u"初二(3)班"_s);
    row.insert(u"办证日期"_s, QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    row.insert(u"有效日期"_s, QDateTime(QDate(2029, 9, 1), QTime(0, 0)));
    row.insert(u"读者状态"_s, u"正常"_s);
    // Photo bytes are stored as they are and must come back unchanged on the card.
    row.insert(u"读者照片"_s, photo);
    QVERIFY(db::insertRow(m_t->db(), *db::findTable(u"读者资料"_s), row).ok());
    LabelSource source(m_t->db());
    // A one-day span on the issue date finds the reader, even though the card was issued at 09:00.
    const auto issued = source.readerNumbersIssued(QDate(2026, 3, 2), QDate(2026, 3, 2));
    QVERIFY(issued);
    QCOMPARE(issued.value(), QStringList{u"R0001"_s});
    // A reader range works like the item ranges, with bounds of equal width.
    const auto range = source.readerNumbersInRange(u"R0000"_s, u"R0009"_s);
    QVERIFY(range);
    QCOMPARE(range.value(), QStringList{u"R0001"_s});
    const auto found = source.readers({u"R0001"_s});
    QVERIFY(found);
    const ReaderCard& card = found.value().records.first();
    QCOMPARE(card.name, u"李四"_s);
    QCOMPARE(card.department, u"初二(3)班"_s);
    // The card is valid until the day before its 有效日期.
    QCOMPARE(card.validUntil, QDate(2029, 8, 31));
    QCOMPARE(card.photo, photo);
}

QTEST_GUILESS_MAIN(tst_LabelSource)
#include "tst_labelsource.moc"
