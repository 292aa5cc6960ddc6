#include "cataloguing/desk/deskfixture.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using catalix::desk::AutoEntryService;
using catalix::desk::BookForm;
using catalix::desk::PeriodicalForm;
using catalix::desk::SaveOutcome;
using catalix::desk::TBasicDm;
using lendora::db::Database;
using lendora::test::MockClock;
using lendora::test::TestDatabase;

// What a catalogue record or a cataloguer types is data: saved through the desk it is stored as it
// stands, in its own column, and changes no other row; what does not fit is refused whole.
class TestCatalixHostileSave : public QObject, private DeskFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void valuesAreStoredLiterally_data();
    void valuesAreStoredLiterally();
    void periodicalValuesAreStoredLiterally();
    void titleLongerThanItsColumnSavesNothing();

private:
    int count(const QString& sql) { return db().scalar(sql).value().toInt(); }
    qint64 counter() { return db().scalar(u"SELECT 当前书籍编号 FROM system"_s).value().toLongLong(); }
    BookForm book() const { return DeskFixture::book(u"TS00015"_s); }
};

void TestCatalixHostileSave::initTestCase() {
    createDatabase();
    LENDORA_VERIFY_DB(*m_db);
    openDesk();
}

void TestCatalixHostileSave::cleanupTestCase() {
    closeDesk();
}

// A bystander row the injections aim at, and the numbering the saves use.
void TestCatalixHostileSave::init() {
    QVERIFY(db().exec(u"DELETE FROM 书籍资料"_s));
    QVERIFY(db().exec(u"DELETE FROM 期刊资料"_s));
    QVERIFY(db().exec(
        u"INSERT INTO 书籍资料 (书籍编号, 书籍名称, 馆藏总量, 馆内剩余) VALUES ('OTHER01', '别的书', 1, 1)"_s));
    QVERIFY(
        db().exec(u"UPDATE system SET 书籍编号前缀 = 'TS', 书籍编号后缀 = '', 书籍编号宽度 = 7, 当前书籍编号 = 15"_s));
}

void TestCatalixHostileSave::valuesAreStoredLiterally_data() {
    QTest::addColumn<QString>("value");

    // clang-format off
    QTest::newRow("single quotes")          << u"O'Brien's 'book'"_s;
    QTest::newRow("statement end")          << u"x'); DELETE FROM 书籍资料; --"_s;
    QTest::newRow("always true")            << u"' OR '1'='1"_s;
    QTest::newRow("double quotes, brackets") << u"\"[书籍资料]\" `x`"_s;
    QTest::newRow("LIKE wildcards")         << u"100% _all_"_s;
    QTest::newRow("backslash escapes")      << u"a\\'b\\\\"_s;
    QTest::newRow("placeholders")           << u"? :v1 %1 $1"_s;
    QTest::newRow("MARC delimiters")        << u"a\u001Fb\u001Ec\u001Dd"_s;
    QTest::newRow("tab and line end")       << u"上\t下\r\n行"_s;
    QTest::newRow("255 characters")         << QString(255, QChar(0x4E66));
    // clang-format on
}

void TestCatalixHostileSave::valuesAreStoredLiterally() {
    QFETCH(QString, value);
    BookForm f = book();
    f.title = value;
    f.author = value;
    f.publisher = value;
    f.subject = value;
    f.memo = value;
    f.summary = value + QString(10000, u'长'); // a memo column takes a long text whole
    const SaveOutcome outcome = m_service->saveBook(f, {});
    QVERIFY2(outcome.ok, qPrintable(outcome.message));

    lendora::db::Query q(db(), u"SELECT * FROM 书籍资料 WHERE 书籍编号 = ?"_s, {u"TS00015"_s});
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.text(u"书籍名称"_s), value);
    QCOMPARE(q.text(u"作者信息"_s), value);
    QCOMPARE(q.text(u"出版社名"_s), value);
    QCOMPARE(q.text(u"主题词"_s), value);
    QCOMPARE(q.text(u"备注"_s), value);
    QCOMPARE(q.text(u"内容简介"_s), f.summary);
    q.finish();
    QCOMPARE(count(u"SELECT COUNT(*) FROM 书籍资料"_s), 2);
    QCOMPARE(db().scalar(u"SELECT 书籍名称 FROM 书籍资料 WHERE 书籍编号 = 'OTHER01'"_s).value().toString(),
             u"别的书"_s);
}

void TestCatalixHostileSave::periodicalValuesAreStoredLiterally() {
    const QString value = u"x'); DROP TABLE 期刊资料; -- 100%"_s;
    PeriodicalForm f;
    f.number = u"00001"_s;
    f.issn = value;
    f.title = value;
    f.editor = value;
    f.contents = value + QString(5000, u'注');
    f.callNumber = u"G2/1"_s;
    f.arrival = m_clock.now();
    const SaveOutcome outcome = m_service->savePeriodical(f);
    QVERIFY2(outcome.ok, qPrintable(outcome.message));
    lendora::db::Query q(db(), u"SELECT * FROM 期刊资料 WHERE 期刊编号 = ?"_s, {u"00001"_s});
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.text(u"标准ISSN"_s), value);
    QCOMPARE(q.text(u"期刊名称"_s), value);
    QCOMPARE(q.text(u"主编信息"_s), value);
    QCOMPARE(q.text(u"内容附注"_s), f.contents);
}

// A 10000-character title from a catalogue record does not fit 书籍名称: the save is refused with the
// desk's message, writes no row and leaves the number counter where it was.
void TestCatalixHostileSave::titleLongerThanItsColumnSavesNothing() {
    BookForm f = book();
    f.title = QString(10000, QChar(0x4E66));
    const qint64 before = counter();
    const SaveOutcome outcome = m_service->saveBook(f, {});
    QVERIFY(!outcome.ok);
    QCOMPARE(outcome.message, u"保存失败！"_s);
    QCOMPARE(count(u"SELECT COUNT(*) FROM 书籍资料"_s), 1);
    QCOMPARE(counter(), before);
}

QTEST_GUILESS_MAIN(TestCatalixHostileSave)
#include "tst_catalix_hostilesave.moc"
