/*
 * Tests server backups of a library database through pg_dump and pg_restore, and the rotation of
 * backup files on either engine. ServerDatabase creates a uniquely named database on the test
 * cluster through a separate admin connection, can fill it with the library schema, and drops it
 * on destruction; VERIFY_SERVER stops a test on its error. digest gets each public table's row
 * count and checksum from the server, so a round trip can compare whole contents. The server tests
 * skip unless the PostgreSQL variant is under test, while rotation works on files alone.
 * Executable scripts written under the name pg_dump check version handling and how the password
 * reaches the tool.
 */
#include "core/noticerecorder.h"
#include "db/bootstrap.h"
#include "db/generator.h"
#include "db/settings.h"
#include "lending/maintenance/backup.h"
#include "lending/maintenance/serverbackup.h"
#include "lending/maintenance/ui/backupwindow.h"
#include "lending/maintenance/ui/maintenanceprompts.h"
#include "lending/shell/desk.h"
#include "programs/lendoractl/ctlrun.h"
#include "support/grab.h"
#include "support/testdatabase.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace lendora;
using namespace lendora::maintenance;
using namespace Qt::StringLiterals;

namespace {

// Backup names carry this day as 20240315.
const QDate kDay(2024, 3, 15);
// Together with the process id this makes each database name distinct, even across test processes
// sharing the cluster.
QAtomicInteger<int> g_serial{0};

// Host, port and user come from the environment, the user defaulting to postgres; no password is
// set here.
db::ConnectionConfig clusterConfig(const QString& database) {
    db::ConnectionConfig c;
    c.engine = db::Engine::Postgres;
    c.host = qEnvironmentVariable("LENDORA_TEST_PG_HOST");
    c.port = qEnvironmentVariableIntValue("LENDORA_TEST_PG_PORT");
    c.user = qEnvironmentVariable("LENDORA_TEST_PG_USER", u"postgres"_s);
    c.databaseName = database;
    return c;
}

// A database of its own on the test cluster, as a library on a server has one (the public schema,
// which is what pg_dump and pg_restore see), dropped afterwards.
class ServerDatabase {
public:
    // With library false the database stays empty, for a dump that holds no library tables.
    explicit ServerDatabase(bool library = true) {
        // Without a host only the error is set; no database is made and the name stays empty, so
        // the destructor drops nothing.
        if (qEnvironmentVariable("LENDORA_TEST_PG_HOST").isEmpty()) {
            m_error = u"LENDORA_TEST_PG_HOST is not set: run the suites through test.sh"_s;
            return;
        }
        m_name = u"lendora_bak_%1_%2"_s.arg(QCoreApplication::applicationPid()).arg(g_serial.fetchAndAddRelaxed(1));
        // If creation fails m_error is set and m_db stays null, but m_name is already set, so the
        // destructor still issues DROP DATABASE IF EXISTS.
        if (!admin(u"CREATE DATABASE "_s + m_name)) {
            return;
        }
        auto opened = db::Database::open(clusterConfig(m_name));
        if (!opened) {
            m_error = opened.error().description;
            return;
        }
        m_db = opened.take();
        if (library) {
            db::NewDatabaseOptions create;
            create.adminPassword = u"001"_s;
            if (db::DbStatus s = db::createLibraryDatabase(*m_db, create); !s) {
                m_error = s.error.description;
            }
        }
    }
    ~ServerDatabase() {
        // The own connection is closed before the drop; WITH (FORCE) also ends any sessions still
        // connected.
        m_db.reset();
        if (!m_name.isEmpty()) {
            admin(u"DROP DATABASE IF EXISTS "_s + m_name + u" WITH (FORCE)"_s);
        }
    }
    Q_DISABLE_COPY_MOVE(ServerDatabase)

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    // Dereferences m_db, so call it only when ok() holds.
    db::Database& db() { return *m_db; }
    db::ConnectionConfig config() const { return clusterConfig(m_name); }
    const QString& name() const { return m_name; }

private:
    // Each statement opens a fresh connection to LENDORA_TEST_PG_DATABASE, because a database
    // cannot be dropped over a connection to itself; any failure is kept in m_error.
    bool admin(const QString& sql) {
        auto opened = db::Database::open(clusterConfig(qEnvironmentVariable("LENDORA_TEST_PG_DATABASE")));
        if (!opened) {
            m_error = opened.error().description;
            return false;
        }
        if (auto r = opened.value()->exec(sql); !r) {
            m_error = r.error().description;
            return false;
        }
        return true;
    }

    QString m_name;
    QString m_error;
    std::unique_ptr<db::Database> m_db;
};

// Row count and checksum of every table, computed by the server itself.
QMap<QString, QString> digest(db::Database& database) {
    QMap<QString, QString> out;
    QStringList tables;
    {
        // Base tables of the public schema only, ordered by name so the digest map is built the
        // same way each time.
        db::Query q(database, u"SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' "
                              u"AND table_type = 'BASE TABLE' ORDER BY table_name"_s);
        q.exec();
        while (q.next()) {
            tables << q.value(0).toString();
        }
    }
    for (QString table : tables) {
        // The table is a copy in this loop, so replace doubles its quotes for identifier quoting
        // without touching the list.
        const QString quoted = u'"' + table.replace(u'"', u"\"\""_s) + u'"';
        // Each row's text form, sorted and joined with newlines, is hashed with md5; coalesce
        // turns an empty table's null aggregate into an empty string, so it reads "0 " followed by
        // the md5 of no text.
        db::Query q(database, u"SELECT count(*) || ' ' || md5(coalesce(string_agg(t::text, E'\\n' ORDER BY "
                              u"t::text), '')) FROM public."_s +
                                  quoted + u" t"_s);
        q.exec();
        // A query that returns no row records <unreadable> for that table.
        out.insert(table, q.next() ? q.value(0).toString() : u"<unreadable>"_s);
    }
    return out;
}

int count(db::Database& database, const QString& table) {
    return database.scalar(u"SELECT count(*) FROM "_s + table).value().toInt();
}

// pg_dump from the test itself, for files that are no library backups.
bool clusterDump(const ServerDatabase& s, const QString& format, const QString& file) {
    const db::ConnectionConfig c = s.config();
    // Runs the real pg_dump in the given format to a file; only exit code 0 counts as success.
    return QProcess::execute(PgTools::installed().dump, {u"--format="_s + format, u"--file="_s + file,
                                                         u"--host="_s + c.host, u"--port="_s + QString::number(c.port),
                                                         u"--username="_s + c.user, u"--dbname="_s + c.databaseName}) ==
           0;
}

// Returns the path on success and an empty string on failure, so callers check isEmpty or pass the
// result straight on; executable files get owner read, write and execute only.
QString writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        return {};
    }
    f.close();
    if (executable) {
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return path;
}

// The password is written into a pipe and the write end closed, so the reader sees the end after
// it; the caller closes the read end, and -1 means the pipe or the write failed.
int passwordPipe(const QByteArray& text) {
    int fds[2];
    if (::pipe(fds) != 0 || ::write(fds[1], text.constData(), static_cast<size_t>(text.size())) != text.size()) {
        return -1;
    }
    ::close(fds[1]);
    return fds[0];
}

// Answers Yes to every question and remembers what the window said.
class AnsweringPrompts final : public MaintenancePrompts {
public:
    QStringList informed;
    QString openFile;
    // Says Yes to every question.
    bool askYesNo(QWidget*, const QString&, Icon, bool) override { return true; }
    bool askOkCancel(QWidget*, const QString&) override { return true; }
    void inform(QWidget*, const QString& text, Icon) override { informed << text; }
    QString chooseOpenFile(QWidget*, const QString&, const QString&) override { return openFile; }
    // The save chooser never gives a path.
    QString chooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

bool onServer() {
    return test::engineUnderTest() == db::Engine::Postgres;
}

} // namespace

// Fails the test with the database's own error text.
#define VERIFY_SERVER(s) QVERIFY2((s).ok(), qPrintable((s).error()))

// Backups of the server's library database with pg_dump and pg_restore, and the rotation of the
// backups the headless tool keeps on both engines.
class tst_ServerBackup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void roundTripKeepsEveryTable();
    void restoreRefusesWhatIsNotALibraryDump_data();
    void restoreRefusesWhatIsNotALibraryDump();
    void toolsOfAnotherVersion_data();
    void toolsOfAnotherVersion();
    void passwordOnlyInAPasswordFile();
    void commandLineRoundTrip();
    void backupWindowOnTheServer();
    void rotationKeepsItsOwnNewest_data();
    void rotationKeepsItsOwnNewest();

private:
    // A temporary home for the configuration folder that the settings store and child processes
    // use.
    QTemporaryDir m_home;
};

void tst_ServerBackup::initTestCase() {
    QVERIFY(m_home.isValid());
    // Pointing XDG_CONFIG_HOME here and turning test mode off makes QStandardPaths use this
    // folder, which child processes inherit through the environment.
    qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
    QStandardPaths::setTestModeEnabled(false);
}

void tst_ServerBackup::roundTripKeepsEveryTable() {
    if (!onServer()) {
        QSKIP("a server's backup: runs on the PostgreSQL variant");
    }
    ServerDatabase s;
    VERIFY_SERVER(s);
    db::GeneratorOptions gen;
    gen.books = 120;
    gen.readers = 30;
    gen.loans = 200;
    gen.today = kDay;
    // Generated with the fixed day, so the loan dates do not depend on the clock.
    QVERIFY(db::generateLibrary(s.db(), gen));
    // A quote and a backslash in one value, which the dump and the restore must both keep.
    QVERIFY(s.db().exec(u"INSERT INTO 部门 (部门) VALUES ('测试''引号\\反斜')"_s).ok());
    const QMap<QString, QString> before = digest(s.db());
    QVERIFY(before.contains(u"书籍资料"_s));

    QTemporaryDir bak;
    QStringList asked;
    bool answer = false;
    // The callback records each question and returns answer, which stays false for the whole test.
    const BackupRequest request{bak.path(), {}, kDay, [&](const QString& q) {
                                    asked << q;
                                    return answer;
                                }};
    BackupResult done = backupDatabase(s.db(), request);
    QVERIFY2(done.done, qPrintable(done.notice.text));
    // The file name is LendoraBackUp, the day as yyyyMMdd, then .dump.
    const QString file = bak.filePath(u"LendoraBackUp20240315.dump"_s);
    QCOMPARE(QDir::fromNativeSeparators(done.target), file);
    QCOMPARE(done.notice, (Notice{u"备份数据："_s + done.target + u"成功!"_s, 3000, Sound::Information}));
    // Nothing but the backup is left in the folder, and PostgreSQL's own reader lists its tables.
    QCOMPARE(QDir(bak.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"LendoraBackUp20240315.dump"_s});
    QProcess list;
    // pg_restore --list reads the dump's table of contents, which must include the books table's
    // data.
    list.start(PgTools::installed().restore, {u"--list"_s, file});
    QVERIFY(list.waitForFinished());
    QVERIFY(QString::fromUtf8(list.readAllStandardOutput()).contains(u"TABLE DATA public 书籍资料"_s));

    // The same day again asks first; No keeps the file.
    const QDateTime stamp = QFileInfo(file).lastModified();
    // The second backup of the day asks once; No leaves the call not done, with an empty notice
    // and the old file untouched.
    done = backupDatabase(s.db(), request);
    QCOMPARE(asked.size(), 1);
    QVERIFY(!done.done && done.notice.isEmpty());
    QCOMPARE(QFileInfo(file).lastModified(), stamp);

    // Work goes on after the backup.
    QVERIFY(s.db().exec(u"DELETE FROM 书籍借阅记录"_s).ok());
    QVERIFY(s.db().exec(u"UPDATE 读者资料 SET 读者姓名 = '改过'"_s).ok());
    QVERIFY(s.db().exec(u"INSERT INTO 部门 (部门) VALUES ('测试之后')"_s).ok());
    const QMap<QString, QString> changed = digest(s.db());
    QVERIFY(changed != before);

    // This time stamps the safety dump as yyyyMMddHHmmss, here 20240315103005.
    const QDateTime now(kDay, QTime(10, 30, 5));
    const ServerBackup server(s.config(), PgTools::installed());
    // The restore dumps the current database first, then brings back the backup's contents
    // exactly, as the digest shows.
    RestoreResult restored = server.restore(file, now);
    QVERIFY2(restored.restored, qPrintable(restored.notice.text));
    QCOMPARE(restored.notice, (Notice{u"从:"_s + file + u"恢复数据成功!请重新启动系统！"_s, 3000, Sound::Information}));
    QCOMPARE(digest(s.db()), before);
    // The safety dump holds the database as the restore found it: restoring it brings that back.
    QCOMPARE(QDir::fromNativeSeparators(restored.safetyCopy),
             bak.filePath(s.name() + u"-before-restore-20240315103005.dump"_s));
    // The safety copy sits beside the restored file, named after the database; a minute later
    // gives the second restore a different stamp, 20240315103105.
    restored = server.restore(restored.safetyCopy, now.addSecs(60));
    QVERIFY2(restored.restored, qPrintable(restored.notice.text));
    QCOMPARE(digest(s.db()), changed);
}

void tst_ServerBackup::restoreRefusesWhatIsNotALibraryDump_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("text file") << u"text"_s << u"文件不是本系统的服务器备份文件"_s;
    QTest::newRow("embedded backup") << u"sqlite"_s << u"文件不是本系统的服务器备份文件"_s;
    QTest::newRow("plain SQL dump") << u"plain"_s << u"文件不是本系统的服务器备份文件"_s;
    QTest::newRow("dump of another database") << u"other"_s << u"文件不是本系统的数据文件：缺少数据表 书籍资料"_s;
    // A missing file is written nowhere, so the path does not exist.
    QTest::newRow("missing file") << u"missing"_s << u"文件不存在"_s;
}

void tst_ServerBackup::restoreRefusesWhatIsNotALibraryDump() {
    if (!onServer()) {
        QSKIP("a server's restore: runs on the PostgreSQL variant");
    }
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    ServerDatabase s;
    VERIFY_SERVER(s);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"LendoraBackUp20240315.dump"_s);
    // Starts with PGDMP, the mark of pg_dump's custom format, but holds nothing more.
    if (kind == u"text") {
        QVERIFY(!writeFile(file, "PGDMP is not enough\n").isEmpty());
    } else if (kind == u"sqlite") {
        // The 16-byte SQLite header padded with zeros to 4096 bytes, as an embedded backup begins.
        QVERIFY(!writeFile(file, QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\0')).isEmpty());
    } else if (kind == u"plain") {
        // A plain SQL dump of a real library database is still refused.
        QVERIFY(clusterDump(s, u"plain"_s, file));
    } else if (kind == u"other") {
        // A valid custom-format dump of a database without the library tables is refused for the
        // missing books table.
        ServerDatabase other(false);
        VERIFY_SERVER(other);
        QVERIFY(other.db().exec(u"CREATE TABLE 别的 (x integer)"_s).ok());
        QVERIFY(clusterDump(other, u"custom"_s, file));
    }
    const QMap<QString, QString> before = digest(s.db());
    // Each refusal must come before any safety dump is made and leave the database unchanged.
    const RestoreResult out = ServerBackup(s.config(), PgTools::installed()).restore(file, QDateTime(kDay, QTime()));
    QVERIFY(!out.restored);
    QVERIFY2(out.notice.text.startsWith(u"如有问题，请与程序供应商联系。"_s + reason), qPrintable(out.notice.text));
    QVERIFY(out.safetyCopy.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList({u"*before-restore*"_s}), QStringList());
    QCOMPARE(digest(s.db()), before);
}

void tst_ServerBackup::toolsOfAnotherVersion_data() {
    QTest::addColumn<QByteArray>("script"); // a stand-in for pg_dump and pg_restore
    // The first row's text holds a %1 that is filled with the server's major version.
    QTest::addColumn<QString>("says");
    // Client tools older than the server: refused before anything runs.
    QTest::newRow("older tools") << QByteArray("#!/bin/sh\necho 'pg_dump (PostgreSQL) 9.6.24'\n")
                                 << u"服务器的 PostgreSQL 版本为 %1，本机的 pg_dump 为 9 版，不能备份服务器数据。"_s;
    // The tool's own refusal, as pg_dump words it.
    QTest::newRow("tool refuses") << QByteArray("#!/bin/sh\n"
                                                "if [ \"$1\" = --version ]; then echo 'pg_dump (PostgreSQL) 99.1'; "
                                                "exit 0; fi\n"
                                                "echo 'pg_dump: error: aborting because of server version "
                                                "mismatch' >&2\nexit 1\n")
                                  << u"服务器与本机的 PostgreSQL 工具版本不符：pg_dump: error: aborting because of "
                                     u"server version mismatch。请安装与服务器相同或更新版本的 postgresql-client。"_s;
    // An empty script writes no file, so no tool exists at the path.
    QTest::newRow("no tools") << QByteArray() << u"找不到 PostgreSQL 的工具 pg_dump，请安装 postgresql-client。"_s;
}

void tst_ServerBackup::toolsOfAnotherVersion() {
    if (!onServer()) {
        QSKIP("needs the server's version: runs on the PostgreSQL variant");
    }
    QFETCH(QByteArray, script);
    QFETCH(QString, says);
    ServerDatabase s;
    VERIFY_SERVER(s);
    QTemporaryDir dir;
    const QString tool = dir.filePath(u"pg_dump"_s);
    if (!script.isEmpty()) {
        QVERIFY(!writeFile(tool, script, true).isEmpty());
    }
    // server_version_num divided by 10000 gives the major version, for example 160002 gives 16.
    const int serverMajor = s.db().scalar(u"SHOW server_version_num"_s).value().toInt() / 10000;
    QTemporaryDir bak;
    // The same script is given for both the dump and the restore tool.
    const BackupResult done = ServerBackup(s.config(), {tool, tool}).backup({bak.path(), {}, kDay, {}});
    QVERIFY(!done.done);
    QVERIFY2(done.notice.text.contains(says.contains(u"%1"_s) ? says.arg(serverMajor) : says),
             qPrintable(done.notice.text));
    // No refusal leaves a file in the backup folder.
    QCOMPARE(QDir(bak.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void tst_ServerBackup::passwordOnlyInAPasswordFile() {
    if (!onServer()) {
        QSKIP("needs the server's version: runs on the PostgreSQL variant");
    }
    ServerDatabase s;
    VERIFY_SERVER(s);
    QTemporaryDir dir;
    // Records what it was given, then writes a file that starts as a dump.
    const QString log = dir.filePath(u"log"_s);
    const QString tool = writeFile(dir.filePath(u"pg_dump"_s),
                                   "#!/bin/sh\n"
                                   "if [ \"$1\" = --version ]; then echo 'pg_dump (PostgreSQL) 99.1'; exit 0; fi\n"
                                   "log=\"" +
                                       log.toUtf8() +
                                       "\"\n"
                                       "printf '%s\\n' \"$@\" > \"$log\"\n"
                                       "echo \"PGPASSWORD=$PGPASSWORD\" >> \"$log\"\n"
                                       "echo \"file=$PGPASSFILE\" >> \"$log\"\n"
                                       "stat -c 'mode=%a' \"$PGPASSFILE\" >> \"$log\"\n"
                                       "cat \"$PGPASSFILE\" >> \"$log\"\n"
                                       "for a; do case \"$a\" in --file=*) echo PGDMP > \"${a#--file=}\";; esac; "
                                       "done\n",
                                   true);
    // The script marks the file it was given with --file by writing PGDMP into it, so the backup
    // accepts the result.
    QVERIFY(!tool.isEmpty());
    db::ConnectionConfig config = s.config();
    // A colon, a backslash, a space and a non-ASCII letter, to check how the password is escaped
    // in the password file.
    config.password = u"se:cr\\et 密"_s;
    // A password in the environment, which the tool must not receive; it is unset again right
    // after the backup.
    qputenv("PGPASSWORD", "from-the-environment");
    QTemporaryDir bak;
    const BackupResult done = ServerBackup(config, {tool, tool}).backup({bak.path(), {}, kDay, {}});
    qunsetenv("PGPASSWORD");
    QVERIFY2(done.done, qPrintable(done.notice.text));
    QFile f(log);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(f.readAll());
    const QStringList lines = logged.split(u'\n');
    // The text before the first PGPASSWORD= line holds only the tool's arguments, and none of them
    // may carry the password.
    QVERIFY2(!logged.section(u"PGPASSWORD="_s, 0, 0).contains(u"cr"_s), qPrintable(logged));
    // The tool saw PGPASSWORD empty, so the password reached it only through the password file,
    // created with mode 600.
    QVERIFY(lines.contains(u"PGPASSWORD="_s));
    QVERIFY(lines.contains(u"mode=600"_s));
    // The line matches any host, port, database and user, with ':' and '\' in the password escaped
    // by a backslash, as the password file format requires.
    QVERIFY2(lines.contains(u"*:*:*:*:se\\:cr\\\\et 密"_s), qPrintable(logged));
    const QString passFile = lines.filter(u"file="_s).value(0).mid(5);
    QVERIFY(!passFile.isEmpty());
    // The password file is gone once the backup returns.
    QVERIFY(!QFileInfo::exists(passFile));
    // The connection string names the server's database; a name cannot add a key of its own.
    QVERIFY(lines.contains(u"--dbname=host='%1' port='%2' dbname='%3' user='%4' connect_timeout='15' "
                           u"application_name='lendora-backup'"_s.arg(config.host)
                               .arg(config.port)
                               .arg(config.databaseName, config.user)));
}

void tst_ServerBackup::commandLineRoundTrip() {
    if (!onServer()) {
        QSKIP("lendoractl --server: runs on the PostgreSQL variant");
    }
    ServerDatabase s;
    VERIFY_SERVER(s);
    db::SettingsStore settings;
    // Written into the temporary config home, where the lendoractl child reads them: the server as
    // host:port, the database name and the user.
    settings.setValue(u"System"_s, u"Server"_s, u"%1:%2"_s.arg(s.config().host).arg(s.config().port));
    settings.setValue(u"System"_s, u"ServerData"_s, s.name());
    settings.setValue(u"System"_s, u"ServerUser"_s, s.config().user);
    settings.sync();
    // Adds the server flags, operator 001 and the pipe's descriptor; the default password 001 is
    // the admin password set when the database was created.
    const auto ctl = [](QStringList args, const QByteArray& password = "001\n") {
        const int fd = passwordPipe(password);
        args << u"--server"_s << u"--operator"_s << u"001"_s << u"--password-fd"_s << QString::number(fd);
        // The read end is closed once the run returns.
        test::CtlRun r = test::runCtl(args);
        ::close(fd);
        return r;
    };
    QVERIFY(s.db().exec(u"INSERT INTO 部门 (部门) VALUES ('备份时')"_s).ok());
    QTemporaryDir bak;
    test::CtlRun r = ctl({u"backup"_s, u"--to"_s, bak.path()});
    QVERIFY2(r.code == ctl::ExitOk, qPrintable(r.err));
    const QStringList files = QDir(bak.path()).entryList({u"LendoraBackUp*.dump"_s});
    QCOMPARE(files.size(), 1);
    const QString file = bak.filePath(files.first());

    // A wrong password restores nothing.
    QVERIFY(s.db().exec(u"DELETE FROM 部门"_s).ok());
    r = ctl({u"restore"_s, file}, "002\n");
    // The wrong password 002 is denied, and nothing comes back.
    QCOMPARE(r.code, int(ctl::ExitDenied));
    QCOMPARE(count(s.db(), u"部门"_s), 0);

    r = ctl({u"restore"_s, file});
    QVERIFY2(r.code == ctl::ExitOk, qPrintable(r.err));
    QVERIFY(r.out.contains(u"原数据已保留为："_s));
    QVERIFY(r.out.contains(u"恢复数据成功!请重新启动系统！"_s));
    QCOMPARE(s.db().scalar(u"SELECT count(*) FROM 部门 WHERE 部门 = '备份时'"_s).value().toInt(), 1);
    // The successful restore left exactly one safety dump in the backup folder.
    QCOMPARE(QDir(bak.path()).entryList({u"*-before-restore-*.dump"_s}).size(), 1);

    // A file that is not a dump is refused with the reason.
    r = ctl({u"restore"_s, writeFile(bak.filePath(u"notes.txt"_s), "hello\n")});
    QCOMPARE(r.code, int(ctl::ExitFailure));
    QVERIFY2(r.err.contains(u"文件不是本系统的服务器备份文件"_s), qPrintable(r.err));
}

void tst_ServerBackup::backupWindowOnTheServer() {
    if (!onServer()) {
        QSKIP("the window on a server desk: runs on the PostgreSQL variant");
    }
    ServerDatabase s;
    VERIFY_SERVER(s);
    QTemporaryDir home;
    // The desk gets its own settings file, a clock fixed at 17:05 on the test day and a notice
    // recorder.
    db::SettingsStore settings(home.filePath(u"Lendora.ini"_s));
    test::MockClock clock(QDateTime(kDay, QTime(17, 5)));
    shell::NoticeRecorder notices;
    shell::Desk desk(settings, clock, notices);
    desk.setConnection(&s.db(), nullptr, true, QString());
    AnsweringPrompts prompts;
    QVERIFY(s.db().exec(u"INSERT INTO 部门 (部门) VALUES ('窗口备份')"_s).ok());

    QTemporaryDir bak;
    {
        // The backup window is destroyed at the end of this block, before the checks.
        BackupWindow backup(desk, prompts, BackupWindow::Mode::Backup);
        backup.setPath(bak.path());
        if (!test::grabFolder().isEmpty()) {
            backup.show();
            QTest::qWait(400);
            QVERIFY(test::grabForReview(&backup, u"sBeiFen-server-backup"_s));
        }
        backup.findChild<QPushButton*>(u"cmdOK"_s)->click();
    }
    const QString file = QDir::toNativeSeparators(bak.filePath(u"LendoraBackUp20240315.dump"_s));
    QCOMPARE(notices.last().text, u"备份数据："_s + file + u"成功!"_s);
    // checkDump accepts the file the window wrote.
    QVERIFY(ServerBackup(s.config(), PgTools::installed()).checkDump(file).ok());

    QVERIFY(s.db().exec(u"DELETE FROM 部门"_s).ok());
    BackupWindow restore(desk, prompts, BackupWindow::Mode::Restore);
    prompts.openFile = file;
    // find takes the path from prompts.openFile and shows it in the window.
    restore.find();
    QCOMPARE(restore.path(), file);
    if (!test::grabFolder().isEmpty()) {
        restore.show();
        QVERIFY(test::grabForReview(&restore, u"sBeiFen-server-restore"_s));
    }
    restore.findChild<QPushButton*>(u"cmdOK"_s)->click();
    // A single inform holds the success text followed by the line naming the safety copy.
    QCOMPARE(prompts.informed.size(), 1);
    QVERIFY2(
        prompts.informed.first().startsWith(u"从:"_s + file + u"恢复数据成功!请重新启动系统！\n原数据已保留为："_s),
        qPrintable(prompts.informed.first()));
    QVERIFY(desk.isClosing());
    QCOMPARE(s.db().scalar(u"SELECT count(*) FROM 部门 WHERE 部门 = '窗口备份'"_s).value().toInt(), 1);
}

void tst_ServerBackup::rotationKeepsItsOwnNewest_data() {
    QTest::addColumn<QString>("newest");
    QTest::addColumn<int>("keep");
    QTest::addColumn<QStringList>("removed");
    // Five embedded backups are made, this newest one and four older ones; keep counts the newest
    // too.
    const QString dat = u"LendoraBackUp20240315.dat"_s;
    // Keeping 2 leaves 20240315 and 20240314 and removes the three older ones, oldest first.
    QTest::newRow("embedded, keep 2") << dat << 2
                                      << QStringList{u"LendoraBackUp20231231.dat"_s, u"LendoraBackUp20240101.dat"_s,
                                                     u"LendoraBackUp20240310.dat"_s};
    QTest::newRow("embedded, keep 1") << dat << 1
                                      << QStringList{u"LendoraBackUp20231231.dat"_s, u"LendoraBackUp20240101.dat"_s,
                                                     u"LendoraBackUp20240310.dat"_s, u"LendoraBackUp20240314.dat"_s};
    // A keep larger than the number of backups and a keep of 0 both remove nothing.
    QTest::newRow("embedded, more kept than made") << dat << 30 << QStringList{};
    QTest::newRow("keep 0 keeps all") << dat << 0 << QStringList{};
    // With a .dump as the newest, only the other .dump is removed and every .dat stays.
    QTest::newRow("server, keep 1") << u"LendoraBackUp20240315.dump"_s << 1
                                    << QStringList{u"LendoraBackUp20240101.dump"_s};
}

void tst_ServerBackup::rotationKeepsItsOwnNewest() {
    QFETCH(QString, newest);
    QFETCH(int, keep);
    QFETCH(QStringList, removed);
    QTemporaryDir dir;
    // A bare SQLite header with padding, and a short byte string that starts with PGDMP.
    const QByteArray sqlite = QByteArray("SQLite format 3\0", 16) + QByteArray(100, '\0');
    const QByteArray dump = "PGDMP\x01\x0e";
    // Own backups of both kinds, and what only looks like one.
    for (const QString& name : {u"LendoraBackUp20231231.dat"_s, u"LendoraBackUp20240101.dat"_s,
                                u"LendoraBackUp20240310.dat"_s, u"LendoraBackUp20240314.dat"_s, newest}) {
        QVERIFY(!writeFile(dir.filePath(name), name.endsWith(u".dat"_s) ? sqlite : dump).isEmpty());
    }
    QVERIFY(!writeFile(dir.filePath(u"LendoraBackUp20240101.dump"_s), dump).isEmpty());
    // Each of these must survive the rotation.
    const QStringList strangers{
        u"LendoraBackUp20230101.dat"_s + u".bak"_s, // another name
        u"LendoraBackUp20230230.dat"_s,             // no such day
        u"LendoraBackUp2023010.dat"_s,              // not a date
        u"lendorabackup20230101.dat"_s,             // not the name the backup writes
        u"LendoraBackUp20230102.dat"_s,             // the name, but no database inside
        u"bookdata-before-restore-20230101000000.dat"_s,
        u"notes.txt"_s,
    };
    for (const QString& name : strangers) {
        QVERIFY(!writeFile(dir.filePath(name), name == u"LendoraBackUp20230102.dat"_s ? "text" : sqlite).isEmpty());
    }
    // A folder and a symbolic link named like backups must survive as well.
    QVERIFY(QDir(dir.path()).mkdir(u"LendoraBackUp20230103.dat"_s));
    QVERIFY(QFile::link(dir.filePath(u"LendoraBackUp20240101.dat"_s), dir.filePath(u"LendoraBackUp20230104.dat"_s)));

    // Everything in the folder before rotation; afterwards the listing must equal it minus exactly
    // the names removed.
    const QStringList all =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    // The newest backup is named by its full path, and it must still exist afterwards.
    const RotationResult out = rotateBackups(dir.path(), dir.filePath(newest), keep);
    QVERIFY2(out.error.isEmpty(), qPrintable(out.error));
    QCOMPARE(out.removed, removed);
    QStringList left = all;
    for (const QString& name : removed) {
        left.removeOne(name);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot), left);
    QVERIFY(QDir(dir.path()).exists(newest));
}

QTEST_MAIN(tst_ServerBackup)
#include "tst_serverbackup.moc"
