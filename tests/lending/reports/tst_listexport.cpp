// Export round trips on both engines: .xlsx read back cell by cell, CSV bytes, PDF text and pages,
// and the scheduled export's refusal of anything but a query.
#include "db/listfill.h"
#include "lending/reports/listsession.h"
#include "lending/reports/tableexport.h"
#include "lending/shell/noticerecorder.h"
#include "reportsfixture.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

using namespace lendora;
using namespace lendora::reports;
using namespace reportstest;

namespace {

QByteArray run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

struct Cell {
    QString type; // "n" number, "inlineStr"/"s"/"str" text
    QString value;
    int style = 0;
};

// Cells of the first sheet by reference ("B2"), texts resolved.
QHash<QString, Cell> readSheet(const QString& path) {
    QStringList shared;
    {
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
        if (x.isStartElement() && x.name() == QLatin1String("c")) {
            ref = x.attributes().value(QLatin1String("r")).toString();
            cell = Cell{x.attributes().value(QLatin1String("t")).toString(),
                        {},
                        x.attributes().value(QLatin1String("s")).toInt()};
        } else if (x.isStartElement() && (x.name() == QLatin1String("v") || x.name() == QLatin1String("t"))) {
            cell.value = x.readElementText();
            if (cell.type == QLatin1String("s")) {
                cell.value = shared.value(cell.value.toInt());
            }
            cells.insert(ref, cell);
        }
    }
    return cells;
}

} // namespace

class TestListExport : public QObject {
    Q_OBJECT

private slots:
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
        QVERIFY(c.value(QStringLiteral("A2")).type != QLatin1String("n"));
        QCOMPARE(c.value(QStringLiteral("B2")).value, u8("红楼梦"));
        // Money and counts as numbers; dates as date serials (2026-03-02 is day 46083).
        QCOMPARE(c.value(QStringLiteral("C2")).type, QString());
        QCOMPARE(c.value(QStringLiteral("C2")).value.toDouble(), 25.8);
        QVERIFY(c.value(QStringLiteral("C2")).style > 0);
        QCOMPARE(c.value(QStringLiteral("D2")).value, QStringLiteral("2"));
        QCOMPARE(c.value(QStringLiteral("E2")).value.toDouble(), 46083.0);
        QCOMPARE(c.value(QStringLiteral("E6")).value.toDouble(), 46022.0); // 2025-12-31
        // The null price is an empty cell.
        QVERIFY(!c.contains(QStringLiteral("C4")));
        QCOMPARE(c.value(QStringLiteral("B6")).value, u8("儒林外史"));
    }

    void csvBytes() {
        test::TestDatabase tdb;
        LENDORA_VERIFY_DB(tdb);
        QVERIFY(addBook(tdb.db(), QStringLiteral("00012"), u8("红楼梦, 上"), money("25.80"), 2));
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
        const QByteArray expected = QByteArray("\xEF\xBB\xBF") + u8("书籍编号,书籍名称,价格\r\n"
                                                                    "00012,\"红楼梦, 上\",25.80\r\n"
                                                                    "00013,\"'=HYPERLINK(\"\"x\"\")\",-1.50\r\n")
                                                                     .toUtf8();
        QCOMPARE(f.readAll(), expected);
    }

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
        const int pages = info.section(QStringLiteral("Pages:"), 1).trimmed().section(QLatin1Char('\n'), 0, 0).toInt();
        QVERIFY2(pages >= 4 && pages <= 9, qPrintable(info));
        const QString text = pdfText(path);
        QCOMPARE(text.count(u8("馆藏清单")), pages);
        QVERIFY2(text.contains(u8("制表: 张老师")), qPrintable(text.mid(text.indexOf(QStringLiteral("39")), 300)));
        QVERIFY(text.contains(QStringLiteral("250")));
        QVERIFY(text.contains(QStringLiteral("共%1页;第%1页").arg(pages)));
    }

    void onlyQueriesAreExported_data() {
        QTest::addColumn<QString>("statement");
        QTest::newRow("delete") << QStringLiteral("DELETE FROM 书籍资料");
        QTest::newRow("second statement") << QStringLiteral("SELECT 1; DELETE FROM 书籍资料");
        QTest::newRow("update in a cte") << QStringLiteral(
            "WITH d AS (UPDATE 书籍资料 SET 价格 = 0 RETURNING *) SELECT * FROM d");
        QTest::newRow("update") << QStringLiteral("UPDATE 书籍资料 SET 价格 = 0");
    }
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
        QCOMPARE(tdb.db().scalar(QStringLiteral("SELECT COUNT(*) FROM 书籍资料 WHERE 价格 > 0")).value().toInt(), 4);
        // The connection still writes afterwards.
        QVERIFY(tdb.db().exec(QStringLiteral("UPDATE 书籍资料 SET 馆藏总量 = 馆藏总量")).ok());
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
        session.setSerialNumbers(true);
        session.setSubtotals(true);
        QVERIFY(session.showStatement(booksStatement(), u8("书籍")));
        const QString path = dir.filePath(QStringLiteral("list.xlsx"));
        QVERIFY(exportXlsx(ModelTableSource(session.model()), u8("书籍"), path).ok);
        const QHash<QString, Cell> c = readSheet(path);
        QCOMPARE(c.value(QStringLiteral("A1")).value, u8("序号"));
        QCOMPARE(c.value(QStringLiteral("A3")).value, QStringLiteral("2"));
        QCOMPARE(c.value(QStringLiteral("A7")).value, u8("小计:"));
        QCOMPARE(c.value(QStringLiteral("D7")).value.toDouble(), 86.35);
    }
};

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC")));
    TestListExport t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_listexport.moc"
