/*
 * Turns the finished statistics tables into chart data. chartStatistic sends a chart kind to the
 * function that builds its table, and chartFromReport splits that table's flat cells into rows and
 * takes chosen columns as series. It also marks which series the bar, line and pie views use.
 * chartKinds is the one list of kinds with their keys and labels, and both the key lookup and the
 * kind lookup scan it. Every series is read back from the table's own text, so a chart shows the
 * numbers its table shows.
 */
#include "lending/reports/chartseries.h"

#include "lending/reports/breakdowns.h"

namespace lendora::reports {

namespace {

QList<QStringList> rowsOf(const StatisticsReport& report) {
    QList<QStringList> rows;
    // Rows are as wide as the captions, at least 1, and a trailing partial row is dropped, so 10
    // cells under 4 captions give 2 rows.
    const qsizetype width = qMax<qsizetype>(1, report.captions.size());
    for (qsizetype i = 0; i + width <= report.cells.size(); i += width) {
        rows << report.cells.mid(i, width);
    }
    return rows;
}

double number(const QString& cell) {
    QString text = cell.trimmed();
    // A trailing percent sign is stripped so that percentage cells chart as plain numbers; text
    // that does not parse gives 0.
    if (text.endsWith(QLatin1Char('%'))) {
        text.chop(1);
    }
    return text.toDouble();
}

// Series from whole columns of the table: one category per row.
void fromColumns(ChartData& chart, const StatisticsReport& report, const QList<int>& columns) {
    const QList<QStringList> rows = rowsOf(report);
    for (const QStringList& row : rows) {
        // value returns an empty string for a missing cell instead of reading past the row.
        chart.categories << row.value(0);
    }
    for (int c : columns) {
        ChartSeries s;
        s.name = report.captions.value(c);
        for (const QStringList& row : rows) {
            s.values << number(row.value(c));
        }
        chart.series << s;
    }
}

} // namespace

QString ChartData::fullTitle() const {
    return subtitle.isEmpty() ? title : title + QLatin1Char('\n') + subtitle;
}

// True when every value of every series is zero, and also when there are no series or no values.
bool ChartData::empty() const {
    for (const ChartSeries& s : series) {
        for (double v : s.values) {
            if (v != 0.0) {
                return false;
            }
        }
    }
    return true;
}

const QList<ChartKindInfo>& chartKinds() {
    // Built once on first use; chartKindInfo falls back to its first entry for any kind it does
    // not list.
    static const QList<ChartKindInfo> kinds{
        {ChartKind::LoanSummary, QStringLiteral("loan-summary"), QStringLiteral("借阅统计")},
        {ChartKind::LoansByDay, QStringLiteral("loans-by-day"), QStringLiteral("每日借还")},
        {ChartKind::LoansByMonth, QStringLiteral("loans-by-month"), QStringLiteral("每月借还")},
        {ChartKind::LoansByClass, QStringLiteral("loans-by-class"), QStringLiteral("分类借阅")},
        {ChartKind::LoansByDepartment, QStringLiteral("loans-by-department"), QStringLiteral("部门借阅")},
        {ChartKind::LoansByReaderType, QStringLiteral("loans-by-reader-type"), QStringLiteral("读者类型借阅")},
        {ChartKind::CollectionGrowth, QStringLiteral("collection-growth"), QStringLiteral("馆藏增长")},
        {ChartKind::CollectionByClass, QStringLiteral("collection-by-class"), QStringLiteral("馆藏分类")},
        {ChartKind::OverdueBands, QStringLiteral("overdue-bands"), QStringLiteral("超期天数")},
    };
    return kinds;
}

// Keys must match exactly, case included; an unknown key gives no kind.
std::optional<ChartKind> chartKindFromKey(const QString& key) {
    for (const ChartKindInfo& info : chartKinds()) {
        if (info.key == key) {
            return info.kind;
        }
    }
    return std::nullopt;
}

ChartKindInfo chartKindInfo(ChartKind kind) {
    for (const ChartKindInfo& info : chartKinds()) {
        if (info.kind == kind) {
            return info;
        }
    }
    return chartKinds().first();
}

QString chartStyleName(ChartStyle style) {
    switch (style) {
    case ChartStyle::Line:
        return QStringLiteral("折线图");
    case ChartStyle::Bar:
        return QStringLiteral("柱状图");
    case ChartStyle::Pie:
        return QStringLiteral("饼图");
    }
    // Reached only for a value outside the enumerators, which gets an empty name.
    return {};
}

db::DbResult<StatisticsReport> chartStatistic(db::Database& db, ChartKind kind, const StatisticsRange& range,
                                              const QString& operatorName, const QDate& today, bool classNames) {
    switch (kind) {
    case ChartKind::LoanSummary:
        return loanStatistics(db, range, operatorName, today);
    case ChartKind::LoansByDay:
        return loanTrend(db, range, TrendPeriod::Day, operatorName, today);
    case ChartKind::LoansByMonth:
        return loanTrend(db, range, TrendPeriod::Month, operatorName, today);
    case ChartKind::LoansByClass:
        return loansByClass(db, range, operatorName, today);
    case ChartKind::LoansByDepartment:
        return loansByDepartment(db, range, operatorName, today);
    case ChartKind::LoansByReaderType:
        return loansByReaderType(db, range, operatorName, today);
    case ChartKind::CollectionGrowth:
        return collectionGrowth(db, range, operatorName, today);
    case ChartKind::CollectionByClass:
        return classStatistics(db, range, classNames, operatorName, today);
    case ChartKind::OverdueBands:
        return overdueBands(db, range, operatorName, today);
    }
    // A value outside the enumerators falls back to the loan summary.
    return loanStatistics(db, range, operatorName, today);
}

ChartData chartFromReport(ChartKind kind, const StatisticsReport& report, const QDate& printDate) {
    ChartData chart;
    chart.kind = kind;
    chart.title = report.title;
    QStringList sub = report.header;
    sub << QStringLiteral("打印日期:") + printDate.toString(QStringLiteral("yyyy-MM-dd"));
    // The subtitle joins the report's header lines and the print date with two spaces.
    chart.subtitle = sub.join(QStringLiteral("  "));
    chart.categoryTitle = report.captions.value(0);
    switch (kind) {
    case ChartKind::LoanSummary: {
        // The table's rows 2-4 and 6-8 are lent, returned and open for books, then periodicals.
        const QList<QStringList> rows = rowsOf(report);
        chart.categoryTitle = QString();
        chart.categories = {QStringLiteral("借出"), QStringLiteral("已归还"), QStringLiteral("未归还")};
        const auto column = [&rows](const QString& name, int first) {
            ChartSeries s;
            s.name = name;
            for (int r = first; r < first + 3; ++r) {
                // A report shorter than expected yields empty cells here, which chart as 0.
                s.values << number(rows.value(r).value(1));
            }
            return s;
        };
        chart.series = {column(QStringLiteral("书籍"), 2), column(QStringLiteral("期刊"), 6)};
        chart.styles = {ChartStyle::Bar};
        break;
    }
    case ChartKind::LoansByDay:
    case ChartKind::LoansByMonth:
        fromColumns(chart, report, {1, 2, 3, 4});
        chart.styles = {ChartStyle::Line, ChartStyle::Bar};
        break;
    case ChartKind::LoansByClass:
    case ChartKind::LoansByDepartment:
    case ChartKind::LoansByReaderType:
    case ChartKind::OverdueBands:
        // Three columns always give three series, so index 2 exists. For these kinds it is the 合计
        // column, which is kept out of bars and lines and serves as the pie.
        fromColumns(chart, report, {1, 2, 3});
        chart.series[2].inBar = false;
        chart.series[2].inLine = false;
        chart.pieSeries = 2;
        chart.styles = {ChartStyle::Bar, ChartStyle::Pie};
        break;
    case ChartKind::CollectionGrowth:
        // Bars of what each month added, a line of the holdings.
        fromColumns(chart, report, {1, 2, 3});
        // Columns 1 and 2 are the monthly additions and column 3 the running holdings, so the
        // additions draw only as bars and the holdings only as a line.
        chart.series[0].inLine = false;
        chart.series[1].inLine = false;
        chart.series[2].inBar = false;
        chart.styles = {ChartStyle::Bar, ChartStyle::Line};
        break;
    case ChartKind::CollectionByClass:
        // Builds a single series from column 2, which the pie uses as series 0.
        fromColumns(chart, report, {2});
        chart.pieSeries = 0;
        chart.styles = {ChartStyle::Bar, ChartStyle::Pie};
        break;
    }
    return chart;
}

} // namespace lendora::reports
