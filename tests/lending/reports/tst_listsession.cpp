// The list window's state on both engines: pages, limits, subtotals, sorting, widths, choices.
#include "core/noticerecorder.h"
#include "db/settings.h"
#include "lending/reports/listsession.h"
#include "lending/reports/subtotal.h"
#include "reportsfixture.h"

#include <QAbstractItemModelTester>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace lendora;
using namespace lendora::reports;
using namespace reportstest;

// Every slot builds its own Setup, so each one starts from an empty database and fresh settings.
class TestListSession : public QObject {
    Q_OBJECT

private:
    // Members are built in declaration order: settings needs dir, session needs tdb, settings,
    // notices and host, and modelTester needs the session's model, so reordering them would use
    // members that do not exist yet. They are destroyed in reverse order, so the tester goes
    // before the session.
    struct Setup {
        test::TestDatabase tdb;
        QTemporaryDir dir;
        db::SettingsStore settings{dir.filePath(QStringLiteral("lendora.ini"))};
        shell::NoticeRecorder notices;
        // Records the session's status texts and progress state for the slots to check.
        RecordingHost host;
        ListSession session{tdb.db(), settings, notices, &host};
        // Every page change, sort and column choice below is also checked against the rules of
        // Qt's item models (row and column signals, parents, data roles).
        QAbstractItemModelTester modelTester{session.model(), QAbstractItemModelTester::FailureReportingMode::QtTest};
    };

    static QString firstCell(const ListSession& s) { return s.model()->rows().constFirst().constFirst(); }
    // Uses rowsOnPage rather than the model's row count, because a subtotal row can follow the
    // page's data rows.
    static QString lastDataCell(const ListSession& s) { return s.model()->rows().at(s.rowsOnPage() - 1).constFirst(); }

private slots:
    // With the default page size of 100, 250 rows make three pages.
    void pagesOf250() {
        Setup s;
        LENDORA_VERIFY_DB(s.tdb);
        QVERIFY(s.session.showStatement(numbersStatement(), u8("数字"), {250}));
        QCOMPARE(s.session.countText(), u8("数字  总数: 250"));
        // 1–100, 101–200, 201–250, then back.
        QCOMPARE(firstCell(s.session), QStringLiteral("1"));
        QCOMPARE(lastDataCell(s.session), QStringLiteral("100"));
        QVERIFY(s.session.canNext());
        QVERIFY(!s.session.canPrevious());
        s.session.nextPage();
        QCOMPARE(firstCell(s.session), QStringLiteral("101"));
        QCOMPARE(lastDataCell(s.session), QStringLiteral("200"));
        QVERIFY(s.session.canPrevious());
        s.session.nextPage();
        QCOMPARE(firstCell(s.session), QStringLiteral("201"));
        QCOMPARE(lastDataCell(s.session), QStringLiteral("250"));
        // The last page holds 250 − 200 = 50 rows.
        QCOMPARE(s.session.rowsOnPage(), 50);
        QVERIFY(!s.session.canNext());
        s.session.previousPage();
        QCOMPARE(firstCell(s.session), QStringLiteral("101"));
        QCOMPARE(lastDataCell(s.session), QStringLiteral("200"));
        s.session.previousPage();
        QCOMPARE(firstCell(s.session), QStringLiteral("1"));
        QVERIFY(!s.session.canPrevious());
        // After the paging, the status has returned to 就绪 and no progress is showing.
        QCOMPARE(s.host.statusTexts.constLast(), u8("就绪"));
        QVERIFY(!s.host.progressShown);
    }

    void pageEdges_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("firstPageRows");
        QTest::addColumn<bool>("next");
        // clang-format off
        QTest::newRow("empty result: no columns, no pages") << 0   << 0   << false;
        QTest::newRow("one row")                             << 1   << 1   << false;
        QTest::newRow("exactly one page: next stays off")    << 100 << 100 << false;
        QTest::newRow("one row more: a second page")         << 101 << 100 << true;
        // clang-format on
    }
    // The statement generates qMax(rows, 1) rows and then keeps those with i <= rows. Worked for
    // rows = 0: one row is generated and WHERE i <= 0 removes it, which leaves an empty result.
    void pageEdges() {
        QFETCH(int, rows);
        QFETCH(int, firstPageRows);
        QFETCH(bool, next);
        Setup s;
        LENDORA_VERIFY_DB(s.tdb);
        // A statement with a WHERE that can give no row at all.
        QVERIFY(s.session.showStatement(numbersStatement() + QStringLiteral(" WHERE i <= ?"), u8("边界"),
                                        {qMax(rows, 1), rows}));
        QCOMPARE(s.session.rowsOnPage(), firstPageRows);
        QCOMPARE(s.session.canNext(), next);
        // An empty result must show no columns at all.
        QCOMPARE(s.session.model()->columnCount(), rows == 0 ? 0 : 2);
        if (next) {
            s.session.nextPage();
            // Worked: 101 rows leave 101 − 100 = 1 row on the second page, starting at 101.
            QCOMPARE(s.session.rowsOnPage(), rows - 100);
            QCOMPARE(firstCell(s.session), QString::number(101));
            QVERIFY(!s.session.canNext());
        }
    }

    void showAllLimit_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("rowsShown");
        // 20000 rows is the most that showing everything puts on one page.
        QTest::newRow("20000 rows on one page") << 20000 << QString() << 20000;
        QTest::newRow("20001 rows refused") << 20001 << u8("列表内容太多") << 100;
    }
    void showAllLimit() {
        QFETCH(int, rows);
        QFETCH(QString, notice);
        QFETCH(int, rowsShown);
        Setup s;
        LENDORA_VERIFY_DB(s.tdb);
        QVERIFY(s.session.showStatement(numbersStatement(), u8("全部"), {rows}));
        s.session.showAll();
        // When showing everything is refused, the list stays on its first page of 100 rows.
        QCOMPARE(s.session.rowsOnPage(), rowsShown);
        QCOMPARE(s.notices.last().text, notice);
        if (!notice.isEmpty()) {
            // A refusal comes as a warning notice lasting 2000 ms.
            QCOMPARE(s.notices.last().durationMs, 2000);
            QCOMPARE(s.notices.last().sound, Sound::Warning);
        } else {
            // With every row on one page there is no next page.
            QVERIFY(!s.session.canNext());
        }
    }

    void rowsPerPage_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<QString>("notice");
        // clang-format off
        QTest::newRow("1 changes nothing")       << QStringLiteral("1")     << 100   << QString();
        QTest::newRow("0 changes nothing")       << QStringLiteral("0")     << 100   << QString();
        QTest::newRow("not a number")            << QStringLiteral("abc")   << 100   << QString();
        QTest::newRow("2 is the smallest")       << QStringLiteral("2")     << 2     << QString();
        QTest::newRow("20000 is the largest")    << QStringLiteral("20000") << 20000 << QString();
        // Above 20000 the page size stays 100 and a notice explains why.
        QTest::newRow("20001 too big")           << QStringLiteral("20001") << 100   << u8("数值太大");
        QTest::newRow("50000 too big")           << QStringLiteral("50000") << 100   << u8("数值太大");
        // clang-format on
    }
    void rowsPerPage() {
        QFETCH(QString, answer);
        QFETCH(int, pageSize);
        QFETCH(QString, notice);
        Setup s;
        LENDORA_VERIFY_DB(s.tdb);
        QVERIFY(s.session.showStatement(numbersStatement(), u8("行数"), {300}));
        s.session.answerRowsPerPage(answer);
        QCOMPARE(s.session.pageSize(), pageSize);
        // Worked: a page size of 2 shows 2 rows, while 20000 shows all 300.
        QCOMPARE(s.session.rowsOnPage(), qMin(pageSize, 300));
        QCOMPARE(s.notices.last().text, notice);
        // Closing the window puts the page size back.
        s.session.resetOnHide();
        QCOMPARE(s.session.pageSize(), 100);
    }

    // Each row gives one column's cells, the column's kind as an int, and the expected sum as
    // text.
    void subtotalRules_data() {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        const auto k = [](ColumnKind c) {
            return static_cast<int>(c);
        };
        // clang-format off
        QTest::newRow("money adds exactly")        << QStringList{u8("25.80"), u8("12.50"), u8("40.05")} << k(ColumnKind::Money)   << u8("78.35");
        // Sums always get at least one decimal, so 3 + 4 is written as 7.0.
        QTest::newRow("one decimal at least")      << QStringList{u8("3"), u8("4")}                      << k(ColumnKind::Integer) << u8("7.0");
        QTest::newRow("empty cells are skipped")   << QStringList{u8("2"), QString(), u8("5")}           << k(ColumnKind::Integer) << u8("7.0");
        QTest::newRow("non-numeric text skipped")  << QStringList{u8("1.5"), u8("无"), u8("1.5")}         << k(ColumnKind::Number)  << u8("3.0");
        // Worked: 0.125 + 0.001 = 0.126, which rounds to 0.13.
        QTest::newRow("rounded to two decimals")   << QStringList{u8("0.125"), u8("0.001")}              << k(ColumnKind::Number)  << u8("0.13");
        QTest::newRow("negative sums")             << QStringList{u8("-2.5"), u8("1")}                   << k(ColumnKind::Money)   << u8("-1.5");
        // Codes and dates are never summed, even when their text is numeric.
        QTest::newRow("numeric codes not summed")  << QStringList{u8("00012"), u8("00013")}              << k(ColumnKind::WideText) << QString();
        QTest::newRow("dates not summed")          << QStringList{u8("2026-03-02")}                      << k(ColumnKind::Date)    << QString();
        QTest::newRow("no rows gives 0.0")         << QStringList{}                                      << k(ColumnKind::Money)   << u8("0.0");
        // clang-format on
    }
    void subtotalRules() {
        QFETCH(QStringList, cells);
        QFETCH(int, kind);
        QFETCH(QString, expected);
        QList<QStringList> rows;
        for (const QString& c : cells) {
            rows << QStringList{u8("标签"), c};
        }
        // The first column is typed Integer but always gets the 小计: label instead of a sum.
        const QStringList row = subtotalRow(rows, {ColumnKind::Integer, static_cast<ColumnKind>(kind)});
        QCOMPARE(row, (QStringList{u8("小计:"), expected}));
    }

    void subtotalOnFirstPage() {
        Setup s;
        LENDORA_VERIFY_DB(s.tdb);
        QVERIFY(addFiveBooks(s.tdb.db()));
        s.session.setSubtotals(true);
        QVERIFY(s.session.showStatement(booksStatement(), u8("书籍")));
        const QList<QStringList>& rows = s.session.model()->rows();
        // Five books plus the subtotal row.
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows.at(2), (QStringList{u8("00014"), u8("水浒传"), QString(), u8("3"), u8("2026-03-02")}));
        // Codes and names stay empty; the null price is skipped; the date is not a number.
        QCOMPARE(rows.constLast(), (QStringList{u8("小计:"), QString(), u8("86.35"), u8("11.0"), QString()}));
        // "上一页 &O" on the first page leaves the page and says the subtotal is already there.
        s.session.previousPage();
        QCOMPARE(s.session.model()->rows().size(), 6);
        // The notice lasts 5000 ms as information, and the page keeps its six rows.
        QCOMPARE(s.notices.last(), (Notice{u8("显示列表最后一行已是小计！"), 5000, Sound::Information}));
    }

    void sortAlternatesAndRenumbers() {
        Setup s;
        LENDORA_VERIFY_DB(s.tdb);
        QVERIFY(addFiveBooks(s.tdb.db()));
        s.session.setSerialNumbers(true);
        // With serial numbers on, column 0 is 序号 and every statement column moves one place to the
        // right.
        QVERIFY(s.session.showStatement(booksStatement(), u8("书籍")));
        QCOMPARE(s.session.model()->headers().constFirst(), u8("序号"));
        auto column = [&](int c) {
            QStringList out;
            for (const QStringList& r : s.session.model()->rows()) {
                out << r.at(c);
            }
            return out;
        };
        // Column 3 of the list is 价格: up with the empty price first on both engines, then down.
        s.session.sortBy(3);
        QCOMPARE(column(3), (QStringList{QString(), u8("8.00"), u8("12.50"), u8("25.80"), u8("40.05")}));
        // The serials are renumbered 1 to 5 after each sort, so they follow the position, not the
        // book.
        QCOMPARE(column(0), (QStringList{u8("1"), u8("2"), u8("3"), u8("4"), u8("5")}));
        // Sorting the same column again reverses the order.
        s.session.sortBy(3);
        QCOMPARE(column(3), (QStringList{u8("40.05"), u8("25.80"), u8("12.50"), u8("8.00"), QString()}));
        QCOMPARE(column(0), (QStringList{u8("1"), u8("2"), u8("3"), u8("4"), u8("5")}));
        // The serial column sorts nothing.
        s.session.sortBy(0);
        // Sorting on 序号 keeps the previous descending order.
        QCOMPARE(column(3).constFirst(), u8("40.05"));
    }

    void sortedPagesNeitherRepeatNorLoseRows() {
        // 250 rows whose sort key has only two values: ties must not move rows between pages.
        Setup s;
        LENDORA_VERIFY_DB(s.tdb);
        // i % 2 gives 125 rows with 0 and 125 rows with 1.
        QVERIFY(s.session.showStatement(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) "
                           "SELECT i % 2 AS 余数, i AS 编号值 FROM n"),
            u8("余数")));
        s.session.sortBy(0);
        QSet<QString> seen;
        for (int page = 0; page < 3; ++page) {
            for (int r = 0; r < s.session.rowsOnPage(); ++r) {
                seen.insert(s.session.model()->rows().at(r).at(1));
            }
            s.session.nextPage();
        }
        // The 编号值 values of all three pages are collected; 250 distinct values means no row
        // appeared twice and none went missing.
        QCOMPARE(seen.size(), 250);
    }

    void widthsPerTitleAndStatement() {
        Setup s;
        LENDORA_VERIFY_DB(s.tdb);
        QVERIFY(addFiveBooks(s.tdb.db()));
        QList<int> onScreen{80, 120, 60, 50, 90};
        // The session calls this reader to learn the widths on screen when it leaves a list.
        s.session.setWidthReader([&] { return onScreen; });
        QSignalSpy rebuilt(&s.session, &ListSession::rebuilt);
        QVERIFY(s.session.showStatement(booksStatement(), u8("书籍列表")));
        // A statement with "/" in it keys the widths when the title is empty.
        const QString perStatement = QStringLiteral("SELECT 书籍名称, 价格/2 AS 半价 FROM 书籍资料");
        QVERIFY(s.session.showStatement(perStatement, QString()));
        // The widths of the list being left are saved under its title, in group System, as
        // comma-separated numbers.
        QCOMPARE(s.settings.value(QStringLiteral("System"), u8("书籍列表")), QStringLiteral("80,120,60,50,90"));
        onScreen = {200, 75};
        QVERIFY(s.session.showStatement(booksStatement(), u8("书籍列表")));
        // Showing the books again saved the second list's widths under its statement text, the key
        // used when the title is empty.
        QCOMPARE(s.session.savedWidths(perStatement), (QList<int>{200, 75}));
        // The rebuilt signal carries the widths saved for the list being shown.
        QCOMPARE(rebuilt.constLast().at(0).value<QList<int>>(), (QList<int>{80, 120, 60, 50, 90}));
        // A width list with a gap leaves that column as it is.
        s.settings.setValue(QStringLiteral("System"), u8("缺宽"), QStringLiteral("40,,x,70"));
        // Worked: "40,,x,70" gives 40, −1, −1, 70, since an empty or non-numeric entry becomes −1.
        QCOMPARE(s.session.savedWidths(u8("缺宽")), (QList<int>{40, -1, -1, 70}));
    }

    void columnChoiceKeys() {
        Setup s;
        LENDORA_VERIFY_DB(s.tdb);
        QVERIFY(addFiveBooks(s.tdb.db()));
        QVERIFY(s.session.showStatement(booksStatement(), u8("书籍列表")));
        // A statement longer than 10 characters: the title is the key.
        QCOMPARE(s.session.reportKey(), u8("书籍列表"));
        s.session.saveColumnChoice({true, false, true, true, false});
        // A hidden column is saved as False in group ListOut, under the report key plus the
        // column's zero-based index, so the second column's key is 书籍列表1.
        QCOMPARE(s.settings.value(QStringLiteral("ListOut"), u8("书籍列表1")), QStringLiteral("False"));
        QCOMPARE(s.session.loadColumnChoice(), (QList<bool>{true, false, true, true, false}));
        s.session.setVisibility(s.session.loadColumnChoice());
        s.session.rebuild();
        // With columns 1 and 4 hidden, 书籍名称 and 入库时间 drop out of the headers.
        QCOMPARE(s.session.model()->headers(), (QStringList{u8("书籍编号"), u8("价格"), u8("馆藏总量")}));
        // Hiding everything keeps the first column.
        s.session.setVisibility(QList<bool>(5, false));
        QCOMPARE(s.session.visibility().constFirst(), true);
    }

    void rowNoticeAndErrors() {
        Setup s;
        LENDORA_VERIFY_DB(s.tdb);
        QVERIFY(addFiveBooks(s.tdb.db()));
        QVERIFY(s.session.showStatement(booksStatement(), u8("书籍")));
        s.session.showRowNotice(0);
        // The notice lists each column after the first as "name :  value" on its own line, each
        // line preceded by a newline, shown for 2000 ms as a warning.
        QCOMPARE(s.notices.last(),
                 (Notice{u8("\n书籍名称 :  红楼梦\n价格 :  25.80\n馆藏总量 :  2\n入库时间 :  2026-03-02"), 2000,
                         Sound::Warning}));
        // A failing statement keeps the list and reports the error.
        QVERIFY(!s.session.showStatement(QStringLiteral("SELECT 没有这列 FROM 书籍资料"), u8("错")));
        QVERIFY(!s.notices.last().text.isEmpty());
        // The title of the previous list stays.
        QCOMPARE(s.session.title(), u8("书籍"));
        // A statement that changes data cannot run as a list.
        QVERIFY(!s.session.showStatement(QStringLiteral("DELETE FROM 书籍资料"), u8("删")));
        // All five books are still there, so the DELETE did not run.
        QCOMPARE(s.tdb.db().scalar(QStringLiteral("SELECT COUNT(*) FROM 书籍资料")).value().toInt(), 5);
    }
};

// Runs without a GUI application, since nothing in these slots renders.
QTEST_GUILESS_MAIN(TestListSession)
#include "tst_listsession.moc"
