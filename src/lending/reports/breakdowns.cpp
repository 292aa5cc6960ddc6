/*
 * Computes the breakdown tables by running grouped SQL over the book and periodical loan tables or
 * the holdings tables. Each result row is added into per-period or per-category counters, which
 * are then laid out as a StatisticsReport whose cells run row by row, one cell per caption. Time
 * tables collect into a QMap keyed by the first day of each period through addByDay and choose
 * their rows with periodsOf. Category tables collect Category values and order them with
 * addSortedRows. Range queries bind their bounds through between, and a failed query returns its
 * error at once, discarding the counts gathered so far.
 */
#include "lending/reports/breakdowns.h"

#include <QMap>

#include <algorithm>
#include <array>

namespace lendora::reports {

namespace {

// Table names are spliced into the SQL text with arg rather than bound, since a placeholder cannot
// stand for a table.
const QString kBookLoans = QStringLiteral("书籍借阅记录");
const QString kPeriodicalLoans = QStringLiteral("期刊借阅记录");

// A boundary as the loan statistics bind it: a midnight start is the bare day, which sorts before
// every stored day-only value of that day on the embedded engine and is the same moment on the server.
QString boundMoment(const QDateTime& moment) {
    // Only an exact midnight takes the bare-day form; any other start time, and every end bound,
    // goes through rangeText.
    if (moment.time() == QTime(0, 0)) {
        return moment.date().toString(QStringLiteral("yyyy-MM-dd"));
    }
    return rangeText(moment);
}

QVariantList between(const StatisticsRange& range) {
    return {boundMoment(range.start), rangeText(range.end)};
}

QString dayText(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// Gives the report its title, captions, one header line and a two-line footer of operator and
// print day; the cells stay empty for the caller to fill.
StatisticsReport frame(const QString& title, const QStringList& captions, const QString& headerLine,
                       const QString& operatorName, const QDate& today) {
    StatisticsReport report;
    report.title = title;
    report.captions = captions;
    report.header = {headerLine};
    report.footer = {QStringLiteral("打单: ") + operatorName,
                     QStringLiteral("              打印日期:") + dayText(today)};
    return report;
}

QString rangeLine(const QString& label, const StatisticsRange& range) {
    return label + rangeText(range.start) + QStringLiteral(" 至 ") + rangeText(range.end);
}

// By month, every day maps to the first of its month, so all days of a month share one QMap key.
QDate periodStart(const QDate& day, TrendPeriod period) {
    return period == TrendPeriod::Day ? day : QDate(day.year(), day.month(), 1);
}

QDate nextPeriod(const QDate& start, TrendPeriod period) {
    return period == TrendPeriod::Day ? start.addDays(1) : start.addMonths(1);
}

QString periodLabel(const QDate& start, TrendPeriod period) {
    return start.toString(period == TrendPeriod::Day ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM"));
}

// The periods a time table lists: all of the range, or the stretch that holds data when the range
// is too long to chart period by period ("全部" starts in 1900).
template <typename Counts>
QList<QDate> periodsOf(const StatisticsRange& range, TrendPeriod period, const QMap<QDate, Counts>& found) {
    QDate first = periodStart(range.start.date(), period);
    QDate last = periodStart(range.end.date(), period);
    // The span counts whole periods: by month, from month 11 of one year to month 2 of the next is
    // 12 + (2 - 11) = 3.
    const qint64 span = period == TrendPeriod::Day
                            ? first.daysTo(last)
                            : (last.year() - first.year()) * 12LL + (last.month() - first.month());
    // Past 366 days or 120 months, the bounds become the first and last period with data, and with
    // no data there are no rows at all.
    if (span > (period == TrendPeriod::Day ? 366 : 120)) {
        if (found.isEmpty()) {
            return {};
        }
        // These keys are already period starts, since addByDay stores each day under periodStart.
        first = found.firstKey();
        last = found.lastKey();
    }
    QList<QDate> periods;
    // The validity check ends the loop if stepping ever gives an invalid date.
    for (QDate p = first; p.isValid() && p <= last; p = nextPeriod(p, period)) {
        periods << p;
    }
    return periods;
}

// Adds "SELECT <day column> AS 日期, <measure> AS 数量 ... GROUP BY <day column>" into `slot` of the
// period each day falls in.
template <std::size_t N>
db::DbStatus addByDay(db::Database& db, const QString& sql, const QVariantList& params, TrendPeriod period,
                      std::size_t slot, QMap<QDate, std::array<qint64, N>>& counts) {
    db::Query q(db, sql, params);
    if (!q.exec()) {
        return {q.error()};
    }
    while (q.next()) {
        // Rows with no valid day, such as a null day column, are skipped rather than counted.
        const QDate day = q.date(QStringLiteral("日期"));
        if (!day.isValid()) {
            continue;
        }
        // The first use of a period inserts an all-zero array, and several days of one month add
        // into the same slot.
        counts[periodStart(day, period)][slot] += q.integer(QStringLiteral("数量"));
    }
    // Returns an empty status, which callers read as success through their !s test.
    return {};
}

// One table row: counts[0] holds books and counts[1] periodicals, matching the callers' pass index
// t.
struct Category {
    QString label;
    qint64 counts[2] = {0, 0};
    qint64 total() const { return counts[0] + counts[1]; }
};

// Categories sorted by their total, largest first; equal totals keep their order.
void addSortedRows(StatisticsReport& report, QList<Category> categories) {
    // Because the callers sort by name first, ties stay in name order: totals A 3, B 5 and C 3
    // list as B, A, C.
    std::stable_sort(categories.begin(), categories.end(),
                     [](const Category& a, const Category& b) { return a.total() > b.total(); });
    for (const Category& c : categories) {
        report.cells << c.label << QString::number(c.counts[0]) << QString::number(c.counts[1])
                     << QString::number(c.total());
    }
}

// Label for a value that is blank after trimming.
const QString kUnfilled = QStringLiteral("未填");

// Loans lent in the range per value of a reader column, books and periodicals apart.
db::DbResult<StatisticsReport> loansByReaderColumn(db::Database& db, const StatisticsRange& range,
                                                   const QString& column, const QString& title, const QString& caption,
                                                   const QString& operatorName, const QDate& today) {
    QList<Category> categories;
    QHash<QString, qsizetype> index;
    // Pass 0 reads book loans and pass 1 periodical loans, each grouped by the reader column.
    for (int t = 0; t < 2; ++t) {
        const QString sql = QStringLiteral("SELECT r.%1 AS 类别, COUNT(*) AS 数量 FROM %2 b LEFT JOIN 读者资料 r "
                                           "ON r.读者编号=b.读者编号 WHERE b.借阅日期 BETWEEN ? AND ? GROUP BY r.%1")
                                .arg(column, t == 0 ? kBookLoans : kPeriodicalLoans);
        db::Query q(db, sql, between(range));
        if (!q.exec()) {
            return q.error();
        }
        while (q.next()) {
            // Trimming merges labels that differ only by surrounding spaces into one category.
            QString label = q.text(QStringLiteral("类别")).trimmed();
            if (label.isEmpty()) {
                label = kUnfilled;
            }
            // The index maps each label to its place in categories, so the periodical pass adds
            // into the same row the book pass created.
            auto at = index.constFind(label);
            if (at == index.constEnd()) {
                at = index.insert(label, categories.size());
                categories.append({label});
            }
            categories[*at].counts[t] += q.integer(QStringLiteral("数量"));
        }
    }
    // Equal totals list in the order of their names, whatever order the engine grouped them in.
    std::sort(categories.begin(), categories.end(),
              [](const Category& a, const Category& b) { return a.label < b.label; });
    StatisticsReport report =
        frame(title, {caption, QStringLiteral("书籍借阅"), QStringLiteral("期刊借阅"), QStringLiteral("合计")},
              rangeLine(QStringLiteral("统计时间:"), range), operatorName, today);
    addSortedRows(report, categories);
    return report;
}

} // namespace

// Maps days past due to bands: 0 or less gives -1, 7 gives 0, 8 and 30 give 1, 31 gives 2 and 91
// gives 3.
int overdueBand(qint64 days) {
    if (days < 1) {
        return -1;
    }
    if (days <= 7) {
        return 0;
    }
    if (days <= 30) {
        return 1;
    }
    if (days <= 90) {
        return 2;
    }
    return 3;
}

db::DbResult<StatisticsReport> loanTrend(db::Database& db, const StatisticsRange& range, TrendPeriod period,
                                         const QString& operatorName, const QDate& today) {
    QMap<QDate, std::array<qint64, 4>> counts;
    for (int t = 0; t < 2; ++t) {
        const QString& table = t == 0 ? kBookLoans : kPeriodicalLoans;
        // Slot t * 2 + returned orders the four counts as books lent, books returned, periodicals
        // lent and periodicals returned, which is the order of the captions.
        for (int returned = 0; returned < 2; ++returned) {
            // Returns are counted by their own day in the range, whatever day the loan was lent.
            const QString day = returned == 0 ? QStringLiteral("借阅日期") : QStringLiteral("归还日期");
            const QString sql =
                QStringLiteral("SELECT %1 AS 日期, COUNT(*) AS 数量 FROM %2 WHERE %1 BETWEEN ? AND ? GROUP BY %1")
                    .arg(day, table);
            if (const db::DbStatus s =
                    addByDay(db, sql, between(range), period, static_cast<std::size_t>(t * 2 + returned), counts);
                !s) {
                return s.error;
            }
        }
    }
    StatisticsReport report =
        frame(period == TrendPeriod::Day ? QStringLiteral("每日借还统计") : QStringLiteral("每月借还统计"),
              {period == TrendPeriod::Day ? QStringLiteral("日期") : QStringLiteral("月份"), QStringLiteral("书籍借出"),
               QStringLiteral("书籍归还"), QStringLiteral("期刊借出"), QStringLiteral("期刊归还")},
              rangeLine(QStringLiteral("统计时间:"), range), operatorName, today);
    for (const QDate& p : periodsOf(range, period, counts)) {
        // value yields a zero array for a period without data, so such periods still get a row of
        // zeros.
        const std::array<qint64, 4> c = counts.value(p);
        report.cells << periodLabel(p, period);
        for (qint64 n : c) {
            report.cells << QString::number(n);
        }
    }
    return report;
}

db::DbResult<StatisticsReport> loansByClass(db::Database& db, const StatisticsRange& range, const QString& operatorName,
                                            const QDate& today) {
    QList<Category> categories;
    QStringList numbers;
    {
        // Reads only top-level classes, in ID order. Their numbers are trimmed and uppercased, and
        // blank or repeated numbers are dropped so that numbers[i] stays aligned with
        // categories[i].
        db::Query q(db, QStringLiteral("SELECT 分类号,分类名称 FROM 图书分类 WHERE 父号=0 ORDER BY ID"));
        if (!q.exec()) {
            return q.error();
        }
        while (q.next()) {
            const QString number = q.text(QStringLiteral("分类号")).trimmed().toUpper();
            if (number.isEmpty() || numbers.contains(number)) {
                continue;
            }
            numbers << number;
            categories.append({number + QLatin1Char(' ') + q.text(QStringLiteral("分类名称")).trimmed()});
        }
    }
    Category unclassified{QStringLiteral("未分类")};
    for (int t = 0; t < 2; ++t) {
        const QString sql =
            t == 0
                ? QStringLiteral("SELECT c.中图分类 AS 类别, COUNT(*) AS 数量 FROM 书籍借阅记录 b LEFT JOIN 书籍资料 c "
                                 "ON c.书籍编号=b.书籍编号 WHERE b.借阅日期 BETWEEN ? AND ? GROUP BY c.中图分类")
                : QStringLiteral("SELECT c.中图分类 AS 类别, COUNT(*) AS 数量 FROM 期刊借阅记录 b LEFT JOIN 期刊资料 c "
                                 "ON c.期刊编号=b.期刊编号 WHERE b.借阅日期 BETWEEN ? AND ? GROUP BY c.中图分类");
        db::Query q(db, sql, between(range));
        if (!q.exec()) {
            return q.error();
        }
        while (q.next()) {
            // Class codes are trimmed and uppercased the same way as the class numbers before
            // matching.
            const QString cls = q.text(QStringLiteral("类别")).trimmed().toUpper();
            qsizetype best = -1;
            // The longest prefix wins: with numbers T and TP, a code TP312 goes to TP and T1 goes
            // to T, while a blank code matches nothing.
            for (qsizetype i = 0; i < numbers.size(); ++i) {
                if (cls.startsWith(numbers.at(i)) && (best < 0 || numbers.at(i).size() > numbers.at(best).size())) {
                    best = i;
                }
            }
            (best < 0 ? unclassified : categories[best]).counts[t] += q.integer(QStringLiteral("数量"));
        }
    }
    // Top classes stay listed even at zero, but the unclassified row appears only when it has
    // loans.
    if (unclassified.total() > 0) {
        categories.append(unclassified);
    }
    StatisticsReport report =
        frame(QStringLiteral("分类借阅统计"),
              {QStringLiteral("分类"), QStringLiteral("书籍借阅"), QStringLiteral("期刊借阅"), QStringLiteral("合计")},
              rangeLine(QStringLiteral("统计时间:"), range), operatorName, today);
    addSortedRows(report, categories);
    return report;
}

db::DbResult<StatisticsReport> loansByDepartment(db::Database& db, const StatisticsRange& range,
                                                 const QString& operatorName, const QDate& today) {
    return loansByReaderColumn(db, range, QStringLiteral("部门"), QStringLiteral("部门借阅统计"),
                               QStringLiteral("部门"), operatorName, today);
}

db::DbResult<StatisticsReport> loansByReaderType(db::Database& db, const StatisticsRange& range,
                                                 const QString& operatorName, const QDate& today) {
    return loansByReaderColumn(db, range, QStringLiteral("读者类型"), QStringLiteral("读者类型借阅统计"),
                               QStringLiteral("读者类型"), operatorName, today);
}

db::DbResult<StatisticsReport> collectionGrowth(db::Database& db, const StatisticsRange& range,
                                                const QString& operatorName, const QDate& today) {
    // The withdrawn flag is compared with the dialect's literal for false, inlined into the SQL
    // for both tables.
    const QString kept = QStringLiteral("是否注销=") + db.dialect().boolLiteral(false);
    QMap<QDate, std::array<qint64, 2>> counts;
    qint64 before = 0;
    for (int t = 0; t < 2; ++t) {
        const QString table = t == 0 ? QStringLiteral("书籍资料") : QStringLiteral("期刊资料");
        const QString sql = QStringLiteral("SELECT 入库时间 AS 日期, SUM(馆藏总量) AS 数量 FROM %1 WHERE %2 AND "
                                           "入库时间 BETWEEN ? AND ? GROUP BY 入库时间")
                                .arg(table, kept);
        if (const db::DbStatus s =
                addByDay(db, sql, between(range), TrendPeriod::Month, static_cast<std::size_t>(t), counts);
            !s) {
            return s.error;
        }
        // Copies without a catalogue day are part of the holdings from the start.
        db::DbResult<QVariant> earlier =
            db.scalar(QStringLiteral("SELECT SUM(馆藏总量) FROM %1 WHERE %2 AND (入库时间 < ? OR 入库时间 IS NULL)")
                          .arg(table, kept),
                      {boundMoment(range.start)});
        if (!earlier) {
            return earlier.error();
        }
        before += earlier.value().toLongLong();
    }
    StatisticsReport report = frame(
        QStringLiteral("馆藏增长统计"),
        {QStringLiteral("月份"), QStringLiteral("书籍新增"), QStringLiteral("期刊新增"), QStringLiteral("馆藏累计")},
        rangeLine(QStringLiteral("入库时间:"), range), operatorName, today);
    // The running total starts from the holdings before the range: with 100 before and a month
    // adding 5 books and 3 periodicals, that month shows 108.
    qint64 running = before;
    for (const QDate& m : periodsOf(range, TrendPeriod::Month, counts)) {
        const std::array<qint64, 2> c = counts.value(m);
        running += c[0] + c[1];
        report.cells << periodLabel(m, TrendPeriod::Month) << QString::number(c[0]) << QString::number(c[1])
                     << QString::number(running);
    }
    return report;
}

db::DbResult<StatisticsReport> overdueBands(db::Database& db, const StatisticsRange& range, const QString& operatorName,
                                            const QDate& today) {
    // The count is taken at the range end, but never later than today.
    const QDate asOf = std::min(range.end.date(), today);
    const QString day = dayText(asOf);
    qint64 counts[4][2] = {};
    for (int t = 0; t < 2; ++t) {
        const QString sql = QStringLiteral("SELECT 应还日期 FROM %1 WHERE 借阅日期 <= ? AND 应还日期 < ? AND "
                                           "(是否归还='未归还' OR 归还日期 > ?)")
                                .arg(t == 0 ? kBookLoans : kPeriodicalLoans);
        // All three placeholders bind that day: lent by then, due before it, and either unreturned
        // or returned after it.
        db::Query q(db, sql, {day, day, day});
        if (!q.exec()) {
            return q.error();
        }
        while (q.next()) {
            const QDate due = q.date(QStringLiteral("应还日期"));
            // Days past due are counted up to asOf, so a loan due 10 days earlier falls in band 1,
            // 8-30天. Invalid due days and non-positive gaps are skipped.
            const int band = due.isValid() ? overdueBand(due.daysTo(asOf)) : -1;
            if (band >= 0) {
                ++counts[band][t];
            }
        }
    }
    StatisticsReport report =
        frame(QStringLiteral("超期天数统计"),
              {QStringLiteral("超期天数"), QStringLiteral("书籍"), QStringLiteral("期刊"), QStringLiteral("合计")},
              QStringLiteral("截至:") + dayText(asOf), operatorName, today);
    const QStringList bands{QStringLiteral("1-7天"), QStringLiteral("8-30天"), QStringLiteral("31-90天"),
                            QStringLiteral("90天以上")};
    // All four bands are listed, zeros included.
    for (int b = 0; b < 4; ++b) {
        report.cells << bands.at(b) << QString::number(counts[b][0]) << QString::number(counts[b][1])
                     << QString::number(counts[b][0] + counts[b][1]);
    }
    return report;
}

} // namespace lendora::reports
