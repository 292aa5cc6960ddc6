/*
 * Follows one book from cataloguing to lending and back on a single test database. The cataloguing
 * side runs TBasicDm on its own connection from openAnother, builds a BookForm from a MARC record,
 * and numbers and saves it through AutoEntryService. The lending side then lends and returns it
 * through CirculationService, LendingDesk and ReturnDesk on the first connection, so each step
 * checks what the other connection wrote.
 */
#include "cataloguing/desk/autoentry.h"
#include "cataloguing/desk/tbasicdm.h"
#include "cataloguing/marc/tmarc.h"
#include "lending/circulation/circulationfixture.h"
#include "lending/circulation/circulationservice.h"
#include "lending/circulation/lendingdesk.h"
#include "lending/circulation/returndesk.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace circulationtest;
using catalix::desk::AutoEntryService;
using catalix::desk::BookForm;
using catalix::desk::NumberKind;
using catalix::desk::TBasicDm;
using lendora::circulation::CirculationService;
using lendora::circulation::LendingDesk;
using lendora::circulation::ReturnDesk;
using lendora::test::MockClock;
using lendora::test::TestDatabase;

// One book from the cataloguing desk to the lending desk and back on the shelf.
class TestCatalixEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void catalogueLendAndReturn();
};

void TestCatalixEndToEnd::catalogueLendAndReturn() {
    TestDatabase testDb;
    LENDORA_VERIFY_DB(testDb);
    Database& lending = testDb.db();
    // Width 8 counts the prefix, so TS leaves six digits and counter 41 gives TS000041.
    QVERIFY(lending.exec(
        u"UPDATE system SET 书籍编号前缀 = 'TS', 书籍编号后缀 = '', 书籍编号宽度 = 8, 当前书籍编号 = 41"_s));
    MockClock clock(QDateTime(QDate(2026, 3, 2), QTime(9, 30)));

    // The cataloguing desk, on its own connection: a record from the catalogue, numbered and saved.
    TBasicDm dm(testDb.openAnother());
    AutoEntryService catalix(dm, clock);
    catalix::marc::TMarc record;
    record.AddNewMarc(catalix::marc::mcCNMarc, clock.now());
    record.AddSubField(u"010"_s, u"a"_s, u"7-5115-8887-4"_s, false);
    record.AddSubField(u"010"_s, u"d"_s, u"CNY48.00"_s, false);
    record.AddSubField(u"200"_s, u"a"_s, u"诗情“话”意"_s, false, u'1');
    record.AddSubField(u"690"_s, u"a"_s, u"I207.411"_s, false);
    // The title comes from field 200 subfield a, and 690 a supplies the class number used for the
    // sequence below.
    BookForm book = catalix::desk::bookFromMarc(record);
    QCOMPARE(book.title, u"诗情“话”意"_s);
    book.number = catalix.generateNumber(NumberKind::Book);
    QCOMPARE(book.number, u"TS000041"_s);
    book.sequence = catalix.bookSequence(book.classNumber, book.isbn, catalix::desk::SequenceMode::Increment);
    book.callNumber = AutoEntryService::callNumber(book.classNumber, book.sequence);
    book.site = u"本馆"_s;
    book.arrival = clock.now();
    QVERIFY(catalix.saveBook(book, {}).ok);
    QCOMPARE(shelfState(lending, ItemKind::Book, book.number), u"在馆"_s);
    // Saving the number the counter proposed moves the shared counter from 41 to 42.
    QCOMPARE(lending.scalar(u"SELECT 当前书籍编号 FROM system"_s).value().toInt(), 42);

    // The lending desk lends it to a reader and takes it back.
    QVERIFY(addType(lending, u"学生"_s));
    QVERIFY(addReader(lending, u"R001"_s, u"学生"_s));
    CirculationService service(lending, clock, u"王五"_s, false);
    LendingDesk desk(service);
    // The reader is looked up first; the item is then added to the desk's rows, and save writes
    // the loan.
    QVERIFY(desk.lookupReader(u"R001"_s).outcome.isOk());
    QVERIFY(desk.addItem(book.number, ItemKind::Book).isOk());
    QCOMPARE(desk.rows().first().title, book.title);
    QVERIFY(CirculationService::isSaved(desk.save()));
    // After the loan no copy remains, the shelf state reads 借出 and one open loan exists.
    QCOMPARE(remaining(lending, ItemKind::Book, book.number), 0);
    QCOMPARE(shelfState(lending, ItemKind::Book, book.number), u"借出"_s);
    QCOMPARE(openLoans(lending, ItemKind::Book, book.number), 1);

    // The mock clock moves ten days before the return.
    clock.advanceDays(10);
    ReturnDesk back(service, ReturnDesk::Mode::Return);
    QVERIFY(back.lookupReader(u"R001"_s).isOk());
    QVERIFY(back.addItem(book.number, ItemKind::Book).isOk());
    QVERIFY(CirculationService::isSaved(back.save()));
    // The return puts the one copy back, restores 在馆 and closes the loan.
    QCOMPARE(remaining(lending, ItemKind::Book, book.number), 1);
    QCOMPARE(shelfState(lending, ItemKind::Book, book.number), u"在馆"_s);
    QCOMPARE(openLoans(lending, ItemKind::Book, book.number), 0);
}

QTEST_GUILESS_MAIN(TestCatalixEndToEnd)
#include "tst_catalix_endtoend.moc"
