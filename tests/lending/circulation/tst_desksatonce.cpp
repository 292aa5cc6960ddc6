/*
 * Checks that circulation desks running at the same time on separate connections never lend a copy
 * twice, never close a loan twice and never lose a balance change. `atOnce` starts one thread per
 * desk. Each thread opens its own connection from the shared `TestDatabase` config, runs the
 * test's callback and writes only its own slot in the result vector. The tests seed items and
 * loans, let each desk prepare its work and then meet at a `std::latch`, so the saves collide.
 * Afterwards they check the number of saves, the refusal texts and the totals in the database.
 */
#include "circulationfixture.h"
#include "lending/circulation/circulationservice.h"
#include "lending/circulation/lendingdesk.h"
#include "lending/circulation/returndesk.h"

#include <QTest>

#include <functional>
#include <latch>
#include <mutex>
#include <random>
#include <thread>

using namespace circulationtest;
using namespace lendora;
using namespace lendora::circulation;
using lendora::test::MockClock;
using lendora::test::TestDatabase;

namespace {

// Loans seeded as due 2024-01-31 are five days overdue on this date, which gives the 2.50 fine in
// `loanIsClosedOnce` (0.50 × 5).
const QDate Today(2024, 2, 5);

// What one desk saw: its save outcome, or the reason it never got to save.
struct DeskResult {
    // True only when the text the desk returned equals `CirculationService::savedText()`.
    bool saved = false;
    // Holds the save outcome text, the refusal text or the connection error.
    QString text;
};

// Runs `desks` desks at once, each on its own connection in its own thread, as several machines do.
// `work` runs the desk and returns the text of its last outcome.
std::vector<DeskResult> atOnce(const TestDatabase& t, int desks, const std::function<QString(int, Database&)>& work) {
    // The vector is sized before any thread starts, so each thread's reference into it stays valid
    // and no two threads write the same element.
    std::vector<DeskResult> results(static_cast<size_t>(desks));
    std::vector<std::thread> threads;
    for (int i = 0; i < desks; ++i) {
        // Captures by reference are valid because every thread is joined before `atOnce` returns.
        threads.emplace_back([&, i] {
            auto opened = Database::open(t.config());
            DeskResult& r = results[static_cast<size_t>(i)];
            // A failed open leaves `saved` false and puts the error in `text`, so the callers'
            // checks on unsaved texts fail visibly.
            if (!opened) {
                r.text = QStringLiteral("connection: ") + opened.error().description;
                return;
            }
            r.text = work(i, *opened.value());
            r.saved = r.text == CirculationService::savedText();
        });
    }
    // `results` is read only after every thread has finished.
    for (std::thread& thread : threads) {
        thread.join();
    }
    return results;
}

int savedCount(const std::vector<DeskResult>& results) {
    return int(std::count_if(results.cbegin(), results.cend(), [](const DeskResult& r) { return r.saved; }));
}

} // namespace

// Several desks on one database: no copy lent twice, no loan closed twice, no balance change lost.
class tst_DesksAtOnce : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs `init` before each test function, so every test starts from an empty, unseeded
    // database. The rent of 0.10 and the fine of 0.50 set here produce the 5.50 charged per
    // overdue return below.
    void init() {
        TestDatabase::Options options;
        options.seed = false;
        m_db = std::make_unique<TestDatabase>(options);
        LENDORA_VERIFY_DB(*m_db);
        m_clock.set(QDateTime(Today, QTime(10, 0)));
        QVERIFY(addType(
            db(), u8("学生"),
            {{u8("书籍借出册数"), 50}, {u8("书籍每日租金"), money("0.10")}, {u8("书籍超期罚款"), money("0.50")}}));
        // Creates readers R0 to R3, one for each desk.
        for (int i = 0; i < Desks; ++i) {
            QVERIFY(addReader(db(), reader(i), u8("学生")));
        }
    }
    void cleanup() { m_db.reset(); }

    void lastCopyIsLentOnce();
    void loanIsClosedOnce();
    void chargesToOneReaderAllCount();
    void lendingAndReturningKeepsTheBooks();

private:
    // This value sizes the threads, the readers and each latch. A latch that receives fewer
    // arrivals than its count makes `arrive_and_wait` block forever.
    static constexpr int Desks = 4;
    // For example, `reader(2)` gives "R2".
    static QString reader(int i) { return u8("R%1").arg(i); }
    Database& db() { return m_db->db(); }

    std::unique_ptr<TestDatabase> m_db;
    MockClock m_clock;
};

void tst_DesksAtOnce::lastCopyIsLentOnce() {
    // The checks below expect no copies left and one open loan after exactly one save.
    QVERIFY(addItem(db(), ItemKind::Book, u8("LAST"), 3, 1));
    // Every desk finishes its lookup and `addItem` before any desk saves, so the race is decided
    // at save time.
    std::latch ready(Desks);
    const auto results = atOnce(*m_db, Desks, [&](int i, Database& conn) {
        CirculationService service(conn, m_clock, u8("台%1").arg(i), false);
        LendingDesk desk(service);
        QString refused;
        if (!desk.lookupReader(reader(i)).outcome.isOk()) {
            refused = u8("lookup failed");
        } else if (Outcome o = desk.addItem(u8("LAST"), ItemKind::Book); !o.isOk()) {
            refused = o.text;
        }
        // A refused desk still arrives here; if it returned early, the latch would never reach
        // zero and the other desks would hang.
        ready.arrive_and_wait();
        return refused.isEmpty() ? desk.save().text : refused;
    });
    // Exactly one desk lends the copy. Every other desk must end with the "none left" refusal,
    // whether it came from `addItem` or from `save`.
    QCOMPARE(savedCount(results), 1);
    for (const DeskResult& r : results) {
        if (!r.saved) {
            QCOMPARE(r.text, u8("没有此编号图书或者已经全部借出，请重新输入！"));
        }
    }
    QCOMPARE(remaining(db(), ItemKind::Book, u8("LAST")), 0);
    QCOMPARE(openLoans(db(), ItemKind::Book, u8("LAST")), 1);
}

// Only R0 holds the loan on B1, but each desk looks up its own reader and tries to return B1. Any
// desk that does not save must end with the same refusal text.
void tst_DesksAtOnce::loanIsClosedOnce() {
    QVERIFY(addItem(db(), ItemKind::Book, u8("B1"), 1, 0));
    QVERIFY(addLoan(db(), ItemKind::Book, reader(0), u8("B1"), QDate(2024, 1, 1), QDate(2024, 1, 31)));
    std::latch ready(Desks);
    const auto results = atOnce(*m_db, Desks, [&](int i, Database& conn) {
        CirculationService service(conn, m_clock, u8("台%1").arg(i), false);
        ReturnDesk desk(service, ReturnDesk::Mode::Return);
        QString refused;
        if (!desk.lookupReader(reader(i)).isOk()) {
            refused = u8("lookup failed");
        } else if (Outcome o = desk.addItem(u8("B1"), ItemKind::Book); !o.isOk()) {
            refused = o.text;
        }
        ready.arrive_and_wait();
        return refused.isEmpty() ? desk.save().text : refused;
    });
    QCOMPARE(savedCount(results), 1);
    for (const DeskResult& r : results) {
        if (!r.saved) {
            QCOMPARE(r.text, u8("没有借出此编号，请重新输入！"));
        }
    }
    QCOMPARE(remaining(db(), ItemKind::Book, u8("B1")), 1);
    // Exactly one loan row is marked returned.
    QCOMPARE(scalar(db(), u8("SELECT COUNT(*) FROM 书籍借阅记录 WHERE 是否归还 = ?"), {u8("已归还")}).toInt(), 1);
    // 3.00 rent and 2.50 fine, charged once in all.
    Money charged;
    // Summing each reader's drop from 100 catches the charge whichever reader it landed on: 3.00
    // rent + 2.50 fine = 5.50.
    for (int i = 0; i < Desks; ++i) {
        charged += Money::fromYuan(100) - balance(db(), reader(i));
    }
    QCOMPARE(charged.toString(), u8("5.50"));
    // Rent and fine are two ledger rows, written once.
    QCOMPARE(scalar(db(), u8("SELECT COUNT(*) FROM 费用明细")).toInt(), 2);
}

// Four books are lent to R0, and each desk returns a different one for R0. All four saves must
// succeed, and a lost update would show up as a balance that is too high.
void tst_DesksAtOnce::chargesToOneReaderAllCount() {
    for (int i = 0; i < Desks; ++i) {
        QVERIFY(addItem(db(), ItemKind::Book, u8("B%1").arg(i), 1, 0));
        QVERIFY(addLoan(db(), ItemKind::Book, reader(0), u8("B%1").arg(i), QDate(2024, 1, 1), QDate(2024, 1, 31)));
    }
    std::latch ready(Desks);
    const auto results = atOnce(*m_db, Desks, [&](int i, Database& conn) {
        CirculationService service(conn, m_clock, u8("台%1").arg(i), false);
        ReturnDesk desk(service, ReturnDesk::Mode::Return);
        QString refused;
        if (!desk.lookupReader(reader(0)).isOk()) {
            refused = u8("lookup failed");
        } else if (Outcome o = desk.addItem(u8("B%1").arg(i), ItemKind::Book); !o.isOk()) {
            refused = o.text;
        }
        ready.arrive_and_wait();
        return refused.isEmpty() ? desk.save().text : refused;
    });
    QCOMPARE(savedCount(results), Desks);
    // 55000 units is the 5.50 per overdue book, charged four times against R0's 100.
    QCOMPARE(balance(db(), reader(0)).toString(), (Money::fromYuan(100) - Money::fromUnits(55000 * Desks)).toString());
    // Two rows, rent and fine, for each returned book.
    QCOMPARE(scalar(db(), u8("SELECT COUNT(*) FROM 费用明细 WHERE 读者编号 = ?"), {reader(0)}).toInt(), 2 * Desks);
}

// Desks lend and return the same few titles as fast as they can. Afterwards every title's copies
// match its open loans, and every balance matches the ledger.
void tst_DesksAtOnce::lendingAndReturningKeepsTheBooks() {
    const QStringList titles{u8("T0"), u8("T1"), u8("T2")};
    for (const QString& title : titles) {
        // Two copies per title, so later `remaining` must stay within 0 to 2.
        QVERIFY(addItem(db(), ItemKind::Book, title, 2, 1));
        // One copy of each out since January: whoever returns it pays rent and a fine.
        QVERIFY(addLoan(db(), ItemKind::Book, reader(0), title, QDate(2024, 1, 1), QDate(2024, 1, 31)));
    }
    std::mutex failuresLock;
    QStringList failures;
    const auto results = atOnce(*m_db, Desks, [&](int i, Database& conn) {
        CirculationService service(conn, m_clock, u8("台%1").arg(i), i % 2 == 0);
        // A fixed seed per desk replays the same choices for each desk, though the interleaving of
        // the threads still varies.
        std::mt19937 random(static_cast<unsigned>(i) + 7u);
        int saves = 0;
        for (int round = 0; round < 12; ++round) {
            const QString title = titles.at(int(random() % 3));
            Outcome o;
            if (random() % 2 == 0) {
                LendingDesk desk(service);
                desk.lookupReader(reader(i));
                o = desk.addItem(title, ItemKind::Book, true);
                if (o.isOk()) {
                    o = desk.save();
                }
            } else {
                ReturnDesk desk(service, ReturnDesk::Mode::Return);
                desk.lookupReader(reader(i));
                o = desk.addItem(title, ItemKind::Book);
                if (o.isOk()) {
                    o = desk.save();
                }
            }
            // Refusals are expected under contention. Only the save-failed text is recorded as a
            // failure.
            saves += CirculationService::isSaved(o) ? 1 : 0;
            if (o.text == CirculationService::saveFailedText()) {
                // `failures` is shared by all desk threads, so it is guarded by the mutex.
                const std::lock_guard<std::mutex> lock(failuresLock);
                failures << u8("desk %1 round %2").arg(i).arg(round);
            }
        }
        // The callback returns "N saves", which the test parses below. `saved` stays false for
        // these results.
        return u8("%1 saves").arg(saves);
    });
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u8(", "))));
    // The desks did get work done: this is not a run of refusals only.
    int saves = 0;
    for (const DeskResult& r : results) {
        // Takes N from "N saves"; a connection error text parses as 0.
        saves += r.text.section(QLatin1Char(' '), 0, 0).toInt();
    }
    // At least 12 of the 48 rounds must have saved.
    QVERIFY(saves >= Desks * 3);

    for (const QString& title : titles) {
        const int left = remaining(db(), ItemKind::Book, title);
        QVERIFY2(left >= 0 && left <= 2, qPrintable(title));
        // Every copy that is out has exactly one open loan.
        QCOMPARE(2 - left, openLoans(db(), ItemKind::Book, title));
    }
    for (int i = 0; i < Desks; ++i) {
        // The balance must equal 100 less that reader's rent and fine rows, so no charge reached
        // the balance without a ledger row, or the other way round.
        const Money booked = Money::fromVariant(
            scalar(db(), u8("SELECT COALESCE(SUM(金额), 0) FROM 费用明细 WHERE 读者编号 = ? AND 项目 IN (?, ?)"),
                   {reader(i), u8("租金"), u8("超期罚款")}));
        QCOMPARE(balance(db(), reader(i)).toString(), (Money::fromYuan(100) - booked).toString());
    }
}

QTEST_GUILESS_MAIN(tst_DesksAtOnce)
#include "tst_desksatonce.moc"
