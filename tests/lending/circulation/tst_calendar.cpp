/*
 * Data-driven Qt tests of `Calendar` arithmetic, built from the short calendar text read by
 * `calendarOf`. They check how `dueDate` moves an end date off a closed day, and what
 * `computeCharge` reports for days out, rent, overdue days, fine and closed days skipped. A seeded
 * random test compares `isOpen` and `openDaysBetween` with a plain day-by-day walk. Two more tests
 * cover the reason text reported for a closed day and how `CalendarService::parseSpan` accepts or
 * rejects span text.
 */
#include "calendartext.h"
#include "lending/circulation/circulation.h"

#include <QRandomGenerator>
#include <QTest>

using lendora::Money;
using namespace lendora::circulation;
using circulationtest::calendarOf;

namespace {
// Text that is not a real "yyyy-MM-dd" date gives an invalid `QDate`.
QDate day(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd"));
}
QString t(const char* text) {
    return QString::fromUtf8(text);
}
} // namespace

// The opening calendar's arithmetic: due dates of a loan period, and the overdue days a fine counts.
class tst_Calendar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dueDate_data();
    void dueDate();
    void charge_data();
    void charge();
    void openDaysAgreeWithCountingDayByDay();
    void closedReasonNamesTheClosure();
    void parseSpan_data();
    void parseSpan();
};

// Each row adds `loanDays` to `lent` and expects `dueDate` to return `due`. 2026-03-02 is a
// Monday, which fixes the weekdays used below.
void tst_Calendar::dueDate_data() {
    QTest::addColumn<QDate>("lent");
    QTest::addColumn<int>("loanDays");
    QTest::addColumn<QString>("calendar");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QDate>("due");
    // clang-format off
    QTest::newRow("empty calendar: 30 days from 2024-03-10") << day("2024-03-10") << 30 << t("")            << false << day("2024-04-09");
    // 2026-03-02 plus 27 days is Sunday 03-29. With Sundays closed it moves to Monday 03-30, while
    // `Keep` leaves it on 03-29.
    QTest::newRow("weekly closed Sunday moves to Monday")    << day("2026-03-02") << 27 << t("w7")          << false << day("2026-03-30");
    QTest::newRow("keep leaves the closed Sunday")           << day("2026-03-02") << 27 << t("w7")          << true  << day("2026-03-29");
    QTest::newRow("open due day stays")                      << day("2026-03-02") << 30 << t("w7")          << false << day("2026-04-01");
    // 2026-01-05 plus 30 days is 02-04, inside the vacation that runs to 02-28. The next day,
    // 03-01, is a Sunday, so the due date lands on 03-02. Opening 03-01 stops the move there.
    QTest::newRow("vacation then Sunday: the Monday after")  << day("2026-01-05") << 30 << t("2026-01-17..2026-02-28 寒假; w7") << false << day("2026-03-02");
    QTest::newRow("make-up Sunday opened ends the move")     << day("2026-01-05") << 30 << t("2026-01-17..2026-02-28 寒假; w7; +2026-03-01") << false << day("2026-03-01");
    QTest::newRow("holiday closure on the due day")          << day("2026-04-01") << 30 << t("2026-05-01..2026-05-05 劳动节") << false << day("2026-05-06");
    QTest::newRow("closure before the due day changes none") << day("2026-04-01") << 30 << t("2026-04-10..2026-04-12") << false << day("2026-05-01");
    // 2026-04-01 plus 30 days is Friday 05-01. 05-01 through 05-03 are closed by two spans and
    // Monday 05-04 by "w1", so the first open day is 05-05.
    QTest::newRow("two closures back to back")               << day("2026-04-01") << 30 << t("2026-05-01; 2026-05-02..2026-05-03; w1") << false << day("2026-05-05");
    // clang-format on
}

void tst_Calendar::dueDate() {
    QFETCH(QDate, lent);
    QFETCH(int, loanDays);
    QFETCH(QString, calendar);
    QFETCH(bool, keep);
    QFETCH(QDate, due);
    // Only the due-date rule varies between rows. Fine days stay at their default because
    // `dueDate` is the only call made.
    const Calendar c = calendarOf(calendar, keep ? DueOnClosedDay::Keep : DueOnClosedDay::MoveToOpenDay);
    QCOMPARE(c.dueDate(lent.addDays(loanDays)), due);
}

// Rent 0.10 and fine 0.50 a day.
void tst_Calendar::charge_data() {
    // Every row expects rent of 0.10 times the days out, capped at the days from lent to due. For
    // example, 35 days out against a 30-day loan gives 3.00. The fine is 0.50 times the overdue
    // days. In each row, `skipped` equals the days from due to return, minus `overdue`.
    QTest::addColumn<QDate>("lent");
    QTest::addColumn<QDate>("due");
    QTest::addColumn<QDate>("returned");
    QTest::addColumn<QString>("calendar");
    QTest::addColumn<bool>("calendarDays");
    QTest::addColumn<int>("daysOut");
    QTest::addColumn<QString>("rent");
    QTest::addColumn<int>("overdue");
    QTest::addColumn<QString>("fine");
    QTest::addColumn<int>("skipped");
    // clang-format off
    QTest::newRow("empty calendar, before due (Parts)")   << day("2024-01-01") << day("2024-01-31") << day("2024-01-10") << t("")     << false << 9  << t("0.90") << 0 << t("0.00") << 0;
    QTest::newRow("empty calendar, 5 days late (Parts)")  << day("2024-01-01") << day("2024-01-31") << day("2024-02-05") << t("")     << false << 35 << t("3.00") << 5 << t("2.50") << 0;
    QTest::newRow("returned on the due date")             << day("2024-01-01") << day("2024-01-31") << day("2024-01-31") << t("w6,7") << false << 30 << t("3.00") << 0 << t("0.00") << 0;
    // Due Friday 02-02 and back Monday 02-05. Under open days only 02-05 counts, giving 1 overdue
    // day and 2 skipped. Under calendar days all 3 count.
    QTest::newRow("weekend after due not counted")        << day("2024-01-01") << day("2024-02-02") << day("2024-02-05") << t("w6,7") << false << 35 << t("3.20") << 1 << t("0.50") << 2;
    QTest::newRow("calendar-days rule counts the weekend")<< day("2024-01-01") << day("2024-02-02") << day("2024-02-05") << t("w6,7") << true  << 35 << t("3.20") << 3 << t("1.50") << 0;
    QTest::newRow("returned on a closed day")             << day("2024-01-01") << day("2024-02-02") << day("2024-02-04") << t("w6,7") << false << 34 << t("3.20") << 0 << t("0.00") << 2;
    // A due date kept on closed Saturday 02-03 is treated as due on the next open day, Monday
    // 02-05. Back on Monday costs nothing, and back on Tuesday costs 1 day, with both weekend days
    // counted as skipped.
    QTest::newRow("kept due on Saturday, back Monday")    << day("2024-01-01") << day("2024-02-03") << day("2024-02-05") << t("w6,7") << false << 35 << t("3.30") << 0 << t("0.00") << 2;
    QTest::newRow("kept due on Saturday, back Tuesday")   << day("2024-01-01") << day("2024-02-03") << day("2024-02-06") << t("w6,7") << false << 36 << t("3.30") << 1 << t("0.50") << 2;
    // Due 01-16 and back 03-03 is 46 calendar days late. Only 03-02 and 03-03 are open, so 2
    // overdue days and 44 skipped. Opening Sunday 03-01 makes it 3 and 43.
    QTest::newRow("winter vacation not counted")          << day("2026-01-05") << day("2026-01-16") << day("2026-03-03") << t("2026-01-17..2026-02-28 寒假; w7") << false << 57 << t("1.10") << 2 << t("1.00") << 44;
    QTest::newRow("make-up Sunday counted")               << day("2026-01-05") << day("2026-01-16") << day("2026-03-03") << t("2026-01-17..2026-02-28 寒假; w7; +2026-03-01") << false << 57 << t("1.10") << 3 << t("1.50") << 43;
    // 2191 days late in all, of which 1521 are open, giving a fine of 760.50. Rent stops at the 30
    // days up to the due date, so 3.00.
    QTest::newRow("years late across a vacation")         << day("2019-12-04") << day("2020-01-03") << day("2026-01-02") << t("w6,7; 2023-07-01..2023-08-31 暑假") << false << 2221 << t("3.00") << 1521 << t("760.50") << 670;
    // clang-format on
}

void tst_Calendar::charge() {
    QFETCH(QDate, lent);
    QFETCH(QDate, due);
    QFETCH(QDate, returned);
    QFETCH(QString, calendar);
    QFETCH(bool, calendarDays);
    QFETCH(int, daysOut);
    QFETCH(QString, rent);
    QFETCH(int, overdue);
    QFETCH(QString, fine);
    QFETCH(int, skipped);
    const Calendar c =
        calendarOf(calendar, DueOnClosedDay::MoveToOpenDay, calendarDays ? FineDays::CalendarDays : FineDays::OpenDays);
    // Rent and fine per day are passed in as `Money`. The rule for counting fine days is carried
    // by the calendar.
    const Charge charge = computeCharge(lent, due, returned, *Money::parse(t("0.10")), *Money::parse(t("0.50")), c);
    QCOMPARE(charge.daysOut, qint64(daysOut));
    QCOMPARE(charge.rent.toString(2), rent);
    QCOMPARE(charge.overdueDays, qint64(overdue));
    QCOMPARE(charge.fine.toString(2), fine);
    QCOMPARE(charge.closedDaysSkipped, qint64(skipped));
}

// The counts come from arithmetic over weeks and a table of the dated entries; any slip at the
// edges of that table or of a week shows against a plain walk over the days.
void tst_Calendar::openDaysAgreeWithCountingDayByDay() {
    // A fixed seed makes every run build the same 60 calendars and probes, so a failure can be
    // repeated.
    QRandomGenerator random(20260713);
    const QDate base(2025, 12, 1);
    for (int round = 0; round < 60; ++round) {
        QSet<int> weekly;
        for (int d = 1; d <= 7; ++d) {
            if (random.bounded(4) == 0) {
                weekly.insert(d);
            }
        }
        weekly.remove(int(random.bounded(7)) + 1); // never all seven
        QList<ClosedSpan> spans;
        for (int i = int(random.bounded(4)); i > 0; --i) {
            // Spans start up to 200 days after `base` and last up to 41 days, so spans may overlap
            // each other and opened days.
            const QDate first = base.addDays(random.bounded(200));
            spans << ClosedSpan{i, first, first.addDays(random.bounded(40)), QString()};
        }
        QList<QDate> opened;
        for (int i = int(random.bounded(3)); i > 0; --i) {
            opened << base.addDays(random.bounded(200));
        }
        const Calendar c(weekly, spans, opened);
        // Precedence the calendar is expected to follow: an opened date beats any closure, and a
        // closure beats the weekly closing days.
        const auto openByHand = [&](const QDate& d) {
            if (opened.contains(d)) {
                return true;
            }
            for (const ClosedSpan& s : spans) {
                if (s.contains(d)) {
                    return false;
                }
            }
            return !weekly.contains(d.dayOfWeek());
        };
        for (int probe = 0; probe < 20; ++probe) {
            // Probes start up to 50 days before `base` and reach up to 400 days on, so they cross
            // span edges and run past every dated entry. The count covers `(from, to]`: `from`
            // excluded, `to` included.
            const QDate from = base.addDays(random.bounded(300) - 50);
            const QDate to = from.addDays(random.bounded(400));
            qint64 expected = 0;
            for (QDate d = from.addDays(1); d <= to; d = d.addDays(1)) {
                expected += openByHand(d) ? 1 : 0;
            }
            QCOMPARE(c.isOpen(to), openByHand(to));
            QCOMPARE(c.openDaysBetween(from, to), expected);
        }
    }
}

void tst_Calendar::closedReasonNamesTheClosure() {
    // The single-day closure 10-01 has no name in the text, so it reports "闭馆". Sunday 09-06 falls
    // only under the weekly rule and reports "每周闭馆". An open day reports an empty string.
    const Calendar c = calendarOf(t("w7; 2026-07-04..2026-08-31 暑假; 2026-10-01; +2026-07-05"));
    QCOMPARE(c.closedReason(day("2026-07-10")), t("暑假"));
    QCOMPARE(c.closedReason(day("2026-10-01")), t("闭馆"));
    QCOMPARE(c.closedReason(day("2026-09-06")), t("每周闭馆"));
    QCOMPARE(c.closedReason(day("2026-07-05")), QString()); // opened inside the vacation
    QCOMPARE(c.closedReason(day("2026-09-07")), QString());
    // A default calendar has no closed days, so `nextOpenDay` returns the given day unchanged.
    QVERIFY(!Calendar().hasClosedDays());
    QCOMPARE(Calendar().nextOpenDay(day("2026-09-06")), day("2026-09-06"));
}

void tst_Calendar::parseSpan_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("last");
    // Surrounding spaces are accepted. A date that does not exist, a range missing its end, or
    // another date form makes `parseSpan` return false.
    QTest::newRow("one day") << t("2026-10-01") << true << day("2026-10-01") << day("2026-10-01");
    QTest::newRow("range") << t(" 2026-07-04..2026-08-31 ") << true << day("2026-07-04") << day("2026-08-31");
    QTest::newRow("no such day") << t("2026-02-30") << false << QDate() << QDate();
    QTest::newRow("half a range") << t("2026-07-04..") << false << QDate() << QDate();
    QTest::newRow("other form") << t("2026/07/04") << false << QDate() << QDate();
}

void tst_Calendar::parseSpan() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QDate, first);
    QFETCH(QDate, last);
    // Both dates start invalid, so a refused row also checks that no valid date was written out.
    QDate a;
    QDate b;
    QCOMPARE(CalendarService::parseSpan(text, &a, &b), ok);
    QCOMPARE(a, first);
    QCOMPARE(b, last);
}

// Runs under a `QCoreApplication`, since these tests need no widgets.
QTEST_GUILESS_MAIN(tst_Calendar)
#include "tst_calendar.moc"
