#include "lending/maintenance/workbook.h"

#include "lending/maintenance/xlsanswer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using namespace lendora::maintenance;
using namespace Qt::StringLiterals;

namespace {

// Builds answers of the .xls reader child, as it writes them.
class Answer {
public:
    Answer& raw(QByteArrayView bytes) {
        m_bytes.append(bytes);
        return *this;
    }
    Answer& number(quint64 value, int size) {
        for (int i = 0; i < size; ++i) {
            m_bytes.append(static_cast<char>(value >> (8 * i)));
        }
        return *this;
    }
    Answer& text(const QString& value) {
        const QByteArray utf8 = value.toUtf8();
        return number(static_cast<quint64>(utf8.size()), 4).raw(utf8);
    }
    Answer& textCell(const QString& value) { return number(xlsanswer::Text, 1).text(value); }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// One sheet "书" of two rows and three columns: a header with an unnamed column, then a row of an
// int, a double and an empty cell.
QByteArray goodAnswer() {
    double real = 25.5;
    quint64 bits = 0;
    std::memcpy(&bits, &real, sizeof bits);
    return Answer()
        .raw("LXR1")
        .number(1, 4)
        .text(u"书"_s)
        .number(1, 1)
        .number(2, 4)
        .number(3, 2)
        .textCell(u"编号"_s)
        .number(xlsanswer::Empty, 1)
        .textCell(u"价格"_s)
        .number(xlsanswer::Int, 1)
        .number(quint32(-7), 4)
        .number(xlsanswer::Double, 1)
        .number(bits, 8)
        .number(xlsanswer::Empty, 1)
        .raw("END1")
        .bytes();
}

// Points the workbook at a stand-in for the reader child for the length of a test.
class ReaderStandIn {
public:
    ReaderStandIn(const QTemporaryDir& dir, const QByteArray& script) {
        const QString path = dir.filePath(u"reader.sh"_s);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("#!/bin/sh\n" + script + "\n");
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        }
        qputenv("LENDORA_XLS_READER", QFile::encodeName(path));
    }
    ~ReaderStandIn() { qunsetenv("LENDORA_XLS_READER"); }
    Q_DISABLE_COPY_MOVE(ReaderStandIn)
};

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
    void xlsThatFaultsInsideFreexl();
    void xlsReaderChildFails_data();
    void xlsReaderChildFails();
    void xlsAnswerDecodes();
    void xlsAnswerMalformed_data();
    void xlsAnswerMalformed();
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

// FreeXL frees twice inside freexl_open on this file; the desk only sees the child fail.
void tst_Workbook::xlsThatFaultsInsideFreexl() {
    QString error;
    QVERIFY(!Workbook::open(
        QStringLiteral(LENDORA_TEST_DATA "/../fuzz-seeds/fuzz_xls_reader/freexl-double-free-in-open.xls"), &error));
    QCOMPARE(error, u"文件无法作为Excel工作簿(.xls)读取。"_s);
}

void tst_Workbook::xlsReaderChildFails_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("openError");  // empty: the workbook opens
    QTest::addColumn<QString>("sheetError"); // then reading the sheet fails so
    const QString unreadable = u"文件无法作为Excel工作簿(.xls)读取。"_s;
    const QString sheetUnreadable = u"工作表 书籍资料 无法读取。"_s;
    const QByteArray call = "'" LENDORA_XLS_READER_PATH "' \"$@\"";
    const QByteArray real = "exec " + call;
    QTest::newRow("crashes") << QByteArray("kill -SEGV $$") << unreadable << QString();
    QTest::newRow("not there") << QByteArray("exec /nonexistent/lendora-xlsread") << unreadable << QString();
    QTest::newRow("fails") << QByteArray("exit 1") << unreadable << QString();
    QTest::newRow("directory unreadable") << QByteArray("exit 3") << u"工作簿目录无法读取。"_s << QString();
    QTest::newRow("garbage") << QByteArray("echo garbage") << unreadable << QString();
    QTest::newRow("answer cut short") << QByteArray("printf 'LXR1\\001\\000'") << unreadable << QString();
    QTest::newRow("answer then fails") << QByteArray(call + "; exit 2") << unreadable << QString();
    QTest::newRow("sheet crashes") << QByteArray("[ $# -eq 2 ] && kill -SEGV $$; " + real) << QString()
                                   << sheetUnreadable;
    QTest::newRow("sheet unreadable") << QByteArray("[ $# -eq 2 ] && exit 5; " + real) << QString() << sheetUnreadable;
    QTest::newRow("sheet gone") << QByteArray("[ $# -eq 2 ] && exit 4; " + real) << QString()
                                << u"工作簿中没有工作表 书籍资料"_s;
    QTest::newRow("sheet answer without the sheet")
        << QByteArray("[ $# -eq 2 ] && set -- \"$1\"; " + real) << QString() << sheetUnreadable;
}

// Whatever the reader child does, the desk gets a message and goes on.
void tst_Workbook::xlsReaderChildFails() {
    QFETCH(QByteArray, script);
    QFETCH(QString, openError);
    QFETCH(QString, sheetError);
    QTemporaryDir dir;
    const ReaderStandIn standIn(dir, script);
    QString error;
    auto book = Workbook::open(QStringLiteral(LENDORA_TEST_DATA "/books-biff8.xls"), &error);
    if (!openError.isEmpty()) {
        QVERIFY(!book);
        QCOMPARE(error, openError);
        return;
    }
    QVERIFY2(book, qPrintable(error));
    QCOMPARE(book->sheetNames(), QStringList{u"书籍资料"_s});
    QVERIFY(!book->openSheet(u"书籍资料"_s, &error));
    QCOMPARE(error, sheetError);
}

void tst_Workbook::xlsAnswerDecodes() {
    xlsanswer::Answer answer;
    QVERIFY(xlsanswer::decode(goodAnswer(), &answer));
    QCOMPARE(answer.sheets, QStringList{u"书"_s});
    QVERIFY(answer.hasSheet);
    QCOMPARE(answer.header, (QStringList{u"编号"_s, u"F2"_s, u"价格"_s}));
    QCOMPARE(answer.rows.size(), 1);
    QCOMPARE(answer.rows.at(0).sheetRow, 2);
    QCOMPARE(answer.rows.at(0).cells, (QStringList{u"-7"_s, u"25.5"_s, QString()}));

    // Every answer cut short is refused, wherever it is cut.
    const QByteArray whole = goodAnswer();
    for (qsizetype size = 0; size < whole.size(); ++size) {
        QVERIFY2(!xlsanswer::decode(QByteArrayView(whole).first(size), &answer), qPrintable(QString::number(size)));
    }
}

void tst_Workbook::xlsAnswerMalformed_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray names = Answer().raw("LXR1").number(1, 4).text(u"书"_s).bytes();
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("wrong magic") << Answer().raw("LXR2").number(0, 4).number(0, 1).raw("END1").bytes();
    QTest::newRow("bytes after the end") << goodAnswer() + "x";
    QTest::newRow("no end") << Answer().raw(names).number(0, 1).raw("END2").bytes();
    QTest::newRow("sheet flag neither 0 nor 1") << Answer().raw(names).number(2, 1).raw("END1").bytes();
    QTest::newRow("more sheet names than bytes") << Answer().raw("LXR1").number(0xFFFFFFFF, 4).raw("END1").bytes();
    QTest::newRow("name longer than the answer")
        << Answer().raw("LXR1").number(1, 4).number(0x7FFFFFFF, 4).raw("END1").bytes();
    QTest::newRow("more cells than bytes")
        << Answer().raw(names).number(1, 1).number(1000, 4).number(200, 2).raw("END1").bytes();
    QTest::newRow("more rows than an xls has")
        << Answer().raw(names).number(1, 1).number(0xFFFFFFFF, 4).number(0, 2).raw("END1").bytes();
    QTest::newRow("more columns than an xls has")
        << Answer().raw(names).number(1, 1).number(0, 4).number(257, 2).raw("END1").bytes();
    QTest::newRow("unknown cell type")
        << Answer().raw(names).number(1, 1).number(1, 4).number(1, 2).number(9, 1).raw("END1").bytes();
}

void tst_Workbook::xlsAnswerMalformed() {
    QFETCH(QByteArray, bytes);
    xlsanswer::Answer answer;
    answer.sheets = QStringList{u"unchanged"_s};
    QVERIFY(!xlsanswer::decode(bytes, &answer));
    QCOMPARE(answer.sheets, QStringList{u"unchanged"_s});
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
