/*
 * Checks which card-loss buttons a reader's state enables, and that CardLossService moves a reader
 * between 正常 and 挂失 but refuses to release a 注销 card. Each test gets a fresh TestDatabase from
 * init, dropped again in cleanup.
 */
#include "lending/readers/cardlossservice.h"
#include "readersfixture.h"

using namespace readerstest;
using namespace lendora;
using namespace lendora::readers;
using lendora::test::TestDatabase;

// Card loss and release on both engines.
class tst_CardLoss : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    // Dropping the database after each test keeps one test's rows out of the next.
    void cleanup() { m_db.reset(); }

    void buttonStates_data();
    void buttonStates();
    void reportLostThenRelease();
    void aCancelledCardIsLeftAlone();

private:
    Database& db() { return m_db->db(); }
    QString state(const QString& number) {
        return scalar(db(), u8("SELECT 读者状态 FROM 读者资料 WHERE 读者编号 = ?"), {number}).toString();
    }
    std::unique_ptr<TestDatabase> m_db;
};

void tst_CardLoss::init() {
    m_db = std::make_unique<TestDatabase>();
    LENDORA_VERIFY_DB(*m_db);
}

void tst_CardLoss::buttonStates_data() {
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("reportLost");
    QTest::addColumn<bool>("release");
    // clang-format off
    QTest::newRow("no reader shown") << false << QString()   << false << false;
    QTest::newRow("正常")            << true  << u8("正常")  << true  << false;
    QTest::newRow("挂失")            << true  << u8("挂失")  << false << true;
    QTest::newRow("注销")            << true  << u8("注销")  << false << false;
    QTest::newRow("empty state")     << true  << QString()   << false << false;
    QTest::newRow("other text")      << true  << u8("正常 ") << false << false;
    // clang-format on
}

void tst_CardLoss::buttonStates() {
    QFETCH(bool, shown);
    QFETCH(QString, state);
    QFETCH(bool, reportLost);
    QFETCH(bool, release);
    // An unshown reader is passed as nullopt, which is not the same as a shown reader whose state
    // is empty.
    const CardLossButtons b = cardLossButtons(shown ? std::optional<QString>(state) : std::nullopt);
    QCOMPARE(b.reportLost, reportLost);
    QCOMPARE(b.release, release);
}

void tst_CardLoss::reportLostThenRelease() {
    QVERIFY(addReader(db(), u8("R1"), "10"));
    // An open loan is added so the test can show that reporting and releasing touch only the state
    // column.
    QVERIFY(insert(db(), "书籍借阅记录", {{u8("读者编号"), u8("R1")}, {u8("是否归还"), u8("未归还")}}));
    CardLossService service(db());
    const Outcome lost = service.reportLost(u8("R1"));
    QVERIFY(lost.saved);
    QCOMPARE(lost.text, u8("修改成功"));
    QCOMPARE(state(u8("R1")), u8("挂失"));
    // Once lost, the buttons computed from the stored state offer release only.
    QCOMPARE(cardLossButtons(state(u8("R1"))), (CardLossButtons{false, true}));
    QVERIFY(service.release(u8("R1")).saved);
    QCOMPARE(state(u8("R1")), u8("正常"));
    // Nothing else is written: the loan stays open, no fee.
    QCOMPARE(count(db(), "书籍借阅记录", u8("R1")), 1);
    QCOMPARE(count(db(), "费用明细", u8("R1")), 0);
    QCOMPARE(balance(db(), u8("R1")), yuan("10"));
}

void tst_CardLoss::aCancelledCardIsLeftAlone() {
    QVERIFY(addReader(db(), u8("R1"), "0", "注销"));
    // A window that still shows the reader as lost must not bring a cancelled card back.
    const Outcome out = CardLossService(db()).release(u8("R1"));
    // Release is refused for a 注销 card and its state stays as it was.
    QVERIFY(!out.saved);
    QCOMPARE(state(u8("R1")), u8("注销"));
}

QTEST_GUILESS_MAIN(tst_CardLoss)
#include "tst_cardloss.moc"
