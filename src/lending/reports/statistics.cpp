/*
 * Builds the two statistics reports from aggregate queries. statisticsRange turns a range option
 * into start and end moments. loanStatistics and classStatistics bind those moments into BETWEEN
 * tests and run one scalar or one-row query per figure. They fill a StatisticsReport with
 * captions, cells row by row, a header naming the range and a footer naming the operator and print
 * day. Every query failure returns its error at once, so a report is either complete or not
 * produced. classStatistics reads the schema version first and upgrades the price columns before
 * any query touches 价格.
 */
#include "lending/reports/statistics.h"

#include "db/upgrade.h"

namespace lendora::reports {

namespace {

// A boundary bound into a statement. Loan and ledger days are stored without a time; on the
// embedded engine they are text, and "2024-03-01" sorts before "2024-03-01 00:00". A boundary at
// midnight is therefore bound as the bare day, which is the same moment on the server.
QString boundMoment(const QDateTime& moment) {
    // Example: a Month range starting 2024-03-01 00:00 binds "2024-03-01", so a loan stored as
    // that bare day is not dropped below the bound; a start of 2024-03-01 08:30 keeps its time.
    if (moment.time() == QTime(0, 0)) {
        return moment.date().toString(QStringLiteral("yyyy-MM-dd"));
    }
    return rangeText(moment);
}

// Runs a one-value query and converts it to an integer. A NULL result becomes 0, and a failed
// query passes its error up unchanged.
db::DbResult<qint64> count(db::Database& db, const QString& sql, const QVariantList& params) {
    db::DbResult<QVariant> v = db.scalar(sql, params);
    if (!v) {
        return v.error();
    }
    return v.value().toLongLong();
}

QStringList footerLines(const QString& operatorName, const QDate& today) {
    return {QStringLiteral("打单: ") + operatorName,
            QStringLiteral("              打印日期:") + today.toString(QStringLiteral("yyyy-MM-dd"))};
}

} // namespace

// Every option except Custom is fixed by today's date alone; the time of `now` matters only for
// Custom's end.
StatisticsRange statisticsRange(RangeOption option, const QDateTime& now) {
    const QDate today = now.date();
    const QTime midnight(0, 0);
    const QTime lastMinute(23, 59);
    switch (option) {
    case RangeOption::Custom:
        return {QDateTime(today, midnight), QDateTime(today, now.time())};
    case RangeOption::Month: {
        const QDate first(today.year(), today.month(), 1);
        // One day before the first of the next month is the last day of this one: in February 2024
        // that is 2024-03-01 minus a day, which is 2024-02-29.
        return {QDateTime(first, midnight), QDateTime(first.addMonths(1).addDays(-1), lastMinute)};
    }
    case RangeOption::Quarter: {
        // Quarters start in months 1, 4, 7 and 10. For August, (8 - 1) / 3 * 3 + 1 = 7, so the
        // quarter runs from 07-01 to 09-30 23:59.
        const QDate first(today.year(), (today.month() - 1) / 3 * 3 + 1, 1);
        return {QDateTime(first, midnight), QDateTime(first.addMonths(3).addDays(-1), lastMinute)};
    }
    case RangeOption::Year:
        return {QDateTime(QDate(today.year(), 1, 1), midnight), QDateTime(QDate(today.year(), 12, 31), lastMinute)};
    case RangeOption::All:
        // The end lies a day ahead, so loans and books entered today fall inside.
        return {QDateTime(QDate(1900, 1, 1), midnight), QDateTime(today.addDays(1), lastMinute)};
    }
    return {};
}

QString rangeText(const QDateTime& moment) {
    return moment.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

db::DbResult<StatisticsReport> loanStatistics(db::Database& db, const StatisticsRange& range,
                                              const QString& operatorName, const QDate& today) {
    // Only copies not withdrawn count; boolLiteral(false) writes the engine's own false, so the
    // same text serves both tables.
    const QString held = QStringLiteral("SELECT SUM(馆藏总量) FROM %1 WHERE 是否注销=%2");
    db::DbResult<QVariant> books = db.scalar(held.arg(QStringLiteral("书籍资料"), db.dialect().boolLiteral(false)));
    if (!books) {
        return books.error();
    }
    db::DbResult<QVariant> periodicals =
        db.scalar(held.arg(QStringLiteral("期刊资料"), db.dialect().boolLiteral(false)));
    if (!periodicals) {
        return periodicals.error();
    }
    // SUM over no rows is NULL, which converts to 0 here.
    const qint64 bookCopies = books.value().toLongLong();
    const qint64 periodicalCopies = periodicals.value().toLongLong();

    // Only the start goes through boundMoment; the end always carries its minutes, e.g.
    // "2024-03-31 23:59".
    const QVariantList between{boundMoment(range.start), rangeText(range.end)};
    // All, returned and open loans lent in the range, in one pass over each loan table.
    const QString lent = QStringLiteral(
        "SELECT COUNT(*) AS 借出, SUM(CASE WHEN 是否归还='已归还' THEN 1 ELSE 0 END) AS 已归还, "
        "SUM(CASE WHEN 是否归还='未归还' THEN 1 ELSE 0 END) AS 未归还 FROM %1 WHERE 借阅日期 BETWEEN ? AND ?");
    // In loans[t][k], t is 0 for books and 1 for periodicals, and k is all, returned or open, the
    // order of the columns in `lent`. A query that yields no row leaves zeros.
    qint64 loans[2][3] = {};
    for (int t = 0; t < 2; ++t) {
        db::Query q(db, lent.arg(t == 0 ? QStringLiteral("书籍借阅记录") : QStringLiteral("期刊借阅记录")), between);
        if (!q.exec()) {
            return q.error();
        }
        if (q.next()) {
            loans[t][0] = q.integer(QStringLiteral("借出"));
            loans[t][1] = q.integer(QStringLiteral("已归还"));
            loans[t][2] = q.integer(QStringLiteral("未归还"));
        }
    }
    db::DbResult<qint64> readers = count(db, QStringLiteral("SELECT COUNT(*) FROM 读者资料"), {});
    if (!readers) {
        return readers.error();
    }
    // Lost cards are counted by the 读者状态 text 挂失 across all readers, whatever the range.
    db::DbResult<qint64> lost = count(db, QStringLiteral("SELECT COUNT(*) FROM 读者资料 WHERE 读者状态='挂失'"), {});
    if (!lost) {
        return lost.error();
    }

    const auto n = [](qint64 value) {
        return QString::number(value);
    };
    StatisticsReport report;
    report.title = QStringLiteral("图书借阅统计报表");
    report.captions = {QStringLiteral("统计项目："), QStringLiteral("数量：")};
    // Cells pair up as item and amount, and 图书 is books plus periodicals. The periodical amount is
    // left blank when its SUM is NULL, while books show 0 in that case.
    report.cells = {QStringLiteral("图书"),     n(bookCopies + periodicalCopies),
                    QStringLiteral("书籍"),     n(bookCopies),
                    QStringLiteral("书籍借出"), n(loans[0][0]),
                    QStringLiteral("已归还"),   n(loans[0][1]),
                    QStringLiteral("未归还"),   n(loans[0][2]),
                    QStringLiteral("期刊"),     periodicals.value().isNull() ? QString() : n(periodicalCopies),
                    QStringLiteral("期刊借出"), n(loans[1][0]),
                    QStringLiteral("已归还"),   n(loans[1][1]),
                    QStringLiteral("未归还"),   n(loans[1][2]),
                    QStringLiteral("读者"),     n(readers.value()),
                    QStringLiteral("挂失读者"), n(lost.value())};
    report.header = {QStringLiteral("统计时间:") + rangeText(range.start) + QStringLiteral(" 至 ") +
                     rangeText(range.end)};
    report.footer = footerLines(operatorName, today);
    return report;
}

db::DbResult<StatisticsReport> classStatistics(db::Database& db, const StatisticsRange& range, bool classNames,
                                               const QString& operatorName, const QDate& today) {
    db::DbResult<db::SchemaVersion> version = db::readSchemaVersion(db);
    if (!version) {
        return version.error();
    }
    // Below schema version 504 the price upgrade runs before the 价格 sum below, and its failure
    // ends the report.
    if (version.value() < 504) {
        db::DbStatus upgraded = db::upgradePriceColumns(db);
        if (!upgraded) {
            return upgraded.error;
        }
    }

    // This total counts every book, withdrawn or not and whatever its 入库时间, so the shares below
    // are of the whole collection, not of the range.
    db::DbResult<QVariant> all = db.scalar(QStringLiteral("SELECT SUM(馆藏总量) FROM 书籍资料"));
    if (!all) {
        return all.error();
    }
    const qint64 allCopies = all.value().toLongLong();

    struct TopClass {
        QString number;
        QString name;
    };
    QList<TopClass> classes;
    {
        // Top-level classes in ID order give the row order; class numbers are trimmed so stray
        // spaces don't enter the contains pattern.
        db::Query q(db, QStringLiteral("SELECT 分类号,分类名称 FROM 图书分类 WHERE 父号=0 ORDER BY ID"));
        if (!q.exec()) {
            return q.error();
        }
        while (q.next()) {
            classes.append({q.text(QStringLiteral("分类号")).trimmed(), q.text(QStringLiteral("分类名称"))});
        }
    }

    StatisticsReport report;
    report.title = QStringLiteral("图书分类统计");
    report.captions = {QStringLiteral("书籍类型"), QStringLiteral("种类"),   QStringLiteral("总数量"),
                       QStringLiteral("占比"),     QStringLiteral("总价格"), QStringLiteral("在馆数量"),
                       QStringLiteral("借出数量")};
    // One pass per class. The class test is "contains": TP311 counts under T and under P.
    const QString sql = QStringLiteral("SELECT COUNT(DISTINCT 中图分类) AS 种类, SUM(馆藏总量) AS 总数量, "
                                       "SUM(价格*馆藏总量) AS 总价格, SUM(馆内剩余) AS 在馆数量, "
                                       "SUM(馆藏总量-馆内剩余) AS 借出数量 FROM 书籍资料 "
                                       "WHERE (入库时间 BETWEEN ? AND ?) AND %1")
                            .arg(db.dialect().containsTest(QStringLiteral("中图分类")));
    for (const TopClass& c : classes) {
        // Each class binds the same two range bounds plus its own pattern from containsPattern.
        db::Query q(db, sql, {boundMoment(range.start), rangeText(range.end), db::Dialect::containsPattern(c.number)});
        if (!q.exec()) {
            return q.error();
        }
        q.next();
        QString label = c.number;
        // With classNames the label becomes the number, a dash and the name, e.g. "T-" followed by
        // that class's 分类名称; class A gets a fixed name instead of the stored one.
        if (classNames) {
            label += QLatin1Char('-') +
                     (c.number == QLatin1String("A") ? QStringLiteral("马列主义、毛泽东恩想、邓小平理论") : c.name);
        }
        const qint64 copies = q.integer(QStringLiteral("总数量"));
        // The share is in percent with three decimals: 250 of 1000 copies gives "25.000%". A zero
        // on either side gives plain "0" instead of dividing.
        const QString share =
            copies == 0 || allCopies == 0
                ? QStringLiteral("0")
                : QString::number(static_cast<double>(copies) / static_cast<double>(allCopies) * 100.0, 'f', 3) +
                      QLatin1Char('%');
        // A zero value prints as "0" rather than through Money's own formatting.
        const Money value = q.money(QStringLiteral("总价格"));
        report.cells << label << QString::number(q.integer(QStringLiteral("种类"))) << QString::number(copies) << share
                     << (value.isZero() ? QStringLiteral("0") : value.toString())
                     << QString::number(q.integer(QStringLiteral("在馆数量")))
                     << QString::number(q.integer(QStringLiteral("借出数量")));
    }
    report.header = {QStringLiteral("入库时间:") + rangeText(range.start) + QStringLiteral(" 至 ") +
                     rangeText(range.end)};
    report.footer = footerLines(operatorName, today);
    return report;
}

} // namespace lendora::reports
