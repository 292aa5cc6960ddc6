/*
 * Drives ReturnDesk in its Return and Renewal modes against an unseeded test database. Each test
 * creates items and open loans, mostly for readers A and B of type 学生, whose rates init sets. It
 * then looks up a reader, adds item numbers and saves. Checks cover the computed rent and fine,
 * the shown reader's balance and fee ledger, copy counts, shelf state, and the closed or extended
 * loan rows. Each test builds its own CirculationService through service(), optionally on a second
 * connection to act as another desk. The expected balances show readers starting at 100.00.
 */
#include "circulationfixture.h"
#include "lending/circulation/circulationservice.h"
#include "lending/circulation/returndesk.h"

#include <QTest>

using namespace circulationtest;
using namespace lendora;
using namespace lendora::circulation;
using lendora::test::MockClock;
using lendora::test::TestDatabase;
using Kind = Outcome::Kind;
using Mode = ReturnDesk::Mode;

// Lets ItemKind be a QTest data column read back with QFETCH.
Q_DECLARE_METATYPE(lendora::circulation::ItemKind)

namespace {
const QString A = QStringLiteral("A001");
const QString B = QStringLiteral("B001");
} // namespace

// Taking items back and renewing them.
class tst_Returns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and each data row. The expected amounts throughout come from today
    // being 2024-02-05 and from the 学生 rates set here.
    void init() {
        TestDatabase::Options options;
        options.seed = false;
        m_db = std::make_unique<TestDatabase>(options);
        LENDORA_VERIFY_DB(*m_db);
        m_clock.set(QDateTime(QDate(2024, 2, 5), QTime(16, 0)));
        QVERIFY(addType(db(), u8("学生"),
                        {{u8("书籍每日租金"), money("0.10")},
                         {u8("书籍超期罚款"), money("0.50")},
                         {u8("期刊每日租金"), money("0.20")},
                         {u8("期刊超期罚款"), money("1.00")}}));
        QVERIFY(addReader(db(), A, u8("学生")));
        QVERIFY(addReader(db(), B, u8("学生")));
    }
    void cleanup() { m_db.reset(); }

    void returnChargesRentAndFine_data();
    void returnChargesRentAndFine();
    void holdingModeDecidesTheShelfState_data();
    void holdingModeDecidesTheShelfState();
    void shownReaderIsChargedAndHisOwnLoanTakenFirst();
    void rowsKeptForTheNextReaderTakeHisRates();
    void refusalsAndDuplicates();
    void selectAllTwiceAddsNothingNew();
    void failureInTheMiddleRollsBackEverything();
    void loanClosedByAnotherDeskRefusesTheSave();

    void renewalChecks_data();
    void renewalChecks();
    void renewalMovesTheOldDueDateOnly_data();
    void renewalMovesTheOldDueDateOnly();

private:
    Database& db() { return m_db->db(); }
    // Makes a service with operator 王五. holdingMode decides the shelf state on return, and `on`
    // places the service on another connection instead of the test's own.
    std::unique_ptr<CirculationService> service(bool holdingMode = false, Database* on = nullptr) {
        return std::make_unique<CirculationService>(on ? *on : db(), m_clock, u8("王五"), holdingMode);
    }

    std::unique_ptr<TestDatabase> m_db;
    MockClock m_clock;
};

// A book lent on 2024-01-01, due 2024-01-31 (rent 0.10 a day, fine 0.50), and a periodical lent the
// same day, due 2024-01-16 (rent 0.20, fine 1.00), returned together or alone on `returned`.
void tst_Returns::returnChargesRentAndFine_data() {
    QTest::addColumn<QDate>("returned");
    QTest::addColumn<bool>("withPeriodical");
    QTest::addColumn<QString>("rentTotal");
    QTest::addColumn<QString>("fineTotal");
    QTest::addColumn<QString>("balanceAfter");
    QTest::addColumn<QStringList>("ledgerRows");
    // clang-format off
    QTest::newRow("book before it is due")  << QDate(2024, 1, 10) << false << u8("0.900") << u8("0.000") << u8("99.10")
                                            << QStringList{u8("租金 0.90")};
    QTest::newRow("book five days overdue") << QDate(2024, 2, 5)  << false << u8("3.000") << u8("2.500") << u8("94.50")
                                            << QStringList{u8("租金 3.00"), u8("超期罚款 2.50")};
    // On the due date there is no overdue day, so there is no fine.
    QTest::newRow("book on its due date")   << QDate(2024, 1, 31) << false << u8("3.000") << u8("0.000") << u8("97.00")
                                            << QStringList{u8("租金 3.00")};
    // Returned on the loan day, nothing is charged, the balance stays 100.00, and no ledger row is
    // written.
    QTest::newRow("on the loan day")        << QDate(2024, 1, 1)  << true  << u8("0.000") << u8("0.000") << u8("100.00")
                                            << QStringList{};
    // periodical: rent 15 days × 0.20, fine 20 days × 1.00, at its own rates
    QTest::newRow("both, periodical rates") << QDate(2024, 2, 5)  << true  << u8("6.000") << u8("22.500") << u8("71.50")
                                            << QStringList{u8("租金 6.00"), u8("超期罚款 22.50")};
    // clang-format on
}

void tst_Returns::returnChargesRentAndFine() {
    QFETCH(QDate, returned);
    QFETCH(bool, withPeriodical);
    QFETCH(QString, rentTotal);
    QFETCH(QString, fineTotal);
    QFETCH(QString, balanceAfter);
    QFETCH(QStringList, ledgerRows);
    // Each item has no copy left because its only copy is lent.
    QVERIFY(addItem(db(), ItemKind::Book, u8("B1"), 1, 0));
    QVERIFY(addItem(db(), ItemKind::Periodical, u8("P1"), 1, 0));
    QVERIFY(addLoan(db(), ItemKind::Book, A, u8("B1"), QDate(2024, 1, 1), QDate(2024, 1, 31)));
    QVERIFY(addLoan(db(), ItemKind::Periodical, A, u8("P1"), QDate(2024, 1, 1), QDate(2024, 1, 16)));
    // The return time of day is set late; it does not change the days counted.
    m_clock.set(QDateTime(returned, QTime(17, 45)));
    auto s = service();
    ReturnDesk desk(*s, Mode::Return);
    // Only the book is added unless the row includes the periodical. When it does not, the
    // periodical's loan stays open.
    QVERIFY(desk.lookupReader(A).isOk());
    QVERIFY(desk.addItem(u8("B1"), ItemKind::Book).isOk());
    if (withPeriodical) {
        QVERIFY(desk.addItem(u8("P1"), ItemKind::Periodical).isOk());
    }
    // formatRentTotal shows the totals with three decimals.
    QCOMPARE(formatRentTotal(desk.totals().rent), rentTotal);
    QCOMPARE(formatRentTotal(desk.totals().fine), fineTotal);
    // A copy of the first row is kept so its charge can be compared with what the save writes.
    const ReturnRow row = desk.rows().at(0);

    QVERIFY(CirculationService::isSaved(desk.save()));
    QCOMPARE(balance(db(), A).toString(), balanceAfter);
    QCOMPARE(ledger(db(), A), ledgerRows);
    // The returned copy is counted back. With the only copy home, the shelf state is 在馆.
    QCOMPARE(remaining(db(), ItemKind::Book, u8("B1")), 1);
    QCOMPARE(shelfState(db(), ItemKind::Book, u8("B1")), u8("在馆"));
    QCOMPARE(openLoans(db(), ItemKind::Periodical, u8("P1")), withPeriodical ? 0 : 1);

    db::Query q(db(), u8("SELECT * FROM 书籍借阅记录 WHERE 书籍编号 = ?"), {u8("B1")});
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.text(u8("是否归还")), u8("已归还"));
    QCOMPARE(q.date(u8("归还日期")), returned);
    // The return date is stored at midnight.
    QCOMPARE(q.dateTime(u8("归还日期")).time(), QTime(0, 0));
    // The loan row holds the same days and amounts the desk computed before saving.
    QCOMPARE(q.integer(u8("借出天数")), row.charge.daysOut);
    QCOMPARE(q.money(u8("租金金额")), row.charge.rent);
    QCOMPARE(q.integer(u8("超期天数")), row.charge.overdueDays);
    QCOMPARE(q.money(u8("罚款金额")), row.charge.fine);
    QCOMPARE(q.text(u8("归还操作员")), u8("王五"));
    q.finish();
    // Ledger rows carry the reader's name, type and department, the operator, and the return day.
    // 读者A001 and the empty department are what the helper stores for A.
    if (!ledgerRows.isEmpty()) {
        db::Query l(db(), u8("SELECT * FROM 费用明细 WHERE 读者编号 = ? ORDER BY ID"), {A});
        QVERIFY(l.exec() && l.next());
        QCOMPARE(l.text(u8("读者姓名")), u8("读者A001"));
        QCOMPARE(l.text(u8("读者类型")), u8("学生"));
        QCOMPARE(l.text(u8("单位部门")), QString());
        QCOMPARE(l.text(u8("操作员")), u8("王五"));
        QCOMPARE(l.date(u8("日期")), returned);
    }
}

// A title of three copies with two lent out (to A and to B).
void tst_Returns::holdingModeDecidesTheShelfState_data() {
    QTest::addColumn<bool>("holdingMode");
    QTest::addColumn<QString>("afterFirst");
    QTest::addColumn<QString>("afterSecond");
    // With holding mode off, the first return leaves the state 借出 because a copy is still out;
    // only the return that brings all three home sets 在馆. With it on, 在馆 is set at the first
    // return.
    QTest::newRow("off: only the last copy home") << false << u8("借出") << u8("在馆");
    QTest::newRow("on: at once") << true << u8("在馆") << u8("在馆");
}

void tst_Returns::holdingModeDecidesTheShelfState() {
    QFETCH(bool, holdingMode);
    QFETCH(QString, afterFirst);
    QFETCH(QString, afterSecond);
    // Three copies: one on the shelf, one lent to A, and one lent to B.
    QVERIFY(addItem(db(), ItemKind::Book, u8("T3"), 3, 1));
    QVERIFY(addLoan(db(), ItemKind::Book, A, u8("T3"), QDate(2024, 2, 1), QDate(2024, 3, 1)));
    QVERIFY(addLoan(db(), ItemKind::Book, B, u8("T3"), QDate(2024, 2, 1), QDate(2024, 3, 1)));
    auto s = service(holdingMode);
    ReturnDesk desk(*s, Mode::Return);
    const QStringList order{A, B};
    const QStringList expected{afterFirst, afterSecond};
    // A returns first, then B. Each return raises remaining by one, to 2 and then 3.
    for (int i = 0; i < 2; ++i) {
        QVERIFY(desk.lookupReader(order.at(i)).isOk());
        QVERIFY(desk.addItem(u8("T3"), ItemKind::Book).isOk());
        // The row's borrower is the reader looked up, since each of them holds his own loan of T3.
        QCOMPARE(desk.rows().at(0).borrower, order.at(i));
        QVERIFY(CirculationService::isSaved(desk.save()));
        QCOMPARE(remaining(db(), ItemKind::Book, u8("T3")), 2 + i);
        QCOMPARE(shelfState(db(), ItemKind::Book, u8("T3")), expected.at(i));
    }
}

// The item comes back whoever borrowed it, and the reader shown pays; when he holds a loan under the
// number himself, that is the one closed.
void tst_Returns::shownReaderIsChargedAndHisOwnLoanTakenFirst() {
    QVERIFY(addItem(db(), ItemKind::Book, u8("X"), 1, 0));
    // T2 has two copies, both lent, one to A and one to B.
    QVERIFY(addItem(db(), ItemKind::Book, u8("T2"), 2, 0));
    QVERIFY(addLoan(db(), ItemKind::Book, A, u8("X"), QDate(2024, 1, 1), QDate(2024, 1, 31)));
    QVERIFY(addLoan(db(), ItemKind::Book, A, u8("T2"), QDate(2024, 1, 20), QDate(2024, 2, 19)));
    QVERIFY(addLoan(db(), ItemKind::Book, B, u8("T2"), QDate(2024, 1, 25), QDate(2024, 2, 24)));
    auto s = service();
    ReturnDesk desk(*s, Mode::Return);
    QVERIFY(desk.lookupReader(B).isOk());
    QVERIFY(desk.addItem(u8("X"), ItemKind::Book).isOk());
    QVERIFY(desk.addItem(u8("T2"), ItemKind::Book).isOk());
    // X is lent only to A, so its row names A as borrower even though B is shown. T2 takes B's own
    // loan, lent on 2024-01-25.
    QCOMPARE(desk.rows().at(0).borrower, A);
    QCOMPARE(desk.rows().at(1).borrower, B);
    QCOMPARE(desk.rows().at(1).lent, QDate(2024, 1, 25));
    QVERIFY(CirculationService::isSaved(desk.save()));

    // X: 30 days rent 3.00 + 5 days fine 2.50; T2 (B's own): 11 days rent 1.10.
    QCOMPARE(balance(db(), B).toString(), u8("93.40"));
    QCOMPARE(balance(db(), A).toString(), u8("100.00"));
    QCOMPARE(ledger(db(), B), (QStringList{u8("租金 4.10"), u8("超期罚款 2.50")}));
    QVERIFY(ledger(db(), A).isEmpty());
    // A's own loan of T2 is the one still open.
    QCOMPARE(scalar(db(), u8("SELECT 读者编号 FROM 书籍借阅记录 WHERE 书籍编号 = ? AND 是否归还 = ?"),
                    {u8("T2"), u8("未归还")})
                 .toString(),
             A);
}

void tst_Returns::rowsKeptForTheNextReaderTakeHisRates() {
    QVERIFY(addType(db(), u8("馆员"))); // no rent, no fine
    QVERIFY(addReader(db(), u8("S001"), u8("馆员")));
    QVERIFY(addItem(db(), ItemKind::Book, u8("X"), 1, 0));
    QVERIFY(addLoan(db(), ItemKind::Book, A, u8("X"), QDate(2024, 1, 1), QDate(2024, 1, 31)));
    auto s = service();
    ReturnDesk desk(*s, Mode::Return);
    QVERIFY(desk.lookupReader(A).isOk());
    // A's rates give rent of 30 days = 3.00 plus a fine of 5 days = 2.50 for X.
    QVERIFY(desk.addItem(u8("X"), ItemKind::Book).isOk());
    QCOMPARE(formatAmount(desk.totals().total()), u8("5.50"));
    // A failed lookup leaves the list as it is.
    QVERIFY(!desk.lookupReader(u8("NOSUCH")).isOk());
    QCOMPARE(desk.rows().size(), 1);
    // Looking up another reader keeps the rows and recomputes them with his type's rates. 馆员 has
    // none, so the total is 0.00 while the 5 overdue days remain.
    QVERIFY(desk.lookupReader(u8("S001")).isOk());
    QCOMPARE(desk.rows().size(), 1);
    QCOMPARE(formatAmount(desk.totals().total()), u8("0.00"));
    QCOMPARE(desk.rows().at(0).charge.overdueDays, 5);
    // The new reader is the one charged, at zero, and A's loan of X is closed.
    QVERIFY(CirculationService::isSaved(desk.save()));
    QCOMPARE(balance(db(), u8("S001")).toString(), u8("100.00"));
    QCOMPARE(openLoans(db(), ItemKind::Book, u8("X")), 0);
}

void tst_Returns::refusalsAndDuplicates() {
    QVERIFY(addItem(db(), ItemKind::Book, u8("B1"), 1, 0));
    // GONE has a copy on the shelf but no loan, ORPHAN has a loan but no item row, and NOSUCH has
    // neither.
    QVERIFY(addItem(db(), ItemKind::Book, u8("GONE"), 1, 1));
    QVERIFY(addLoan(db(), ItemKind::Book, A, u8("B1"), QDate(2024, 2, 1), QDate(2024, 3, 1)));
    QVERIFY(addLoan(db(), ItemKind::Book, A, u8("ORPHAN"), QDate(2024, 2, 1), QDate(2024, 3, 1)));
    // The state and card are not looked at when items come back.
    QVERIFY(db().exec(u8("UPDATE 读者资料 SET 读者状态 = ?, 有效日期 = ? WHERE 读者编号 = ?"),
                      {u8("挂失"), QDate(2020, 1, 1), A})
                .ok());
    auto s = service();
    ReturnDesk desk(*s, Mode::Return);
    // Items cannot be added before a reader is looked up.
    QCOMPARE(desk.addItem(u8("B1"), ItemKind::Book).text, u8("没有选择读者！"));
    QVERIFY(desk.lookupReader(A).isOk());
    // All three numbers get the same refusal as a 3000 ms notice.
    for (const char* number : {"GONE", "ORPHAN", "NOSUCH"}) {
        const Outcome o = desk.addItem(u8(number), ItemKind::Book);
        QCOMPARE(o.kind, Kind::Notice);
        QCOMPARE(o.text, u8("没有借出此编号，请重新输入！"));
        QCOMPARE(o.sound, Sound::Refusal);
        QCOMPARE(o.durationMs, 3000);
    }
    // B1 is a book, so looking for it as a periodical finds no loan.
    QCOMPARE(desk.addItem(u8("B1"), ItemKind::Periodical).text, u8("没有借出此编号，请重新输入！"));
    // The number is trimmed before it is matched.
    QVERIFY(desk.addItem(u8(" B1 "), ItemKind::Book).isOk());
    const Outcome dup = desk.addItem(u8("B1"), ItemKind::Book);
    QCOMPARE(dup.text, u8("与列表中的第1项重复！"));
    QCOMPARE(dup.sound, Sound::Warning);
    // The duplicate's text counts from 1, while listRow counts from 0.
    QCOMPARE(dup.listRow, 0);
    QVERIFY(desk.removeRow(0));
    // Once the only row is removed, the save is refused for an empty list.
    QCOMPARE(desk.save().text, u8("请输入借出明细！"));
}

void tst_Returns::selectAllTwiceAddsNothingNew() {
    QVERIFY(addItem(db(), ItemKind::Book, u8("B1"), 1, 0));
    QVERIFY(addItem(db(), ItemKind::Book, u8("B2"), 1, 0));
    QVERIFY(addItem(db(), ItemKind::Periodical, u8("P1"), 1, 0));
    QVERIFY(addLoan(db(), ItemKind::Book, A, u8("B1"), QDate(2024, 1, 1), QDate(2024, 1, 31)));
    QVERIFY(addLoan(db(), ItemKind::Book, A, u8("B2"), QDate(2024, 2, 1), QDate(2024, 3, 2)));
    QVERIFY(addLoan(db(), ItemKind::Periodical, A, u8("P1"), QDate(2024, 2, 1), QDate(2024, 2, 16)));
    auto s = service();
    ReturnDesk desk(*s, Mode::Return);
    // Adding all open loans needs a reader shown in Return mode.
    QVERIFY(!desk.canAddAll());
    QVERIFY(desk.lookupReader(A).isOk());
    QVERIFY(desk.canAddAll());
    QVERIFY(desk.addItem(u8("B2"), ItemKind::Book).isOk());

    // B1 and P1 are added after the B2 already in the list. B2 is the only refusal, as a
    // duplicate.
    QList<Outcome> refusals = desk.addAllOpenLoans();
    QCOMPARE(refusals.size(), 1);
    QCOMPARE(refusals.at(0).text, u8("与列表中的第1项重复！"));
    QCOMPARE(desk.rows().size(), 3);
    QCOMPARE(desk.rows().at(2).kind, ItemKind::Periodical);
    // A second call finds all three open loans already listed and refuses each of them.
    refusals = desk.addAllOpenLoans();
    QCOMPARE(refusals.size(), 3);
    QCOMPARE(desk.rows().size(), 3);
    // B1: 3.00 + 2.50; B2 and P1 not yet due: 4 days at 0.10 and at 0.20
    QCOMPARE(formatRentTotal(desk.totals().rent), u8("4.200"));
    QCOMPARE(formatRentTotal(desk.totals().fine), u8("2.500"));
    QCOMPARE(formatAmount(desk.totals().total()), u8("6.70"));

    // Renewal mode does not add all open loans: the call returns no refusals and adds no rows.
    ReturnDesk renewals(*s, Mode::Renewal);
    QVERIFY(renewals.lookupReader(A).isOk());
    QVERIFY(!renewals.canAddAll());
    QVERIFY(renewals.addAllOpenLoans().isEmpty());
    QVERIFY(renewals.rows().isEmpty());
}

void tst_Returns::failureInTheMiddleRollsBackEverything() {
    QVERIFY(addItem(db(), ItemKind::Book, u8("B1"), 2, 0));
    QVERIFY(addItem(db(), ItemKind::Periodical, u8("P1"), 1, 0));
    QVERIFY(addLoan(db(), ItemKind::Book, A, u8("B1"), QDate(2024, 1, 1), QDate(2024, 1, 31)));
    // B1 is lent to both A and B, but only one B1 row is added for A.
    QVERIFY(addLoan(db(), ItemKind::Book, B, u8("B1"), QDate(2024, 1, 1), QDate(2024, 1, 31)));
    QVERIFY(addLoan(db(), ItemKind::Periodical, A, u8("P1"), QDate(2024, 1, 1), QDate(2024, 1, 16)));
    auto s = service();
    ReturnDesk desk(*s, Mode::Return);
    QVERIFY(desk.lookupReader(A).isOk());
    QVERIFY(desk.addItem(u8("B1"), ItemKind::Book).isOk());
    QVERIFY(desk.addItem(u8("P1"), ItemKind::Periodical).isOk());
    // Loans closed, copies back and the balance charged before the ledger is written; the ledger is gone.
    QVERIFY(db().exec(u8("DROP TABLE 费用明细")).ok());

    // The save is one transaction, so everything done before the ledger insert failed is undone.
    const Outcome o = desk.save();
    QCOMPARE(o.kind, Kind::MessageBox);
    QCOMPARE(o.text, u8("保存失败！请检查服务器和网络是否正常！"));
    // Both B1 loans and P1's loan are still open, no copy came back, the state stays 借出, and A is
    // not charged.
    QCOMPARE(openLoans(db(), ItemKind::Book, u8("B1")), 2);
    QCOMPARE(openLoans(db(), ItemKind::Periodical, u8("P1")), 1);
    QCOMPARE(remaining(db(), ItemKind::Book, u8("B1")), 0);
    QCOMPARE(remaining(db(), ItemKind::Periodical, u8("P1")), 0);
    QCOMPARE(shelfState(db(), ItemKind::Periodical, u8("P1")), u8("借出"));
    QCOMPARE(balance(db(), A).toString(), u8("100.00"));
    // The desk keeps the reader and both rows after the failure.
    QVERIFY(desk.reader());
    QCOMPARE(desk.rows().size(), 2);
}

void tst_Returns::loanClosedByAnotherDeskRefusesTheSave() {
    QVERIFY(addItem(db(), ItemKind::Book, u8("B1"), 1, 0));
    QVERIFY(addItem(db(), ItemKind::Book, u8("B2"), 1, 0));
    QVERIFY(addLoan(db(), ItemKind::Book, A, u8("B1"), QDate(2024, 1, 1), QDate(2024, 1, 31)));
    QVERIFY(addLoan(db(), ItemKind::Book, A, u8("B2"), QDate(2024, 1, 1), QDate(2024, 1, 31)));
    std::unique_ptr<Database> other = m_db->openAnother();
    QVERIFY(other);
    auto mine = service();
    // theirs uses the second connection, standing for another desk on the shared clock.
    auto theirs = service(false, other.get());
    ReturnDesk here(*mine, Mode::Return);
    ReturnDesk there(*theirs, Mode::Return);
    QVERIFY(here.lookupReader(A).isOk());
    QVERIFY(there.lookupReader(B).isOk());
    QVERIFY(here.addItem(u8("B1"), ItemKind::Book).isOk());
    QVERIFY(here.addItem(u8("B2"), ItemKind::Book).isOk());
    // Both desks list B2, which is A's loan. The other desk shows B and saves first, so B is
    // charged 3.00 + 2.50 and ends at 94.50.
    QVERIFY(there.addItem(u8("B2"), ItemKind::Book).isOk());
    QVERIFY(CirculationService::isSaved(there.save()));

    // B2's loan, at list row 1, is already closed by then, so the whole save is refused. B1 stays
    // open, B2's copy is counted back once, and A is not charged.
    const Outcome o = here.save();
    QCOMPARE(o.kind, Kind::Notice);
    QCOMPARE(o.text, u8("没有借出此编号，请重新输入！"));
    QCOMPARE(o.listRow, 1);
    QCOMPARE(openLoans(db(), ItemKind::Book, u8("B1")), 1);
    QCOMPARE(remaining(db(), ItemKind::Book, u8("B2")), 1);
    QCOMPARE(balance(db(), A).toString(), u8("100.00"));
    QCOMPARE(balance(db(), B).toString(), u8("94.50"));
}

// Adding a loan to the renewal list: reader checks first, then the loan, then its renewal limit.
void tst_Returns::renewalChecks_data() {
    QTest::addColumn<ItemKind>("kind");
    QTest::addColumn<bool>("unlimited");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("validInDays");
    // The number of renewals already made on the loan before the test tries one more.
    QTest::addColumn<int>("renewalsMade");
    QTest::addColumn<QString>("text"); // empty: added
    const ItemKind Bk = ItemKind::Book;
    const ItemKind Pd = ItemKind::Periodical;
    const QString normal = u8("正常");
    // Renewal refusal texts say 续借 where lending refusals say 借出.
    const QString expired = u8("该读者借阅证已经过期！不能够续借图书！");
    // clang-format off
    QTest::newRow("first renewal")                 << Bk << false << normal << 10 << 0 << QString();
    // With one renewal already made, a book is at its limit unless the type has 无限制.
    QTest::newRow("book at its limit")             << Bk << false << normal << 10 << 1 << u8("该书籍已经超过续借次数，不能够再续借！");
    QTest::newRow("book limit lifted by 无限制")    << Bk << true  << normal << 10 << 1 << QString();
    // 无限制 does not lift the periodical renewal limit.
    QTest::newRow("periodical at limit, 无限制")    << Pd << true  << normal << 10 << 1 << u8("该期刊已经超过续借次数，不能够再续借！");
    QTest::newRow("lost card")                     << Bk << false << u8("挂失") << 10 << 0 << u8("该读者已经挂失！不能够续借图书！");
    // A card whose 有效日期 is today has expired. 无限制 skips the date check, and a null date never
    // expires.
    QTest::newRow("card ends today")               << Bk << false << normal << 0 << 0 << expired;
    QTest::newRow("card ended, 无限制")             << Pd << true  << normal << -5 << 0 << QString();
    QTest::newRow("card without a date")           << Bk << false << normal << 9999 << 0 << QString();
    // clang-format on
}

void tst_Returns::renewalChecks() {
    QFETCH(ItemKind, kind);
    QFETCH(bool, unlimited);
    QFETCH(QString, state);
    QFETCH(int, validInDays);
    QFETCH(int, renewalsMade);
    QFETCH(QString, text);
    const QDate today = m_clock.today();
    // A type of its own lets 无限制 change per row without touching 学生.
    QVERIFY(addType(db(), u8("特殊"), {{u8("无限制"), unlimited}}));
    QVERIFY(addReader(db(), u8("C001"), u8("特殊"),
                      {{u8("读者状态"), state},
                       {u8("有效日期"), validInDays == 9999 ? QVariant() : QVariant(today.addDays(validInDays))}}));
    QVERIFY(addItem(db(), kind, u8("X1"), 1, 0));
    // The loan is 20 days old and due in 5 days, so only the reader and renewal checks can refuse
    // it.
    QVERIFY(addLoan(db(), kind, u8("C001"), u8("X1"), today.addDays(-20), today.addDays(5), renewalsMade));
    auto s = service();
    ReturnDesk desk(*s, Mode::Renewal);
    QVERIFY(desk.lookupReader(u8("C001")).isOk());

    const Outcome o = desk.addItem(u8("X1"), kind);
    QCOMPARE(o.text, text);
    QCOMPARE(desk.rows().size(), text.isEmpty() ? 1 : 0);
    if (!text.isEmpty()) {
        // Renewal refusals are message boxes and leave the list empty.
        QCOMPARE(o.kind, Kind::MessageBox);
        return;
    }
    QVERIFY(CirculationService::isSaved(desk.save()));
    // Saving a renewal adds one to 已经续借.
    QCOMPARE(scalar(db(), u8("SELECT 已经续借 FROM %1").arg(loanTable(kind))).toInt(), renewalsMade + 1);
}

// A renewal counts from the old due date; it changes neither the copies nor the balance nor the ledger.
void tst_Returns::renewalMovesTheOldDueDateOnly_data() {
    QTest::addColumn<ItemKind>("kind");
    QTest::addColumn<int>("renewDays");
    QTest::addColumn<QDate>("due");
    QTest::addColumn<QDate>("newDue");
    // clang-format off
    QTest::newRow("overdue book, 10 days")   << ItemKind::Book       << 10 << QDate(2024, 5, 1) << QDate(2024, 5, 11);
    QTest::newRow("no renewal days")         << ItemKind::Book       << 0  << QDate(2024, 5, 1) << QDate(2024, 5, 1);
    QTest::newRow("periodical, 7 days")      << ItemKind::Periodical << 7  << QDate(2024, 5, 28) << QDate(2024, 6, 4);
    // clang-format on
}

void tst_Returns::renewalMovesTheOldDueDateOnly() {
    QFETCH(ItemKind, kind);
    QFETCH(int, renewDays);
    QFETCH(QDate, due);
    QFETCH(QDate, newDue);
    m_clock.set(QDateTime(QDate(2024, 5, 10), QTime(8, 0)));
    // A book fine is set. Even so, renewing the book that is 9 days overdue leaves the balance and
    // ledger unchanged.
    QVERIFY(addType(
        db(), u8("续借"),
        {{u8("书籍续借天数"), renewDays}, {u8("期刊续借天数"), renewDays}, {u8("书籍超期罚款"), money("0.50")}}));
    QVERIFY(addReader(db(), u8("C001"), u8("续借")));
    // Two copies with one lent; a renewal leaves the count at 1.
    QVERIFY(addItem(db(), kind, u8("X1"), 2, 1));
    QVERIFY(addLoan(db(), kind, u8("C001"), u8("X1"), due.addDays(-30), due));
    auto s = service();
    ReturnDesk desk(*s, Mode::Renewal);
    QVERIFY(desk.lookupReader(u8("C001")).isOk());
    QVERIFY(desk.addItem(u8("X1"), kind).isOk());
    // The row shows the current due date before the save.
    QCOMPARE(desk.rows().at(0).due, due);

    QVERIFY(CirculationService::isSaved(desk.save()));
    db::Query q(db(), u8("SELECT * FROM %1").arg(loanTable(kind)));
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.date(u8("应还日期")), newDue);
    QCOMPARE(q.integer(u8("已经续借")), 1);
    QCOMPARE(q.text(u8("是否归还")), u8("未归还"));
    QVERIFY(q.isNull(u8("归还日期")));
    q.finish();
    QCOMPARE(remaining(db(), kind, u8("X1")), 1);
    QCOMPARE(balance(db(), u8("C001")).toString(), u8("100.00"));
    QVERIFY(ledger(db(), u8("C001")).isEmpty());
}

// Runs the tests with a core application object and no GUI.
QTEST_GUILESS_MAIN(tst_Returns)
#include "tst_returns.moc"
