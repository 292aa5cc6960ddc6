/*
 * Checks the text that lendoractl sheet dump prints for a workbook. initTestCase writes an .xlsx
 * with three sheets and a .csv file into one temporary folder, and every data row of dump runs the
 * command with that folder as the working directory, so bare file names find them. Normal output
 * is one line per non-empty cell, with row and column. Errors go to the error stream and are
 * compared exactly, except for the usage case.
 */
#include "lending/maintenance/workbook.h"
#include "programs/lendoractl/command.h"
#include "programs/lendoractl/ctlrun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lendora;
using namespace Qt::StringLiterals;

namespace {

using Run = lendora::test::CtlRun;
using lendora::test::runCtl;

} // namespace

// lendoractl sheet dump: what a librarian and the scripts see of a workbook.
class tst_CtlSheet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void dump_data();
    void dump();

private:
    // Belongs to the test object, so the files stay for every row of dump.
    QTemporaryDir m_dir;
    QString m_book;
};

void tst_CtlSheet::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_book = m_dir.filePath(u"书目.xlsx"_s);
    QString error;
    // The first sheet has a header with an empty middle cell, a row whose third cell holds a
    // backslash, tab, newline and carriage return, an empty row, and a row with only a padded
    // value in column 3.
    const maintenance::SheetData first{u"书籍资料"_s,
                                       {{u"书籍编号"_s, QString(), u"备注"_s},
                                        {u"TS-1"_s, u"2.5"_s, u"a\\b\tc\nd\re"_s},
                                        {},
                                        {QString(), QString(), u" 前后空格 "_s}}};
    // The second sheet's first row is empty, so its only value is at row 2, column 2.
    const maintenance::SheetData second{u"第二页"_s, {{}, {QString(), u"只有一格"_s}}};
    const maintenance::SheetData empty{u"空"_s, {}};
    QVERIFY2(maintenance::writeWorkbook(m_book, {first, second, empty}, &error), qPrintable(error));
    QFile text(m_dir.filePath(u"书目.csv"_s));
    QVERIFY(text.open(QIODevice::WriteOnly));
    // A text file under a .csv name, for the refusal that reads only Excel workbooks.
    text.write("书籍编号,备注\n");
}

void tst_CtlSheet::dump_data() {
    QTest::addColumn<QStringList>("args"); // after "sheet dump"
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // clang-format off
    // Every value with its row and column; empty cells and rows left out, spaces kept, and the
    // characters that would break a line or a column escaped.
    QTest::newRow("first sheet") << QStringList{u"书目.xlsx"_s} << 0
        << u"1\t1\t书籍编号\n1\t3\t备注\n2\t1\tTS-1\n2\t2\t2.5\n2\t3\ta\\\\b\\tc\\nd\\re\n4\t3\t 前后空格 \n"_s
        << QString();
    QTest::newRow("named sheet") << QStringList{u"书目.xlsx"_s, u"--sheet"_s, u"第二页"_s} << 0
        << u"2\t2\t只有一格\n"_s << QString();
    QTest::newRow("empty sheet") << QStringList{u"书目.xlsx"_s, u"--sheet"_s, u"空"_s} << 0
        << QString() << u"lendoractl sheet dump: 工作表 空 中没有任何数据。\n"_s;
    QTest::newRow("no such sheet") << QStringList{u"书目.xlsx"_s, u"--sheet=没有"_s} << 1
        << QString() << u"lendoractl sheet dump: 工作簿中没有工作表 没有\n"_s;
    QTest::newRow("not a workbook") << QStringList{u"书目.csv"_s} << 1 << QString()
        << u"lendoractl sheet dump: 文件不是Excel工作簿：只能读取 .xlsx 和 .xls 文件。\n"_s;
    QTest::newRow("no file") << QStringList{u"没有.xlsx"_s} << 1 << QString()
        << u"lendoractl sheet dump: 文件无法打开："_s + u"没有.xlsx\n"_s;
    // With no file, the exit code is 2 and only the usage text is checked.
    QTest::newRow("no argument") << QStringList{} << 2 << QString() << QString();
    // clang-format on
}

void tst_CtlSheet::dump() {
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // The relative names in each row resolve against m_dir.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    const Run r = runCtl(QStringList{u"sheet"_s, u"dump"_s} + args);
    QCOMPARE(r.code, code);
    QCOMPARE(r.out, out);
    if (code != 2) {
        QCOMPARE(r.err, err);
    } else {
        QVERIFY(r.err.contains(u"usage: sheet dump"_s));
    }
}

QTEST_GUILESS_MAIN(tst_CtlSheet)
#include "tst_ctl_sheet.moc"
