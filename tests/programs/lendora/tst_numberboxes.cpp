/*
 * Adds one book or one periodical per data row through ItemService, with the ISBN or ISSN typed in
 * full-width characters, another dash form or with spaces around it. The test then reads the
 * stored column back and counts the search hits for a fragment written in a similarly odd form.
 * The kind's table is emptied first for each row, so the unfiltered scalar read and the expected
 * count of one both refer to the single row just added.
 */
#include "lending/catalogue/itemservice.h"
#include "support/testdatabase.h"

#include <QTest>

using namespace lendora;
using namespace lendora::catalogue;
using namespace Qt::StringLiterals;
using lendora::test::MockClock;
using lendora::test::TestDatabase;

// The ISBN and ISSN boxes of the lending desk's record windows: what a Chinese input method types in
// its full-width mode, or with another dash form, is stored and found as the plain number, as the
// cataloguing desk stores it.
class TestNumberBoxes : public QObject {
    Q_OBJECT

private slots:
    // One database serves every data row; it is dropped in cleanupTestCase.
    void initTestCase() {
        m_db = std::make_unique<TestDatabase>();
        LENDORA_VERIFY_DB(*m_db);
    }
    void cleanupTestCase() { m_db.reset(); }

    void storedAndFoundPlain_data() {
        QTest::addColumn<bool>("book");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("searched");

        // clang-format off
        QTest::newRow("isbn, full-width")      << true  << u"９７８－７－５３２７－８８５５－２"_s << u"978-7-5327-8855-2"_s << u"８８５５－２"_s;
        QTest::newRow("isbn, U+2010 hyphens")  << true  << u"978\u20107\u20105327\u20108855\u20102"_s << u"978-7-5327-8855-2"_s << u"5327\u20108855"_s;
        QTest::newRow("issn, full-width")      << false << u"１０００－０１３５"_s << u"1000-0135"_s << u"１０００－"_s;
        // The surrounding spaces must be trimmed away. The fragment "0-01" spans the plain hyphen
        // of the stored "1000-0135".
        QTest::newRow("issn, en dash")         << false << u" 1000\u20130135 "_s << u"1000-0135"_s << u"0-01"_s;
        // clang-format on
    }
    void storedAndFoundPlain() {
        QFETCH(bool, book);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, searched);
        const ItemKind& kind = book ? bookKind() : periodicalKind();
        // Without this delete, rows left from earlier data rows would break both the single-row
        // read and the count of one.
        QVERIFY(m_db->db().exec(u"DELETE FROM %1"_s.arg(kind.table)).ok());
        MockClock clock;
        ItemService service(m_db->db(), clock, kind);
        AddRequest request;
        for (const ItemField& f : kind.fields) {
            // Every field of the kind starts from its opening value, or from its clear value when
            // that is empty. The lines below then override the number, title, ISBN/ISSN, intake
            // time and cancellation flag.
            request.values.insert(f.column, f.openingValue.isEmpty() ? f.clearValue : f.openingValue);
        }
        request.values.insert(kind.numberColumn, book ? u"TS000001"_s : u"00001"_s);
        request.values.insert(kind.titleColumn, u"书名"_s);
        request.values.insert(kind.isbnColumn, typed);
        request.values.insert(u"入库时间"_s, QDate(2026, 3, 2));
        request.values.insert(u"是否注销"_s, false);
        const ItemOutcome added = service.add(request);
        QVERIFY2(added.ok(), qPrintable(added.message + added.notice.text));
        QCOMPARE(m_db->db().scalar(u"SELECT %1 FROM %2"_s.arg(kind.isbnColumn, kind.table)).value().toString(), stored);
        // A count of one shows that a typed fragment such as "８８５５－２" finds the stored
        // "978-7-5327-8855-2".
        QCOMPARE(service.count(service.searchSql({{}, searched, {}})).value(), qint64(1));
    }

private:
    std::unique_ptr<TestDatabase> m_db;
};

QTEST_GUILESS_MAIN(TestNumberBoxes)
#include "tst_numberboxes.moc"
