#pragma once

#include "lending/reports/statistics.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace lendora::reports {

// What a statistics chart shows. Each kind is drawn from exactly one statistics table: the table
// the windows show and print, so that chart and table never disagree.
enum class ChartKind {
    LoanSummary,       // "借阅统计报表": lent, returned and open, books and periodicals
    LoansByDay,        // "每日借还统计"
    LoansByMonth,      // "每月借还统计"
    LoansByClass,      // "分类借阅统计"
    LoansByDepartment, // "部门借阅统计"
    LoansByReaderType, // "读者类型借阅统计"
    CollectionGrowth,  // "馆藏增长统计"
    CollectionByClass, // "图书分类统计"
    OverdueBands,      // "超期天数统计"
};

enum class ChartStyle { Line, Bar, Pie };

// One row of values along the categories, and the styles it is drawn in.
struct ChartSeries {
    QString name;
    QList<double> values;
    bool inLine = true;
    bool inBar = true;
};

// Everything a chart needs, with no drawing in it.
struct ChartData {
    ChartKind kind = ChartKind::LoanSummary;
    QString title;         // the statistic's title
    QString subtitle;      // its range (or day) and the print date
    QString categoryTitle; // the caption of the category column
    QStringList categories;
    QList<ChartSeries> series;
    int pieSeries = -1;        // the series a pie shares out, -1 when a pie does not fit
    QList<ChartStyle> styles;  // the styles that fit, the first drawn by default
    QString fullTitle() const; // title and subtitle on two lines
    bool empty() const;        // no category, or every value zero
};

struct ChartKindInfo {
    ChartKind kind;
    QString key;     // the command line's name, "loans-by-month"
    QString caption; // the window's name, "每月借还"
};
const QList<ChartKindInfo>& chartKinds();
std::optional<ChartKind> chartKindFromKey(const QString& key);
ChartKindInfo chartKindInfo(ChartKind kind);

// Runs the statistic a kind charts (classNames as the class statistics' "显示中文分类名称").
db::DbResult<StatisticsReport> chartStatistic(db::Database& db, ChartKind kind, const StatisticsRange& range,
                                              const QString& operatorName, const QDate& today, bool classNames = true);

// The chart of a statistic's table: categories from its first column, series from its count
// columns, the title from its title and the lines under it, and the print date.
ChartData chartFromReport(ChartKind kind, const StatisticsReport& report, const QDate& printDate);

QString chartStyleName(ChartStyle style); // "折线图", "柱状图", "饼图"

} // namespace lendora::reports
