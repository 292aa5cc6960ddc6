/*
 * Implements the library's opening calendar and its storage. Calendar's constructor drops invalid
 * entries, sorts closures and opened days, and for the days between the earliest and latest dated
 * entry builds a per-day open flag and a running count of open days; outside that span only the
 * weekly closing days apply and counts are done by arithmetic. isOpen, nextOpenDay,
 * openDaysBetween and overdueDays all read those two arrays. CalendarService reads rules and dated
 * rows in one UNION query into a Calendar; close, open, setRule and its callers each run in one
 * transaction, and open and toggle load the calendar first to decide which rows to write.
 */
#include "lending/circulation/calendar.h"

#include "db/dberror.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace lendora::circulation {

namespace {

using db::Query;

// Bounds nextOpenDay's look-ahead and the longest span badSpan accepts.
constexpr qint64 kLongestSpan = 3660; // ten years of days
// Row names in lendora_calendar_rules: load reads them, setRules and setWeeklyClosed write them.
constexpr const char* kDueRule = "due_on_closed_day";
constexpr const char* kFineRule = "fine_days";
constexpr const char* kWeekly = "closed_weekdays";

QString ruleName(const char* name) {
    return QString::fromLatin1(name);
}

} // namespace

QString weekdayName(int dayOfWeek) {
    static const QStringList names{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                   QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"),
                                   QStringLiteral("日")};
    // Index 1 is Monday through 7 Sunday, as QDate::dayOfWeek gives them; any other number gives
    // an empty string.
    return dayOfWeek >= 1 && dayOfWeek <= 7 ? names.at(dayOfWeek - 1) : QString();
}

Calendar::Calendar(QSet<int> weeklyClosed, QList<ClosedSpan> closures, QList<QDate> openedDays, DueOnClosedDay dueRule,
                   FineDays fineDays)
    : m_weekly(std::move(weeklyClosed))
    , m_closures(std::move(closures))
    , m_opened(std::move(openedDays))
    , m_dueRule(dueRule)
    , m_fineDays(fineDays) {
    // A closure with an invalid end or ending before it starts is dropped, so each kept span lies
    // inside m_lo..m_hi and its index loop below stays in range.
    m_closures.erase(
        std::remove_if(m_closures.begin(), m_closures.end(),
                       [](const ClosedSpan& s) { return !s.first.isValid() || !s.last.isValid() || s.last < s.first; }),
        m_closures.end());
    m_opened.removeIf([](const QDate& d) { return !d.isValid(); });
    // Sorted by first day, ties by id; closedReason returns the first matching closure, so with
    // overlapping closures the earliest-starting, then lowest id, name is shown.
    std::sort(m_closures.begin(), m_closures.end(), [](const ClosedSpan& a, const ClosedSpan& b) {
        return a.first != b.first ? a.first < b.first : a.id < b.id;
    });
    std::sort(m_opened.begin(), m_opened.end());
    for (const ClosedSpan& s : std::as_const(m_closures)) {
        m_lo = m_lo.isValid() ? std::min(m_lo, s.first) : s.first;
        m_hi = m_hi.isValid() ? std::max(m_hi, s.last) : s.last;
    }
    for (const QDate& d : std::as_const(m_opened)) {
        m_lo = m_lo.isValid() ? std::min(m_lo, d) : d;
        m_hi = m_hi.isValid() ? std::max(m_hi, d) : d;
    }
    // With no dated entries both arrays stay empty, and isOpen and openCount use only the weekly
    // closing days.
    if (!m_lo.isValid()) {
        return;
    }
    const qint64 days = m_lo.daysTo(m_hi) + 1;
    // Entries spanning ten days give ten flags here and eleven running counts below.
    m_open.assign(static_cast<size_t>(days), true);
    // Order matters: the weekly rule first, then closures overwrite it, then opened days overwrite
    // both, so a day opened by hand is open even inside a closure.
    for (qint64 i = 0; i < days; ++i) {
        m_open[static_cast<size_t>(i)] = weeklyOpen(m_lo.addDays(i).dayOfWeek());
    }
    for (const ClosedSpan& s : std::as_const(m_closures)) {
        for (qint64 i = m_lo.daysTo(s.first); i <= m_lo.daysTo(s.last); ++i) {
            m_open[static_cast<size_t>(i)] = false;
        }
    }
    for (const QDate& d : std::as_const(m_opened)) {
        m_open[static_cast<size_t>(m_lo.daysTo(d))] = true;
    }
    // m_openBefore[i] is the number of open days among the first i days of the span, so days a..b
    // hold m_openBefore[b+1] − m_openBefore[a] open days.
    m_openBefore.assign(static_cast<size_t>(days) + 1, 0);
    for (size_t i = 0; i < static_cast<size_t>(days); ++i) {
        m_openBefore[i + 1] = m_openBefore[i] + (m_open[i] ? 1 : 0);
    }
}

bool Calendar::isOpen(const QDate& day) const {
    // Inside the span the stored flag decides; outside it only the weekly closing days can close a
    // day.
    if (m_lo.isValid() && day >= m_lo && day <= m_hi) {
        return m_open[static_cast<size_t>(m_lo.daysTo(day))];
    }
    return weeklyOpen(day.dayOfWeek());
}

QString Calendar::closedReason(const QDate& day) const {
    if (isOpen(day)) {
        return {};
    }
    // Reached only for a closed day: the first closure in sorted order that covers it, otherwise
    // the weekly rule closed it.
    for (const ClosedSpan& s : m_closures) {
        if (s.contains(day)) {
            return s.name.trimmed().isEmpty() ? QStringLiteral("闭馆") : s.name.trimmed();
        }
    }
    return QStringLiteral("每周闭馆");
}

QDate Calendar::nextOpenDay(const QDate& day) const {
    // With no weekly closing day and no closure every day is open, so the day comes back unchanged
    // without a search.
    if (!day.isValid() || !hasClosedDays()) {
        return day;
    }
    // Tries the day itself and then up to 3660 days after it; if none of them is open the day
    // comes back unchanged.
    for (qint64 i = 0; i <= kLongestSpan; ++i) {
        const QDate d = day.addDays(i);
        if (isOpen(d)) {
            return d;
        }
    }
    return day;
}

QDate Calendar::dueDate(const QDate& day) const {
    return m_dueRule == DueOnClosedDay::MoveToOpenDay ? nextOpenDay(day) : day;
}

qint64 Calendar::weeklyOpenCount(const QDate& first, const QDate& last) const {
    const qint64 n = first.daysTo(last) + 1;
    if (n <= 0) {
        return 0;
    }
    // Each whole week contributes seven minus the number of weekly closing days, which holds while
    // every entry is a distinct day 1..7.
    const qint64 perWeek = 7 - m_weekly.size();
    qint64 count = (n / 7) * perWeek;
    const int start = first.dayOfWeek(); // the remainder starts on the same weekday as `first`
    // The n % 7 leftover days run on from first's weekday. First a Monday, ten days, Sunday
    // closed: one week gives 6, then Monday to Wednesday add 3, giving 9.
    for (qint64 i = 0; i < n % 7; ++i) {
        count += weeklyOpen(int((start - 1 + i) % 7) + 1) ? 1 : 0;
    }
    return count;
}

qint64 Calendar::openCount(const QDate& first, const QDate& last) const {
    if (last < first) {
        return 0;
    }
    // A range entirely outside the dated span is counted by arithmetic alone.
    if (!m_lo.isValid() || last < m_lo || first > m_hi) {
        return weeklyOpenCount(first, last);
    }
    qint64 count = 0;
    // Parts of the range before m_lo or after m_hi are counted by the weekly rule and added to the
    // stored part.
    if (first < m_lo) {
        count += weeklyOpenCount(first, m_lo.addDays(-1));
    }
    if (last > m_hi) {
        count += weeklyOpenCount(m_hi.addDays(1), last);
    }
    // a and b are the span indexes of the range clamped to m_lo..m_hi, read through the running
    // counts.
    const qint64 a = m_lo.daysTo(std::max(first, m_lo));
    const qint64 b = m_lo.daysTo(std::min(last, m_hi));
    return count + m_openBefore[static_cast<size_t>(b) + 1] - m_openBefore[static_cast<size_t>(a)];
}

qint64 Calendar::openDaysBetween(const QDate& from, const QDate& to) const {
    if (!from.isValid() || !to.isValid() || to <= from) {
        return 0;
    }
    // from itself is excluded: from a Monday to a Wednesday with every day open gives 2.
    return openCount(from.addDays(1), to);
}

qint64 Calendar::overdueDays(const QDate& due, const QDate& today) const {
    if (!due.isValid() || !today.isValid() || today <= due) {
        return 0;
    }
    // Calendar-day fines, or a calendar with no closed day, give the plain difference.
    if (m_fineDays == FineDays::CalendarDays || !hasClosedDays()) {
        return due.daysTo(today);
    }
    // Counting starts at the first open day on or after the due date. Due on a Saturday with
    // weekends closed and today a Tuesday: nextOpenDay gives Monday and one open day follows it,
    // against 3 calendar days; on the Sunday it gives 0.
    return openDaysBetween(nextOpenDay(due), today);
}

// ---------------------------------------------------------------------------------------------

db::DbResult<Calendar> CalendarService::load() {
    // Rules and dated entries in one statement: the desks read the calendar at every lookup and save.
    Query q(m_db, QStringLiteral("SELECT 1 AS part, name, value, NULL AS first_day, NULL AS last_day, NULL AS opened, "
                                 "0 AS id FROM lendora_calendar_rules UNION ALL SELECT 2, name, '', first_day, "
                                 "last_day, open_day, id FROM lendora_closed_days"));
    // A failed query returns its error and no calendar.
    if (!q.exec()) {
        return q.error();
    }
    QSet<int> weekly;
    QList<ClosedSpan> closures;
    QList<QDate> opened;
    // These defaults stand when a rule row is missing.
    DueOnClosedDay dueRule = DueOnClosedDay::MoveToOpenDay;
    FineDays fineDays = FineDays::OpenDays;
    while (q.next()) {
        const QString name = q.text(QStringLiteral("name"));
        // Part 1 rows are rules; part 2 rows are closures or opened days.
        if (q.integer(QStringLiteral("part")) == 1) {
            const QString value = q.text(QStringLiteral("value")).trimmed();
            if (name == ruleName(kDueRule)) {
                // Any value but "keep" moves due dates; any value but "calendar" below counts open
                // days for fines.
                dueRule = value == QStringLiteral("keep") ? DueOnClosedDay::Keep : DueOnClosedDay::MoveToOpenDay;
            } else if (name == ruleName(kFineRule)) {
                fineDays = value == QStringLiteral("calendar") ? FineDays::CalendarDays : FineDays::OpenDays;
            } else if (name == ruleName(kWeekly)) {
                // A comma list of weekday numbers; parts outside 1..7, including text that toInt
                // reads as 0, are dropped.
                for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    const int d = part.trimmed().toInt();
                    if (d >= 1 && d <= 7) {
                        weekly.insert(d);
                    }
                }
            }
            continue;
        }
        const QDate first = q.date(QStringLiteral("first_day"));
        // An opened day is stored as a one-day row, so only first_day is read.
        if (q.yesNo(QStringLiteral("opened"))) {
            opened << first;
        } else {
            closures << ClosedSpan{q.integer(QStringLiteral("id")), first, q.date(QStringLiteral("last_day")), name};
        }
    }
    if (weekly.size() == 7) {
        weekly.clear(); // another program's row: a library never closed on every day of the week
    }
    return Calendar(std::move(weekly), std::move(closures), std::move(opened), dueRule, fineDays);
}

// Uses the reported error's text and falls back to the error's own description when that text is
// empty.
CalendarService::Change CalendarService::failed(const db::DbError& error) const {
    Change c;
    c.error = db::ReportError(error).text;
    if (c.error.isEmpty()) {
        c.error = error.description;
    }
    return c;
}

namespace {

CalendarService::Change refused(const QString& text) {
    CalendarService::Change c;
    c.error = text;
    return c;
}

CalendarService::Change done() {
    CalendarService::Change c;
    c.ok = true;
    return c;
}

std::optional<CalendarService::Change> badSpan(const QDate& first, const QDate& last) {
    if (!first.isValid() || !last.isValid()) {
        return refused(QStringLiteral("日期不正确！"));
    }
    if (last < first) {
        return refused(QStringLiteral("起始日期不能晚于截止日期！"));
    }
    // first.daysTo(last) must be below 3660, so a span holds at most 3660 days counting both ends.
    if (first.daysTo(last) >= kLongestSpan) {
        return refused(QStringLiteral("日期范围不能超过十年！"));
    }
    return std::nullopt;
}

} // namespace

CalendarService::Change CalendarService::close(const QDate& first, const QDate& last, const QString& name) {
    if (auto bad = badSpan(first, last)) {
        return *bad;
    }
    // Any failing step returns before commit, so the delete and the insert are committed together
    // or not at all.
    db::Transaction tx(m_db);
    if (!tx.status()) {
        return failed(tx.status().error);
    }
    // Days opened explicitly are one-day rows; the span bounds are whole days on both engines.
    if (auto r = m_db.exec(QStringLiteral("DELETE FROM lendora_closed_days WHERE open_day = ? AND first_day >= ? AND "
                                          "first_day < ?"),
                           {true, first, last.addDays(1)});
        !r) {
        return failed(r.error());
    }
    // The name is trimmed and cut to 100 characters; an existing closure that overlaps stays as
    // its own row.
    if (auto r = m_db.exec(QStringLiteral("INSERT INTO lendora_closed_days (first_day, last_day, name, open_day) "
                                          "VALUES (?, ?, ?, ?)"),
                           {first, last, name.trimmed().left(100), false});
        !r) {
        return failed(r.error());
    }
    if (db::DbStatus s = tx.commit(); !s) {
        return failed(s.error);
    }
    return done();
}

CalendarService::Change CalendarService::open(const QDate& first, const QDate& last) {
    if (auto bad = badSpan(first, last)) {
        return *bad;
    }
    // Opening works from the rows as they stand now, loaded before the transaction begins.
    db::DbResult<Calendar> before = load();
    if (!before) {
        return failed(before.error());
    }
    db::Transaction tx(m_db);
    if (!tx.status()) {
        return failed(tx.status().error);
    }
    // Every closure touching first..last is deleted and replaced by what lies outside the span: a
    // closure of days 1..10 opened on 4..5 becomes 1..3 and 6..10.
    for (const ClosedSpan& s : before.value().closures()) {
        if (s.last < first || s.first > last) {
            continue;
        }
        if (auto r = m_db.exec(QStringLiteral("DELETE FROM lendora_closed_days WHERE id = ?"), {s.id}); !r) {
            return failed(r.error());
        }
        // What is left of the closure on either side of the opened span keeps its name.
        const auto keep = [&](const QDate& a, const QDate& b) -> db::DbStatus {
            // A side with nothing left, as for a closure starting inside the span, inserts no row.
            if (b < a) {
                return {};
            }
            auto r = m_db.exec(QStringLiteral("INSERT INTO lendora_closed_days (first_day, last_day, name, open_day) "
                                              "VALUES (?, ?, ?, ?)"),
                               {a, b, s.name, false});
            return r ? db::DbStatus{} : db::DbStatus{r.error()};
        };
        if (db::DbStatus st = keep(s.first, first.addDays(-1)); !st) {
            return failed(st.error);
        }
        if (db::DbStatus st = keep(last.addDays(1), s.last); !st) {
            return failed(st.error);
        }
    }
    const QList<QDate> alreadyOpened = before.value().openedDays();
    // Once closures are cut, only weekly closing days are still closed, and each gets an opened
    // row unless it already has one.
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        if (before.value().weeklyClosed().contains(d.dayOfWeek()) && !alreadyOpened.contains(d)) {
            if (auto r = m_db.exec(QStringLiteral("INSERT INTO lendora_closed_days (first_day, last_day, name, "
                                                  "open_day) VALUES (?, ?, ?, ?)"),
                                   {d, d, QString(), true});
                !r) {
                return failed(r.error());
            }
        }
    }
    if (db::DbStatus s = tx.commit(); !s) {
        return failed(s.error);
    }
    return done();
}

CalendarService::Change CalendarService::toggle(const QDate& day) {
    db::DbResult<Calendar> now = load();
    if (!now) {
        return failed(now.error());
    }
    const Calendar& c = now.value();
    const bool inClosure =
        std::any_of(c.closures().cbegin(), c.closures().cend(), [&](const ClosedSpan& s) { return s.contains(day); });
    // A weekly closing day opened by hand and not under a closure is closed by deleting its opened
    // row, not by adding a closure on top of it.
    if (c.isOpen(day) && c.openedDays().contains(day) && c.weeklyClosed().contains(day.dayOfWeek()) && !inClosure) {
        // A weekly closing day opened by hand: closing it again only takes the opening away.
        auto r = m_db.exec(QStringLiteral("DELETE FROM lendora_closed_days WHERE open_day = ? AND first_day >= ? AND "
                                          "first_day < ?"),
                           {true, day, day.addDays(1)});
        return r ? done() : failed(r.error());
    }
    // Any other open day gets an unnamed one-day closure; a closed day is opened through open.
    return c.isOpen(day) ? close(day, day, QString()) : open(day, day);
}

CalendarService::Change CalendarService::removeClosure(qint64 id) {
    // Only closure rows match, so an opened-day row's id removes nothing here.
    auto r = m_db.exec(QStringLiteral("DELETE FROM lendora_closed_days WHERE id = ? AND open_day = ?"), {id, false});
    if (!r) {
        return failed(r.error());
    }
    return done();
}

CalendarService::Change CalendarService::setRule(const QString& name, const QString& value) {
    db::Transaction tx(m_db);
    if (!tx.status()) {
        return failed(tx.status().error);
    }
    // Delete then insert keeps a single row per rule name.
    if (auto r = m_db.exec(QStringLiteral("DELETE FROM lendora_calendar_rules WHERE name = ?"), {name}); !r) {
        return failed(r.error());
    }
    if (auto r =
            m_db.exec(QStringLiteral("INSERT INTO lendora_calendar_rules (name, value) VALUES (?, ?)"), {name, value});
        !r) {
        return failed(r.error());
    }
    if (db::DbStatus s = tx.commit(); !s) {
        return failed(s.error);
    }
    return done();
}

CalendarService::Change CalendarService::setWeeklyClosed(const QSet<int>& days) {
    // Each day must be 1..7 and not all seven; they are stored sorted, so {7, 6} is written as
    // "6,7".
    QList<int> sorted;
    for (int d : days) {
        if (d < 1 || d > 7) {
            return refused(QStringLiteral("星期几应是1到7之间的数字！"));
        }
        sorted << d;
    }
    if (sorted.size() == 7) {
        return refused(QStringLiteral("每周至少要有一天开馆！"));
    }
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    for (int d : sorted) {
        parts << QString::number(d);
    }
    return setRule(ruleName(kWeekly), parts.join(QLatin1Char(',')));
}

CalendarService::Change CalendarService::setRules(DueOnClosedDay dueRule, FineDays fineDays) {
    // The due rule and the fine rule are written by two setRule calls, each its own transaction; a
    // failed first write returns before the second is tried.
    if (Change c = setRule(ruleName(kDueRule),
                           dueRule == DueOnClosedDay::Keep ? QStringLiteral("keep") : QStringLiteral("move"));
        !c) {
        return c;
    }
    return setRule(ruleName(kFineRule),
                   fineDays == FineDays::CalendarDays ? QStringLiteral("calendar") : QStringLiteral("open"));
}

bool CalendarService::parseSpan(const QString& text, QDate* first, QDate* last) {
    // One date, or two joined by "..", after trimming; the pattern checks the shape and fromString
    // rejects days that do not exist, such as month 13.
    static const QRegularExpression form(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})(?:\\.\\.(\\d{4}-\\d{2}-\\d{2}))?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch()) {
        return false;
    }
    const QDate a = QDate::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd"));
    // A single date gives a one-day span; the order of the two dates is not checked here.
    const QDate b = m.captured(2).isEmpty() ? a : QDate::fromString(m.captured(2), QStringLiteral("yyyy-MM-dd"));
    if (!a.isValid() || !b.isValid()) {
        return false;
    }
    *first = a;
    *last = b;
    return true;
}

} // namespace lendora::circulation
