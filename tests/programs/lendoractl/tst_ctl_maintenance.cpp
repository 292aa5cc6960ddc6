/*
 * Runs lendoractl's import, backup and restore commands in this process through ctl::run,
 * capturing its standard and error text in strings and handing over the password through a pipe.
 * The import tests build a readers workbook from the same column list the import uses, with a
 * reader number repeated in its last row. They check the messages, the committed rows, and that
 * dry or refused runs add nothing. One backup test takes a single folder through a first backup, a
 * refused repeat, pruning by --keep, a refused restore of junk, and a restore that brings a
 * deleted row back.
 */
#include "lending/maintenance/excelimport.h"
#include "lending/maintenance/workbook.h"
#include "programs/lendoractl/command.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace lendora;
using namespace Qt::StringLiterals;
using lendora::test::TestDatabase;

namespace {

// What one ctl::run call gives back: its exit code and everything written to its two streams.
struct Run {
    int code = 0;
    QString out;
    QString err;
};

// Returns the read end of a pipe that already holds text, with the write end closed so the reader
// sees end of file after it; returns -1 if pipe fails or the write is short. The write happens
// before anything reads, so text must fit in the pipe's buffer.
int passwordPipe(const QByteArray& text) {
    int fds[2];
    if (::pipe(fds) != 0 || ::write(fds[1], text.constData(), static_cast<size_t>(text.size())) != text.size()) {
        return -1;
    }
    ::close(fds[1]);
    return fds[0];
}

// lendoractl in this process, as operator 001.
Run runCtl(const TestDatabase& t, QStringList args, const QByteArray& password = "001\n") {
    const int fd = passwordPipe(password);
    args << u"--db"_s << t.config().filePath << u"--operator"_s << u"001"_s << u"--password-fd"_s
         << QString::number(fd);
    Run r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    ctl::Io io{out, err};
    // The streams buffer; flushing after run is what moves their text into r.out and r.err before
    // r is returned.
    r.code = ctl::run(args, io);
    ::close(fd);
    out.flush();
    err.flush();
    return r;
}

// The header comes from importColumns for readers, so the sheet always matches what the import
// expects. Each row is as wide as the header, with only the first two cells filled. The three rows
// carry numbers 1, 2 and 1, so sheet row 4 (the header is row 1) repeats a number.
QString readersWorkbook(const QTemporaryDir& dir) {
    QStringList header;
    for (const maintenance::ImportColumn& c : maintenance::importColumns(maintenance::ImportTarget::Readers, {})) {
        header << c.sheetColumn;
    }
    const auto row = [&](const QString& number, const QString& name) {
        QStringList r(header.size());
        r[0] = number;
        r[1] = name;
        return r;
    };
    const QString path = dir.filePath(u"readers.xlsx"_s);
    QString error;
    maintenance::writeWorkbook(
        path, {{u"读者"_s, {header, row(u"1"_s, u"甲"_s), row(u"2"_s, u"乙"_s), row(u"1"_s, u"丙"_s)}}}, &error);
    return path;
}

// The table name is appended to the SQL text, so only fixed names are passed in.
int count(TestDatabase& t, const QString& table) {
    return t.db().scalar(u"SELECT COUNT(*) FROM "_s + table).value().toInt();
}

} // namespace

// lendoractl backup, restore and import.
class tst_CtlMaintenance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void importListsDuplicatesAndCommits();
    void importDryRunKeepsNothing();
    void importRefusals_data();
    void importRefusals();
    void backupAndRestore();
};

void tst_CtlMaintenance::importListsDuplicatesAndCommits() {
    TestDatabase t;
    LENDORA_VERIFY_DB(t);
    QTemporaryDir dir;
    const int before = count(t, u"读者资料"_s);
    const Run r = runCtl(t, {u"import"_s, u"--target"_s, u"读者资料"_s, readersWorkbook(dir)});
    QVERIFY2(r.code == ctl::ExitOk, qPrintable(r.err));
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    // Row 4 is refused as a duplicate, row 2 is the first line of output, and the closing text is
    // built with the counts 2 and 1.
    QCOMPARE(
        lines.value(0),
        u"第4行读者编号与数据库中现有读者编号重复！此行读者没有被导入。请检查Excel表中的该行资料，并更正后再导入！"_s);
    QCOMPARE(lines.value(1), maintenance::closingQuestionText(maintenance::ImportTarget::Readers, 2, 1).trimmed());
    QCOMPARE(lines.value(2), u"已导入 2 条记录。"_s);
    QCOMPARE(count(t, u"读者资料"_s), before + 2);
    // Padded to the reader number width of the system row.
    const int width = t.db().scalar(u"SELECT 读者编号宽度 FROM system"_s).value().toInt();
    QCOMPARE(t.db()
                 .scalar(u"SELECT 读者姓名 FROM 读者资料 WHERE 读者编号 = ?"_s,
                         {QVariant(QString(width - 1, QLatin1Char('0')) + QLatin1Char('1'))})
                 .value()
                 .toString(),
             u"甲"_s);
}

void tst_CtlMaintenance::importDryRunKeepsNothing() {
    TestDatabase t;
    LENDORA_VERIFY_DB(t);
    QTemporaryDir dir;
    const int before = count(t, u"读者资料"_s);
    // The target is given here in --target= form, unlike the other tests.
    const Run r = runCtl(t, {u"import"_s, u"--dry-run"_s, u"--target=读者资料"_s, readersWorkbook(dir)});
    QCOMPARE(r.code, int(ctl::ExitOk));
    // A dry run still prints the summary with its counts and mentions --dry-run, but the count
    // below shows nothing was kept.
    QVERIFY(r.out.contains(u"共导入了 2 条读者记录，其中有1条"_s));
    QVERIFY(r.out.contains(u"--dry-run"_s));
    QCOMPARE(count(t, u"读者资料"_s), before);
}

void tst_CtlMaintenance::importRefusals_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("file"); // "readers", "junk"
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    QTest::newRow("unknown target") << u"图书"_s << u"readers"_s << QByteArray("001\n") << int(ctl::ExitUsage)
                                    << u"请选择目标数据库表"_s;
    // The expected message is empty, and contains with an empty string is always true, so only the
    // Denied code is checked.
    QTest::newRow("wrong password") << u"读者资料"_s << u"readers"_s << QByteArray("x\n") << int(ctl::ExitDenied)
                                    << QString();
    QTest::newRow("not a workbook") << u"读者资料"_s << u"junk"_s << QByteArray("001\n") << int(ctl::ExitFailure)
                                    << u"检查模版格式是否正确！"_s;
    // The readers sheet has no 书籍编号 column, so importing it into the book table fails on that
    // column.
    QTest::newRow("wrong template") << u"书籍资料"_s << u"readers"_s << QByteArray("001\n") << int(ctl::ExitFailure)
                                    << u"信息不完整：工作表中没有 书籍编号 列"_s;
}

void tst_CtlMaintenance::importRefusals() {
    QFETCH(QString, target);
    QFETCH(QString, file);
    QFETCH(QByteArray, password);
    QFETCH(int, code);
    QFETCH(QString, says);
    TestDatabase t;
    LENDORA_VERIFY_DB(t);
    QTemporaryDir dir;
    QString path = readersWorkbook(dir);
    // A junk file replaces the workbook path: its bytes are plain text under an .xlsx name.
    if (file == u"junk") {
        path = dir.filePath(u"junk.xlsx"_s);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a workbook");
    }
    const int before = count(t, u"读者资料"_s);
    const Run r = runCtl(t, {u"import"_s, u"--target"_s, target, path}, password);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
    // No refusal may add a reader row.
    QCOMPARE(count(t, u"读者资料"_s), before);
}

void tst_CtlMaintenance::backupAndRestore() {
    TestDatabase t;
    LENDORA_VERIFY_DB(t);
    QTemporaryDir bak;
    // A marker department is added before the backup; it is deleted later and must come back with
    // the restore.
    QVERIFY(t.db().exec(u"INSERT INTO 部门 (部门) VALUES ('备份时')"_s).ok());
    Run r = runCtl(t, {u"backup"_s, u"--to"_s, bak.path()});
    QVERIFY2(r.code == ctl::ExitOk, qPrintable(r.err));
    const QStringList files = QDir(bak.path()).entryList({u"LendoraBackUp*.dat"_s});
    QCOMPARE(files.size(), 1);
    const QString backup = bak.filePath(files.first());
    QVERIFY(r.out.startsWith(u"备份数据："_s));

    // The same day again needs --overwrite.
    r = runCtl(t, {u"backup"_s, u"--to"_s, bak.path()});
    QCOMPARE(r.code, int(ctl::ExitFailure));
    QVERIFY(r.err.contains(u"--overwrite"_s));
    QVERIFY(runCtl(t, {u"backup"_s, u"--overwrite"_s, u"--to"_s, bak.path()}).code == ctl::ExitOk);

    // The newest backups are kept (--keep, else the setting); older ones of its own go, nothing else.
    for (const QString& older :
         {u"LendoraBackUp20200101.dat"_s, u"LendoraBackUp20200102.dat"_s, u"LendoraBackUp20200103.dat"_s}) {
        // Three backups with older names are added, plus mine.dat, which does not match the
        // LendoraBackUp pattern.
        QVERIFY(QFile::copy(backup, bak.filePath(older)));
    }
    QVERIFY(QFile::copy(backup, bak.filePath(u"mine.dat"_s)));
    // With --keep 2, only the two newest LendoraBackUp files stay: today's and 20200103. 20200101
    // and 20200102 go, and mine.dat is not touched. entryList sorts by name, which gives the order
    // compared.
    r = runCtl(t, {u"backup"_s, u"--overwrite"_s, u"--keep"_s, u"2"_s, u"--to"_s, bak.path()});
    QVERIFY2(r.code == ctl::ExitOk, qPrintable(r.err));
    QVERIFY(r.out.contains(u"已删除旧备份：LendoraBackUp20200102.dat"_s));
    QCOMPARE(QDir(bak.path()).entryList(QDir::Files),
             (QStringList{u"LendoraBackUp20200103.dat"_s, files.first(), u"mine.dat"_s}));
    // A negative --keep is a usage error.
    QCOMPARE(runCtl(t, {u"backup"_s, u"--keep"_s, u"-1"_s, u"--to"_s, bak.path()}).code, int(ctl::ExitUsage));
    // Leaves only today's backup before the restore steps.
    QVERIFY(QFile::remove(bak.filePath(u"LendoraBackUp20200103.dat"_s)));
    QVERIFY(QFile::remove(bak.filePath(u"mine.dat"_s)));

    // A file that is not a library database replaces nothing.
    const QString junk = bak.filePath(u"junk.dat"_s);
    QFile f(junk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'z'));
    f.close();
    // A restore from 4096 'z' bytes must fail with the message checked below and replace nothing.
    r = runCtl(t, {u"restore"_s, junk});
    QCOMPARE(r.code, int(ctl::ExitFailure));
    QVERIFY(r.err.startsWith(u"如有问题，请与程序供应商联系。"_s));

    // Emptying the department table means the marker row can only come back from the backup.
    QVERIFY(t.db().exec(u"DELETE FROM 部门"_s).ok());
    r = runCtl(t, {u"restore"_s, backup});
    QVERIFY2(r.code == ctl::ExitOk, qPrintable(r.err));
    QVERIFY(r.out.contains(u"原数据已保留为："_s));
    QVERIFY(r.out.contains(u"恢复数据成功!请重新启动系统！"_s));
    QCOMPARE(t.db().scalar(u"SELECT COUNT(*) FROM 部门 WHERE 部门 = '备份时'"_s).value().toInt(), 1);
    // The restore keeps the previous database in the database folder under a
    // bookdata-before-restore-*.dat name, exactly one of them.
    QCOMPARE(QDir(t.folder()).entryList({u"bookdata-before-restore-*.dat"_s}).size(), 1);
}

QTEST_GUILESS_MAIN(tst_CtlMaintenance)
#include "tst_ctl_maintenance.moc"
