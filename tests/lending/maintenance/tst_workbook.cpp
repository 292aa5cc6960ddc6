#include "lending/maintenance/workbook.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lendora::maintenance;
using namespace Qt::StringLiterals;

namespace {

QList<SheetRow> allRows(SheetCursor& cursor) {
    QList<SheetRow> rows;
    SheetRow row;
    while (cursor.next(row)) {
        rows << row;
    }
    return rows;
}

} // namespace

// Reading worksheets of .xlsx and .xls workbooks by column name.
class tst_Workbook : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void xlsxAsSpreadsheetProgramsWriteIt_data();
    void xlsxAsSpreadsheetProgramsWriteIt();
    void xlsBiff8();
    void writtenWorkbookReadsBack();
    void notAWorkbook_data();
    void notAWorkbook();
};

void tst_Workbook::xlsxAsSpreadsheetProgramsWriteIt_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("plain element names") << u"shared-strings-and-date-cells.xlsx"_s;
    QTest::newRow("prefixed element names") << u"sheet-with-namespace-prefix.xlsx"_s;
}

void tst_Workbook::xlsxAsSpreadsheetProgramsWriteIt() {
    QFETCH(QString, file);
    QString error;
    auto book = Workbook::open(QStringLiteral(LENDORA_TEST_DATA "/") + file, &error);
    QVERIFY2(book, qPrintable(error));
    QCOMPARE(book->sheetNames(), (QStringList{u"读者"_s, u"第二页"_s}));
    auto sheet = book->openSheet(u"读者"_s, &error);
    QVERIFY2(sheet, qPrintable(error));
    QCOMPARE(sheet->columns(), (QStringList{u"读者编号"_s, u"读者姓名"_s, u"办证日期"_s, u"充值余额"_s, u"备注"_s}));
    QCOMPARE(sheet->rowCount(), 3);
    const QList<SheetRow> rows = allRows(*sheet);
    QVERIFY(sheet->error().isEmpty());
    // The blank fourth row is a row of the worksheet; row numbers are the worksheet's.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0).sheetRow, 2);
    QCOMPARE(rows.at(0).cells, (QStringList{u"12"_s, u"张三"_s, u"2024-03-15"_s, u"12.3"_s, u"True"_s}));
    QCOMPARE(rows.at(1).cells, (QStringList{u"R-7"_s, u"李四"_s, u"2024/3/5"_s, u"0.3"_s, u"False"_s}));
    QCOMPARE(rows.at(2).sheetRow, 4);
    QCOMPARE(rows.at(2).cells, QStringList(5));
    QCOMPARE(rows.at(3).sheetRow, 5);
    QCOMPARE(rows.at(3).cells.value(1), u"王五"_s);
    QVERIFY(!book->openSheet(u"没有"_s, &error));
}

void tst_Workbook::xlsBiff8() {
    QString error;
    auto book = Workbook::open(QStringLiteral(LENDORA_TEST_DATA "/books-biff8.xls"), &error);
    QVERIFY2(book, qPrintable(error));
    QCOMPARE(book->sheetNames(), QStringList{u"书籍资料"_s});
    auto sheet = book->openSheet(u"书籍资料"_s, &error);
    QVERIFY2(sheet, qPrintable(error));
    QCOMPARE(sheet->columns().size(), 29);
    const QList<SheetRow> rows = allRows(*sheet);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).cells.at(sheet->columnIndex(u"书籍编号"_s)), u"123"_s);
    QCOMPARE(rows.at(0).cells.at(sheet->columnIndex(u"价格"_s)), u"25.5"_s);
    QCOMPARE(rows.at(0).cells.at(sheet->columnIndex(u"入库时间"_s)), u"2023-09-01"_s);
    QCOMPARE(rows.at(1).cells.at(0), u"TS001"_s);
}

void tst_Workbook::writtenWorkbookReadsBack() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"w.xlsx"_s);
    QString error;
    const QList<QStringList> rows{{u"编号"_s, QString(), u"名称"_s},
                                  {u"00123"_s, u"1"_s, u"<红楼梦> & \"石头记\""_s},
                                  {u"2.5"_s, QString(), u"-3"_s}};
    QVERIFY2(writeWorkbook(path, {SheetData{u"一"_s, rows}, SheetData{u"二"_s, {{u"x"_s}}}}, &error),
             qPrintable(error));
    auto book = Workbook::open(path, &error);
    QVERIFY2(book, qPrintable(error));
    QCOMPARE(book->sheetNames(), (QStringList{u"一"_s, u"二"_s}));
    auto sheet = book->openSheet(u"一"_s, &error);
    QVERIFY(sheet);
    // An unnamed column is called as the spreadsheet drivers call it.
    QCOMPARE(sheet->columns(), (QStringList{u"编号"_s, u"F2"_s, u"名称"_s}));
    const QList<SheetRow> read = allRows(*sheet);
    QCOMPARE(read.size(), 2);
    QCOMPARE(read.at(0).cells, rows.at(1));
    QCOMPARE(read.at(1).cells, rows.at(2));
}

void tst_Workbook::notAWorkbook_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("text file") << QByteArray("书籍编号,书籍名称\n1,红楼梦\n");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("zip cut short") << QByteArray::fromHex("504b0304140000000800") + QByteArray("garbage");
    QTest::newRow("ole header only") << QByteArray::fromHex("d0cf11e0a1b11ae1");
}

void tst_Workbook::notAWorkbook() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"x.xlsx"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QString error;
    QVERIFY(!Workbook::open(path, &error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(tst_Workbook)
#include "tst_workbook.moc"
