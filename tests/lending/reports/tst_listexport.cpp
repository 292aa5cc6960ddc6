// Export round trips on both engines: .xlsx read back cell by cell, CSV bytes, PDF text and pages,
// and the scheduled export's refusal of anything but a query.
#include "core/noticerecorder.h"
#include "db/listfill.h"
#include "lending/reports/listprinter.h"
#include "lending/reports/listsession.h"
#include "lending/reports/tableexport.h"
#include "reportsfixture.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

using namespace lendora;
using namespace lendora::reports;
using namespace reportstest;

// Registers ExportFormat so it can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(lendora::reports::ExportFormat)

namespace {

// Starts the program, waits up to 60 seconds and returns only its standard output. Standard error
// and the exit code are dropped, so a missing tool or archive member gives empty output, and the
// test then fails on the values it compares.
QByteArray run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// One cell of the sheet XML, as readSheet collects it.
struct Cell {
    // Taken from the cell's t attribute; an empty value means the cell had no t attribute, which
    // the sheet format reads as a number.
    QString type; // "n" number, "inlineStr"/"s"/"str" text
    QString value;
    // The s attribute, a style index. toInt gives 0 when the attribute is absent, so a value above
    // 0 means the cell has its own format.
    int style = 0;
};

// Cells of the first sheet by reference ("B2"), texts resolved.
QHash<QString, Cell> readSheet(const QString& path) {
    // Holds every t element of sharedStrings.xml in document order, so a shared string's index is
    // its position in this list.
    QStringList shared;
    {
        // unzip -p writes the named archive member to standard output without extracting any
        // files.
        QXmlStreamReader x(
            run(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/sharedStrings.xml")}));
        while (!x.atEnd()) {
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1String("t")) {
                shared << x.readElementText();
            }
        }
    }
    QHash<QString, Cell> cells;
    QXmlStreamReader x(
        run(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")}));
    QString ref;
    Cell cell;
    while (!x.atEnd()) {
        x.readNext();
        // Each c element starts a new cell with fields copied from its attributes; the value comes
        // from the v element or the inline t element inside it.
        if (x.isStartElement() && x.name() == QLatin1String("c")) {
            ref = x.attributes().value(QLatin1String("r")).toString();
            cell = Cell{x.attributes().value(QLatin1String("t")).toString(),
                        {},
                        x.attributes().value(QLatin1String("s")).toInt()};
        } else if (x.isStartElement() && (x.name() == QLatin1String("v") || x.name() == QLatin1String("t"))) {
            cell.value = x.readElementText();
            // For shared-string cells the value is an index into shared, and it is replaced here
            // by the text.
            if (cell.type == QLatin1String("s")) {
                cell.value = shared.value(cell.value.toInt());
            }
            // A cell is stored only after a v or t element is read, so a cell written without a
            // value never enters the map.
            cells.insert(ref, cell);
        }
    }
    return cells;
}

} // namespace

class TestListExport : public QObject {
    Q_OBJECT

private slots:
    // Exports booksStatement as .xlsx and checks the first sheet cell by cell through readSheet.
    void xlsxRoundTrip() {
        test::TestDatabase tdb;
        LENDORA_VERIFY_DB(tdb);
        QVERIFY(addFiveBooks(tdb.db()));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("书籍.xlsx"));
        const ExportOutcome out = exportStatement(tdb.db(), booksStatement(), u8("书籍列表"), ExportFormat::Xlsx, path);
        QVERIFY2(out.ok, qPrintable(out.error));
        QCOMPARE(out.rows, 5);
        const QHash<QString, Cell> c = readSheet(path);
        // A real header row, Chinese text, codes with leading zeros as text.
        QCOMPARE(c.value(QStringLiteral("A1")).value, u8("书籍编号"));
        QCOMPARE(c.value(QStringLiteral("B1")).value, u8("书籍名称"));
        QCOMPARE(c.value(QStringLiteral("C1")).value, u8("价格"));
        QCOMPARE(c.value(QStringLiteral("A2")).value, u8("00012"));
        // The code must be stored as text so its leading zeros survive when a spreadsheet opens
        // the file.
        QVERIFY(c.value(QStringLiteral("A2")).type != QLatin1String("n"));
        QCOMPARE(c.value(QStringLiteral("B2")).value, u8("红楼梦"));
        // Money and counts as numbers; dates as date serials (2026-03-02 is day 46083).
        QCOMPARE(c.value(QStringLiteral("C2")).type, QString());
        QCOMPARE(c.value(QStringLiteral("C2")).value.toDouble(), 25.8);
        QVERIFY(c.value(QStringLiteral("C2")).style > 0);
        QCOMPARE(c.value(QStringLiteral("D2")).value, QStringLiteral("2"));
        QCOMPARE(c.value(QStringLiteral("E2")).value.toDouble(), 46083.0);
        // Worked: 46083 − 46022 = 61 days, the 31 of January, 28 of February and 2 of March
        // between the two dates.
        QCOMPARE(c.value(QStringLiteral("E6")).value.toDouble(), 46022.0); // 2025-12-31
        // The null price is an empty cell.
        QVERIFY(!c.contains(QStringLiteral("C4")));
        QCOMPARE(c.value(QStringLiteral("B6")).value, u8("儒林外史"));
    }

    void csvBytes() {
        test::TestDatabase tdb;
        LENDORA_VERIFY_DB(tdb);
        // This title contains a comma, so the CSV must quote it.
        QVERIFY(addBook(tdb.db(), QStringLiteral("00012"), u8("红楼梦, 上"), money("25.80"), 2));
        // This title starts with =, like a formula, and the price is negative with only one
        // decimal.
        QVERIFY(addBook(tdb.db(), QStringLiteral("00013"), u8("=HYPERLINK(\"x\")"), money("-1.5"), 1));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.csv"));
        const ExportOutcome out = exportStatement(tdb.db(),
                                                  QStringLiteral("SELECT 书籍编号, 书籍名称, 价格 FROM 书籍资料 "
                                                                 "ORDER BY 书籍编号;"),
                                                  u8("书籍"), ExportFormat::Csv, path);
        QVERIFY2(out.ok, qPrintable(out.error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The expected bytes are the UTF-8 byte order mark, then CRLF line endings, doubled
        // embedded quotes, an apostrophe in front of the formula-like title and money always with
        // two decimals, so -1.5 becomes -1.50.
        const QByteArray expected = QByteArray("\xEF\xBB\xBF") + u8("书籍编号,书籍名称,价格\r\n"
                                                                    "00012,\"红楼梦, 上\",25.80\r\n"
                                                                    "00013,\"'=HYPERLINK(\"\"x\"\")\",-1.50\r\n")
                                                                     .toUtf8();
        QCOMPARE(f.readAll(), expected);
    }

    // The recursive CTE yields one column with the numbers 1 to 250, and 张老师 is passed as the
    // operator.
    void pdfOfList() {
        test::TestDatabase tdb;
        LENDORA_VERIFY_DB(tdb);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.pdf"));
        // 250 rows: several pages, the title on each, the operator under each.
        const ExportOutcome out =
            exportStatement(tdb.db(),
                            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                           "FROM n WHERE i < 250) SELECT i AS 编号值 FROM n"),
                            u8("馆藏清单"), ExportFormat::Pdf, path, u8("张老师"));
        QVERIFY2(out.ok, qPrintable(out.error));
        const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {path}));
        // Worked: pdfinfo prints a line such as "Pages: 5". The text after "Pages:" is trimmed and
        // cut at the next newline, which leaves 5. The range of 4 to 9 pages allows for
        // differences in font metrics.
        const int pages = info.section(QStringLiteral("Pages:"), 1).trimmed().section(QLatin1Char('\n'), 0, 0).toInt();
        QVERIFY2(pages >= 4 && pages <= 9, qPrintable(info));
        const QString text = pdfText(path);
        // The title appears once per page, so its count must equal the page count.
        QCOMPARE(text.count(u8("馆藏清单")), pages);
        QVERIFY2(text.contains(u8("制表: 张老师")), qPrintable(text.mid(text.indexOf(QStringLiteral("39")), 300)));
        QVERIFY(text.contains(QStringLiteral("250")));
        // Both placeholders are filled with the page count, a pairing that only the last page's
        // footer shows.
        QVERIFY(text.contains(QStringLiteral("共%1页;第%1页").arg(pages)));
    }

    // Each statement writes data: on its own, after a harmless SELECT, or inside a CTE.
    void onlyQueriesAreExported_data() {
        QTest::addColumn<QString>("statement");
        QTest::newRow("delete") << QStringLiteral("DELETE FROM 书籍资料");
        QTest::newRow("second statement") << QStringLiteral("SELECT 1; DELETE FROM 书籍资料");
        QTest::newRow("update in a cte") << QStringLiteral(
            "WITH d AS (UPDATE 书籍资料 SET 价格 = 0 RETURNING *) SELECT * FROM d");
        QTest::newRow("update") << QStringLiteral("UPDATE 书籍资料 SET 价格 = 0");
    }
    // Each refused statement must leave the books unchanged and the connection still usable.
    void onlyQueriesAreExported() {
        QFETCH(QString, statement);
        test::TestDatabase tdb;
        LENDORA_VERIFY_DB(tdb);
        QVERIFY(addFiveBooks(tdb.db()));
        QTemporaryDir dir;
        const ExportOutcome out =
            exportStatement(tdb.db(), statement, u8("坏"), ExportFormat::Csv, dir.filePath(QStringLiteral("x.csv")));
        QVERIFY(!out.ok);
        QVERIFY(!out.error.isEmpty());
        // Four of the five books have a price above 0 and one price is null, so a count of 4 shows
        // that no UPDATE ran.
        QCOMPARE(tdb.db().scalar(QStringLiteral("SELECT COUNT(*) FROM 书籍资料 WHERE 价格 > 0")).value().toInt(), 4);
        // The connection still writes afterwards.
        QVERIFY(tdb.db().exec(QStringLiteral("UPDATE 书籍资料 SET 馆藏总量 = 馆藏总量")).ok());
    }

    // The whole result behind a list, as the list shows it: hidden columns left out, serial numbers
    // over the whole result, the closing total, the list's sort, and a page at a time.
    void wholeResultAsTheListShowsIt() {
        test::TestDatabase tdb;
        LENDORA_VERIFY_DB(tdb);
        PagedResult result(tdb.db());
        // The statement is given 2500 and is sorted on its first column, descending, before the
        // source reads it.
        QVERIFY(result.open(numbersStatement(), {2500}).ok());
        result.setSort(0, Qt::DescendingOrder);
        QList<qint64> pages;
        // Of the statement's two columns only 双倍 is kept, a 序号 column and a total row are added,
        // and rows are fetched 1000 at a time. The callback records progress after each fetch, and
        // returning true lets the source carry on.
        const ListResultSource source(result, {{1}, true, true, 1000}, [&](qint64 done, qint64 total) {
            pages << done;
            return total == 2500;
        });
        QCOMPARE(source.columns().size(), 2);
        QCOMPARE(source.columns().at(0).title, u8("序号"));
        QCOMPARE(source.columns().at(1).title, u8("双倍"));
        // 2500 data rows plus the total row.
        QCOMPARE(source.rowCount(), 2501);
        QList<QStringList> rows;
        QVERIFY(source
                    .forEachRow([&](const QStringList& r) {
                        rows << r;
                        return true;
                    })
                    .ok());
        QVERIFY(!source.wasCancelled());
        // Worked: 2500 rows in pages of 1000 report progress at 1000, 2000 and 2500.
        QCOMPARE(pages, (QList<qint64>{1000, 2000, 2500}));
        QCOMPARE(rows.size(), 2501);
        // Sorted descending, the first row holds i = 2500, so 双倍 is 5000 while its serial is 1.
        // Serials count across the whole result, not per page.
        QCOMPARE(rows.at(0), (QStringList{QStringLiteral("1"), QStringLiteral("5000")}));
        QCOMPARE(rows.at(2499), (QStringList{QStringLiteral("2500"), QStringLiteral("2")}));
        // 2 + 4 + ... + 5000
        QCOMPARE(rows.at(2500), (QStringList{ListResultSource::totalLabel(), QStringLiteral("6252500.0")}));
    }

    // A cancelled or failed export leaves no file under the target's name, an older file there as
    // it was, and nothing half-written beside it.
    void stoppedExportLeavesNoFile_data() {
        // Each format is run once with no file at the target and once over an older file.
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<bool>("older");
        QTest::newRow("xlsx") << ExportFormat::Xlsx << false;
        QTest::newRow("csv") << ExportFormat::Csv << false;
        QTest::newRow("pdf") << ExportFormat::Pdf << false;
        QTest::newRow("xlsx over an older file") << ExportFormat::Xlsx << true;
        QTest::newRow("csv over an older file") << ExportFormat::Csv << true;
        QTest::newRow("pdf over an older file") << ExportFormat::Pdf << true;
    }
    void stoppedExportLeavesNoFile() {
        QFETCH(ExportFormat, format);
        QFETCH(bool, older);
        test::TestDatabase tdb;
        LENDORA_VERIFY_DB(tdb);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("清单.") + exportFormatSuffix(format));
        if (older) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("older");
        }
        PagedResult result(tdb.db());
        QVERIFY(result.open(numbersStatement(), {3000}).ok());
        ListPrintJob job;
        job.title = u8("清单");
        // The callback returns false once 2000 of the 3000 rows are done, which cancels the export
        // partway through.
        const ListResultSource stopped(result, {{}, false, false, 1000},
                                       [](qint64 done, qint64) { return done < 2000; });
        const ExportOutcome out = exportTable(stopped, format, job, path);
        QVERIFY(!out.ok);
        QVERIFY(out.cancelled);
        QCOMPARE(out.error, u8("输出已取消"));
        // QDir::Hidden also lists dot files, so a hidden temporary file left beside the target
        // would show up here.
        QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left, older ? QStringList{QFileInfo(path).fileName()} : QStringList{});
        if (older) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("older"));
        }
        // The same export run to its end replaces the file whole.
        const ListResultSource whole(result, {{}, false, false, 1000});
        const ExportOutcome done = exportTable(whole, format, job, path);
        QVERIFY2(done.ok, qPrintable(done.error));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
        // A near-empty file fails this size check.
        QVERIFY(QFileInfo(path).size() > 1000);
        if (format == ExportFormat::Xlsx) {
            // Read back by another implementation: every row is there.
            const QByteArray read =
                run(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-c"),
                     QStringLiteral("import openpyxl, sys\n"
                                    "ws = openpyxl.load_workbook(sys.argv[1], read_only=True).active\n"
                                    "rows = list(ws.iter_rows(values_only=True))\n"
                                    "print(len(rows), rows[0][0], rows[-1][0], rows[-1][1])"),
                     path});
            // Worked: 1 header row + 3000 data rows = 3001 rows. The result is unsorted, so the
            // last row is i = 3000 with 双倍 6000.
            QCOMPARE(QString::fromUtf8(read).trimmed(), u8("3001 编号值 3000 6000"));
        }
    }

    // A typed suffix the export knows chooses the format; the untouched proposal follows the type.
    void exportPathSuffix_data() {
        // typed is the path the operator entered, chosen is the file type picked, and expected is
        // the path the export must use.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<ExportFormat>("chosen");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("typed csv, type Excel")     << "/d/readers.csv"     << ExportFormat::Xlsx << "/d/readers.csv";
        QTest::newRow("typed PDF in capitals")     << "/d/readers.PDF"     << ExportFormat::Xlsx << "/d/readers.PDF";
        QTest::newRow("no suffix takes the type")  << "/d/readers"         << ExportFormat::Csv  << "/d/readers.csv";
        // The export does not know the suffix "2", so the type's suffix is appended after it.
        QTest::newRow("unknown suffix kept")       << "/d/v1.2"            << ExportFormat::Pdf  << "/d/v1.2.pdf";
        // Only a path equal to the proposal from exportFileName gets its suffix swapped to match
        // the type. A known suffix that was typed takes priority over the type.
        QTest::newRow("proposal follows the type") << "/d/书籍资料.xlsx"   << ExportFormat::Csv  << "/d/书籍资料.csv";
        QTest::newRow("proposal as proposed")      << "/d/书籍资料.xlsx"   << ExportFormat::Xlsx << "/d/书籍资料.xlsx";
        // clang-format on
    }
    void exportPathSuffix() {
        QFETCH(QString, typed);
        QFETCH(ExportFormat, chosen);
        QFETCH(QString, expected);
        QCOMPARE(exportPathWithSuffix(typed, chosen, exportFileName(u8("书籍资料"))), expected);
        // exportFormatFromName must give the same answer for a whole path as for its bare suffix.
        QCOMPARE(exportFormatFromName(expected).value_or(chosen),
                 exportFormatFromName(QFileInfo(expected).suffix()).value_or(chosen));
    }

    // Columns that do not fit across a page go to following parts, the narrow first column with them.
    void columnParts_data() {
        // widths are the column widths; each part lists the column indices printed together on a
        // page width of 1000.
        QTest::addColumn<QList<double>>("widths");
        QTest::addColumn<QList<QList<int>>>("parts");
        // clang-format off
        QTest::newRow("fits")               << QList<double>{100, 200, 300}
                                            << QList<QList<int>>{{0, 1, 2}};
        // Worked: 100 + 400 + 400 = 900 fits, but another 400 would make 1300, so column 3 starts
        // a second part led again by column 0 (100 + 400 = 500).
        QTest::newRow("key repeated")       << QList<double>{100, 400, 400, 400}
                                            << QList<QList<int>>{{0, 1, 2}, {0, 3}};
        // With a first column 500 wide, the expected parts do not repeat it, and column 2 stands
        // alone.
        QTest::newRow("wide first column")  << QList<double>{500, 400, 400}
                                            << QList<QList<int>>{{0, 1}, {2}};
        // A column wider than the page is still placed with column 0, and the next column starts a
        // new part.
        QTest::newRow("one column too wide")<< QList<double>{100, 2000, 300}
                                            << QList<QList<int>>{{0, 1}, {0, 2}};
        // A single column stays one part, however wide it is.
        QTest::newRow("single column")      << QList<double>{5000}
                                            << QList<QList<int>>{{0}};
        // clang-format on
    }
    void columnParts() {
        QFETCH(QList<double>, widths);
        QFETCH(QList<QList<int>>, parts);
        QCOMPARE(ListPrinter::columnParts(widths, 1000), parts);
    }

    // A list of forty columns prints legibly: every title and the last column's texts whole, in
    // parts across the page, each part's foot saying which it is.
    void wideListPrintsInParts() {
        // Forty columns over 30 rows are printed to PDF and read back as text.
        test::TestDatabase tdb;
        LENDORA_VERIFY_DB(tdb);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wide.pdf"));
        PagedResult result(tdb.db());
        QVERIFY(result.open(wideStatement(40), {30}).ok());
        ListPrintJob job;
        job.title = u8("宽列表");
        job.font = QFont(QStringLiteral("Noto Sans CJK SC"));
        const ExportOutcome out = exportPdf(ListResultSource(result, {}), job, path);
        QVERIFY2(out.ok, qPrintable(out.error));
        const QString text = pdfText(path);
        for (int c = 1; c <= 40; ++c) {
            QVERIFY2(text.contains(u8("字段%1").arg(c)), qPrintable(QString::number(c)));
        }
        QVERIFY2(text.contains(u8("第40列的内容是一些文字30")), qPrintable(text.right(300)));
        // No ellipsis character (U+2026) appears anywhere, so no title or cell was cut short.
        QVERIFY(!text.contains(QChar(0x2026)));
        QVERIFY(text.contains(u8("列: 第2部分")));
    }

    void listModelExportKeepsWhatIsShown() {
        // The list window's output: serial numbers and the subtotal row as the operator sees them.
        test::TestDatabase tdb;
        LENDORA_VERIFY_DB(tdb);
        QVERIFY(addFiveBooks(tdb.db()));
        QTemporaryDir dir;
        db::SettingsStore settings(dir.filePath(QStringLiteral("s.ini")));
        shell::NoticeRecorder notices;
        ListSession session(tdb.db(), settings, notices);
        // The model then begins with a 序号 column and ends with a subtotal row.
        session.setSerialNumbers(true);
        session.setSubtotals(true);
        QVERIFY(session.showStatement(booksStatement(), u8("书籍")));
        const QString path = dir.filePath(QStringLiteral("list.xlsx"));
        QVERIFY(exportXlsx(ModelTableSource(session.model()), u8("书籍"), path).ok);
        const QHash<QString, Cell> c = readSheet(path);
        QCOMPARE(c.value(QStringLiteral("A1")).value, u8("序号"));
        // A3 is the second data row, so its serial is 2.
        QCOMPARE(c.value(QStringLiteral("A3")).value, QStringLiteral("2"));
        // The header is in row 1, the five books in rows 2 to 6 and the subtotal in row 7.
        QCOMPARE(c.value(QStringLiteral("A7")).value, u8("小计:"));
        // The serial column moves 价格 from C to D. Worked: 25.80 + 12.50 + 40.05 + 8.00 = 86.35,
        // with the null price skipped.
        QCOMPARE(c.value(QStringLiteral("D7")).value.toDouble(), 86.35);
    }
};

// A QGuiApplication is used because the PDF tests paint text. The application font is set to a CJK
// font so the Chinese text has a font that covers it.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC")));
    TestListExport t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_listexport.moc"
