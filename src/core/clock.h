#pragma once

#include <QDate>
#include <QDateTime>

namespace lendora {

// The source of "today" and "now" for every service. Tests pass a clock that can jump days.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// Whole calendar days from `from` to `to` (negative when `to` is earlier), the way loan periods,
// rents and overdue fines count: times of day never matter.
inline qint64 daysBetween(const QDate& from, const QDate& to) {
    return from.daysTo(to);
}

} // namespace lendora
