/*
 * Checks that Workbook opens .xlsx and .xls files, lists their worksheets, and yields rows through
 * SheetCursor in two forms: openSheet names columns by a header row and gives cells as the import
 * reads them, while openCells gives every cell exactly as held. .xls files are read through a
 * child process whose binary answer xlsanswer::decode parses, so Answer builds such answers byte
 * by byte and ReaderStandIn swaps in a shell script to make the child fail in chosen ways. Number
 * cells of each numberformat kind are checked through one-cell answers. readAhead is checked
 * against CountingCursor: it must give the wrapped cursor's rows, error and final row, and must
 * stop promptly when dropped.
 */
#include "lending/maintenance/workbook.h"

#include "lending/maintenance/numberformat.h"
#include "lending/maintenance/readahead.h"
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
    // Appends the bytes as given, with no length prefix; used for the four-byte markers and for
    // splicing one built answer into another.
    Answer& raw(QByteArrayView bytes) {
        m_bytes.append(bytes);
        return *this;
    }
    // Writes the low size bytes of value, least significant first, so number(5, 4) gives 05 00 00
    // 00; any bits above size bytes are dropped without notice.
    Answer& number(quint64 value, int size) {
        for (int i = 0; i < size; ++i) {
            m_bytes.append(static_cast<char>(value >> (8 * i)));
        }
        return *this;
    }
    // The length prefix counts UTF-8 bytes, not characters: "书" is written as 03 00 00 00 followed
    // by its three UTF-8 bytes.
    Answer& text(const QString& value) {
        const QByteArray utf8 = value.toUtf8();
        return number(static_cast<quint64>(utf8.size()), 4).raw(utf8);
    }
    // Each cell starts with a seven-byte head: a four-byte row, a two-byte column and a one-byte
    // type, all zero-based; the caller appends the payload for that type.
    Answer& cell(quint32 row, quint16 column, quint8 type) { return number(row, 4).number(column, 2).number(type, 1); }
    QByteArray bytes() const { return m_bytes; }

private:
    // Grows with each call; bytes() returns the answer built so far, so one Answer can be extended
    // after it is read.
    QByteArray m_bytes;
};

// One sheet "书": a header with a gap in its second column, then a row of a number in a date format,
// a boolean and an error cell.
QByteArray goodAnswer() {
    // The double goes in as its raw eight-byte pattern, copied through memcpy because reading it
    // through an integer pointer would break strict aliasing.
    double real = 45000.5;
    quint64 bits = 0;
    std::memcpy(&bits, &real, sizeof bits);
    // Layout traced: marker, one sheet name, sheet flag 1 (a sheet follows), date system 0, five
    // cells, each as head then payload (text, or eight bytes and a format kind for a number, or
    // one byte for a boolean), then the end marker; kind 1 decodes as a date and time below.
    return Answer()
        .raw("LXR2")
        .number(1, 4)
        .text(u"书"_s)
        .number(1, 1)
        .number(0, 1)
        .number(5, 4)
        .cell(0, 0, xlsanswer::Text)
        .text(u"编号"_s)
        .cell(0, 2, xlsanswer::Text)
        .text(u"价格"_s)
        .cell(1, 0, xlsanswer::Number)
        .number(bits, 8)
        .number(1, 1)
        .cell(1, 1, xlsanswer::Boolean)
        .number(1, 1)
        .cell(1, 2, xlsanswer::Error)
        .text(u"#N/A"_s)
        .raw("END1")
        .bytes();
}

// Points the workbook at a stand-in for the reader child for the length of a test.
class ReaderStandIn {
public:
    // Writes the script with a shell line in front and makes it executable for the owner, then
    // points LENDORA_XLS_READER at it so Workbook runs it in place of the reader.
    ReaderStandIn(const QTemporaryDir& dir, const QByteArray& script) {
        const QString path = dir.filePath(u"reader.sh"_s);
        QFile file(path);
        // If the file cannot be written the variable is still set, so the test then sees whatever
        // running a missing or empty file gives.
        if (file.open(QIODevice::WriteOnly)) {
            file.write("#!/bin/sh\n" + script + "\n");
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        }
        qputenv("LENDORA_XLS_READER", QFile::encodeName(path));
    }
    // Unsetting in the destructor restores the default reader for the tests that follow, even when
    // a QVERIFY returns early.
    ~ReaderStandIn() { qunsetenv("LENDORA_XLS_READER"); }
    // A copy would unset the variable a second time when it is destroyed, so copying and moving
    // are both refused.
    Q_DISABLE_COPY_MOVE(ReaderStandIn)
};

// A worksheet of numbered rows that may break off with an error after its last row.
class CountingCursor final : public SheetCursor {
public:
    // The header is fixed at two columns; rows counts the data rows, and error is what error()
    // reports once they run out.
    CountingCursor(int rows, QString error)
        : m_rows(rows)
        , m_errorAtEnd(std::move(error)) {
        // m_columns, m_rowCount and m_error belong to SheetCursor; setting them here is what
        // columns(), rowCount() and error() return.
        m_columns = QStringList{u"编号"_s, u"名称"_s};
        m_rowCount = rows;
    }
    // Row n is worksheet row n + 1, since row 1 holds the header: with rows 3 the cursor yields
    // rows 2, 3 and 4, whose cells are the number and "书" with that number.
    bool next(SheetRow& row) override {
        if (m_at >= m_rows) {
            // The error appears only when next first runs past the end, and every later call sets
            // it again and returns false; row is left untouched then.
            m_error = m_errorAtEnd;
            return false;
        }
        ++m_at;
        row.sheetRow = m_at + 1;
        row.cells = QStringList{QString::number(m_at), u"书%1"_s.arg(m_at)};
        return true;
    }

private:
    int m_rows = 0;
    int m_at = 0;
    QString m_errorAtEnd;
};

// One SheetRow is reused and copied into the list on each call, so a cursor must overwrite every
// field it yields.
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
    void xlsReaderChildFails_data();
    void xlsReaderChildFails();
    void xlsAnswerDecodes();
    void xlsAnswerMalformed_data();
    void xlsAnswerMalformed();
    void numberForms_data();
    void numberForms();
    void cellsAsExcelShowsThem_data();
    void cellsAsExcelShowsThem();
    void formulaResultsImportAsValues();
    void headerIsTheFirstRowHoldingAValue();
    void dumpAndImportReadingsInTurn_data();
    void dumpAndImportReadingsInTurn();
    void xlsRefused_data();
    void xlsRefused();
    void writtenWorkbookReadsBack();
    void notAWorkbook_data();
    void notAWorkbook();
    void readAheadGivesTheCursorsRows_data();
    void readAheadGivesTheCursorsRows();
    void readAheadLeftEarly();
};

void tst_Workbook::xlsxAsSpreadsheetProgramsWriteIt_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("plain element names") << u"shared-strings-and-date-cells.xlsx"_s;
    QTest::newRow("prefixed element names") << u"sheet-with-namespace-prefix.xlsx"_s;
}

void tst_Workbook::xlsxAsSpreadsheetProgramsWriteIt() {
    QFETCH(QString, file);
    QString error;
    // LENDORA_TEST_DATA is a string literal from the build, so it joins the "/" by literal
    // concatenation.
    auto book = Workbook::open(QStringLiteral(LENDORA_TEST_DATA "/") + file, &error);
    QVERIFY2(book, qPrintable(error));
    QCOMPARE(book->sheetNames(), (QStringList{u"读者"_s, u"第二页"_s}));
    auto sheet = book->openSheet(u"读者"_s, &error);
    QVERIFY2(sheet, qPrintable(error));
    QCOMPARE(sheet->columns(), (QStringList{u"读者编号"_s, u"读者姓名"_s, u"办证日期"_s, u"充值余额"_s, u"备注"_s}));
    // rowCount is 3 here while next yields four rows below, so rowCount does not count the blank
    // worksheet row.
    QCOMPARE(sheet->rowCount(), 3);
    const QList<SheetRow> rows = allRows(*sheet);
    QVERIFY(sheet->error().isEmpty());
    // The blank fourth row is a row of the worksheet; row numbers are the worksheet's.
    QCOMPARE(rows.size(), 4);
    QCOMPARE(rows.at(0).sheetRow, 2);
    // The number 12 reads without a decimal point, a date cell reads as an ISO date, and a boolean
    // reads as "True" in this form.
    QCOMPARE(rows.at(0).cells, (QStringList{u"12"_s, u"张三"_s, u"2024-03-15"_s, u"12.3"_s, u"True"_s}));
    QCOMPARE(rows.at(1).cells, (QStringList{u"R-7"_s, u"李四"_s, u"2024/3/5"_s, u"0.3"_s, u"False"_s}));
    QCOMPARE(rows.at(2).sheetRow, 4);
    QCOMPARE(rows.at(2).cells, QStringList(5));
    QCOMPARE(rows.at(3).sheetRow, 5);
    QCOMPARE(rows.at(3).cells.value(1), u"王五"_s);
    // Asking for a sheet the workbook lacks gives a null cursor rather than an empty one.
    QVERIFY(!book->openSheet(u"没有"_s, &error));
}

void tst_Workbook::xlsBiff8() {
    QString error;
    auto book = Workbook::open(QStringLiteral(LENDORA_TEST_DATA "/books-biff8.xls"), &error);
    QVERIFY2(book, qPrintable(error));
    QCOMPARE(book->sheetNames(), QStringList{u"书籍资料"_s});
    auto sheet = book->openSheet(u"书籍资料"_s, &error);
    QVERIFY2(sheet, qPrintable(error));
    // columnIndex maps a header name to its position in cells, so the checks below hold whatever
    // order the 29 columns are in.
    QCOMPARE(sheet->columns().size(), 29);
    const QList<SheetRow> rows = allRows(*sheet);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).cells.at(sheet->columnIndex(u"书籍编号"_s)), u"123"_s);
    QCOMPARE(rows.at(0).cells.at(sheet->columnIndex(u"价格"_s)), u"25.5"_s);
    QCOMPARE(rows.at(0).cells.at(sheet->columnIndex(u"入库时间"_s)), u"2023-09-01"_s);
    QCOMPARE(rows.at(1).cells.at(0), u"TS001"_s);
}

void tst_Workbook::xlsReaderChildFails_data() {
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("openError");  // empty: the workbook opens
    QTest::addColumn<QString>("sheetError"); // then reading the sheet fails so
    const QString unreadable = u"文件无法作为Excel工作簿(.xls)读取。"_s;
    const QString sheetUnreadable = u"工作表 书籍资料 无法读取。"_s;
    // The real reader is called with the script's own arguments, so a row can pass a call through
    // unchanged or change it first.
    const QByteArray call = "'" LENDORA_XLS_READER_PATH "' \"$@\"";
    // exec replaces the shell, so the real reader's exit status and answer reach Workbook
    // unchanged.
    const QByteArray real = "exec " + call;
    // The shell sends itself SIGSEGV, so Workbook sees a child killed by a signal rather than one
    // that exits.
    QTest::newRow("crashes") << QByteArray("kill -SEGV $$") << unreadable << QString();
    QTest::newRow("not there") << QByteArray("exec /nonexistent/lendora-xlsread") << unreadable << QString();
    QTest::newRow("fails") << QByteArray("exit 1") << unreadable << QString();
    // Exit status 3 when opening gives its own message; other failures when opening all give the
    // same general message.
    QTest::newRow("directory unreadable") << QByteArray("exit 3") << u"工作簿目录无法读取。"_s << QString();
    QTest::newRow("garbage") << QByteArray("echo garbage") << unreadable << QString();
    // A valid marker followed by only two of the four bytes of the sheet-name count.
    QTest::newRow("answer cut short") << QByteArray("printf 'LXR2\\001\\000'") << unreadable << QString();
    // A complete answer is still refused when the child then exits non-zero.
    QTest::newRow("answer then fails") << QByteArray(call + "; exit 2") << unreadable << QString();
    // The scripts tell the sheet reading from the opening by its two arguments: opening passes
    // through to the real reader, then the sheet reading fails.
    QTest::newRow("sheet crashes") << QByteArray("[ $# -eq 2 ] && kill -SEGV $$; " + real) << QString()
                                   << sheetUnreadable;
    QTest::newRow("sheet unreadable") << QByteArray("[ $# -eq 2 ] && exit 5; " + real) << QString() << sheetUnreadable;
    // Exit status 4 on the sheet reading gives the no-such-sheet message; exit status 5 gives the
    // unreadable-sheet one.
    QTest::newRow("sheet gone") << QByteArray("[ $# -eq 2 ] && exit 4; " + real) << QString()
                                << u"工作簿中没有工作表 书籍资料"_s;
    // Dropping the second argument makes the real reader answer as if opening, without the sheet,
    // and the workbook must notice the missing sheet.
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
    // Rows with an opening error stop at Workbook::open; the rest must open and then fail only on
    // openSheet.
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
    // Decoding with no third argument gives the import form; CellValues::Exact below gives the
    // form the dump uses.
    QVERIFY(xlsanswer::decode(goodAnswer(), &answer));
    QCOMPARE(answer.sheets, QStringList{u"书"_s});
    QVERIFY(answer.hasSheet);
    QCOMPARE(answer.rows.size(), 2);
    // Rows in the answer are zero-based and come out one-based, so row 0 is worksheet row 1; the
    // gap at column 1 comes out as an empty string.
    QCOMPARE(answer.rows.at(0).sheetRow, 1);
    QCOMPARE(answer.rows.at(0).cells, (QStringList{u"编号"_s, QString(), u"价格"_s}));
    QCOMPARE(answer.rows.at(1).sheetRow, 2);
    // Serial 45000.5 with the date kind and the 1900 system reads as noon on 2023-03-15; the
    // boolean reads "True" and the error cell keeps its text.
    QCOMPARE(answer.rows.at(1).cells, (QStringList{u"2023-03-15 12:00:00"_s, u"True"_s, u"#N/A"_s}));
    // The same bytes decoded exactly give the boolean as "TRUE", as Excel shows it.
    QVERIFY(xlsanswer::decode(goodAnswer(), &answer, CellValues::Exact));
    QCOMPARE(answer.rows.at(1).cells.at(1), u"TRUE"_s);

    // Every answer cut short is refused, wherever it is cut.
    const QByteArray whole = goodAnswer();
    // Every proper prefix is tried, from zero bytes up to one short of the whole, so no cut point
    // may decode.
    for (qsizetype size = 0; size < whole.size(); ++size) {
        QVERIFY2(!xlsanswer::decode(QByteArrayView(whole).first(size), &answer), qPrintable(QString::number(size)));
    }
}

void tst_Workbook::xlsAnswerMalformed_data() {
    QTest::addColumn<QByteArray>("bytes");
    // names is a valid answer up to the sheet flag; sheet adds flag 1 and the 1900 date system;
    // text(count) adds a cell count ready for cells.
    const QByteArray names = Answer().raw("LXR2").number(1, 4).text(u"书"_s).bytes();
    const QByteArray sheet = Answer().raw(names).number(1, 1).number(0, 1).bytes();
    const auto text = [&](quint32 count) {
        return Answer().raw(sheet).number(count, 4);
    };
    QTest::newRow("empty") << QByteArray();
    // An answer under the marker "LXR1" is refused even though it is complete in its own layout.
    QTest::newRow("answer of the older form") << Answer().raw("LXR1").number(0, 4).number(0, 1).raw("END1").bytes();
    QTest::newRow("bytes after the end") << goodAnswer() + "x";
    // With sheet flag 0 the end marker follows the names directly, so a wrong marker there is the
    // only fault.
    QTest::newRow("no end") << Answer().raw(names).number(0, 1).raw("END2").bytes();
    QTest::newRow("sheet flag neither 0 nor 1") << Answer().raw(names).number(2, 1).raw("END1").bytes();
    QTest::newRow("date system neither 0 nor 1")
        << Answer().raw(names).number(1, 1).number(2, 1).number(0, 4).raw("END1").bytes();
    // A count of 0xFFFFFFFF names cannot fit in the bytes that follow, so it must fail before
    // anything is reserved for it.
    QTest::newRow("more sheet names than bytes") << Answer().raw("LXR2").number(0xFFFFFFFF, 4).raw("END1").bytes();
    // A name length near the top of the signed 32-bit range, with only four bytes after it.
    QTest::newRow("name longer than the answer")
        << Answer().raw("LXR2").number(1, 4).number(0x7FFFFFFF, 4).raw("END1").bytes();
    QTest::newRow("more cells than bytes") << text(1000).raw("END1").bytes();
    // Zero-based row 65536 and column 256 are each one past the largest an .xls worksheet holds.
    QTest::newRow("row past an xls worksheet")
        << text(1).cell(65536, 0, xlsanswer::Boolean).number(1, 1).raw("END1").bytes();
    QTest::newRow("column past an xls worksheet")
        << text(1).cell(0, 256, xlsanswer::Boolean).number(1, 1).raw("END1").bytes();
    // Cells must come in strictly increasing order by row and then column: a repeat and a step
    // back are both refused.
    QTest::newRow("the same cell twice") << text(2)
                                                .cell(3, 4, xlsanswer::Boolean)
                                                .number(1, 1)
                                                .cell(3, 4, xlsanswer::Boolean)
                                                .number(0, 1)
                                                .raw("END1")
                                                .bytes();
    QTest::newRow("cells out of order") << text(2)
                                               .cell(3, 4, xlsanswer::Boolean)
                                               .number(1, 1)
                                               .cell(3, 2, xlsanswer::Boolean)
                                               .number(0, 1)
                                               .raw("END1")
                                               .bytes();
    // Nine is no known cell type; the eight bytes after it keep the answer from merely ending
    // early.
    QTest::newRow("unknown cell type") << text(1).cell(0, 0, 9).number(0, 8).raw("END1").bytes();
    // Format kind 3 is refused; the number rows below use only Plain, DateTime and Elapsed.
    QTest::newRow("unknown number format kind")
        << text(1).cell(0, 0, xlsanswer::Number).number(0, 8).number(3, 1).raw("END1").bytes();
    QTest::newRow("boolean neither 0 nor 1")
        << text(1).cell(0, 0, xlsanswer::Boolean).number(2, 1).number(0, 7).raw("END1").bytes();
}

void tst_Workbook::xlsAnswerMalformed() {
    QFETCH(QByteArray, bytes);
    xlsanswer::Answer answer;
    // Filling sheets beforehand shows that a failed decode leaves the answer as it was, not half
    // written.
    answer.sheets = QStringList{u"unchanged"_s};
    QVERIFY(!xlsanswer::decode(bytes, &answer));
    QCOMPARE(answer.sheets, QStringList{u"unchanged"_s});
}

void tst_Workbook::numberForms_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("kind"); // numberformat::Kind
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("imported");
    QTest::addColumn<QString>("exact");
    using numberformat::DateTime;
    using numberformat::Elapsed;
    using numberformat::Plain;
    // clang-format off
    // Numbers: the import reads what a general cell shows, the dump what the cell holds.
    QTest::newRow("binary fraction")      << 0.1 + 0.2      << int(Plain)    << false << u"0.3"_s      << u"0.30000000000000004"_s;
    // Whole numbers up to 12 digits show without an exponent in both forms.
    QTest::newRow("whole")                << 123456789012.0 << int(Plain)    << false << u"123456789012"_s << u"123456789012"_s;
    // Very small and very large values switch to an exponent with at least two digits, as in 1e-07
    // and 1e+20.
    QTest::newRow("small")                << 1e-7           << int(Plain)    << false << u"1e-07"_s    << u"1e-07"_s;
    QTest::newRow("large")                << 1e20           << int(Plain)    << false << u"1e+20"_s    << u"1e+20"_s;
    QTest::newRow("negative")             << -2.5           << int(Plain)    << false << u"-2.5"_s     << u"-2.5"_s;
    // Dates: the time kept, the 1900 leap-year rule, the 1904 system, and numbers that are no date.
    QTest::newRow("date and time")        << 45000.75       << int(DateTime) << false << u"2023-03-15 18:00:00"_s << u"2023-03-15 18:00:00"_s;
    // 45000 plus half a second rounds up to the next whole second rather than down.
    QTest::newRow("half a second rounds") << 45000.0 + 0.5 / 86400 << int(DateTime) << false << u"2023-03-15 00:00:01"_s << u"2023-03-15 00:00:01"_s;
    // A serial under 1 has no date, so only the time of day is shown.
    QTest::newRow("time of day")          << 0.25           << int(DateTime) << false << u"06:00:00"_s << u"06:00:00"_s;
    // A date with no time part drops the "00:00:00".
    QTest::newRow("serial 1")             << 1.0            << int(DateTime) << false << u"1900-01-01"_s << u"1900-01-01"_s;
    // Serial 61 is 1900-03-01 because serial 60 is counted as 29 February 1900, a day the calendar
    // lacks.
    QTest::newRow("serial 61")            << 61.0           << int(DateTime) << false << u"1900-03-01"_s << u"1900-03-01"_s;
    // In the 1904 system serial 1 is 1904-01-02, serial 0 being the first day of 1904.
    QTest::newRow("1904 serial 1")        << 1.0            << int(DateTime) << true  << u"1904-01-02"_s << u"1904-01-02"_s;
    QTest::newRow("last day")             << 2958465.0      << int(DateTime) << false << u"9999-12-31"_s << u"9999-12-31"_s;
    // One day past 9999-12-31 is no date, so the number is shown plain; negative serials are shown
    // plain as well.
    QTest::newRow("past the last day")    << 2958466.0      << int(DateTime) << false << u"2958466"_s  << u"2958466"_s;
    QTest::newRow("negative date")        << -1.5           << int(DateTime) << false << u"-1.5"_s     << u"-1.5"_s;
    // Durations: the days in the hours.
    QTest::newRow("duration")             << 10.63          << int(Elapsed)  << false << u"255:07:12"_s << u"255:07:12"_s;
    // The hours are not zero-padded, so half an hour shows as 0:30:00.
    QTest::newRow("short duration")       << 0.5 / 24       << int(Elapsed)  << false << u"0:30:00"_s  << u"0:30:00"_s;
    QTest::newRow("negative duration")    << -0.5           << int(Elapsed)  << false << u"-0.5"_s     << u"-0.5"_s;
    // clang-format on
}

// One number cell of an .xls answer, read for the import and for the dump.
void tst_Workbook::numberForms() {
    QFETCH(double, value);
    QFETCH(int, kind);
    QFETCH(bool, date1904);
    QFETCH(QString, imported);
    QFETCH(QString, exact);
    quint64 bits = 0;
    // The value is sent as its bit pattern so the decoder sees the exact double, with no rounding
    // through text.
    std::memcpy(&bits, &value, sizeof bits);
    // One sheet, the date system chosen by date1904, and one number cell at row 0, column 0
    // carrying the kind under test.
    const QByteArray bytes = Answer()
                                 .raw("LXR2")
                                 .number(1, 4)
                                 .text(u"书"_s)
                                 .number(1, 1)
                                 .number(date1904 ? 1 : 0, 1)
                                 .number(1, 4)
                                 .cell(0, 0, xlsanswer::Number)
                                 .number(bits, 8)
                                 .number(quint64(kind), 1)
                                 .raw("END1")
                                 .bytes();
    xlsanswer::Answer answer;
    QVERIFY(xlsanswer::decode(bytes, &answer));
    // value() gives an empty string instead of failing if the decode produced no row or no cell.
    QCOMPARE(answer.rows.value(0).cells.value(0), imported);
    QVERIFY(xlsanswer::decode(bytes, &answer, CellValues::Exact));
    QCOMPARE(answer.rows.value(0).cells.value(0), exact);
}

void tst_Workbook::cellsAsExcelShowsThem_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    // Each entry is row, tab, one-based column, tab, value, in the order the cells are read, row
    // by row.
    QTest::addColumn<QStringList>("cells"); // row, column and value of every cell that holds one
    // clang-format off
    // .xls: formula cells give their cached results, texts from the STRING record after them.
    QTest::newRow("xls formula results") << u"formula-cached-results.xls"_s << u"书籍资料"_s << QStringList{
        u"1\t1\t书籍编号"_s, u"1\t2\t价格"_s, u"1\t3\t馆藏总量"_s, u"1\t4\t备注"_s,
        u"2\t1\tTS-0001"_s, u"2\t2\t25.5"_s, u"2\t3\t3"_s, u"2\t4\tTRUE"_s,
        u"3\t1\tTS-0002"_s, u"3\t2\t#N/A"_s, u"3\t4\tFALSE"_s};
    QTest::newRow("xls error and boolean cells") << u"error-and-boolean-cells.xls"_s << u"Sheet1"_s << QStringList{
        u"1\t1\t价格"_s, u"1\t2\t可借"_s, u"2\t1\t#NULL!"_s, u"2\t2\tTRUE"_s, u"3\t1\t#DIV/0!"_s, u"3\t2\tFALSE"_s,
        u"4\t1\t#VALUE!"_s, u"5\t1\t#REF!"_s, u"6\t1\t#NAME?"_s, u"7\t1\t#NUM!"_s, u"8\t1\t#N/A"_s};
    // Excel 95: a four-byte FORMAT record, sheet BOFs claiming BIFF8, texts in GBK.
    QTest::newRow("xls BIFF5") << u"biff5-text-format-and-sheet-bof-0600.xls"_s << u"Sheet1"_s << QStringList{
        u"1\t1\t书名"_s, u"1\t2\t价格"_s, u"2\t1\t红楼梦"_s, u"2\t2\t25.5"_s, u"3\t1\tTS-9"_s, u"3\t2\t2023-03-15"_s};
    // A date-only format keeps the time, [h]:mm:ss the days; serials before 1900-03-01.
    QTest::newRow("xls date formats") << u"date-formats-keep-time-and-days.xls"_s << u"Sheet1"_s << QStringList{
        u"1\t1\tdate only"_s, u"1\t2\telapsed"_s, u"1\t3\ttime"_s, u"1\t4\tdate time"_s, u"1\t5\tquoted d"_s,
        u"1\t6\tbuiltin 14"_s,
        u"2\t1\t2023-03-15 18:00:00"_s, u"2\t2\t255:07:12"_s, u"2\t3\t12:00:00"_s, u"2\t4\t2023-03-15 12:00:00"_s,
        u"2\t5\t2.5"_s, u"2\t6\t2023-03-15"_s,
        u"3\t1\t1900-01-01"_s, u"3\t6\t1900-01-01 12:00:00"_s, u"4\t1\t1900-02-28"_s, u"5\t1\t1900-02-28"_s,
        u"6\t1\t1900-03-01"_s};
    QTest::newRow("xls 1904 dates") << u"date1904.xls"_s << u"Sheet1"_s << QStringList{
        u"1\t1\t日期"_s, u"2\t1\t1904-01-02"_s, u"3\t1\t2027-03-16"_s};
    QTest::newRow("xls in the mini stream") << u"small-workbook-in-the-mini-stream.xls"_s << u"书目"_s
        << QStringList{u"1\t1\t书籍编号"_s, u"2\t1\tTS-0001"_s, u"2\t2\t12.5"_s};
    QTest::newRow("xls shared strings over CONTINUE") << u"shared-strings-over-continue.xls"_s << u"Sheet1"_s
        << QStringList{u"1\t1\t书籍编号"_s, u"2\t1\t中华人民共和国图书馆"_s, u"3\t1\tplain"_s};
    // .xlsx: CDATA, an empty shared-string index, ISO dates, times, durations, the leap-year rule,
    // literal CR LF in the XML, booleans, errors and cached formula text.
    QTest::newRow("xlsx cell values") << u"cell-values-as-writers-put-them.xlsx"_s << u"Sheet1"_s << QStringList{
        u"1\t1\tin <CDATA> & raw"_s, u"1\t3\tline one\nline two"_s, u"1\t4\t2023-03-15"_s,
        u"1\t5\t2023-03-15 12:30:45"_s, u"1\t6\t12:00:00"_s, u"1\t7\t255:07:12"_s, u"1\t8\t1900-01-01"_s,
        u"1\t9\t1900-02-28"_s, u"1\t10\t1900-02-28"_s, u"1\t11\t1900-03-01"_s, u"1\t12\ttwo\nlines"_s,
        u"1\t13\tTRUE"_s, u"1\t14\t#N/A"_s, u"1\t15\t2023-03-15 18:00:00"_s, u"1\t16\tcached"_s};
    QTest::newRow("xlsx 1904 beside x15:workbookPr") << u"date1904-with-x15-workbookpr.xlsx"_s << u"Sheet1"_s
        << QStringList{u"1\t1\t00:00:00"_s, u"1\t2\t2027-03-16 12:00:00"_s};
    QTest::newRow("xlsx part names with backslashes") << u"part-names-with-backslashes.xlsx"_s << u"Sheet1"_s
        << QStringList{u"1\t1\t书名"_s, u"1\t2\t7"_s};
    QTest::newRow("xlsx workbook at another path") << u"workbook-at-another-path.xlsx"_s << u"Sheet1"_s
        << QStringList{u"1\t1\t书名"_s, u"1\t2\t7"_s};
    QTest::newRow("xlsx nothing at all") << u"nothing-at-all.xlsx"_s << u"Sheet1"_s << QStringList{};
    // clang-format on
}

// Every cell of the small workbooks, each written the way some spreadsheet program writes it.
void tst_Workbook::cellsAsExcelShowsThem() {
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QFETCH(QStringList, cells);
    QString error;
    auto book = Workbook::open(QStringLiteral(LENDORA_TEST_DATA "/") + file, &error);
    QVERIFY2(book, qPrintable(error));
    QCOMPARE(book->sheetNames(), QStringList{sheet});
    // openCells reads every cell with no header row, so columns() stays empty and the first
    // worksheet row is yielded as a row.
    auto cursor = book->openCells(sheet, &error);
    QVERIFY2(cursor, qPrintable(error));
    QVERIFY(cursor->columns().isEmpty());
    QStringList read;
    for (const SheetRow& row : allRows(*cursor)) {
        // Each yielded row holds at least one value and ends on one: trailing empty cells are cut
        // off and empty rows are skipped.
        QVERIFY(!row.cells.isEmpty() && !row.cells.constLast().isEmpty());
        for (qsizetype c = 0; c < row.cells.size(); ++c) {
            if (!row.cells.at(c).isEmpty()) {
                read << QString::number(row.sheetRow) + u'\t' + QString::number(c + 1) + u'\t' + row.cells.at(c);
            }
        }
    }
    QVERIFY(cursor->error().isEmpty());
    // The list comparison checks values, positions and reading order together, and that no cell
    // beyond the list holds a value.
    QCOMPARE(read, cells);
}

// What the import sees: computed keys and prices, booleans as in .xlsx, and an error cell as text
// the number columns refuse.
void tst_Workbook::formulaResultsImportAsValues() {
    QString error;
    auto book = Workbook::open(QStringLiteral(LENDORA_TEST_DATA "/formula-cached-results.xls"), &error);
    QVERIFY2(book, qPrintable(error));
    auto sheet = book->openSheet(u"书籍资料"_s, &error);
    QVERIFY2(sheet, qPrintable(error));
    QCOMPARE(sheet->columns(), (QStringList{u"书籍编号"_s, u"价格"_s, u"馆藏总量"_s, u"备注"_s}));
    // Worksheet row 1 is the header, so its two rows below count as 2.
    QCOMPARE(sheet->rowCount(), 2);
    const QList<SheetRow> rows = allRows(*sheet);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).cells, (QStringList{u"TS-0001"_s, u"25.5"_s, u"3"_s, u"True"_s}));
    QCOMPARE(rows.at(1).sheetRow, 3);
    // A formula with an error result keeps its error text, and a cell with no value stays an empty
    // string between its neighbours.
    QCOMPARE(rows.at(1).cells, (QStringList{u"TS-0002"_s, u"#N/A"_s, QString(), u"False"_s}));
}

// A title row given only a height stands above the header; the header is the first row holding a value.
void tst_Workbook::headerIsTheFirstRowHoldingAValue() {
    QString error;
    auto book = Workbook::open(QStringLiteral(LENDORA_TEST_DATA "/formatted-empty-first-row.xlsx"), &error);
    QVERIFY2(book, qPrintable(error));
    auto sheet = book->openSheet(book->sheetNames().value(0), &error);
    QVERIFY2(sheet, qPrintable(error));
    QCOMPARE(sheet->columns(), (QStringList{u"书籍编号"_s, u"价格"_s}));
    // Row 1 holds only a height and row 2 the header, so the one data row is worksheet row 3.
    QCOMPARE(sheet->rowCount(), 1);
    const QList<SheetRow> rows = allRows(*sheet);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).sheetRow, 3);
    QCOMPARE(rows.at(0).cells, (QStringList{u"TS1"_s, u"12.5"_s}));

    // A worksheet holding nothing at all has no columns and no rows, and that is no error.
    auto empty = Workbook::open(QStringLiteral(LENDORA_TEST_DATA "/nothing-at-all.xlsx"), &error);
    QVERIFY2(empty, qPrintable(error));
    auto nothing = empty->openSheet(u"Sheet1"_s, &error);
    QVERIFY2(nothing, qPrintable(error));
    QVERIFY(nothing->columns().isEmpty());
    QCOMPARE(nothing->rowCount(), 0);
    QVERIFY(allRows(*nothing).isEmpty());
}

// One open workbook read in turns for the dump and for the import: each reading keeps its own form.
void tst_Workbook::dumpAndImportReadingsInTurn_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("sheetRow");
    QTest::addColumn<int>("column");
    QTest::newRow(".xls") << u"formula-cached-results.xls"_s << u"书籍资料"_s << 2 << 3;
    QTest::newRow(".xlsx") << u"shared-strings-and-date-cells.xlsx"_s << u"读者"_s << 2 << 4;
}

void tst_Workbook::dumpAndImportReadingsInTurn() {
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QFETCH(int, sheetRow);
    QFETCH(int, column);
    QString error;
    auto book = Workbook::open(QStringLiteral(LENDORA_TEST_DATA "/") + file, &error);
    QVERIFY2(book, qPrintable(error));
    // cells chooses openCells (the dump's exact form) or openSheet (the import's form); "(not
    // read)" makes a failed open or a missing row show in the comparison.
    const auto cellOf = [&](bool cells) {
        auto cursor = cells ? book->openCells(sheet, &error) : book->openSheet(sheet, &error);
        for (const SheetRow& row : cursor ? allRows(*cursor) : QList<SheetRow>()) {
            if (row.sheetRow == sheetRow) {
                return row.cells.value(column);
            }
        }
        return u"(not read)"_s;
    };
    // Running both readings twice shows that neither leaves the open workbook in the other's form.
    for (int turn = 0; turn < 2; ++turn) {
        QCOMPARE(cellOf(true), u"TRUE"_s);
        QCOMPARE(cellOf(false), u"True"_s);
    }
}

void tst_Workbook::xlsRefused_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("password") << u"password-protected.xls"_s
                              << u"工作簿设有密码保护，无法读取：请在Excel中取消密码后另存。"_s;
    QTest::newRow("sector chain in a loop")
        << u"sector-chain-in-a-loop.xls"_s << u"文件无法作为Excel工作簿(.xls)读取。"_s;
    QTest::newRow("FreeXL's double free") << u"../fuzz-seeds/fuzz_xls_reader/freexl-double-free-in-open.xls"_s
                                          << u"文件无法作为Excel工作簿(.xls)读取。"_s;
}

void tst_Workbook::xlsRefused() {
    QFETCH(QString, file);
    QFETCH(QString, message);
    QString error;
    // The workbook refuses these files outright; the check is on the exact message shown to the
    // user.
    QVERIFY(!Workbook::open(QStringLiteral(LENDORA_TEST_DATA "/") + file, &error));
    QCOMPARE(error, message);
}

void tst_Workbook::writtenWorkbookReadsBack() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"w.xlsx"_s);
    QString error;
    const QList<QStringList> rows{{u"编号"_s, QString(), u"名称"_s},
                                  {u"00123"_s, u"1"_s, u"<红楼梦> & \"石头记\""_s},
                                  {u"2.5"_s, QString(), u"-3"_s}};
    // writeWorkbook takes each sheet's rows as lists of text, the first row being the header.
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
    // Texts come back as written: the leading zeros of "00123", the characters XML escapes, and
    // empty cells as empty strings.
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
    // The name ends in .xlsx whatever the bytes are, so the extension alone must not make the file
    // open.
    const QString path = dir.filePath(u"x.xlsx"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QString error;
    // Only that an error is given is checked, not its words.
    QVERIFY(!Workbook::open(path, &error));
    QVERIFY(!error.isEmpty());
}

void tst_Workbook::readAheadGivesTheCursorsRows_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("error");
    const QString broken = u"工作表内容无法读取：标记未结束"_s;
    // Batches are a few hundred rows: the edges of one and several of them, ending well or broken.
    QTest::newRow("no rows") << 0 << QString();
    QTest::newRow("no rows, broken") << 0 << broken;
    QTest::newRow("one row") << 1 << QString();
    // Row counts around 256 put the end just before, at and just after a batch edge.
    QTest::newRow("one batch less one") << 255 << QString();
    QTest::newRow("one batch") << 256 << QString();
    QTest::newRow("one batch and one, broken") << 257 << broken;
    QTest::newRow("more batches than are read ahead") << 5000 << QString();
    QTest::newRow("more batches than are read ahead, broken") << 5000 << broken;
}

void tst_Workbook::readAheadGivesTheCursorsRows() {
    QFETCH(int, rows);
    QFETCH(QString, error);
    CountingCursor expected(rows, error);
    // Reading one cursor directly gives the rows, error and end behaviour readAhead must match.
    const QList<SheetRow> want = allRows(expected);

    // readAhead takes ownership of the inner cursor and reads it ahead of the caller.
    std::unique_ptr<SheetCursor> cursor = readAhead(std::make_unique<CountingCursor>(rows, error));
    QCOMPARE(cursor->columns(), expected.columns());
    QCOMPARE(cursor->rowCount(), rows);
    // last starts as a row no cursor gives, so the check below shows that a false next leaves it
    // unchanged.
    SheetRow last{-1, {u"上一行"_s}};
    QList<SheetRow> got;
    while (cursor->next(last)) {
        got << last;
    }
    QCOMPARE(got.size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i) {
        QCOMPARE(got.at(i).sheetRow, want.at(i).sheetRow);
        QCOMPARE(got.at(i).cells, want.at(i).cells);
    }
    QCOMPARE(cursor->error(), error);
    // The import names the row after the last one read when the worksheet breaks off.
    QCOMPARE(last.sheetRow, want.isEmpty() ? -1 : want.constLast().sheetRow);
    // A cursor at its end stays at its end.
    QVERIFY(!cursor->next(last));
}

void tst_Workbook::readAheadLeftEarly() {
    // An import that stops at a bad row drops its cursor while the reading is ahead of it, or still
    // waiting for room: both end without waiting for the rest of the worksheet.
    for (const int taken : {0, 1, 3000}) {
        // A million rows is far beyond what is read ahead, so only a prompt stop lets each reset
        // return quickly.
        std::unique_ptr<SheetCursor> cursor = readAhead(std::make_unique<CountingCursor>(1000000, QString()));
        SheetRow row;
        for (int i = 0; i < taken; ++i) {
            QVERIFY(cursor->next(row));
            // The rows taken are in order, the first being worksheet row 2.
            QCOMPARE(row.sheetRow, i + 2);
        }
        // The cursor is dropped at once, whether no rows, one row or many batches have been taken.
        cursor.reset();
    }
}

// Runs the test object with a non-GUI application object, since no window is used.
QTEST_GUILESS_MAIN(tst_Workbook)
#include "tst_workbook.moc"
