/*
 * Tests how the embedded database's exit backup is named, when it is offered, and what running it
 * leaves behind. Each test builds a fresh ShellFixture, whose temporary home folder is the root
 * for relative backup folders. exitBackupPaths turns the settings and a day into a target file.
 * offersExitBackup reads the desk's auto-backup and login state. runExitBackup copies the open
 * database to that target and returns the notice to show. The copy tests run only on the Sqlite
 * engine; on a server, one checks that no backup is offered and the other returns at once.
 */
#include "lending/shell/exitbackup.h"
#include "shellfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace lendora;
using namespace lendora::shell;
using namespace Qt::StringLiterals;

// The exit backup of the embedded database.
class tst_ExitBackup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void targetNames_data();
    void targetNames();
    void offered_data();
    void offered();
    void backupIsACompleteCopyAndReplacesTheDays();
    void unwritableTargetCancels();
};

void tst_ExitBackup::targetNames_data() {
    QTest::addColumn<QString>("backupPath"); // relative to the program folder; "-" for none
    QTest::addColumn<QString>("target");
    // The file name is LendoraBackUp followed by the day passed to exitBackupPaths, written as
    // year, month and day digits.
    QTest::newRow("no folder: the program folder") << u"-"_s << u"LendoraBackUp20260302.dat"_s;
    // This row and the next expect the same target, so a folder given with a trailing separator
    // must not gain a second one.
    QTest::newRow("folder without separator") << u"bak"_s << u"bak/LendoraBackUp20260302.dat"_s;
    QTest::newRow("folder with separator") << u"bak/"_s << u"bak/LendoraBackUp20260302.dat"_s;
}

void tst_ExitBackup::targetNames() {
    QFETCH(QString, backupPath);
    QFETCH(QString, target);
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    if (backupPath != u"-"_s) {
        // BackUpPath is set only when a folder is given, and then as an absolute path under the
        // home folder; otherwise the setting stays absent and the target falls back to the home
        // folder.
        f.settings().setValue(u"System"_s, u"BackUpPath"_s, f.home() + u'/' + backupPath);
    }
    const ExitBackupPaths paths = exitBackupPaths(f.settings(), QDate(2026, 3, 2));
    // fromNativeSeparators lets the comparison hold where the target comes back with backslashes.
    QCOMPARE(QDir::fromNativeSeparators(paths.target), f.home() + u'/' + target);
}

void tst_ExitBackup::offered_data() {
    QTest::addColumn<bool>("autoBackup");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("offered");
    QTest::newRow("option on, logged in") << true << true << true;
    QTest::newRow("option off") << false << true << false;
    QTest::newRow("nobody logged in") << true << false << false;
}

// Both the option and a login are needed, and the expected value is also masked by isSqlServer, so
// every row expects false on a server engine.
void tst_ExitBackup::offered() {
    QFETCH(bool, autoBackup);
    QFETCH(bool, loggedIn);
    QFETCH(bool, offered);
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    f.desk().setAutoBackup(autoBackup);
    f.desk().setLoggedIn(loggedIn);
    // A server keeps its own backups: never offered there.
    QCOMPARE(offersExitBackup(f.desk()), offered && !f.desk().isSqlServer());
}

void tst_ExitBackup::backupIsACompleteCopyAndReplacesTheDays() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    // On a server the file copy does not apply, so this branch checks two things: the desk counts
    // as a server, and no backup is offered even with the option on and an operator logged in.
    if (f.db().engine() != db::Engine::Sqlite) {
        QVERIFY(f.desk().isSqlServer());
        f.desk().setAutoBackup(true);
        f.desk().setLoggedIn(true);
        QVERIFY(!offersExitBackup(f.desk()));
        return;
    }
    const ExitBackupPaths paths = exitBackupPaths(f.settings(), f.clock().today());
    // A marker department is added before each run, so the count in the backup shows which run
    // produced it.
    QVERIFY(f.db().exec(u"INSERT INTO 部门 (部门) VALUES ('第一次')"_s).ok());
    Notice done = runExitBackup(f.db(), paths);
    QCOMPARE(done.text, u"备份数据至："_s + paths.target + u"完成。按确定后您可以退出了。"_s);
    QCOMPARE(done.sound, Sound::Information);
    QVERIFY(QFileInfo::exists(paths.target));
    // Nothing but the backup itself is left in the folder: no work copy, no journal.
    QCOMPARE(QDir(f.home()).entryList({u"*BackUp*"_s}, QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(paths.target).fileName()});

    // Opens a backup file as its own database and counts its departments; -1 marks a file that
    // could not be opened, which the first > 0 check rejects.
    const auto departments = [](const QString& file) {
        db::ConnectionConfig config;
        config.filePath = file;
        auto opened = db::Database::open(config);
        return opened ? opened.value()->scalar(u"SELECT COUNT(*) FROM 部门"_s).value().toInt() : -1;
    };
    const int first = departments(paths.target);
    QVERIFY(first > 0);

    // Leaving again the same day replaces the day's backup.
    QVERIFY(f.db().exec(u"INSERT INTO 部门 (部门) VALUES ('第二次')"_s).ok());
    done = runExitBackup(f.db(), paths);
    QCOMPARE(done.sound, Sound::Information);
    // Both runs write to the same path, so one more department in that file shows the second run
    // overwrote the first copy.
    QCOMPARE(departments(paths.target), first + 1);
    QCOMPARE(QDir(f.home()).entryList({u"LendoraBackUp*"_s}).size(), 1);
}

void tst_ExitBackup::unwritableTargetCancels() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    if (f.db().engine() != db::Engine::Sqlite) {
        return;
    }
    ExitBackupPaths paths;
    paths.target = f.home() + u"/no such folder/LendoraBackUp20260302.dat"_s;
    const Notice done = runExitBackup(f.db(), paths);
    // A target in a missing folder gives a cancel notice naming the target, shown for 3000 ms with
    // a warning sound, and no file is created.
    QCOMPARE(done, (Notice{u"取消备份操作到"_s + paths.target, 3000, Sound::Warning}));
    QVERIFY(!QFileInfo::exists(paths.target));
}

QTEST_GUILESS_MAIN(tst_ExitBackup)
#include "tst_exitbackup.moc"
