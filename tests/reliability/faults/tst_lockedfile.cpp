#include "lending/circulation/circulationfixture.h"
#include "lending/circulation/circulationservice.h"
#include "lending/circulation/lendingdesk.h"
#include "lending/readers/accountservice.h"
#include "lending/readers/readerservice.h"
#include "lending/shell/desk.h"
#include "reliability/faults/faultsconfig.h"

#include <QTest>

using namespace circulationtest;
using namespace lendora;
using namespace Qt::StringLiterals;
using lendora::test::MockClock;
using lendora::test::TestDatabase;

namespace {

const QString Busy = u"数据库正被其他程序使用，请稍后再试！"_s;

// What a desk's save said and whether it claims to have saved.
struct Said {
    QString text;
    bool saved = false;
};

} // namespace

// The library file locked by another program (a desk in a long save, a copy tool): the desk's saves
// wait their busy time, then are refused in the desk's own words and change nothing; once the
// other program lets go the same save goes through.
class tst_LockedFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup() {
        m_desk.reset();
        m_db.reset();
    }

    void saveRefusedWhileLocked_data();
    void saveRefusedWhileLocked();
    void deskOpensWhileLocked();

private:
    Said save(const QString& operation);
    // The figures a refused save must leave alone.
    QStringList figures();

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<Database> m_desk; // the desk's connection, with a short busy wait
    MockClock m_clock{QDateTime(QDate(2026, 3, 2), QTime(10, 0))};
};

void tst_LockedFile::init() {
    m_db = std::make_unique<TestDatabase>();
    LENDORA_VERIFY_DB(*m_db);
    QVERIFY(addType(m_db->db(), u"学生"_s));
    QVERIFY(addReader(m_db->db(), u"R1"_s, u"学生"_s));
    QVERIFY(addItem(m_db->db(), ItemKind::Book, u"B1"_s, 2, 2));
    db::ConnectionConfig config = m_db->config();
    config.busyTimeoutMs = 300;
    auto opened = Database::open(config);
    QVERIFY2(opened.ok(), qPrintable(opened.error().description));
    m_desk = opened.take();
}

Said tst_LockedFile::save(const QString& operation) {
    if (operation == u"lend"_s) {
        circulation::CirculationService service(*m_desk, m_clock, u"甲"_s, false);
        circulation::LendingDesk desk(service);
        if (!desk.lookupReader(u"R1"_s).outcome.isOk() || !desk.addItem(u"B1"_s, ItemKind::Book).isOk()) {
            return {u"lookup failed"_s};
        }
        const circulation::Outcome o = desk.save();
        return {o.text, circulation::CirculationService::isSaved(o)};
    }
    if (operation == u"reader add"_s) {
        readers::ReaderService service(*m_desk, m_clock, 1);
        auto proposal = service.propose();
        if (!proposal) {
            return {db::ReportError(proposal.error()).text};
        }
        readers::ReaderRecord r;
        r.number = proposal.value().number;
        r.name = u"新读者"_s;
        r.type = u"学生"_s;
        r.state = u"正常"_s;
        r.balance = u"10.00"_s;
        const readers::Outcome o = service.add(r, std::nullopt, proposal.value().counter);
        return {o.text, o.saved};
    }
    readers::AccountService service(*m_desk, m_clock, u"甲"_s);
    readers::AccountRequest request;
    request.number = u"R1"_s;
    request.amount = u"20"_s;
    const readers::Outcome o = service.book(readers::AccountOperation::Recharge, request);
    return {o.text, o.saved};
}

QStringList tst_LockedFile::figures() {
    Database& d = m_db->db();
    return {scalar(d, u"SELECT 馆内剩余 FROM 书籍资料 WHERE 书籍编号 = 'B1'"_s).toString(),
            scalar(d, u"SELECT COUNT(*) FROM 书籍借阅记录"_s).toString(),
            scalar(d, u"SELECT COUNT(*) FROM 读者资料"_s).toString(),
            balance(d, u"R1"_s).toString(),
            scalar(d, u"SELECT COUNT(*) FROM 费用明细"_s).toString(),
            scalar(d, u"SELECT COUNT(*) FROM 读者充值"_s).toString(),
            QString::number(readers::ReaderService(d, m_clock, 1).propose().value().counter)};
}

void tst_LockedFile::saveRefusedWhileLocked_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("refusal");
    // The circulation and money windows have their own failure text; the record windows go
    // through the shared error reporter.
    QTest::newRow("lend") << u"lend"_s << circulation::CirculationService::saveFailedText();
    QTest::newRow("reader add") << u"reader add"_s << Busy;
    QTest::newRow("recharge") << u"recharge"_s << readers::saveFailedText();
}

void tst_LockedFile::saveRefusedWhileLocked() {
    QFETCH(QString, operation);
    QFETCH(QString, refusal);
    const QStringList before = figures();

    auto holder = std::make_unique<faults::Helper>(QStringList{u"hold-lock"_s, m_db->config().filePath});
    QVERIFY2(holder->waitForLine(u"locked"_s), qPrintable(holder->output()));
    const Said refused = save(operation);
    QVERIFY2(!refused.saved, qPrintable(refused.text));
    QCOMPARE(refused.text, refusal);
    QVERIFY2(!refused.text.contains(u"locked"_s, Qt::CaseInsensitive), qPrintable(refused.text));

    holder->write("go\n");
    QVERIFY(holder->waitForLine(u"released"_s));
    QCOMPARE(holder->finish(), 0);
    QCOMPARE(figures(), before);

    const Said saved = save(operation);
    QVERIFY2(saved.saved, qPrintable(saved.text));
    QVERIFY(figures() != before);
}

void tst_LockedFile::deskOpensWhileLocked() {
    m_desk.reset();
    faults::Helper holder({u"hold-lock"_s, m_db->config().filePath});
    QVERIFY2(holder.waitForLine(u"locked"_s), qPrintable(holder.output()));
    db::ConnectionConfig config = m_db->config();
    config.busyTimeoutMs = 300;
    // Another desk's write does not keep this one from starting and reading.
    auto opened = Database::open(config);
    QVERIFY2(opened.ok(), qPrintable(opened.error().description));
    m_desk = opened.take();
    auto options = shell::readSystemOptions(*m_desk);
    QVERIFY2(options.ok(), qPrintable(options.error().description));
    QCOMPARE(m_desk->scalar(u"SELECT 读者姓名 FROM 读者资料 WHERE 读者编号 = ?"_s, {u"R1"_s}).value().toString(),
             u"读者R1"_s);
    // Its first write is refused in its own words.
    auto written = m_desk->exec(u"UPDATE 读者资料 SET 备注 = ? WHERE 读者编号 = ?"_s, {u"x"_s, u"R1"_s});
    QVERIFY(!written.ok());
    QCOMPARE(db::ReportError(written.error()).text, Busy);
}

QTEST_GUILESS_MAIN(tst_LockedFile)
#include "tst_lockedfile.moc"
