/*
 * Checks the pure date range options, the fixed today and this-month views, and the loan and class
 * statistics reports against seeded data. The range tests need no database. Every other slot
 * builds its own TestDatabase, seeded either by buildLibrary or by buildClassLibrary with known
 * class numbers, copies and prices. The reports are compared cell by cell, and the cell lists are
 * read as flat rows. The last slot starts from an older schema and shows that class statistics
 * fill the numeric price column before counting.
 */
#include "db/upgrade.h"
#include "lending/reports/liveviews.h"
#include "lending/reports/statistics.h"
#include "searchesfixture.h"

#include <QTest>

using namespace lendora;
using namespace lendora::reports;
using namespace searchestest;

// Lets the range option travel through the ranges data table.
Q_DECLARE_METATYPE(lendora::reports::RangeOption)

// The today and this-month views, the range options and the two statistics, on both engines.
class TestStatistics : public QObject {
    Q_OBJECT

private:
    // The classes I, T, P and K under the class tree's top level, and books with known counts,
    // prices and copies on the shelf.
    static bool buildClassLibrary(Database& db) {
        // Clears classes and books, then adds the five classes with parent 0. Because every step
        // is chained with &&, the first failure skips the rest and is returned as false.
        bool ok = db.exec(QStringLiteral("DELETE FROM 图书分类")).ok() &&
                  db.exec(QStringLiteral("DELETE FROM 书籍资料")).ok();
        for (const auto& [number, name] :
             {std::pair{"A", "马列主义"}, std::pair{"I", "文学"}, std::pair{"T", "工业技术"},
              std::pair{"P", "天文学、地球科学"}, std::pair{"K", "历史、地理"}}) {
            ok =
                ok && insert(db, "图书分类", {{u8("分类号"), u8(number)}, {u8("分类名称"), u8(name)}, {u8("父号"), 0}});
        }
        // Inside any 2026 range; C4's 2020 date keeps it out of the Year range but not the All
        // range.
        const QDateTime inRange(QDate(2026, 2, 3), QTime(14, 0));
        // The class figures below follow from these rows. Under I, C1 has 3 copies at 10 and C2
        // has 2 copies at 0, giving 2 titles, 5 copies and a value of 30.00. That leaves 4 copies
        // on the shelf and 1 out. Under T, in 2026, C3 alone has 5 copies at 20.50, giving 102.50,
        // with 1 on the shelf and 4 out.
        ok = ok && addBook(db, u8("C1"), u8("诗集"), u8("I242"), u8("在馆"), inRange, {}, false, 3, 2, price("10")) &&
             addBook(db, u8("C2"), u8("散文"), u8("I247"), u8("在馆"), inRange, {}, false, 2, 2, price("0")) &&
             addBook(db, u8("C3"), u8("编程"), u8("TP311"), u8("借出"), inRange, {}, false, 5, 1, price("20.50")) &&
             addBook(db, u8("C4"), u8("机械"), u8("T3"), u8("在馆"), QDateTime(QDate(2020, 1, 1), QTime(9, 0)), {},
                     false, 1, 1, price("5")) &&
             addBook(db, u8("C5"), u8("史记"), u8("K81"), u8("在馆"), inRange, {}, false, 1, 1, price("0"));
        return ok;
    }

private Q_SLOTS:
    void ranges_data() {
        QTest::addColumn<RangeOption>("option");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        // Every now is mid-afternoon, so each row shows whether the range ends at 23:59 or at the
        // current minute.
        const auto at = [](int y, int m, int d) {
            return QDateTime(QDate(y, m, d), QTime(15, 42));
        };
        // clang-format off
        QTest::newRow("quarter in May")      << RangeOption::Quarter << at(2026, 5, 17)  << u8("2026-04-01 00:00") << u8("2026-06-30 23:59");
        QTest::newRow("quarter in November") << RangeOption::Quarter << at(2026, 11, 3)  << u8("2026-10-01 00:00") << u8("2026-12-31 23:59");
        QTest::newRow("quarter on 1 January") << RangeOption::Quarter << at(2026, 1, 1)  << u8("2026-01-01 00:00") << u8("2026-03-31 23:59");
        // February in a leap year ends on the 29th.
        QTest::newRow("month of a leap February") << RangeOption::Month << at(2024, 2, 10) << u8("2024-02-01 00:00") << u8("2024-02-29 23:59");
        QTest::newRow("year")                << RangeOption::Year    << at(2026, 7, 9)   << u8("2026-01-01 00:00") << u8("2026-12-31 23:59");
        // All starts from a fixed 1900-01-01 and ends at 23:59 the day after now, which here
        // crosses into 2027.
        QTest::newRow("all up to tomorrow")  << RangeOption::All     << at(2026, 12, 31) << u8("1900-01-01 00:00") << u8("2027-01-01 23:59");
        // Custom begins at midnight today and ends at the current minute, 15:42.
        QTest::newRow("custom starts today") << RangeOption::Custom  << at(2026, 3, 2)   << u8("2026-03-02 00:00") << u8("2026-03-02 15:42");
        // clang-format on
    }
    void ranges() {
        QFETCH(RangeOption, option);
        QFETCH(QDateTime, now);
        const StatisticsRange r = statisticsRange(option, now);
        QTEST(rangeText(r.start), "start");
        QTEST(rangeText(r.end), "end");
    }

    // Rows of each view on the small library, today 2026-03-02.
    void views_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QList<int>>("columns");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("subtotals");
        // Loan keys join reader number and item number from columns 0 and 2.
        const QList<int> loan{0, 2};
        // clang-format off
        QTest::newRow("lent today, still open") << u8("today.loans") << loan << QStringList{u8("R003/B003")} << u8("‘2026/3/2’当天借出的书籍和期刊") << false;
        // Returned today, whenever it was lent.
        QTest::newRow("returned today") << u8("today.returns") << loan << QStringList{u8("R001/P002"), u8("R002/B001")} << u8("‘2026/3/2’当天归还的书籍和期刊") << false;
        // Catalogued today at 10:15 and 08:00.
        QTest::newRow("catalogued today") << u8("today.accessions") << QList<int>{0} << QStringList{u8("B001"), u8("P001")} << u8("‘2026/3/2’当天入库的书籍和期刊") << false;
        QTest::newRow("new readers today") << u8("today.readers") << QList<int>{0} << QStringList{u8("R003")} << u8("‘2026/3/2’当天新增的读者") << false;
        // Only the two ledger views turn subtotals on.
        QTest::newRow("ledger today") << u8("today.ledger") << QList<int>{5} << QStringList{u8("租金")} << u8("‘2026/3/2’当天财务流水") << true;
        QTest::newRow("lent this month") << u8("month.loans") << loan << QStringList{u8("R003/B003")} << u8("本月借出的书籍和期刊") << false;
        QTest::newRow("returned this month") << u8("month.returns") << loan << QStringList{u8("R001/P002"), u8("R002/B001")} << u8("本月归还的书籍和期刊") << false;
        QTest::newRow("catalogued this month") << u8("month.accessions") << QList<int>{0} << QStringList{u8("B001"), u8("B003"), u8("P001")} << u8("本月入库的书籍和期刊") << false;
        QTest::newRow("new readers this month") << u8("month.readers") << QList<int>{0} << QStringList{u8("R002"), u8("R003")} << u8("本月新增的读者") << false;
        QTest::newRow("ledger this month") << u8("month.ledger") << QList<int>{5} << QStringList{u8("租金"), u8("超期罚款")} << u8("本月财务流水") << true;
        // clang-format on
    }
    void views() {
        QFETCH(QString, key);
        QFETCH(QList<int>, columns);
        QFETCH(QStringList, expected);
        test::TestDatabase db;
        LENDORA_VERIFY_DB(db);
        QVERIFY(buildLibrary(db.db()));
        // The view is looked up by its string key; today's date appears in the today titles as
        // 2026/3/2.
        const LiveView view = liveView(key, kToday);
        expected.sort();
        QCOMPARE(rowKeys(db.db(), view.statement, columns), expected);
        QTEST(view.title, "title");
        QTEST(view.subtotalsOn, "subtotals");
    }

    void loanStatisticsOverAMonth() {
        test::TestDatabase db;
        LENDORA_VERIFY_DB(db);
        QVERIFY(buildLibrary(db.db()));
        // A Month range from 09:00 on kToday spans 2026-03-01 00:00 to 2026-03-31 23:59, as the
        // header below confirms.
        const StatisticsRange march = statisticsRange(RangeOption::Month, QDateTime(kToday, QTime(9, 0)));
        const auto report = loanStatistics(db.db(), march, u8("管理员"), kToday);
        QVERIFY2(report.ok(), qPrintable(report.error().description));
        // Book copies not withdrawn: B001, B002 and the one without a number; periodicals 1 + 2.
        // Loans lent in March: two books (one back), no periodicals.
        const QStringList expected{u8("图书"),     u8("6"), u8("书籍"),     u8("3"), u8("书籍借出"), u8("2"),
                                   u8("已归还"),   u8("1"), u8("未归还"),   u8("1"), u8("期刊"),     u8("3"),
                                   u8("期刊借出"), u8("0"), u8("已归还"),   u8("0"), u8("未归还"),   u8("0"),
                                   u8("读者"),     u8("3"), u8("挂失读者"), u8("1")};
        // Cells run as label and count pairs. The first count, 6, is the 3 book copies plus the 3
        // periodical copies, and index 5 holds the books-lent count.
        QCOMPARE(report.value().cells, expected);
        QCOMPARE(report.value().captions, (QStringList{u8("统计项目："), u8("数量：")}));
        QCOMPARE(report.value().title, u8("图书借阅统计报表"));
        QCOMPARE(report.value().header, QStringList{u8("统计时间:2026-03-01 00:00 至 2026-03-31 23:59")});
        // The second footer line carries the print date from kToday, behind a run of leading
        // spaces.
        QCOMPARE(report.value().footer, (QStringList{u8("打单: 管理员"), u8("              打印日期:2026-03-02")}));

        // A loan lent on the range's first day counts; one lent the day before does not.
        const StatisticsRange fromFeb20{QDateTime(QDate(2026, 2, 20), QTime(0, 0)),
                                        QDateTime(QDate(2026, 2, 20), QTime(23, 59))};
        const auto oneDay = loanStatistics(db.db(), fromFeb20, {}, kToday);
        QVERIFY(oneDay.ok());
        // Index 5 is the books-lent count: exactly one loan was lent inside this one-day range.
        QCOMPARE(oneDay.value().cells.at(5), u8("1"));
    }

    void loanStatisticsWithoutPeriodicals() {
        test::TestDatabase db;
        LENDORA_VERIFY_DB(db);
        QVERIFY(buildClassLibrary(db.db()));
        const auto report =
            loanStatistics(db.db(), statisticsRange(RangeOption::Year, QDateTime(kToday, QTime())), {}, kToday);
        QVERIFY(report.ok());
        // Cells 1 and 3 match, so the total here is the book count alone; cell 11, the periodical
        // count, comes out empty rather than 0.
        QCOMPARE(report.value().cells.at(1), report.value().cells.at(3));
        QCOMPARE(report.value().cells.at(11), QString());
    }

    void classStatistics_data() {
        QTest::addColumn<bool>("names");
        QTest::addColumn<QStringList>("cells");
        // Twelve copies in all, eleven catalogued in 2026; TP311 counts under T and under P.
        // clang-format off
        QTest::newRow("numbers only") << false << QStringList{
            u8("A"), u8("0"), u8("0"), u8("0"),       u8("0"),      u8("0"), u8("0"),
            u8("I"), u8("2"), u8("5"), u8("41.667%"), u8("30.00"),  u8("4"), u8("1"),
            u8("T"), u8("1"), u8("5"), u8("41.667%"), u8("102.50"), u8("1"), u8("4"),
            u8("P"), u8("1"), u8("5"), u8("41.667%"), u8("102.50"), u8("1"), u8("4"),
            u8("K"), u8("1"), u8("1"), u8("8.333%"),  u8("0"),      u8("1"), u8("0")};
        // clang-format on
    }
    void classStatistics() {
        QFETCH(bool, names);
        QFETCH(QStringList, cells);
        test::TestDatabase db;
        LENDORA_VERIFY_DB(db);
        QVERIFY(buildClassLibrary(db.db()));
        // The Year range covers all of 2026, which leaves C4 out.
        const StatisticsRange year = statisticsRange(RangeOption::Year, QDateTime(kToday, QTime(9, 0)));
        const auto report = reports::classStatistics(db.db(), year, names, u8("管理员"), kToday);
        QVERIFY2(report.ok(), qPrintable(report.error().description));
        QCOMPARE(report.value().cells, cells);
        // Seven captions, one per cell of a class row.
        QCOMPARE(report.value().captions.size(), 7);
        QCOMPARE(report.value().header, QStringList{u8("入库时间:2026-01-01 00:00 至 2026-12-31 23:59")});
    }

    void classNamesInTheFirstColumn() {
        test::TestDatabase db;
        LENDORA_VERIFY_DB(db);
        QVERIFY(buildClassLibrary(db.db()));
        const auto report = reports::classStatistics(
            db.db(), statisticsRange(RangeOption::All, QDateTime(kToday, QTime())), true, {}, kToday);
        QVERIFY(report.ok());
        // With names on, the first cell joins the class number and a name with a hyphen.
        QCOMPARE(report.value().cells.at(0), u8("A-马列主义、毛泽东恩想、邓小平理论"));
        QCOMPARE(report.value().cells.at(7), u8("I-文学"));
        // Over everything, the 2020 book T3 counts too.
        QCOMPARE(report.value().cells.at(15), u8("2"));
    }

    // An old database gets its numeric prices from the printed ones before it is counted.
    void classStatisticsUpgradeOldPrices() {
        test::TestDatabase::Options options;
        // Builds the older schema, which lacks the numeric price column, as the next check
        // confirms.
        options.version = 503;
        test::TestDatabase db(options);
        LENDORA_VERIFY_DB(db);
        QVERIFY(!db.db().columnExists(u8("书籍资料"), u8("价格")));
        QVERIFY(db.db().exec(QStringLiteral("DELETE FROM 图书分类")).ok());
        QVERIFY(insert(db.db(), "图书分类", {{u8("分类号"), u8("I")}, {u8("分类名称"), u8("文学")}, {u8("父号"), 0}}));
        const QString add =
            QStringLiteral("INSERT INTO 书籍资料 (书籍编号, 书籍价格, 中图分类, 馆藏总量, 馆内剩余, 入库时间) "
                           "VALUES (?, ?, 'I1', 1, 1, ?)");
        // Prices are given only as printed text: one with a prefix before the number, one with no
        // number at all.
        QVERIFY(db.db().exec(add, {u8("D1"), u8("CNY25.80"), u8("2026-02-01")}).ok());
        QVERIFY(db.db().exec(add, {u8("D2"), u8("赠送"), u8("2026-02-01")}).ok());
        const auto report = reports::classStatistics(
            db.db(), statisticsRange(RangeOption::Year, QDateTime(kToday, QTime())), false, {}, kToday);
        QVERIFY2(report.ok(), qPrintable(report.error().description));
        // Cell 4 is I's value: one copy of D1 at 25.80; D2 adds nothing.
        QCOMPARE(report.value().cells.at(4), u8("25.80"));
        // The upgrade writes the prices into the table itself, not just into the report: D1 reads
        // back 25.8 and D2 reads back zero.
        db::Query q(db.db(), QStringLiteral("SELECT 书籍编号, 价格 FROM 书籍资料 ORDER BY 书籍编号"));
        QVERIFY(q.exec());
        QVERIFY(q.next());
        QCOMPARE(q.money(u8("价格")), *Money::parse(u8("25.8")));
        QVERIFY(q.next());
        QVERIFY(q.money(u8("价格")).isZero());
    }
};

// No widgets are used here, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestStatistics)
#include "tst_statistics.moc"
