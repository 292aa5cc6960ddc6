/*
 * Drives AccountService::book for recharges, refunds and fines against one reader, D1, and checks
 * the stored balance together with the two rows each booking writes, one in 读者充值 and one in 费用明细.
 * Requests come from request(), which copies the balance the window would show. The service runs
 * under a fixed clock and the operator 管理员, so dates and names can be compared exactly. Further
 * cases cover refusals that write nothing, a deposit changed by another connection, a failed
 * ledger insert and eight desks booking at once.
 */
#include "lending/readers/accountservice.h"
#include "readersfixture.h"

using namespace readerstest;
using namespace lendora;
using namespace lendora::readers;
using lendora::test::MockClock;
using lendora::test::TestDatabase;

// Registered so AccountOperation can serve as a QTest data column.
Q_DECLARE_METATYPE(lendora::readers::AccountOperation)

// Recharge, refund and fines on both engines: the balance and both booked rows.
class tst_ReaderAccount : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup() { m_db.reset(); }

    void bookings_data();
    void bookings();
    void refusals_data();
    void refusals();
    void fineFromADepositSpentMeanwhile();
    void failedLedgerInsertLeavesTheBalance();
    void desksAtOnceLoseNoBalanceChange();

private:
    Database& db() { return m_db->db(); }
    AccountService service() { return AccountService(db(), m_clock, u8("管理员")); }
    AccountRequest request(const QString& amount) {
        AccountRequest r;
        // The spaces around D1 show that the service trims the number before it looks the reader
        // up.
        r.number = u8(" D1 ");
        r.name = u8("读者D1");
        r.department = u8("三年级");
        r.type = u8("学生");
        r.amount = amount;
        r.remark = u8("备注");
        // Read when the request is built, so a later change made by another desk leaves this value
        // stale.
        r.shownBalance = balance(db(), u8("D1"));
        return r;
    }

    std::unique_ptr<TestDatabase> m_db;
    MockClock m_clock{QDateTime(QDate(2026, 3, 2), QTime(16, 45))};
};

void tst_ReaderAccount::init() {
    m_db = std::make_unique<TestDatabase>();
    LENDORA_VERIFY_DB(*m_db);
}

void tst_ReaderAccount::bookings_data() {
    QTest::addColumn<AccountOperation>("operation");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("fromDeposit");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("booked");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("ledgerRemark");
    using Op = AccountOperation;
    // clang-format off
    QTest::newRow("recharge 50 on 20")           << Op::Recharge << u8("20") << u8("50")  << QString()     << false << u8("70.00")  << u8("50.00")   << u8("充值")     << u8("备注");
    // Recharge and refund apply the typed amount as it is: 20 + (-5) = 15, and 30 - 100 = -70 with
    // no floor. A cash fine books +15 but leaves the balance alone, while a fine from the deposit
    // books -15, takes the balance to 15 - 15 = 0 and appends 从押金里扣除 to the ledger remark only.
    QTest::newRow("recharge -5 as typed")        << Op::Recharge << u8("20") << u8("-5")  << QString()     << false << u8("15.00")  << u8("-5.00")   << u8("充值")     << u8("备注");
    QTest::newRow("refund 100 on 30 goes below") << Op::Refund   << u8("30") << u8("100") << QString()     << false << u8("-70.00") << u8("-100.00") << u8("退款")     << u8("备注");
    QTest::newRow("damage fine 15 in cash")      << Op::Fine     << u8("20") << u8("15")  << u8("损坏罚款") << false << u8("20.00")  << u8("15.00")   << u8("损坏罚款") << u8("备注");
    QTest::newRow("loss fine 15 from 15.00")     << Op::Fine     << u8("15") << u8("15")  << u8("丢失罚款") << true  << u8("0.00")   << u8("-15.00")  << u8("丢失罚款") << u8("备注从押金里扣除");
    // A fine equal to the whole deposit is allowed, down to a single cent.
    QTest::newRow("fine of a cent on a cent")    << Op::Fine     << u8("0.01") << u8("0.01") << u8("丢失罚款") << true << u8("0.00") << u8("-0.01")  << u8("丢失罚款") << u8("备注从押金里扣除");
    // clang-format on
}

void tst_ReaderAccount::bookings() {
    QFETCH(AccountOperation, operation);
    QFETCH(QString, start);
    QFETCH(QString, amount);
    QFETCH(QString, reason);
    QFETCH(bool, fromDeposit);
    QFETCH(QString, after);
    QFETCH(QString, booked);
    QFETCH(QString, item);
    QFETCH(QString, ledgerRemark);
    // The start balance arrives as text and is handed to addReader as Latin-1 bytes.
    QVERIFY(addReader(db(), u8("D1"), start.toLatin1().constData()));
    AccountRequest r = request(amount);
    r.reason = reason;
    r.fromDeposit = fromDeposit;

    const Outcome out = service().book(operation, r);
    QVERIFY2(out.saved, qPrintable(out.text));
    QCOMPARE(out.text, u8("保存成功"));
    QCOMPARE(balance(db(), u8("D1")).toString(), after);

    // Exactly one 读者充值 row must exist, carrying the booked amount, the request's remark,
    // department and type, the operator and the clock's date.
    lendora::db::Query log(db(), u8("SELECT * FROM 读者充值 WHERE 读者编号 = ?"), {u8("D1")});
    QVERIFY(log.exec());
    QVERIFY(log.next());
    QCOMPARE(log.money(u8("充押金额")).toString(), booked);
    QCOMPARE(log.text(u8("备注")), u8("备注"));
    QCOMPARE(log.text(u8("操作员")), u8("管理员"));
    QCOMPARE(log.date(u8("充值日期")), QDate(2026, 3, 2));
    QCOMPARE(log.text(u8("单位部门")), u8("三年级"));
    QCOMPARE(log.text(u8("读者类型")), u8("学生"));
    QVERIFY(!log.next());

    // The matching 费用明细 row takes its item from the operation or from the fine's reason, and
    // carries the reader's name 读者D1.
    lendora::db::Query ledger(db(), u8("SELECT * FROM 费用明细 WHERE 读者编号 = ?"), {u8("D1")});
    QVERIFY(ledger.exec());
    QVERIFY(ledger.next());
    QCOMPARE(ledger.text(u8("项目")), item);
    QCOMPARE(ledger.money(u8("金额")).toString(), booked);
    QCOMPARE(ledger.text(u8("备注")), ledgerRemark);
    QCOMPARE(ledger.text(u8("操作员")), u8("管理员"));
    QCOMPARE(ledger.date(u8("日期")), QDate(2026, 3, 2));
    QCOMPARE(ledger.text(u8("读者姓名")), u8("读者D1"));
    QVERIFY(!ledger.next());
}

void tst_ReaderAccount::refusals_data() {
    QTest::addColumn<AccountOperation>("operation");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("fromDeposit");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("focus");
    using Op = AccountOperation;
    // clang-format off
    QTest::newRow("no reader")              << Op::Recharge << u8(" ")  << u8("5")     << QString()     << false << u8("没有选择读者！")       << int(Field::SearchNumber);
    // A blank number counts as no reader and sends focus to the search field; non-numeric text is
    // worded one way for a recharge and another for a refund or fine, and an empty amount fails
    // the same way as non-numeric text.
    QTest::newRow("recharge 12a")           << Op::Recharge << u8("D1") << u8("12a")   << QString()     << false << u8("充值金额输入不是数字！") << int(Field::Amount);
    QTest::newRow("refund 12a")             << Op::Refund   << u8("D1") << u8("12a")   << QString()     << false << u8("金额输入不是数字！")     << int(Field::Amount);
    QTest::newRow("fine empty amount")      << Op::Fine     << u8("D1") << QString()   << u8("丢失罚款") << false << u8("金额输入不是数字！")     << int(Field::Amount);
    QTest::newRow("fine without reason")    << Op::Fine     << u8("D1") << u8("5")     << QString()     << false << u8("请选择罚款原因")        << int(Field::Reason);
    // With 15 on deposit, both 15.01 and 16 are refused, while the bookings above show that an
    // amount equal to the balance passes.
    QTest::newRow("fine 15.01 from 15")     << Op::Fine     << u8("D1") << u8("15.01") << u8("丢失罚款") << true  << u8("押金余额不够,无法扣除！") << int(Field::Amount);
    QTest::newRow("fine 16 from 15")        << Op::Fine     << u8("D1") << u8("16")    << u8("损坏罚款") << true  << u8("押金余额不够,无法扣除！") << int(Field::Amount);
    // clang-format on
}

void tst_ReaderAccount::refusals() {
    QFETCH(AccountOperation, operation);
    QFETCH(QString, number);
    QFETCH(QString, amount);
    QFETCH(QString, reason);
    QFETCH(bool, fromDeposit);
    QFETCH(QString, message);
    QFETCH(int, focus);
    QVERIFY(addReader(db(), u8("D1"), "15"));
    AccountRequest r = request(amount);
    r.number = number;
    r.reason = reason;
    r.fromDeposit = fromDeposit;
    const Outcome out = service().book(operation, r);
    QVERIFY(!out.saved);
    QCOMPARE(out.text, message);
    QCOMPARE(int(out.focus), focus);
    // Every refusal leaves the balance at 15 and writes neither row.
    QCOMPARE(balance(db(), u8("D1")), yuan("15"));
    QCOMPARE(count(db(), "读者充值", u8("D1")), 0);
    QCOMPARE(count(db(), "费用明细", u8("D1")), 0);
}

void tst_ReaderAccount::fineFromADepositSpentMeanwhile() {
    QVERIFY(addReader(db(), u8("D1"), "15"));
    AccountRequest r = request(u8("15"));
    r.reason = AccountService::reasonLost();
    r.fromDeposit = true;
    // Another desk refunds a cent after this window showed 15.00.
    std::unique_ptr<Database> other = m_db->openAnother();
    QVERIFY(other);
    AccountRequest refund = request(u8("0.01"));
    QVERIFY(AccountService(*other, m_clock, u8("乙")).book(AccountOperation::Refund, refund).saved);

    // The window still shows 15.00 but the stored balance is 14.99, and the fine is refused, so
    // the deposit check reads the database rather than shownBalance.
    const Outcome out = service().book(AccountOperation::Fine, r);
    QVERIFY(!out.saved);
    QCOMPARE(out.text, u8("押金余额不够,无法扣除！"));
    QCOMPARE(balance(db(), u8("D1")), yuan("14.99"));
    QCOMPARE(count(db(), "费用明细", u8("D1")), 1); // the refund's row only
}

void tst_ReaderAccount::failedLedgerInsertLeavesTheBalance() {
    QVERIFY(addReader(db(), u8("D1"), "20"));
    // Dropping the ledger table makes the 费用明细 insert fail.
    QVERIFY(exec(db(), u8("DROP TABLE 费用明细")));
    const Outcome out = service().book(AccountOperation::Recharge, request(u8("50")));
    QVERIFY(!out.saved);
    QCOMPARE(out.kind, Outcome::Kind::MessageBox);
    QCOMPARE(out.text, u8("保存失败！请检查服务器和网络是否正常！"));
    // The balance and the 读者充值 row are left as before as well, so the booking's writes succeed or
    // fail together.
    QCOMPARE(balance(db(), u8("D1")), yuan("20"));
    QCOMPARE(count(db(), "读者充值", u8("D1")), 0);
}

void tst_ReaderAccount::desksAtOnceLoseNoBalanceChange() {
    QVERIFY(addReader(db(), u8("D1"), "25"));
    const AccountRequest base = request(u8("10"));
    // Four desks recharge 10 each, four take a fine of 10 from the deposit that every one of them
    // saw as 25: the recharges all count, and no fine takes money that is no longer there.
    const QStringList results = atOnce(*m_db, 8, [&](int i, Database& desk) {
        AccountRequest r = base;
        AccountService s(desk, m_clock, u8("台%1").arg(i));
        // Even desks recharge and odd desks fine, four of each; all copy base, whose shown balance
        // is 25.
        if (i % 2 == 0) {
            return s.book(AccountOperation::Recharge, r).text;
        }
        r.reason = AccountService::reasonLost();
        r.fromDeposit = true;
        return s.book(AccountOperation::Fine, r).text;
    });
    // Each recharge writes one 费用明细 row, so rows beyond four are the fines that went through; with
    // three fines there are 7 rows, 7 successes and a balance of 25 + 40 - 30 = 35.
    const int fines = count(db(), "费用明细", u8("D1")) - 4;
    QCOMPARE(results.count(u8("保存成功")), 4 + fines);
    QCOMPARE(balance(db(), u8("D1")), yuan("25") + yuan("40") - yuan("10") * fines);
    QVERIFY(!balance(db(), u8("D1")).isNegative());
    // A refused fine writes no 读者充值 row either.
    QCOMPARE(count(db(), "读者充值", u8("D1")), 4 + fines);
}

QTEST_GUILESS_MAIN(tst_ReaderAccount)
#include "tst_readeraccount.moc"
