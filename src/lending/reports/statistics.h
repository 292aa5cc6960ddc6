#pragma once

#include "db/database.h"

#include <QDateTime>
#include <QStringList>

namespace lendora::reports {

// The "日期范围" options of the statistics windows.
enum class RangeOption { Custom, Month, Quarter, Year, All };

struct StatisticsRange {
    QDateTime start;
    QDateTime end;
};

// The boundaries of an option, computed from `now`: this month, quarter or year from its first day
// 00:00 to its last day 23:59; "全部" from 1900-01-01 00:00 to tomorrow 23:59. Custom gives
// today 00:00 to `now`, as the pickers start.
StatisticsRange statisticsRange(RangeOption option, const QDateTime& now);

// A boundary as the statements and the report lines write it: "yyyy-MM-dd hh:mm".
QString rangeText(const QDateTime& moment);

// A finished statistic, ready for the report printing: column captions, cells row by row, the
// lines under the title and the footer lines.
struct StatisticsReport {
    QString title;
    QStringList captions;
    QStringList cells;
    QStringList header;
    QStringList footer;
};

// "借阅统计报表": the copies held, the book and periodical loans lent in the range (all, returned,
// open), the readers and the readers whose card is lost. Two columns, "统计项目：" and "数量：".
db::DbResult<StatisticsReport> loanStatistics(db::Database& db, const StatisticsRange& range,
                                              const QString& operatorName, const QDate& today);

// "图书分类统计": one row per top-level class (图书分类 with 父号 0): distinct class numbers, copies,
// share of all copies, value, copies on the shelf and lent, over the books catalogued in the range
// whose class number contains the class's number. Runs the price upgrade first on a database
// older than 5.04.
db::DbResult<StatisticsReport> classStatistics(db::Database& db, const StatisticsRange& range, bool classNames,
                                               const QString& operatorName, const QDate& today);

} // namespace lendora::reports
