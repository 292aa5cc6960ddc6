#pragma once

#include "lending/reports/statistics.h"

namespace lendora::reports {

// The statistics that break loans and the collection down by time, class, department, reader type
// and days overdue. Each returns a finished table (first column the category, then one column of
// counts per series) that the statistics windows show and print and from which the charts take
// their series, so that a chart never disagrees with its table. Ranges bind as in the loan
// statistics: a loan counts when its day lies between the start and the end.

enum class TrendPeriod { Day, Month };

// "借还趋势": per day or month of the range, books lent, books returned, periodicals lent and
// periodicals returned (lent by 借阅日期, returned by 归还日期). Every period of the range has a
// row, zeros included; a range of more than 366 days (by day) or 120 months (by month) is cut to
// the periods between the first and the last loan or return found in it.
db::DbResult<StatisticsReport> loanTrend(db::Database& db, const StatisticsRange& range, TrendPeriod period,
                                         const QString& operatorName, const QDate& today);

// "分类借阅统计": books and periodicals lent in the range per top-level class (图书分类 with 父号 0),
// largest total first, every top class listed. A loan belongs to the top class whose number is the
// longest start of its item's trimmed 中图分类; the rest are counted under "未分类".
db::DbResult<StatisticsReport> loansByClass(db::Database& db, const StatisticsRange& range, const QString& operatorName,
                                            const QDate& today);

// "部门借阅统计" and "读者类型借阅统计": books and periodicals lent in the range per reader's 部门 or
// 读者类型, largest total first; readers without one, or loans of an unknown reader, under "未填".
db::DbResult<StatisticsReport> loansByDepartment(db::Database& db, const StatisticsRange& range,
                                                 const QString& operatorName, const QDate& today);
db::DbResult<StatisticsReport> loansByReaderType(db::Database& db, const StatisticsRange& range,
                                                 const QString& operatorName, const QDate& today);

// "馆藏增长": per month of the range, the book and periodical copies (馆藏总量) catalogued then
// (入库时间) that are not withdrawn, and the running total of both since the library began, so the
// last month ends at today's holdings when the range reaches today. Months as in loanTrend.
db::DbResult<StatisticsReport> collectionGrowth(db::Database& db, const StatisticsRange& range,
                                                const QString& operatorName, const QDate& today);

// "超期统计": the loans out and overdue at the end of the range (not after today), by how many days
// past their due day: "1-7天", "8-30天", "31-90天", "90天以上"; books and periodicals apart. A loan
// returned after that day still counts, since it was out then.
db::DbResult<StatisticsReport> overdueBands(db::Database& db, const StatisticsRange& range, const QString& operatorName,
                                            const QDate& today);

// The band of a loan `days` past its due day: 0 to 3, or -1 when it is not overdue.
int overdueBand(qint64 days);

} // namespace lendora::reports
