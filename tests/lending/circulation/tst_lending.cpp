/*
 * Drives LendingDesk through its lending flow against a fresh, unseeded test database: looking up
 * a reader card, adding item numbers to the list, the refusals and questions that can stop an
 * item, and saving the list as loans. Each test creates its own reader types, readers, items and
 * loans with the fixture helpers. It then calls lookupReader before addItem, and addItem before
 * save, as the desk expects. The MockClock fixes the day, so due dates and card validity are known
 * in advance. Results are checked both on the returned Outcome and on the rows written to the
 * database.
 */
#include "circulationfixture.h"
#include "lending/circulation/circulationservice.h"
#include "lending/circulation/lendingdesk.h"

#include <QTest>

using namespace circulationtest;
using namespace lendora;
using namespace lendora::circulation;
using lendora::test::MockClock;
using lendora::test::TestDatabase;
using Kind = Outcome::Kind;

// Lets ItemKind be a QTest data column read back with QFETCH. Outcome::Kind is not declared here,
// so the data functions store it as an int.
Q_DECLARE_METATYPE(lendora::circulation::ItemKind)

namespace {

// The fixed day of every test. Card validity and due dates count from it: for example, 30 loan
// days from 2024-03-10 gives 2024-04-09.
const QDate Today(2024, 3, 10);
const QString R1 = QStringLiteral("R001");

} // namespace

class tst_Lending : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest calls this before each test function and each data row. Every case therefore starts
    // with an empty database, the clock at Today 9:30, and a desk with no reader and no rows.
    void init() {
        TestDatabase::Options options;
        options.seed = false; // the types a test needs are its own
        m_db = std::make_unique<TestDatabase>(options);
        LENDORA_VERIFY_DB(*m_db);
        m_clock.set(QDateTime(Today, QTime(9, 30)));
        // 张三 becomes the lending operator written into each saved loan. The last argument is the
        // holding mode flag, left false throughout these tests.
        m_service = std::make_unique<CirculationService>(db(), m_clock, u8("张三"), false);
        m_desk = std::make_unique<LendingDesk>(*m_service);
    }
    // Releases in the reverse order of init, so the desk goes before the service it was built on,
    // and the service goes before the database.
    void cleanup() {
        m_desk.reset();
        m_service.reset();
        m_db.reset();
    }

    void lookupFindsReaderTypeAndLoans();
    void lookupRefusals_data();
    void lookupRefusals();
    void addingAnItem_data();
    void addingAnItem();
    void duplicateNamesTheRowPosition();
    void borrowedBeforeIsAQuestion();
    void savedLoansCarryDueDateAndTakeACopy_data();
    void savedLoansCarryDueDateAndTakeACopy();
    void removingRowsGivesTheLimitBack();
    void newReaderRechecksTheList();
    void saveRefusesWithoutReaderOrRows();
    void failureInTheMiddleRollsBackEveryLoan();
    void copyTakenByAnotherDeskRefusesTheWholeSave();

private:
    Database& db() { return m_db->db(); }

    // Recreated by init for each test. The desk is built over the service, which is built over
    // this database and the clock.
    std::unique_ptr<TestDatabase> m_db;
    MockClock m_clock;
    std::unique_ptr<CirculationService> m_service;
    std::unique_ptr<LendingDesk> m_desk;
};

void tst_Lending::lookupFindsReaderTypeAndLoans() {
    QVERIFY(addType(db(), u8("学生"), {{u8("书籍借出册数"), 5}}));
    QVERIFY(addReader(db(), R1, u8("学生"),
                      {{u8("充值余额"), money("12.5")}, {u8("读者照片"), QByteArray("not a picture")}}));
    QVERIFY(addItem(db(), ItemKind::Book, u8("B1"), 1, 0));
    // B2 with a null 馆藏地 and P1 with a null 索取号 check that missing values reach the view as empty
    // strings.
    QVERIFY(addItem(db(), ItemKind::Book, u8("B2"), 1, 0, {{u8("馆藏地"), QVariant()}}));
    QVERIFY(addItem(db(), ItemKind::Periodical, u8("P1"), 1, 0, {{u8("索取号"), QVariant()}}));
    // Only B1, B2 and P1 are open loans of R1, so the held counts are 2 books and 1 periodical.
    QVERIFY(addLoan(db(), ItemKind::Book, R1, u8("B1"), QDate(2024, 3, 1), QDate(2024, 3, 31), 1));
    QVERIFY(addLoan(db(), ItemKind::Book, R1, u8("B2"), QDate(2024, 3, 2), QDate(2024, 4, 1)));
    QVERIFY(addLoan(db(), ItemKind::Periodical, R1, u8("P1"), QDate(2024, 3, 3), QDate(2024, 3, 18)));
    // Closed loans and other readers' loans are not his.
    QVERIFY(addLoan(db(), ItemKind::Book, R1, u8("B1"), QDate(2024, 1, 1), QDate(2024, 1, 31), 0, u8("已归还")));
    QVERIFY(addLoan(db(), ItemKind::Book, u8("R002"), u8("B2"), QDate(2024, 3, 2), QDate(2024, 4, 1)));

    // Spaces around the card number are trimmed before the lookup.
    const LendingDesk::Lookup l = m_desk->lookupReader(u8("  R001 "));
    QVERIFY(l.outcome.isOk());
    // A reader who is found moves focus to the item number box, ready for the first item.
    QCOMPARE(l.outcome.focus, Outcome::Focus::ItemNumber);
    const ReaderView& v = *m_desk->reader();
    QCOMPARE(v.reader.number, R1);
    QCOMPARE(v.reader.balance, yuan("12.5"));
    QCOMPARE(v.type.books, 5);
    QCOMPARE(v.reader.photo, QByteArray("not a picture"));
    QCOMPARE(m_desk->held(ItemKind::Book), 2);
    QCOMPARE(m_desk->held(ItemKind::Periodical), 1);
    QCOMPARE(v.loans.size(), 3);
    // B1 comes first. Its title, call number, price and operator are what the helpers store for B1
    // and its loan when these are not overridden; renewals is the 1 passed to addLoan.
    const CurrentLoan& first = v.loans.at(0);
    QCOMPARE(first.number, u8("B1"));
    QCOMPARE(first.title, u8("名称B1"));
    QCOMPARE(first.callNumber, u8("I247/B1"));
    QCOMPARE(first.price, yuan("25.8"));
    QCOMPARE(first.due, QDate(2024, 3, 31));
    QCOMPARE(first.renewals, 1);
    QCOMPARE(first.lendingOperator, u8("甲"));
    QCOMPARE(v.loans.at(1).site, QString());
    QCOMPARE(v.loans.at(2).kind, ItemKind::Periodical);
    QCOMPARE(v.loans.at(2).callNumber, QString());
}

void tst_Lending::lookupRefusals_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("unknown card")       << u8("R999") << u8("没有此借书证号码！");
    // R002 exists but names the type 已删除的类型, and no row is added for that type.
    QTest::newRow("type without a row") << u8("R002") << u8("读者类型错误或者没有设置！");
    // clang-format on
}

void tst_Lending::lookupRefusals() {
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QVERIFY(addType(db(), u8("学生")));
    QVERIFY(addReader(db(), R1, u8("学生")));
    QVERIFY(addReader(db(), u8("R002"), u8("已删除的类型")));
    // A reader is shown first, so the test can see that the failed lookup clears him.
    QVERIFY(m_desk->lookupReader(R1).outcome.isOk());

    const Outcome o = m_desk->lookupReader(typed).outcome;
    // Lookup refusals are short notices: the refusal sound for 3000 ms, with focus left on the
    // card number box.
    QCOMPARE(o.kind, Kind::Notice);
    QCOMPARE(o.text, text);
    QCOMPARE(o.sound, Sound::Refusal);
    QCOMPARE(o.durationMs, 3000);
    QCOMPARE(o.focus, Outcome::Focus::ReaderNumber);
    // The previous reader is no longer shown, so a save cannot lend to a card that was not found.
    QVERIFY(!m_desk->reader());
}

// One item added for a reader who already holds `held` items of the kind (limit 2 books, 1 periodical).
void tst_Lending::addingAnItem_data() {
    QTest::addColumn<ItemKind>("kind");
    QTest::addColumn<bool>("unlimited");
    QTest::addColumn<int>("held");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("validInDays"); // from today; 0 = today; 9999 = no date
    QTest::addColumn<QVariantHash>("item");
    // The expected Outcome kind, stored as an int and compared with int(o.kind) in the test.
    QTest::addColumn<int>("kindOfOutcome");
    QTest::addColumn<QString>("text");

    const ItemKind B = ItemKind::Book;
    const ItemKind P = ItemKind::Periodical;
    const QString normal = u8("正常");
    const QVariantHash plain;
    const int ok = int(Kind::Ok);
    const int box = int(Kind::MessageBox);
    const int notice = int(Kind::Notice);
    const QString overBooks = u8("已经超过了书籍可借数量,不能够再借出了！");
    const QString overPeriodicals = u8("已经超过了期刊可借数量,不能够再借出了！");
    const QString expired = u8("该读者借阅证已经过期！不能够借出图书！");
    const QString gone = u8("没有此编号图书或者已经全部借出，请重新输入！");
    // clang-format off
    // Limits
    QTest::newRow("second book within 2")          << B << false << 1 << normal << 30 << plain << ok << QString();
    // With the limit of 2 books, a reader who holds 2 is refused a third. 无限制 lifts that book
    // limit.
    QTest::newRow("third book over 2")             << B << false << 2 << normal << 30 << plain << notice << overBooks;
    QTest::newRow("third book with 无限制")         << B << true  << 2 << normal << 30 << plain << ok << QString();
    QTest::newRow("second periodical over 1")      << P << false << 1 << normal << 30 << plain << notice << overPeriodicals;
    // 无限制 does not lift the periodical limit of 1.
    QTest::newRow("periodical limit despite 无限制") << P << true  << 1 << normal << 30 << plain << notice << overPeriodicals;
    // Card validity: valid until the day before 有效日期
    QTest::newRow("card ends today")               << B << false << 0 << normal << 0 << plain << box << expired;
    QTest::newRow("card ended yesterday")          << B << false << 0 << normal << -1 << plain << box << expired;
    QTest::newRow("card ends tomorrow")            << B << false << 0 << normal << 1 << plain << ok << QString();
    QTest::newRow("ended card with 无限制")         << B << true  << 0 << normal << -400 << plain << ok << QString();
    QTest::newRow("card without a date")           << B << false << 0 << normal << 9999 << plain << ok << QString();
    // R1 state, trimmed
    QTest::newRow("lost card")                     << B << false << 0 << u8("挂失") << 30 << plain << box << u8("该读者已经挂失！不能够借出图书！");
    // 挂失 and 注销 are refused as message boxes. 注销 is refused even for a 无限制 type.
    QTest::newRow("cancelled card")                << P << true  << 0 << u8("注销") << 30 << plain << box << u8("该读者已经注销！不能够借出图书！");
    // The state is trimmed, so " 正常 " counts as 正常.
    QTest::newRow("state with spaces")             << B << false << 0 << u8(" 正常 ") << 30 << plain << ok << QString();
    // The item
    QTest::newRow("no copy left of three")         << B << false << 0 << normal << 30 << QVariantHash{{u8("馆藏总量"), 3}, {u8("馆内剩余"), 0}} << notice << gone;
    QTest::newRow("withdrawn book")                << B << false << 0 << normal << 30 << QVariantHash{{u8("是否注销"), true}} << notice << gone;
    QTest::newRow("withdrawn periodical")          << P << false << 0 << normal << 30 << QVariantHash{{u8("是否注销"), true}} << notice << gone;
    QTest::newRow("不可借 is still lent")           << B << false << 0 << normal << 30 << QVariantHash{{u8("在馆状态"), u8("不可借")}} << ok << QString();
    QTest::newRow("withdrawn flag null")           << B << false << 0 << normal << 30 << QVariantHash{{u8("是否注销"), QVariant()}} << ok << QString();
    // clang-format on
}

void tst_Lending::addingAnItem() {
    QFETCH(ItemKind, kind);
    QFETCH(bool, unlimited);
    QFETCH(int, held);
    QFETCH(QString, state);
    QFETCH(int, validInDays);
    QFETCH(QVariantHash, item);
    QFETCH(int, kindOfOutcome);
    QFETCH(QString, text);

    // The type sets only 无限制, so its book and periodical limits are the defaults of 2 and 1.
    QVERIFY(addType(db(), u8("学生"), {{u8("无限制"), unlimited}}));
    // 9999 stores a null 有效日期. Any other value is a day offset from Today: for example, -1 gives
    // 2024-03-09.
    QVERIFY(addReader(db(), R1, u8("学生"),
                      {{u8("读者状态"), state},
                       {u8("有效日期"), validInDays == 9999 ? QVariant() : QVariant(Today.addDays(validInDays))}}));
    // Open loans raise the reader's held count for the kind up to `held` before the lookup.
    for (int i = 0; i < held; ++i) {
        const QString number = u8("H%1").arg(i);
        QVERIFY(addItem(db(), kind, number, 1, 0));
        QVERIFY(addLoan(db(), kind, R1, number, Today.addDays(-3), Today.addDays(10)));
    }
    // X1 has one copy with one left, unless the row's item hash overrides those columns.
    QVERIFY(addItem(db(), kind, u8("X1"), 1, 1, item));
    QVERIFY(m_desk->lookupReader(R1).outcome.isOk());
    QCOMPARE(m_desk->held(kind), held);

    // The typed number has spaces on both sides, which addItem must trim.
    const Outcome o = m_desk->addItem(u8(" X1 "), kind);
    QCOMPARE(int(o.kind), kindOfOutcome);
    QCOMPARE(o.text, text);
    // An accepted item becomes the only row and raises held by one: for example, 1 held plus X1
    // gives 2.
    if (o.kind == Kind::Ok) {
        QCOMPARE(m_desk->rows().size(), 1);
        QCOMPARE(m_desk->rows().at(0).number, u8("X1"));
        QCOMPARE(m_desk->held(kind), held + 1);
        return;
    }
    // A refused item adds no row and leaves the held count unchanged.
    QVERIFY(m_desk->rows().isEmpty());
    QCOMPARE(m_desk->held(kind), held);
    if (o.kind == Kind::Notice) {
        QCOMPARE(o.sound, Sound::Refusal);
        QCOMPARE(o.durationMs, 3000);
        QCOMPARE(o.focus, Outcome::Focus::ItemNumber);
    } else {
        // State and card refusals send the operator back to the card number.
        QCOMPARE(o.focus, Outcome::Focus::ReaderNumber);
        QVERIFY(o.selectAll);
    }
}

void tst_Lending::duplicateNamesTheRowPosition() {
    QVERIFY(addType(db(), u8("学生"), {{u8("书籍借出册数"), 5}}));
    QVERIFY(addReader(db(), R1, u8("学生")));
    QVERIFY(addItem(db(), ItemKind::Book, u8("B1")));
    QVERIFY(addItem(db(), ItemKind::Book, u8("B2")));
    QVERIFY(m_desk->lookupReader(R1).outcome.isOk());
    QVERIFY(m_desk->addItem(u8("B1"), ItemKind::Book).isOk());
    QVERIFY(m_desk->addItem(u8("B2"), ItemKind::Book).isOk());

    // B1 is row 1 and B2 is row 2. The text names the 1-based position while listRow is 0-based:
    // for example, B2 gives 第2项 and listRow 1.
    for (const auto& [typed, position] : {std::pair{u8("B1"), 1}, std::pair{u8(" B2"), 2}}) {
        // Whatever the kind box says: the number is what repeats.
        const Outcome o = m_desk->addItem(typed, ItemKind::Periodical);
        QCOMPARE(o.kind, Kind::Notice);
        QCOMPARE(o.text, u8("与列表中的第%1项重复！").arg(position));
        // Duplicates warn with a shorter 2000 ms notice and select the typed number so it can be
        // retyped.
        QCOMPARE(o.sound, Sound::Warning);
        QCOMPARE(o.durationMs, 2000);
        QCOMPARE(o.listRow, position - 1);
        QCOMPARE(o.focus, Outcome::Focus::ItemNumber);
        QVERIFY(o.selectAll);
    }
    // Neither duplicate was added to the list.
    QCOMPARE(m_desk->rows().size(), 2);
}

void tst_Lending::borrowedBeforeIsAQuestion() {
    QVERIFY(addType(db(), u8("学生")));
    QVERIFY(addReader(db(), R1, u8("学生")));
    QVERIFY(addItem(db(), ItemKind::Book, u8("B1")));
    QVERIFY(addItem(db(), ItemKind::Book, u8("B2"), 1, 0));
    // R1 returned B1 in 2023, which makes B1 a borrowed-before item.
    QVERIFY(addLoan(db(), ItemKind::Book, R1, u8("B1"), QDate(2023, 1, 1), QDate(2023, 1, 31), 0, u8("已归还")));
    // B2 is still lent to R1 and has no copy left.
    QVERIFY(addLoan(db(), ItemKind::Book, R1, u8("B2"), QDate(2024, 3, 1), QDate(2024, 3, 31)));
    QVERIFY(m_desk->lookupReader(R1).outcome.isOk());

    // Without the confirm flag, the desk asks a question instead of adding the item.
    const Outcome asked = m_desk->addItem(u8("B1"), ItemKind::Book);
    QCOMPARE(asked.kind, Kind::Question);
    QCOMPARE(asked.text, u8("该书您早期借阅过了,还要再借阅吗?"));
    QCOMPARE(asked.icon, Outcome::Icon::Question);
    QVERIFY(m_desk->rows().isEmpty()); // No leaves the list as it was
    // Passing true as the third argument stands for the operator answering Yes, and the row is
    // added.
    QVERIFY(m_desk->addItem(u8("B1"), ItemKind::Book, true).isOk());
    QCOMPARE(m_desk->rows().size(), 1);

    // An open loan of the same item is refused before any question.
    const Outcome refused = m_desk->addItem(u8("B2"), ItemKind::Book);
    QCOMPARE(refused.kind, Kind::Notice);
    // The open-loan refusal is given even though B2 also has no copy left. So this check comes
    // before the copies check.
    QCOMPARE(refused.text, u8("该书已经借阅还未归还，请重新输入！"));
    QCOMPARE(refused.sound, Sound::Refusal);
}

void tst_Lending::savedLoansCarryDueDateAndTakeACopy_data() {
    QTest::addColumn<ItemKind>("kind");
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("copies");
    QTest::addColumn<QDate>("due");
    QTest::addColumn<int>("left");
    // clang-format off
    QTest::newRow("book, 30 days")            << ItemKind::Book << 30 << 1 << QDate(2024, 4, 9) << 0;
    QTest::newRow("one of three copies")      << ItemKind::Book << 30 << 3 << QDate(2024, 4, 9) << 2;
    QTest::newRow("periodical, 15 days")      << ItemKind::Periodical << 15 << 1 << QDate(2024, 3, 25) << 0;
    QTest::newRow("no loan period")           << ItemKind::Book << 0 << 1 << Today << 0;
    QTest::newRow("over the month end")       << ItemKind::Periodical << 22 << 2 << QDate(2024, 4, 1) << 1;
    // clang-format on
}

void tst_Lending::savedLoansCarryDueDateAndTakeACopy() {
    QFETCH(ItemKind, kind);
    QFETCH(int, days);
    QFETCH(int, copies);
    QFETCH(QDate, due);
    QFETCH(int, left);
    // Book and periodical loan days get the same value, so one column serves either kind.
    QVERIFY(addType(db(), u8("学生"), {{u8("书籍借出天数"), days}, {u8("期刊借出天数"), days}}));
    QVERIFY(addReader(db(), R1, u8("学生")));
    QVERIFY(addItem(db(), kind, u8("X1"), copies, copies));
    QVERIFY(m_desk->lookupReader(R1).outcome.isOk());
    QVERIFY(m_desk->addItem(u8("X1"), kind).isOk());
    m_clock.set(QDateTime(Today, QTime(23, 59))); // the time of day never counts

    // A successful save clears the reader and the list and sends focus back to the card number.
    const Outcome o = m_desk->save();
    QCOMPARE(o.kind, Kind::MessageBox);
    QCOMPARE(o.text, u8("保存成功！"));
    QCOMPARE(o.focus, Outcome::Focus::ReaderNumber);
    QVERIFY(!m_desk->reader());
    QVERIFY(m_desk->rows().isEmpty());

    QCOMPARE(remaining(db(), kind, u8("X1")), left);
    // The copy count drops by one, yet the shelf state becomes 借出 even when copies remain: one of
    // three leaves 2.
    QCOMPARE(shelfState(db(), kind, u8("X1")), u8("借出"));
    db::Query q(db(), u8("SELECT * FROM %1").arg(loanTable(kind)));
    QVERIFY(q.exec());
    QVERIFY(q.next());
    QCOMPARE(q.text(u8("读者编号")), R1);
    QCOMPARE(q.text(numberColumn(kind)), u8("X1"));
    // 借阅日期 is Today at midnight, even though the clock reads 23:59.
    QCOMPARE(q.date(u8("借阅日期")), Today);
    QCOMPARE(q.date(u8("应还日期")), due);
    QCOMPARE(q.dateTime(u8("借阅日期")).time(), QTime(0, 0));
    // The operator is the one given to the service in init. A new loan starts with no renewals,
    // 未归还, and a null return date.
    QCOMPARE(q.text(u8("借出操作员")), u8("张三"));
    QCOMPARE(q.integer(u8("已经续借")), 0);
    QCOMPARE(q.text(u8("是否归还")), u8("未归还"));
    QVERIFY(q.isNull(u8("归还日期")));
    // Exactly one loan row was written.
    QVERIFY(!q.next());
}

void tst_Lending::removingRowsGivesTheLimitBack() {
    QVERIFY(addType(db(), u8("学生"), {{u8("期刊借出册数"), 3}}));
    QVERIFY(addReader(db(), R1, u8("学生")));
    QVERIFY(addItem(db(), ItemKind::Periodical, u8("P0"), 1, 0));
    // P0 is already held, so with the limit of 3 only two more periodicals fit.
    QVERIFY(addLoan(db(), ItemKind::Periodical, R1, u8("P0"), Today, Today.addDays(15)));
    QVERIFY(addItem(db(), ItemKind::Periodical, u8("P1")));
    QVERIFY(addItem(db(), ItemKind::Periodical, u8("P2")));
    QVERIFY(addItem(db(), ItemKind::Periodical, u8("P3")));
    QVERIFY(m_desk->lookupReader(R1).outcome.isOk());
    QVERIFY(m_desk->addItem(u8("P1"), ItemKind::Periodical).isOk());
    QVERIFY(m_desk->addItem(u8("P2"), ItemKind::Periodical).isOk());
    // P3 would be the fourth periodical, over the limit.
    QCOMPARE(m_desk->addItem(u8("P3"), ItemKind::Periodical).text, u8("已经超过了期刊可借数量,不能够再借出了！"));

    // Removing a row by index frees its place under the limit. An index past the end returns false
    // and changes nothing.
    QVERIFY(m_desk->removeRow(0));
    QVERIFY(!m_desk->removeRow(5));
    QCOMPARE(m_desk->held(ItemKind::Periodical), 2);
    // The remaining rows shift up, so P2 is now row 0.
    QCOMPARE(m_desk->rows().at(0).number, u8("P2"));
    QVERIFY(m_desk->addItem(u8("P3"), ItemKind::Periodical).isOk());
}

// Rows collected for one reader must pass the next reader's checks before they can be lent to him.
void tst_Lending::newReaderRechecksTheList() {
    QVERIFY(addType(db(), u8("教师"), {{u8("无限制"), true}}));
    QVERIFY(addType(db(), u8("学生"), {{u8("书籍借出册数"), 2}}));
    QVERIFY(addReader(db(), u8("T1"), u8("教师")));
    QVERIFY(addReader(db(), u8("S1"), u8("学生")));
    QVERIFY(addReader(db(), u8("S2"), u8("学生"), {{u8("读者状态"), u8("挂失")}}));
    for (const char* n : {"B1", "B2", "B3"}) {
        QVERIFY(addItem(db(), ItemKind::Book, u8(n)));
    }
    QVERIFY(addLoan(db(), ItemKind::Book, u8("S1"), u8("B2"), QDate(2023, 1, 1), QDate(2023, 1, 31), 0, u8("已归还")));
    // T1's type has 无限制, so all three books are accepted for him.
    QVERIFY(m_desk->lookupReader(u8("T1")).outcome.isOk());
    for (const char* n : {"B1", "B2", "B3"}) {
        QVERIFY(m_desk->addItem(u8(n), ItemKind::Book).isOk());
    }

    // Looking up S1 runs the collected list through his checks and returns one outcome for each
    // row that needs the operator.
    LendingDesk::Lookup l = m_desk->lookupReader(u8("S1"));
    QVERIFY(l.outcome.isOk());
    QCOMPARE(l.recheck.size(), 2);
    QCOMPARE(l.recheck.at(0).kind, Kind::Question); // he had B2 before: asked again, kept until No
    QCOMPARE(l.recheck.at(0).itemNumber, u8("B2"));
    // B3 would be S1's third book under a limit of 2, so it is dropped. B1 passes silently,
    // leaving B1 and B2.
    QCOMPARE(l.recheck.at(1).text, u8("已经超过了书籍可借数量,不能够再借出了！"));
    QCOMPARE(l.recheck.at(1).itemNumber, u8("B3"));
    QCOMPARE(m_desk->rows().size(), 2);
    QCOMPARE(m_desk->held(ItemKind::Book), 2);
    // Removing B2 by number is how the operator answers No to the question about it.
    QVERIFY(m_desk->removeItem(u8("B2")));
    QCOMPARE(m_desk->rows().size(), 1);

    // A reader who may not borrow at all empties the list, with one box.
    l = m_desk->lookupReader(u8("S2"));
    QVERIFY(l.outcome.isOk());
    QCOMPARE(l.recheck.size(), 1);
    QCOMPARE(l.recheck.at(0).text, u8("该读者已经挂失！不能够借出图书！"));
    QVERIFY(m_desk->rows().isEmpty());
}

void tst_Lending::saveRefusesWithoutReaderOrRows() {
    QVERIFY(addType(db(), u8("学生")));
    QVERIFY(addReader(db(), R1, u8("学生")));
    // No reader has been looked up, so the save is refused before the list is examined.
    Outcome o = m_desk->save();
    QCOMPARE(o.kind, Kind::MessageBox);
    QCOMPARE(o.text, u8("没有选择读者！"));
    QCOMPARE(o.icon, Outcome::Icon::Error);
    QCOMPARE(o.focus, Outcome::Focus::ReaderNumber);
    QVERIFY(m_desk->lookupReader(R1).outcome.isOk());
    // With a reader but an empty list, the save is refused with a different message.
    o = m_desk->save();
    QCOMPARE(o.text, u8("请输入借出明细！"));
    QCOMPARE(o.icon, Outcome::Icon::Error);
}

void tst_Lending::failureInTheMiddleRollsBackEveryLoan() {
    QVERIFY(addType(db(), u8("学生")));
    QVERIFY(addReader(db(), R1, u8("学生")));
    // Three copies of B1 let the check see the count return to 3 after the rollback.
    QVERIFY(addItem(db(), ItemKind::Book, u8("B1"), 3, 3));
    QVERIFY(addItem(db(), ItemKind::Periodical, u8("P1")));
    QVERIFY(m_desk->lookupReader(R1).outcome.isOk());
    QVERIFY(m_desk->addItem(u8("B1"), ItemKind::Book).isOk());
    QVERIFY(m_desk->addItem(u8("P1"), ItemKind::Periodical).isOk());
    // The book is written first; the periodical's loan table is gone when its turn comes.
    QVERIFY(db().exec(u8("DROP TABLE 期刊借阅记录")).ok());

    // The whole save is one transaction, so the book loan and copy change written before the
    // failure are undone.
    const Outcome o = m_desk->save();
    QCOMPARE(o.kind, Kind::MessageBox);
    QCOMPARE(o.text, u8("保存失败！请检查服务器和网络是否正常！"));
    QCOMPARE(remaining(db(), ItemKind::Book, u8("B1")), 3);
    QCOMPARE(remaining(db(), ItemKind::Periodical, u8("P1")), 1);
    QCOMPARE(shelfState(db(), ItemKind::Book, u8("B1")), u8("在馆"));
    QCOMPARE(openLoans(db(), ItemKind::Book, u8("B1")), 0);
    // The window keeps what it showed.
    QVERIFY(m_desk->reader());
    QCOMPARE(m_desk->rows().size(), 2);
}

void tst_Lending::copyTakenByAnotherDeskRefusesTheWholeSave() {
    QVERIFY(addType(db(), u8("学生")));
    QVERIFY(addReader(db(), R1, u8("学生")));
    QVERIFY(addReader(db(), u8("R002"), u8("学生")));
    // A1 has both copies free, while LAST has one of three left.
    QVERIFY(addItem(db(), ItemKind::Book, u8("A1"), 2, 2));
    QVERIFY(addItem(db(), ItemKind::Book, u8("LAST"), 3, 1));
    // A second connection to the same database stands for another lending desk, with its own
    // service, operator 李四, and the shared clock.
    std::unique_ptr<Database> other = m_db->openAnother();
    QVERIFY(other);
    CirculationService otherService(*other, m_clock, u8("李四"), false);
    LendingDesk otherDesk(otherService);

    QVERIFY(m_desk->lookupReader(R1).outcome.isOk());
    QVERIFY(m_desk->addItem(u8("A1"), ItemKind::Book).isOk());
    QVERIFY(m_desk->addItem(u8("LAST"), ItemKind::Book).isOk());
    QVERIFY(otherDesk.lookupReader(u8("R002")).outcome.isOk());
    // Each desk accepted LAST because copies are checked when an item is added. The other desk
    // saves first and takes the last copy.
    QVERIFY(otherDesk.addItem(u8("LAST"), ItemKind::Book).isOk());
    QVERIFY(CirculationService::isSaved(otherDesk.save()));

    // The copies are checked again on save. LAST, at list row 1, has none left, so the whole save
    // is refused.
    const Outcome o = m_desk->save();
    QCOMPARE(o.kind, Kind::Notice);
    QCOMPARE(o.text, u8("没有此编号图书或者已经全部借出，请重新输入！"));
    QCOMPARE(o.listRow, 1);
    QCOMPARE(remaining(db(), ItemKind::Book, u8("LAST")), 0);
    // A1 was not lent either: its copies and open loans are unchanged, and LAST's only open loan
    // belongs to the other desk.
    QCOMPARE(remaining(db(), ItemKind::Book, u8("A1")), 2);
    QCOMPARE(openLoans(db(), ItemKind::Book, u8("A1")), 0);
    QCOMPARE(openLoans(db(), ItemKind::Book, u8("LAST")), 1);
    // The list stays as it was, so the operator can remove the refused row.
    QCOMPARE(m_desk->rows().size(), 2);
}

// Runs the tests with a core application object and no GUI.
QTEST_GUILESS_MAIN(tst_Lending)
#include "tst_lending.moc"
