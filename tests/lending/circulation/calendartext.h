#pragma once

#include "lending/circulation/calendar.h"

#include <QStringList>

namespace circulationtest {

// A calendar written the short way the test tables use: parts separated by ";", "w6,7" for the
// weekly closing days, "+2026-03-01" for a day opened, "2026-01-17..2026-02-28 寒假" (or one day)
// for a closure. "" is the empty calendar.
inline lendora::circulation::Calendar
calendarOf(const QString& text,
           lendora::circulation::DueOnClosedDay dueRule = lendora::circulation::DueOnClosedDay::MoveToOpenDay,
           lendora::circulation::FineDays fineDays = lendora::circulation::FineDays::OpenDays) {
    using namespace lendora::circulation;
    QSet<int> weekly;
    QList<ClosedSpan> closures;
    QList<QDate> opened;
    qint64 id = 0;
    for (const QString& raw : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString part = raw.trimmed();
        if (part.startsWith(QLatin1Char('w'))) {
            for (const QString& d : part.mid(1).split(QLatin1Char(','))) {
                weekly.insert(d.toInt());
            }
        } else if (part.startsWith(QLatin1Char('+'))) {
            opened << QDate::fromString(part.mid(1), QStringLiteral("yyyy-MM-dd"));
        } else {
            const QString span = part.section(QLatin1Char(' '), 0, 0);
            QDate first;
            QDate last;
            CalendarService::parseSpan(span, &first, &last);
            closures << ClosedSpan{++id, first, last, part.section(QLatin1Char(' '), 1)};
        }
    }
    return Calendar(weekly, closures, opened, dueRule, fineDays);
}

} // namespace circulationtest
