/*
 * Checks the categories and values each statistics chart gets from a small library. Each data row
 * names a builder function, a chart kind, a range and the expected text. series builds the library
 * into a fresh TestDatabase, computes the statistic with chartStatistic as of 2026-03-02, turns it
 * into chart data with chartFromReport, and compares the categories joined by '|' and the series
 * written as "name:v,v; …". The builders reuse the search fixture's insert, addBook and addLoan,
 * plus local helpers for periodicals, readers and a fixed class table.
 */
#include "lending/reports/breakdowns.h"
#include "lending/reports/chartseries.h"
#include "searchesfixture.h"

#include <QTest>

using namespace lendora;
using namespace lendora::reports;
using namespace searchestest;

using Builder = bool (*)(Database&);
// Registered so a builder function pointer can be a QTest data column.
Q_DECLARE_METATYPE(Builder)
Q_DECLARE_METATYPE(lendora::reports::ChartKind)

namespace {

// All periodicals share one title, and every copy is on the shelf.
bool addPeriodical(Database& db, const char* number, const char* cls, const QDateTime& added, int copies) {
    return insert(db, "期刊资料",
                  {{u8("期刊编号"), u8(number)},
                   {u8("期刊名称"), u8("读者")},
                   {u8("中图分类"), u8(cls)},
                   {u8("在馆状态"), u8("在馆")},
                   {u8("入库时间"), added},
                   {u8("是否注销"), false},
                   {u8("馆藏总量"), copies},
                   {u8("馆内剩余"), copies}});
}

// Only the number, type and department vary, which are what the reader breakdowns group by.
bool addReader(Database& db, const char* number, const char* type, const char* dept) {
    return insert(db, "读者资料",
                  {{u8("读者编号"), u8(number)},
                   {u8("读者姓名"), u8("某人")},
                   {u8("读者类型"), u8(type)},
                   {u8("部门"), u8(dept)},
                   {u8("读者状态"), u8("正常")}});
}

// Top classes I, T, P, K and Z; TP311 belongs to T alone, though it contains P.
bool classes(Database& db) {
    // The class table is emptied first, so exactly these five top classes exist, each with 父号 0.
    bool ok = db.exec(QStringLiteral("DELETE FROM 图书分类")).ok();
    for (const auto& [number, name] : {std::pair{"I", "文学"}, std::pair{"T", "工业技术"}, std::pair{"P", "天文学"},
                                       std::pair{"K", "历史、地理"}, std::pair{"Z", "综合性图书"}}) {
        ok = ok && insert(db, "图书分类", {{u8("分类号"), u8(number)}, {u8("分类名称"), u8(name)}, {u8("父号"), 0}});
    }
    return ok;
}

// Only the class table is set up: no holdings, readers or loans, so every count comes out zero.
bool noLoans(Database& db) {
    return classes(db);
}

// Loans across a month's end: a book lent in January and back in February, a book lent in February
// and still out, a periodical lent at February's end and back in March, and a loan of an item and
// by a reader neither of which is on file. Readers: a student of 计算机系 and a teacher without one.
// Holdings: 3 copies from December, 2 from February, 2 withdrawn ones, 1 copy without a day, and a
// periodical in March.
bool loansAcrossMonths(Database& db) {
    // B2's class " tp311 " has spaces and lower case yet is counted under T, and R2's blank
    // department counts as 未填, as does the unknown reader R9. Growth over Q1: January adds nothing
    // and holds B1's 3 copies plus undated B4's 1, giving 4; February adds B2's 2, giving 6, while
    // withdrawn B3 is left out; March adds P1, giving 7.
    const QDateTime dec(QDate(2025, 12, 15), QTime(9, 0));
    return classes(db) && addReader(db, "R1", "学生", "计算机系") && addReader(db, "R2", "教师", "  ") &&
           addBook(db, u8("B1"), u8("诗集"), u8("I242"), u8("在馆"), dec, {}, false, 3, 3) &&
           addBook(db, u8("B2"), u8("编程"), u8(" tp311 "), u8("借出"), QDateTime(QDate(2026, 2, 10), QTime(10, 0)), {},
                   false, 2, 1) &&
           addBook(db, u8("B3"), u8("旧书"), u8("K81"), u8("在馆"), QDateTime(QDate(2026, 2, 11), QTime(0, 0)), {},
                   true, 2, 2) &&
           addBook(db, u8("B4"), u8("无日期"), u8("I1"), u8("在馆"), QDateTime(), {}, false, 1, 1) &&
           addPeriodical(db, "P1", "Z", QDateTime(QDate(2026, 3, 1), QTime(8, 0)), 1) &&
           addLoan(db, true, "R1", "B1", QDate(2026, 1, 30), QDate(2026, 2, 28), QDate(2026, 2, 2)) &&
           addLoan(db, true, "R2", "B2", QDate(2026, 2, 1), QDate(2026, 2, 20)) &&
           addLoan(db, false, "R1", "P1", QDate(2026, 2, 28), QDate(2026, 3, 10), QDate(2026, 3, 1)) &&
           addLoan(db, true, "R9", "B9", QDate(2026, 2, 15), QDate(2026, 3, 15));
}

// Open loans 1, 7, 8, 90 and 91 days past due on 2026-03-02, one due that day, one back before it,
// and one returned only after it (29 days past due then).
bool overdueLoans(Database& db) {
    // Only loan rows are added. At 2026-03-02, B1 and B2 (1 and 7 days) fall in 1-7天, P1 (8) and
    // B6 (29 at that day, returned later) in 8-30天, B3 (90) in 31-90天 and P2 (91) in 90天以上; B4 is
    // due that day and B5 was back before it.
    const QDate asOf(2026, 3, 2);
    const QDate lent(2025, 11, 1);
    return addLoan(db, true, "R1", "B1", lent, asOf.addDays(-1)) &&
           addLoan(db, true, "R1", "B2", lent, asOf.addDays(-7)) &&
           addLoan(db, false, "R1", "P1", lent, asOf.addDays(-8)) &&
           addLoan(db, true, "R1", "B3", lent, asOf.addDays(-90)) &&
           addLoan(db, false, "R1", "P2", lent, asOf.addDays(-91)) && addLoan(db, true, "R1", "B4", lent, asOf) &&
           addLoan(db, true, "R1", "B5", lent, asOf.addDays(-40), asOf.addDays(-1)) &&
           addLoan(db, true, "R1", "B6", lent, asOf.addDays(-29), asOf.addDays(3));
}

// QString::number writes 2.0 as "2", and a series without values reads "name:".
QString seriesText(const ChartData& chart) {
    QStringList parts;
    for (const ChartSeries& s : chart.series) {
        QStringList values;
        for (double v : s.values) {
            values << QString::number(v);
        }
        parts << s.name + QLatin1Char(':') + values.join(QLatin1Char(','));
    }
    return parts.join(QStringLiteral("; "));
}

QDateTime at(int y, int m, int d, int h = 0, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

} // namespace

// Small libraries → the categories and values each chart gets, on both engines.
class TestChartSeries : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void series_data() {
        QTest::addColumn<Builder>("build");
        QTest::addColumn<ChartKind>("kind");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<QString>("categories");
        QTest::addColumn<QString>("series");
        // noLoans rows need an explicit Builder cast so the stream operator picks the column's
        // type.
        const Builder months = loansAcrossMonths;
        const QDateTime q1 = at(2026, 1, 1);
        const QDateTime q1End = at(2026, 3, 31, 23, 59);
        // clang-format off
        QTest::newRow("by month: lent and returned fall in their own months") << months << ChartKind::LoansByMonth << q1 << q1End
            << u8("2026-01|2026-02|2026-03")
            << u8("书籍借出:1,2,0; 书籍归还:0,1,0; 期刊借出:0,1,0; 期刊归还:0,0,1");
        QTest::newRow("by day: every day of the range, zeros too") << months << ChartKind::LoansByDay << at(2026, 1, 30) << at(2026, 2, 2, 23, 59)
            << u8("2026-01-30|2026-01-31|2026-02-01|2026-02-02")
            << u8("书籍借出:1,0,1,0; 书籍归还:0,0,0,1; 期刊借出:0,0,0,0; 期刊归还:0,0,0,0");
        // A range starting in 1900 is cut to the months that have loans instead of listing every
        // month since then.
        QTest::newRow("by month over 全部: cut to the months with loans") << months << ChartKind::LoansByMonth << at(1900, 1, 1) << at(2026, 3, 3, 23, 59)
            << u8("2026-01|2026-02|2026-03")
            << u8("书籍借出:1,2,0; 书籍归还:0,1,0; 期刊借出:0,1,0; 期刊归还:0,0,1");
        QTest::newRow("by month without loans: zero months") << Builder(noLoans) << ChartKind::LoansByMonth << q1 << q1End
            << u8("2026-01|2026-02|2026-03")
            << u8("书籍借出:0,0,0; 书籍归还:0,0,0; 期刊借出:0,0,0; 期刊归还:0,0,0");
        // No categories joins to an empty string, which equals QString().
        QTest::newRow("by month over 全部 without loans: nothing") << Builder(noLoans) << ChartKind::LoansByMonth << at(1900, 1, 1) << q1End
            << QString() << u8("书籍借出:; 书籍归还:; 期刊借出:; 期刊归还:");
        // Totals are all 1 for I (B1), T (B2), Z (P1) and 未分类 (the unknown B9); P and K follow
        // with 0.
        QTest::newRow("by class: largest first, TP311 under T only, unknown item apart") << months << ChartKind::LoansByClass << q1 << q1End
            << u8("I 文学|T 工业技术|Z 综合性图书|未分类|P 天文学|K 历史、地理")
            << u8("书籍借阅:1,1,0,1,0,0; 期刊借阅:0,0,1,0,0,0; 合计:1,1,1,1,0,0");
        QTest::newRow("by class: range leaves January out") << months << ChartKind::LoansByClass << at(2026, 2, 1) << q1End
            << u8("T 工业技术|Z 综合性图书|未分类|I 文学|P 天文学|K 历史、地理")
            << u8("书籍借阅:1,0,1,0,0,0; 期刊借阅:0,1,0,0,0,0; 合计:1,1,1,0,0,0");
        // 未填 gets 2 books: R2's blank department and R9, who is not on file.
        QTest::newRow("by department: blank and unknown readers under 未填") << months << ChartKind::LoansByDepartment << q1 << q1End
            << u8("未填|计算机系") << u8("书籍借阅:2,1; 期刊借阅:0,1; 合计:2,2");
        QTest::newRow("by reader type") << months << ChartKind::LoansByReaderType << q1 << q1End
            << u8("学生|教师|未填") << u8("书籍借阅:1,1,1; 期刊借阅:1,0,0; 合计:2,1,1");
        QTest::newRow("growth: withdrawn copies left out, undated ones held from the start") << months << ChartKind::CollectionGrowth << q1 << q1End
            << u8("2026-01|2026-02|2026-03") << u8("书籍新增:0,2,0; 期刊新增:0,0,1; 馆藏累计:4,6,7");
        QTest::newRow("by class of the collection: the class statistics' 总数量") << months << ChartKind::CollectionByClass << at(2025, 12, 1) << q1End
            << u8("I-文学|T-工业技术|P-天文学|K-历史、地理|Z-综合性图书") << u8("总数量:3,2,2,2,0");
        // Books: B1, B2 and B9 lent, only B1 returned; the periodical P1 is lent and returned.
        QTest::newRow("loan summary: lent, returned, open") << months << ChartKind::LoanSummary << q1 << q1End
            << u8("借出|已归还|未归还") << u8("书籍:3,1,2; 期刊:1,1,0");
        QTest::newRow("overdue bands at the range's end") << Builder(overdueLoans) << ChartKind::OverdueBands << q1 << at(2026, 3, 2, 23, 59)
            << u8("1-7天|8-30天|31-90天|90天以上") << u8("书籍:2,1,1,0; 期刊:0,1,0,1; 合计:2,2,1,1");
        // The as-of day passed to chartStatistic is 2026-03-02, so a range ending later gives the
        // same bands as the row above.
        QTest::newRow("overdue bands: a range past today counts at today") << Builder(overdueLoans) << ChartKind::OverdueBands << q1 << at(2026, 12, 31, 23, 59)
            << u8("1-7天|8-30天|31-90天|90天以上") << u8("书籍:2,1,1,0; 期刊:0,1,0,1; 合计:2,2,1,1");
        // At 2026-02-23: P1 is 1 day past due; B6 22 days; B3, P2 and B5 (back only on 03-01) 83,
        // 84 and 33 days; B1 is not yet due and B2 is due that day.
        QTest::newRow("overdue bands a week earlier") << Builder(overdueLoans) << ChartKind::OverdueBands << q1 << at(2026, 2, 23, 12, 0)
            << u8("1-7天|8-30天|31-90天|90天以上") << u8("书籍:0,1,2,0; 期刊:1,0,1,0; 合计:1,1,3,0");
        // clang-format on
    }
    void series() {
        QFETCH(Builder, build);
        QFETCH(ChartKind, kind);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        test::TestDatabase t;
        LENDORA_VERIFY_DB(t);
        QVERIFY(build(t.db()));
        const db::DbResult<StatisticsReport> report =
            chartStatistic(t.db(), kind, {from, to}, u8("管理员"), QDate(2026, 3, 2));
        QVERIFY2(report.ok(), qPrintable(report.error().description));
        const ChartData chart = chartFromReport(kind, report.value(), QDate(2026, 3, 2));
        QTEST(chart.categories.join(QLatin1Char('|')), "categories");
        QTEST(seriesText(chart), "series");
        // The title names the statistic, its range or day, and the print date.
        QCOMPARE(chart.title, report.value().title);
        // The subtitle carries the report's first header line, its range or day.
        QVERIFY2(chart.subtitle.contains(report.value().header.value(0)), qPrintable(chart.subtitle));
        QVERIFY2(chart.subtitle.endsWith(u8("打印日期:2026-03-02")), qPrintable(chart.subtitle));
    }

    // Each kind the command line names finds its kind again, and unknown names find none.
    void kindKeys() {
        for (const ChartKindInfo& info : chartKinds()) {
            // Each key must map back to the same kind, so no two kinds share a key.
            QCOMPARE(chartKindFromKey(info.key), std::optional<ChartKind>(info.kind));
        }
        QVERIFY(!chartKindFromKey(u8("loans-by-year")).has_value());
    }
};

QTEST_GUILESS_MAIN(TestChartSeries)
#include "tst_chartseries.moc"
