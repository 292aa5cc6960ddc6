#pragma once

#include "db/database.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <vector>

namespace lendora::circulation {

// What a due date that falls on a closed day becomes.
enum class DueOnClosedDay {
    MoveToOpenDay, // the next open day (顺延到开馆日)
    Keep,          // the day the loan period gives, closed or not
};

// How overdue days are counted for the fine. Rent always counts calendar days.
enum class FineDays {
    OpenDays,     // only the days the library is open
    CalendarDays, // every day, as without a calendar
};

// A named span of closed days (a holiday, a vacation); a single closed day is a span of one day.
struct ClosedSpan {
    qint64 id = 0;
    QDate first;
    QDate last;
    QString name;

    bool contains(const QDate& day) const { return day >= first && day <= last; }
};

// The library's opening calendar: weekly closing days, dated closures and days opened against
// them (a Sunday opened to make up for a holiday). A day is open unless a weekly closing day or a
// closure covers it; a day opened explicitly is open whatever else covers it. An empty calendar
// has every day open and changes nothing in how loans are counted.
class Calendar {
public:
    Calendar() = default;
    // `weeklyClosed`: days of the week as QDate::dayOfWeek() gives them (1 Monday … 7 Sunday).
    Calendar(QSet<int> weeklyClosed, QList<ClosedSpan> closures, QList<QDate> openedDays,
             DueOnClosedDay dueRule = DueOnClosedDay::MoveToOpenDay, FineDays fineDays = FineDays::OpenDays);

    const QSet<int>& weeklyClosed() const { return m_weekly; }
    const QList<ClosedSpan>& closures() const { return m_closures; }
    const QList<QDate>& openedDays() const { return m_opened; }
    DueOnClosedDay dueRule() const { return m_dueRule; }
    FineDays fineDays() const { return m_fineDays; }

    // Whether any day at all is closed.
    bool hasClosedDays() const { return !m_weekly.isEmpty() || !m_closures.isEmpty(); }
    bool isOpen(const QDate& day) const;
    // Why a day is closed: the closure's name, "闭馆" for one without a name, "每周闭馆" for a weekly
    // closing day; empty for an open day.
    QString closedReason(const QDate& day) const;

    // The day itself when open, else the first open day after it. A calendar with no open day in
    // the ten years after `day` gives `day` back.
    QDate nextOpenDay(const QDate& day) const;
    // The due date a loan period ending on `day` gives under the due-date rule.
    QDate dueDate(const QDate& day) const;
    // Open days d with from < d <= to (0 when to <= from).
    qint64 openDaysBetween(const QDate& from, const QDate& to) const;
    // The overdue days of a loan due `due` as of `today` (0 when not past due). Calendar days: today −
    // due. Open days: the open days after the first open day on or after the due date, up to and
    // including today, so that a reader is never late for days the library was shut.
    qint64 overdueDays(const QDate& due, const QDate& today) const;

private:
    bool weeklyOpen(int dayOfWeek) const { return !m_weekly.contains(dayOfWeek); }
    qint64 weeklyOpenCount(const QDate& first, const QDate& last) const; // inclusive
    qint64 openCount(const QDate& first, const QDate& last) const;       // inclusive

    QSet<int> m_weekly;
    QList<ClosedSpan> m_closures;
    QList<QDate> m_opened;
    DueOnClosedDay m_dueRule = DueOnClosedDay::MoveToOpenDay;
    FineDays m_fineDays = FineDays::OpenDays;
    // Every day between the first and the last dated entry, open or not, and the open days before
    // each: weekly rules are counted by arithmetic outside that span.
    QDate m_lo;
    QDate m_hi;
    std::vector<bool> m_open;
    std::vector<qint64> m_openBefore;
};

// The calendar as the library database keeps it, in tables of our own. Every change is one
// transaction. Spans are at most ten years long.
class CalendarService {
public:
    explicit CalendarService(db::Database& db)
        : m_db(db) {}
    Q_DISABLE_COPY_MOVE(CalendarService)

    // The whole calendar with its two rules, in one statement.
    db::DbResult<Calendar> load();

    struct Change {
        bool ok = false;
        QString error; // the operator's message when not ok
        explicit operator bool() const { return ok; }
    };
    // Closes first..last under a name (may be empty); days opened explicitly in the span are closed
    // again. Refuses a span that ends before it starts or is longer than ten years.
    Change close(const QDate& first, const QDate& last, const QString& name);
    // Opens first..last: closures are cut back or split around the span (a split keeps its name on
    // both parts) and days still closed by a weekly closing day are opened explicitly.
    Change open(const QDate& first, const QDate& last);
    // The month view's click: closes an open day (a closure of one day without a name), opens a
    // closed one.
    Change toggle(const QDate& day);
    // Removes one closure by its id.
    Change removeClosure(qint64 id);
    // The weekly closing days (1 Monday … 7 Sunday); all seven are refused.
    Change setWeeklyClosed(const QSet<int>& days);
    Change setRules(DueOnClosedDay dueRule, FineDays fineDays);

    // "yyyy-MM-dd" or "yyyy-MM-dd..yyyy-MM-dd" into a span; false on anything else.
    static bool parseSpan(const QString& text, QDate* first, QDate* last);

private:
    Change failed(const db::DbError& error) const;
    Change setRule(const QString& name, const QString& value);

    db::Database& m_db;
};

// The day names the desk writes for the weekly closing days: "一" … "日".
QString weekdayName(int dayOfWeek);

} // namespace lendora::circulation
