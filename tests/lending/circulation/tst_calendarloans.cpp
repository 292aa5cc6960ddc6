#include "circulationfixture.h"
#include "lending/circulation/calendar.h"
#include "lending/circulation/circulationservice.h"
#include "lending/circulation/lendingdesk.h"
#include "lending/circulation/returndesk.h"

#include <QTest>

using namespace circulationtest;
using namespace lendora;
using namespace lendora::circulation;
using lendora::test::MockClock;
using lendora::test::TestDatabase;

namespace {
const QString A = QStringLiteral("A001");
QDate day(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd"));
}
} // namespace

// The opening calendar kept in the library database, and the desks following it: lending and
// renewal move a due date off a closed day, returning fines open days only.
class tst_CalendarLoans : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        TestDatabase::Options options;
        options.seed = false;
        m_db = std::make_unique<TestDatabase>(options);
        LENDORA_VERIFY_DB(*m_db);
        QVERIFY(addType(db(), u8("学生"),
                        {{u8("书籍借出册数"), 5},
                         {u8("书籍续借天数"), 13},
                         {u8("书籍每日租金"), money("0.10")},
                         {u8("书籍超期罚款"), money("0.50")}}));
        QVERIFY(addReader(db(), A, u8("学生")));
        m_clock.set(QDateTime(QDate(2026, 3, 2), QTime(10, 0))); // a Monday
    }
    void cleanup() {
        m_service.reset();
        m_db.reset();
    }

    void lendingAndRenewalMoveOffClosedDays();
    void returnFinesOpenDaysOnly_data();
    void returnFinesOpenDaysOnly();
    void editsSplitClosuresAndOpenWeeklyDays();
    void refusedEditsChangeNothing();

private:
    Database& db() { return m_db->db(); }
    CirculationService& service() {
        if (!m_service) {
            m_service = std::make_unique<CirculationService>(db(), m_clock, u8("王五"), false);
        }
        return *m_service;
    }
    QDate dueOf(const QString& item) {
        return scalar(db(), u8("SELECT 应还日期 FROM 书籍借阅记录 WHERE 书籍编号 = ? AND 是否归还 = ?"),
                      {item, u8("未归还")})
            .toDate();
    }
    void lend(const QString& item) {
        LendingDesk desk(service());
        QVERIFY(desk.lookupReader(A).outcome.isOk());
        const Outcome added = desk.addItem(item, ItemKind::Book);
        QVERIFY2(added.isOk(), qPrintable(added.text));
        QVERIFY(CirculationService::isSaved(desk.save()));
    }

    std::unique_ptr<TestDatabase> m_db;
    MockClock m_clock;
    std::unique_ptr<CirculationService> m_service;
};

void tst_CalendarLoans::lendingAndRenewalMoveOffClosedDays() {
    CalendarService calendar(db());
    QVERIFY(calendar.setWeeklyClosed({7}));
    QVERIFY(calendar.close(day("2026-04-01"), day("2026-04-03"), u8("清明")));
    QVERIFY(addItem(db(), ItemKind::Book, u8("B1")));
    QVERIFY(addItem(db(), ItemKind::Book, u8("B2")));
    QVERIFY(addItem(db(), ItemKind::Book, u8("B3")));

    // 30 days from 2026-03-02 is 04-01, closed to 04-03; 04-04 is a Saturday and open.
    lend(u8("B1"));
    QCOMPARE(dueOf(u8("B1")), day("2026-04-04"));

    // Lent on Saturday 03-07 the loan ends on Monday 04-06; renewed for 13 days from there it would
    // end on Sunday 04-19 and moves to Monday 04-20.
    m_clock.set(QDateTime(QDate(2026, 3, 7), QTime(10, 0)));
    lend(u8("B2"));
    QCOMPARE(dueOf(u8("B2")), day("2026-04-06"));
    {
        ReturnDesk desk(service(), ReturnDesk::Mode::Renewal);
        QVERIFY(desk.lookupReader(A).isOk());
        QVERIFY(desk.addItem(u8("B2"), ItemKind::Book).isOk());
        QVERIFY(CirculationService::isSaved(desk.save()));
    }
    QCOMPARE(dueOf(u8("B2")), day("2026-04-20"));

    // Keep: the due date stays on the closed day.
    QVERIFY(calendar.setRules(DueOnClosedDay::Keep, FineDays::OpenDays));
    m_clock.set(QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    lend(u8("B3"));
    QCOMPARE(dueOf(u8("B3")), day("2026-04-01"));
}

// A book lent 2026-01-05 and due Friday 2026-01-16, the library shut on Sundays and for the winter
// vacation 01-17..02-28, back on Tuesday 03-03: two open days late (03-02, 03-03), 46 calendar days.
void tst_CalendarLoans::returnFinesOpenDaysOnly_data() {
    QTest::addColumn<bool>("calendarDays");
    QTest::addColumn<int>("overdue");
    QTest::addColumn<QString>("fine");
    QTest::addColumn<QString>("balanceAfter");
    QTest::newRow("open days") << false << 2 << u8("1.00") << u8("97.90");
    QTest::newRow("calendar days") << true << 46 << u8("23.00") << u8("75.90");
}

void tst_CalendarLoans::returnFinesOpenDaysOnly() {
    QFETCH(bool, calendarDays);
    QFETCH(int, overdue);
    QFETCH(QString, fine);
    QFETCH(QString, balanceAfter);
    CalendarService calendar(db());
    QVERIFY(calendar.setWeeklyClosed({7}));
    QVERIFY(calendar.close(day("2026-01-17"), day("2026-02-28"), u8("寒假")));
    QVERIFY(
        calendar.setRules(DueOnClosedDay::MoveToOpenDay, calendarDays ? FineDays::CalendarDays : FineDays::OpenDays));
    QVERIFY(addItem(db(), ItemKind::Book, u8("B1"), 1, 0));
    QVERIFY(addLoan(db(), ItemKind::Book, A, u8("B1"), day("2026-01-05"), day("2026-01-16")));
    m_clock.set(QDateTime(QDate(2026, 3, 3), QTime(10, 0)));

    ReturnDesk desk(service(), ReturnDesk::Mode::Return);
    QVERIFY(desk.lookupReader(A).isOk());
    QVERIFY(desk.addItem(u8("B1"), ItemKind::Book).isOk());
    const Charge shown = desk.rows().first().charge;
    QCOMPARE(shown.overdueDays, qint64(overdue));
    QCOMPARE(shown.closedDaysSkipped, qint64(46 - overdue));
    QCOMPARE(shown.rent.toString(2), u8("1.10")); // rent counts the 11 calendar days to the due date
    QVERIFY(CirculationService::isSaved(desk.save()));

    lendora::db::Query q(db(), u8("SELECT 超期天数, 罚款金额, 借出天数 FROM 书籍借阅记录 WHERE 书籍编号 = ?"),
                         {u8("B1")});
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.integer(u8("超期天数")), qint64(overdue));
    QCOMPARE(q.money(u8("罚款金额")).toString(2), fine);
    QCOMPARE(q.integer(u8("借出天数")), qint64(57));
    QCOMPARE(balance(db(), A).toString(2), balanceAfter);
    QCOMPARE(ledger(db(), A), (QStringList{u8("租金 1.10"), u8("超期罚款 ") + fine}));
}

void tst_CalendarLoans::editsSplitClosuresAndOpenWeeklyDays() {
    CalendarService calendar(db());
    QVERIFY(calendar.setWeeklyClosed({7}));
    QVERIFY(calendar.close(day("2026-07-04"), day("2026-08-31"), u8("暑假")));
    // Opening two days in the middle leaves the vacation in two parts, both named.
    QVERIFY(calendar.open(day("2026-07-20"), day("2026-07-21")));
    // Sunday 07-26 opened: the closure is split again and the weekly closing day opened by hand.
    QVERIFY(calendar.open(day("2026-07-26"), day("2026-07-26")));

    // Another desk reads the same calendar.
    auto other = m_db->openAnother();
    QVERIFY(other);
    lendora::db::DbResult<Calendar> loaded = CalendarService(*other).load();
    QVERIFY(loaded);
    QStringList spans;
    for (const ClosedSpan& s : loaded.value().closures()) {
        spans << s.first.toString(Qt::ISODate) + u8("..") + s.last.toString(Qt::ISODate) + u8(" ") + s.name;
    }
    QCOMPARE(spans, (QStringList{u8("2026-07-04..2026-07-19 暑假"), u8("2026-07-22..2026-07-25 暑假"),
                                 u8("2026-07-27..2026-08-31 暑假")}));
    QCOMPARE(loaded.value().openedDays(), QList<QDate>{day("2026-07-26")});
    QVERIFY(loaded.value().isOpen(day("2026-07-26")));
    QVERIFY(!loaded.value().isOpen(day("2026-08-02")));

    // Closing the opened Sunday again takes the opening away.
    QVERIFY(calendar.close(day("2026-07-26"), day("2026-07-26"), u8("暑假")));
    QVERIFY(!calendar.load().value().isOpen(day("2026-07-26")));
    QVERIFY(calendar.load().value().openedDays().isEmpty());

    // The month view's click: a Sunday opens and closes again without leaving rows behind; a
    // Monday closes as a day without a name and opens again.
    const auto rows = [&] {
        return scalar(db(), u8("SELECT COUNT(*) FROM lendora_closed_days")).toInt();
    };
    const int before = rows();
    QVERIFY(calendar.toggle(day("2026-09-06")));
    QVERIFY(calendar.load().value().isOpen(day("2026-09-06")));
    QVERIFY(calendar.toggle(day("2026-09-06")));
    QVERIFY(!calendar.load().value().isOpen(day("2026-09-06")));
    QVERIFY(calendar.toggle(day("2026-09-07")));
    QCOMPARE(calendar.load().value().closedReason(day("2026-09-07")), u8("闭馆"));
    QVERIFY(calendar.toggle(day("2026-09-07")));
    QVERIFY(calendar.load().value().isOpen(day("2026-09-07")));
    QCOMPARE(rows(), before);
}

void tst_CalendarLoans::refusedEditsChangeNothing() {
    CalendarService calendar(db());
    QVERIFY(calendar.setWeeklyClosed({6, 7}));
    const CalendarService::Change backwards = calendar.close(day("2026-08-31"), day("2026-07-04"), u8("暑假"));
    QVERIFY(!backwards);
    QCOMPARE(backwards.error, u8("起始日期不能晚于截止日期！"));
    QVERIFY(!calendar.close(day("2026-01-01"), day("2040-01-01"), QString()));
    const CalendarService::Change everyDay = calendar.setWeeklyClosed({1, 2, 3, 4, 5, 6, 7});
    QCOMPARE(everyDay.error, u8("每周至少要有一天开馆！"));
    const Calendar c = calendar.load().value();
    QCOMPARE(c.weeklyClosed(), (QSet<int>{6, 7}));
    QVERIFY(c.closures().isEmpty());
}

QTEST_GUILESS_MAIN(tst_CalendarLoans)
#include "tst_calendarloans.moc"
