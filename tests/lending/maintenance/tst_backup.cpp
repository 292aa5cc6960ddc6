/*
 * Tests backup, restore and repair of the database file, using a test database that each test
 * opens fresh. Every test returns early unless the engine is SQLite. Results are checked by
 * reopening the written files with `departments`, which lists only the 测试 rows these tests add.
 * The fixed day `kDay` determines every expected file name.
 */
#include "lending/maintenance/backup.h"
#include "lending/maintenance/repair.h"
#include "support/testdatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace lendora;
using namespace lendora::maintenance;
using namespace Qt::StringLiterals;

namespace {

// Every expected backup name carries this day as 20240315.
const QDate kDay(2024, 3, 15);

// The departments of a database file, as a desk opening it would see them.
QStringList departments(const QString& file) {
    // Opens the file on a connection of its own, the way a second desk would. If it cannot be
    // opened, a marker list is returned, so a comparison fails visibly instead of matching an
    // empty list.
    db::ConnectionConfig config;
    config.filePath = file;
    auto opened = db::Database::open(config);
    if (!opened) {
        return {u"<cannot open>"_s};
    }
    QStringList out;
    // Rows are sorted by name so the list comparisons do not depend on insertion order.
    db::Query q(*opened.value(), u"SELECT 部门 FROM 部门 WHERE 部门 LIKE '测试%' ORDER BY 部门"_s);
    q.exec();
    while (q.next()) {
        out << q.text(u"部门"_s);
    }
    return out;
}

bool addDepartment(db::Database& db, const QString& name) {
    return db.exec(u"INSERT INTO 部门 (部门) VALUES (?)"_s, {name}).ok();
}

// Records everything the repair reports, so a test can check the order of statuses, the visited
// names and the final count.
class RecordingObserver final : public RepairObserver {
public:
    QStringList statuses;
    QStringList names;
    int lastDone = 0;
    int tables = 0;
    void status(const QString& text) override { statuses << text; }
    void visited(const QString& name) override { names << name; }
    // Only the latest pair is kept; after the walk, `lastDone` should equal the table count.
    void tableDone(int done, int all) override {
        lastDone = done;
        tables = all;
    }
};

} // namespace

// Backup, restore and repair of the embedded database file.
class tst_Backup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void names_data();
    void names();
    void backupAndSameDayOverwrite();
    void backupRefusesTheDatabaseFile();
    void backupWhileAnotherDeskWrites();
    void restoreRefusesWhatIsNotALibrary_data();
    void restoreRefusesWhatIsNotALibrary();
    void restoreKeepsASafetyCopy();
    void repairWalksAndReports();
};

void tst_Backup::names_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("target");
    QTest::newRow("folder") << u"/srv/bak"_s << u"/srv/bak/LendoraBackUp20240315.dat"_s;
    // A trailing separator and the root folder must both produce exactly one separator before the
    // file name.
    QTest::newRow("folder with separator") << u"/srv/bak/"_s << u"/srv/bak/LendoraBackUp20240315.dat"_s;
    QTest::newRow("root") << u"/"_s << u"/LendoraBackUp20240315.dat"_s;
}

void tst_Backup::names() {
    QFETCH(QString, folder);
    QFETCH(QString, target);
    QCOMPARE(QDir::fromNativeSeparators(backupTarget(folder, kDay)), target);
    // Names that differ only in letter case count as the same file.
    QVERIFY(sameFile(u"/srv/Bak/Data.DAT"_s, u"/srv/bak/data.dat"_s));
    QVERIFY(!sameFile(u"/srv/bak/data.dat"_s, u"/srv/bak/data2.dat"_s));
}

void tst_Backup::backupAndSameDayOverwrite() {
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    if (t.db().engine() != db::Engine::Sqlite) {
        return; // the server's backup is a pg_dump: tst_serverbackup
    }
    QTemporaryDir bak;
    QVERIFY(addDepartment(t.db(), u"测试一"_s));
    QStringList asked;
    bool answer = false;
    // The callback records each overwrite question and returns `answer`, which the test sets to
    // true later to accept the overwrite.
    BackupRequest request{bak.path(), t.config().filePath, kDay, [&](const QString& q) {
                              asked << q;
                              return answer;
                          }};
    BackupResult done = backupDatabase(t.db(), request);
    QVERIFY(done.done);
    // The first backup into an empty folder asks nothing.
    QVERIFY(asked.isEmpty());
    const QString file = bak.path() + u"/LendoraBackUp20240315.dat"_s;
    QCOMPARE(QDir::fromNativeSeparators(done.target), file);
    QCOMPARE(done.notice, (Notice{u"备份数据："_s + done.target + u"成功!"_s, 3000, Sound::Information}));
    QCOMPARE(departments(file), QStringList{u"测试一"_s});

    // The same day again: asked; No keeps the first backup.
    QVERIFY(addDepartment(t.db(), u"测试二"_s));
    done = backupDatabase(t.db(), request);
    // The question quotes the backup folder, not the file.
    QCOMPARE(asked, QStringList{u"当前目录 ' "_s + bak.path() + u" ' 已有目标数据!覆盖吗?"_s});
    QVERIFY(!done.done);
    QVERIFY(done.notice.isEmpty());
    QCOMPARE(departments(file), QStringList{u"测试一"_s});
    // Yes replaces it; nothing else is left in the folder.
    answer = true;
    done = backupDatabase(t.db(), request);
    QVERIFY(done.done);
    QCOMPARE(departments(file), (QStringList{u"测试一"_s, u"测试二"_s}));
    // Hidden files are listed too, so any temporary file left behind by the overwrite would fail
    // this check.
    QCOMPARE(QDir(bak.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"LendoraBackUp20240315.dat"_s});
}

void tst_Backup::backupRefusesTheDatabaseFile() {
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    if (t.db().engine() != db::Engine::Sqlite) {
        return; // the server's backup is a pg_dump: tst_serverbackup
    }
    // A database that happens to carry the backup's name cannot be backed up over itself.
    const BackupResult done =
        backupDatabase(t.db(), {t.folder(), t.folder() + u"/LENDORABACKUP20240315.DAT"_s, kDay, {}});
    // The name check ignores case, so the upper-case name still collides with the backup name and
    // the backup is refused.
    QCOMPARE(done.notice, (Notice{u"当前账套数据与备份数据存放目录相同!"_s, 3000, Sound::Warning}));
    // The database's own folder is fine: the names differ.
    QVERIFY(backupDatabase(t.db(), {t.folder(), t.config().filePath, kDay, {}}).done);
}

void tst_Backup::backupWhileAnotherDeskWrites() {
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    if (t.db().engine() != db::Engine::Sqlite) {
        return;
    }
    QVERIFY(addDepartment(t.db(), u"测试已存"_s));
    std::unique_ptr<db::Database> other = t.openAnother();
    QVERIFY(other);
    // The other desk is in the middle of a write when the backup starts, and goes on afterwards.
    db::Transaction writing(*other);
    QVERIFY(writing.status().ok());
    QVERIFY(addDepartment(*other, u"测试未存"_s));
    QTemporaryDir bak;
    const QString target = bak.filePath(u"snap.dat"_s);
    const FileResult copied = onlineBackup(t.db(), target);
    QVERIFY2(copied.ok(), qPrintable(copied.error));
    QVERIFY(addDepartment(*other, u"测试之后"_s));
    QVERIFY(writing.commit().ok());
    // The copy holds what was committed when it was taken, and is a whole database on its own.
    QCOMPARE(departments(target), QStringList{u"测试已存"_s});
    QVERIFY(checkLibraryFile(target).ok());
    // The live file still ends up with all three rows once the commit goes through.
    QCOMPARE(departments(t.config().filePath).size(), 3);
}

void tst_Backup::restoreRefusesWhatIsNotALibrary_data() {
    QTest::addColumn<QByteArray>("content"); // "-" for a database without the library's tables
    QTest::addColumn<QString>("reason");
    QTest::newRow("text file") << QByteArray("LendoraBackUp\n") << u"文件不是本系统的数据文件"_s;
    QTest::newRow("empty file") << QByteArray() << u"文件不是本系统的数据文件"_s;
    QTest::newRow("other database") << QByteArray("-") << u"文件不是本系统的数据文件：缺少数据表 书籍资料"_s;
}

void tst_Backup::restoreRefusesWhatIsNotALibrary() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    if (t.db().engine() != db::Engine::Sqlite) {
        return;
    }
    QVERIFY(addDepartment(t.db(), u"测试现有"_s));
    QTemporaryDir dir;
    const QString source = dir.filePath(u"LendoraBackUp20240315.dat"_s);
    // "-" builds a real SQLite file that holds only an unrelated table, so the refusal must come
    // from the table check, not the file format.
    if (content == "-") {
        db::ConnectionConfig config;
        config.filePath = source;
        config.createIfMissing = true;
        auto other = db::Database::open(config);
        QVERIFY(other);
        QVERIFY(other.value()->exec(u"CREATE TABLE 别的 (x INTEGER)"_s).ok());
    } else {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The time is used only to name a safety copy; a refused restore must not create one.
    const RestoreResult out = restoreDatabase(t.config().filePath, source, QDateTime(kDay, QTime(10, 0)));
    QVERIFY(!out.restored);
    QVERIFY2(out.notice.text.startsWith(u"如有问题，请与程序供应商联系。"_s + reason), qPrintable(out.notice.text));
    QVERIFY(out.safetyCopy.isEmpty());
    QCOMPARE(departments(t.config().filePath), QStringList{u"测试现有"_s});
    // A refused restore also leaves no safety-copy file in the database folder.
    QCOMPARE(QDir(t.folder()).entryList({u"*before-restore*"_s}), QStringList());

    // Nor the database itself.
    const RestoreResult self = restoreDatabase(t.config().filePath, t.config().filePath, QDateTime());
    // Restoring the database over itself is refused with the same notice as backing it up over
    // itself.
    QCOMPARE(self.notice, (Notice{u"当前账套数据与备份数据存放目录相同!"_s, 3000, Sound::Warning}));
}

void tst_Backup::restoreKeepsASafetyCopy() {
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    if (t.db().engine() != db::Engine::Sqlite) {
        return;
    }
    QTemporaryDir bak;
    QVERIFY(addDepartment(t.db(), u"测试备份前"_s));
    const QString backup = bak.filePath(u"LendoraBackUp20240315.dat"_s);
    QVERIFY(onlineBackup(t.db(), backup).ok());
    QVERIFY(addDepartment(t.db(), u"测试备份后"_s));
    const QString live = t.config().filePath;
    // This time gives the safety-copy suffix 20240315103005.
    const QDateTime now(kDay, QTime(10, 30, 5));
    const RestoreResult out = restoreDatabase(live, backup, now);
    QVERIFY2(out.restored, qPrintable(out.notice.text));
    QCOMPARE(out.notice, (Notice{u"从:"_s + backup + u"恢复数据成功!请重新启动系统！"_s, 3000, Sound::Information}));
    QCOMPARE(departments(live), QStringList{u"测试备份前"_s});
    // What was replaced is kept beside the database, whole.
    QCOMPARE(QDir::fromNativeSeparators(out.safetyCopy), t.folder() + u"/bookdata-before-restore-20240315103005.dat"_s);
    // The safety copy holds the database as it was just before the restore, including the row
    // added after the backup.
    QCOMPARE(departments(QDir::fromNativeSeparators(out.safetyCopy)), (QStringList{u"测试备份前"_s, u"测试备份后"_s}));
    QVERIFY(checkLibraryFile(live).ok());
    // No journal file is left next to the restored database.
    QVERIFY(!QFileInfo::exists(live + u"-journal"_s));
}

void tst_Backup::repairWalksAndReports() {
    test::TestDatabase t;
    LENDORA_VERIFY_DB(t);
    if (t.db().engine() != db::Engine::Sqlite) {
        return;
    }
    QTemporaryDir dir;
    // Repair runs on a backup copy, so the test database itself is never touched.
    const QString file = dir.filePath(u"bookdata.dat"_s);
    QVERIFY(onlineBackup(t.db(), file).ok());
    RecordingObserver observer;
    const RepairResult out = repairDatabase(file, observer);
    QVERIFY(out.repaired);
    QCOMPARE(out.notice,
             (Notice{u"数据 '"_s + QDir::toNativeSeparators(file) + u" '已修复完毕!"_s, 3000, Sound::Information}));
    QCOMPARE(observer.statuses.value(0), u"正在核实当前数据结构:..."_s);
    QVERIFY(observer.names.contains(u"书籍资料"_s));
    // Indexes are reported as name followed by their column in parentheses.
    QVERIFY(observer.names.contains(u"idx_book_number (书籍编号)"_s));
    QVERIFY(std::any_of(observer.names.cbegin(), observer.names.cend(),
                        [](const QString& n) { return n.startsWith(u"书籍资料.书籍编号"_s); }));
    // The last progress call reports every table as done.
    QCOMPARE(observer.lastDone, out.tables);
    QVERIFY(out.tables >= 20);

    // A file that is no database is not reported as repaired.
    const QString junk = dir.filePath(u"junk.dat"_s);
    QFile f(junk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 8192 bytes of 'x' carry no database header, so repair must report the file as damaged.
    f.write(QByteArray(8192, 'x'));
    f.close();
    RecordingObserver second;
    const RepairResult bad = repairDatabase(junk, second);
    QVERIFY(!bad.repaired);
    QVERIFY(bad.notice.text.contains(u"已损坏"_s));
}

// Runs the tests without a GUI.
QTEST_GUILESS_MAIN(tst_Backup)
#include "tst_backup.moc"
