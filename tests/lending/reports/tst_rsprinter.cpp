// The record-set printer: page arithmetic, printed columns, the title's room, the designer's
// stored settings, default widths, and a page drawn on a PDF with its "合计" row.
#include "db/settings.h"
#include "lending/reports/rsprinter.h"
#include "lending/reports/rssettings.h"
#include "reportsfixture.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

using namespace lendora;
using namespace lendora::reports;
using namespace reportstest;

// Qt Test runs each private slot as a test function, and each `_data` slot feeds rows to the slot
// of the same name. Every test builds its own database, result and settings, so no test depends on
// another.
class TestRsPrinter : public QObject {
    Q_OBJECT

private slots:
    // Expected page figures for a numbers result of "rows" rows split "perPage" to a page; "final"
    // says whether the asked page is the last one.
    void pages_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("firstRow");
        QTest::addColumn<int>("onPage");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("final");
        // clang-format off
        QTest::newRow("100 by 41, first page")     << 100 << 41 << 1 << 3 << 0  << 41 << u8("共3页;第1页") << false;
        // 100 rows at 41 a page makes ceil(100/41) = 3 pages; page 3 starts at zero-based row 82
        // and holds 100 - 82 = 18 rows.
        QTest::newRow("100 by 41, rows 83-100")    << 100 << 41 << 3 << 3 << 82 << 18 << u8("共3页;第3页") << true;
        // A page past the end is answered as the last page, so page 9 gives the same figures as
        // page 3.
        QTest::newRow("beyond the end: last page") << 100 << 41 << 9 << 3 << 82 << 18 << u8("共3页;第3页") << true;
        QTest::newRow("exactly one page")          << 41  << 41 << 1 << 1 << 0  << 41 << u8("共1页;第1页") << true;
        // 42 rows spill one row onto a second page, which starts at row 41.
        QTest::newRow("one row more")              << 42  << 41 << 2 << 2 << 41 << 1  << u8("共2页;第2页") << true;
        // clang-format on
    }
    // Each figure is read from a printer with only RowSource and RowsPerPage set, and QTEST
    // compares it with the column of the same name in the current data row.
    void pages() {
        QFETCH(int, rows);
        QFETCH(int, perPage);
        QFETCH(int, page);
        test::TestDatabase tdb;
        LENDORA_VERIFY_DB(tdb);
        PagedResult result(tdb.db());
        QVERIFY(result.open(numbersStatement(), {rows}).ok());
        RsPrinter p;
        p.RowSource = &result;
        p.RowsPerPage = perPage;
        QTEST(p.pageCount(), "pages");
        QTEST(static_cast<int>(p.firstRowOf(page)), "firstRow");
        QTEST(p.rowsOn(page), "onPage");
        QTEST(p.pageText(page), "text");
        QTEST(p.isFinal(page), "final");
    }

    // Five book columns are used here: the printed set comes from ColFiled, and the room the title
    // takes depends on TitleOnFirstPageOnly.
    void printedColumnsAndTitleRoom() {
        test::TestDatabase tdb;
        LENDORA_VERIFY_DB(tdb);
        QVERIFY(addFiveBooks(tdb.db()));
        PagedResult result(tdb.db());
        QVERIFY(result.open(booksStatement()).ok());
        RsPrinter p;
        p.RowSource = &result;
        // There are three flags for five columns: column 1 is left out, and columns 3 and 4, which
        // have no flag, are printed.
        p.ColFiled = {true, false, true}; // columns beyond the list are printed
        QCOMPARE(p.printedColumns(), (QList<int>{0, 2, 3, 4}));
        QCOMPARE(p.iColNum(), 3);
        p.TitleFont.setPointSize(15);
        p.PosTop = 21;
        p.TitleOnFirstPageOnly = true;
        p.RowsPerPage = 2;
        // With the title only on page 1, page 2's table starts right at PosTop (21), while page
        // 1's starts more than 15 lower, below the title.
        const double first = p.tableTop(1);
        const double later = p.tableTop(2);
        QVERIFY(first > later + 15);
        QCOMPARE(later, 21.0);
        // With the title on every page, page 2 leaves the same room for it as page 1.
        p.TitleOnFirstPageOnly = false;
        QCOMPARE(p.tableTop(2), first);
    }

    // Each row names a RecordPrint key, the text stored under it (null for nothing stored) and the
    // value load() gives the matching field.
    void storedSettings_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("effective");
        // clang-format off
        QTest::newRow("title size default")    << u8("vsTitleSize") << QString()          << 15;
        QTest::newRow("content size default")  << u8("vsFontSize")  << QString()          << 10;
        QTest::newRow("rows default")          << u8("vsRows")      << QString()          << 41;
        QTest::newRow("top default")           << u8("hscTop")      << QString()          << 21;
        QTest::newRow("row height default")    << u8("vsRowHei")    << QString()          << 301;
        QTest::newRow("rounding default")      << u8("vsRect")      << QString()          << 51;
        // The row count is stored inverted as 101 minus the count, so "1" gives 100 rows, and the
        // default of 41 is written back as "60".
        QTest::newRow("rows stored 1 → 100")   << u8("vsRows")      << u8("1")            << 100;
        QTest::newRow("top stored −500")       << u8("hscTop")      << u8("-500")         << 1501;
        // 101 - 500 falls below the range and is clamped to 1 row a page.
        QTest::newRow("out of range clamps")   << u8("vsRows")      << u8("500")          << 1;
        // Text that is not a number falls back to the default, which is 2 for the row gap.
        QTest::newRow("rubbish is the default") << u8("vsRow1")     << u8("x")            << 2;
        // clang-format on
    }
    void storedSettings() {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(int, effective);
        QTemporaryDir dir;
        db::SettingsStore settings(dir.filePath(QStringLiteral("s.ini")));
        // A null string leaves the key unset, so load() takes its defaults.
        if (!stored.isNull()) {
            settings.setValue(QStringLiteral("RecordPrint"), key, stored);
        }
        const RsDesignSettings s = RsDesignSettings::load(settings);
        const QHash<QString, int> byKey{{u8("vsTitleSize"), s.titleSize}, {u8("vsFontSize"), s.fontSize},
                                        {u8("vsRows"), s.rowsPerPage},    {u8("hscTop"), s.top},
                                        {u8("vsRowHei"), s.rowHeight},    {u8("vsRect"), s.rounding},
                                        {u8("vsRow1"), s.rowGap}};
        QCOMPARE(byKey.value(key), effective);
        // Saving writes the stored form back.
        s.save(settings);
        QCOMPARE(RsDesignSettings::load(settings).rowsPerPage, s.rowsPerPage);
        // save() writes rowsPerPage back in the inverted form, so a load after the save returns
        // the same count.
        QCOMPARE(settings.value(QStringLiteral("RecordPrint"), QStringLiteral("vsRows")),
                 QString::number(101 - s.rowsPerPage));
    }

    void reportColumns() {
        test::TestDatabase tdb;
        LENDORA_VERIFY_DB(tdb);
        PagedResult result(tdb.db());
        QVERIFY(result.open(booksStatement()).ok());
        QTemporaryDir dir;
        db::SettingsStore settings(dir.filePath(QStringLiteral("s.ini")));
        const QString title = u8("书籍");
        // A stored width list shorter than the columns is replaced by the defaults.
        settings.setValue(QStringLiteral("RecordPrint"), QStringLiteral("_sColWidStr") + title,
                          QStringLiteral("900,900"));
        settings.setValue(QStringLiteral("RecordPrint"), QStringLiteral("_Check") + title, QStringLiteral("1,0"));
        // The check list "1,0" covers only two columns, and the remaining three come back printed.
        // The two-item width list is too short for five columns, so it is dropped in favour of the
        // defaults.
        const RsReportColumns c = RsReportColumns::load(settings, title, result.columns());
        QCOMPARE(c.printed, (QList<bool>{true, false, true, true, true}));
        // Money 8×100, integer 4×100 raised to the narrowest readable width, date 8×100.
        QCOMPARE(c.widths.mid(2), (QList<int>{800, 600, 800}));
        // The width of column 0 follows the same default rule, computed from its column
        // description.
        QCOMPARE(c.widths.at(0), defaultColumnWidth(result.columns().at(0)));
        // Only the first column gets alignment 1; the others get 0.
        QCOMPARE(c.aligns, (QList<int>{1, 0, 0, 0, 0}));
        // The saved widths are read back unchanged, now that the stored list covers every column.
        c.save(settings, title);
        QCOMPARE(RsReportColumns::load(settings, title, result.columns()).widths, c.widths);
    }

    // Five books at 2 a page make 3 pages, so page 3 holds the fifth book alone and, being the
    // last page, the 合计 row.
    void lastPageWithTotalOnPdf() {
        test::TestDatabase tdb;
        LENDORA_VERIFY_DB(tdb);
        QVERIFY(addFiveBooks(tdb.db()));
        PagedResult result(tdb.db());
        QVERIFY(result.open(booksStatement()).ok());
        RsPrinter p;
        p.RowSource = &result;
        p.RowsPerPage = 2;
        p.Title = u8("馆藏书籍");
        p.TitleLineLeft = u8("打印时间:2026-03-02");
        p.FootLine = u8("说明");
        p.ColFiled = {true, true, true, true, false};
        p.ColWidths = {1000, 1600, 1000, 1000, 1000};
        p.TitleFont = QFont(QStringLiteral("Noto Sans CJK SC"), 15);
        p.ContentFont = QFont(QStringLiteral("Noto Sans CJK SC"), 10);
        // sums() gives totals only for columns 2 and 3 and empty text for the others, including
        // the unprinted column 4.
        QCOMPARE(p.sums(), (QStringList{QString(), QString(), u8("86.35"), u8("11"), QString()}));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page.pdf"));
        {
            // The writer and painter live in this block, so painting ends and the writer finishes
            // the PDF file before pdfText reads it.
            QPdfWriter writer(path);
            writer.setResolution(300);
            QPainter painter(&writer);
            // The scale is writer dots per 96 screen pixels, which is 300/96 = 3.125 at this
            // resolution.
            QVERIFY(p.drawPage(painter, 3, writer.logicalDpiX() / 96.0));
        }
        // Drawing the last page sets FinalPage and moves CurY below the table top as rows are
        // drawn.
        QVERIFY(p.FinalPage);
        QVERIFY(p.CurY > p.tableTop(3));
        const QString text = pdfText(path, true);
        QVERIFY2(text.contains(u8("馆藏书籍")), qPrintable(text));
        QVERIFY(text.contains(u8("儒林外史")));
        // 红楼梦 sits on page 1, so its absence shows that only page 3's rows were drawn.
        QVERIFY(!text.contains(u8("红楼梦"))); // page 1's row
        QVERIFY(text.contains(u8("合计")));
        QVERIFY(text.contains(u8("86.35")));
        QVERIFY2(text.contains(u8("共3页;第3页")), qPrintable(text));
        QVERIFY(!text.contains(u8("入库时间"))); // the unprinted column
    }
};

// QGuiApplication is enough for the fonts and the PDF writer, since no widgets are created here.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    TestRsPrinter t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_rsprinter.moc"
