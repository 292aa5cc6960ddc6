/*
 * Tests SettingsStore, LinkDataFile, PgPassFile, IniFile and the path helpers against real files
 * in temporary folders, checking both what the accessors return and the keys or bytes that end up
 * on disk. Each slot uses its own file name under m_dir, which lives as long as the test object,
 * so slots never read each other's keys. The data-path slots set LENDORA_HOME to one temporary
 * folder, write, then set it to another folder and read again, so a stored relative path is
 * resolved against the new folder. The link-data slots write with LinkDataFile and read back
 * through LinkDataFile::readConnection or a plain IniFile, covering both the file format and the
 * round trip.
 */
#include "core/inifile.h"
#include "core/paths.h"
#include "db/settings.h"

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

using namespace lendora::db;

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    // Runs before every slot, so a temporary folder that could not be created fails each test here
    // instead of later on a confusing file error.
    void init() { QVERIFY(m_dir.isValid()); }

    void defaultsWhenNothingWasWritten() {
        SettingsStore s(m_dir.filePath(QStringLiteral("a.ini")));
        QCOMPARE(s.isSqlServer(), false);
        QVERIFY(s.server().isEmpty()); // no built-in address is ever connected to
        QVERIFY(!s.hasServer());
        // serverForDisplay offers a value to show while server() stays empty, so what the dialog
        // shows and what is connected to differ until a server is saved.
        QCOMPARE(s.serverForDisplay(), QStringLiteral("192.168.1.2"));
        QCOMPARE(s.serverData(), QStringLiteral("bookdata"));
        QCOMPARE(s.serverUser(), QStringLiteral("sa"));
        QCOMPARE(s.rememberServerLogin(), true);
        QCOMPARE(s.linkData(), 1);
        QCOMPARE(s.sharedFolder(), QStringLiteral("book"));
        QCOMPARE(s.serverData2(), QStringLiteral("bookdata.dat"));
        QCOMPARE(s.dataPath(), lendora::defaultDatabasePath());
        QVERIFY(s.dataPath().endsWith(QLatin1String("/db/bookdata.dat")));
        // The database password has a built-in value when nothing is written, while
        // connectionConfig puts no password in a server config (see serverConnectionFromSettings).
        QCOMPARE(s.databasePassword(), QStringLiteral("482093"));
        QCOMPARE(s.initialPassword(), SettingsStore::defaultInitialPassword());
    }

    // Section names match regardless of case: a key written under system is read under System and
    // SYSTEM, and the text True turns server mode on.
    void systemSectionIgnoresCase() {
        SettingsStore s(m_dir.filePath(QStringLiteral("b.ini")));
        s.setValue(QStringLiteral("system"), QStringLiteral("issqlserver"), QStringLiteral("True"));
        QCOMPARE(s.value(QStringLiteral("System"), QStringLiteral("issqlserver")), QStringLiteral("True"));
        QVERIFY(s.isSqlServer());
        // A login of only spaces is trimmed before the empty check, so it falls back the same way
        // an absent key does.
        s.setValue(QStringLiteral("SYSTEM"), QStringLiteral("ServerUser"), QStringLiteral("  "));
        QCOMPARE(s.serverUser(), QStringLiteral("sa")); // an empty login counts as sa
    }

    // A server is what somebody saved, and only that: server mode without one names no host, and
    // the connection refuses an empty host instead of letting the driver pick a server.
    void serverModeWithoutASavedServerNamesNone() {
        SettingsStore s(m_dir.filePath(QStringLiteral("none.ini")));
        s.setValue(QStringLiteral("System"), QStringLiteral("issqlserver"), QStringLiteral("True"));
        // Spaces alone count as no server, just as an absent key does, so hasServer is false and
        // the config's host is empty.
        s.setValue(QStringLiteral("System"), QStringLiteral("Server"), QStringLiteral("   "));
        QVERIFY(!s.hasServer());
        const ConnectionConfig c = s.connectionConfig();
        QCOMPARE(c.engine, Engine::Postgres);
        QVERIFY(c.host.isEmpty());
        // The open result is false in a boolean test and carries an error; the refusal comes from
        // open itself, before any driver is asked to connect.
        const auto opened = Database::open(c);
        QVERIFY(!opened);
        QCOMPARE(opened.error().description, QStringLiteral("没有设置数据库服务器"));

        // The cataloguing desk's file with the server option but no ServerIp: the same.
        const QString link = m_dir.filePath(QStringLiteral("link-none.ini"));
        // Server mode on, an empty host and the sixth argument false, so no ServerIp key is
        // written; reading the file back gives the same empty host as the settings store.
        QVERIFY(LinkDataFile::writeConnection(link, true, false, {}, {}, false, {}));
        const ConnectionConfig fromLink = LinkDataFile::readConnection(link);
        QCOMPARE(fromLink.engine, Engine::Postgres);
        QVERIFY(fromLink.host.isEmpty());
        QVERIFY(!Database::open(fromLink));
    }

    void dataPathIsKeptRelativeInsideTheProgramFolder_data() {
        QTest::addColumn<QString>("chosen"); // relative to the program folder, or absolute
        QTest::addColumn<QString>("stored");
        // Whether reopening under a different program folder resolves the stored value against
        // that new folder; only paths inside the folder do.
        QTest::addColumn<bool>("followsTheFolder");
        // clang-format off
        QTest::newRow("default file")          << QStringLiteral("db/bookdata.dat")     << QStringLiteral("db/bookdata.dat")     << true;
        // Folder and file names outside ASCII must come through the relative form unchanged.
        QTest::newRow("deeper inside")         << QStringLiteral("data/2026/库.dat")    << QStringLiteral("data/2026/库.dat")    << true;
        // An absolute path outside the program folder is stored as given and read back the same
        // under any folder.
        QTest::newRow("folder beside it")      << QStringLiteral("/srv/图书/book.dat")  << QStringLiteral("/srv/图书/book.dat")  << false;
        // clang-format on
    }

    // A copied or moved program folder opens its own file, not the one it was copied from.
    void dataPathIsKeptRelativeInsideTheProgramFolder() {
        QFETCH(QString, chosen);
        QFETCH(QString, stored);
        QFETCH(bool, followsTheFolder);
        QTemporaryDir first;
        QTemporaryDir second;
        const QString settingsFile = m_dir.filePath(QStringLiteral("moved.ini"));
        // LENDORA_HOME is taken as the program folder here, so the first temporary folder plays
        // the installed program.
        qputenv("LENDORA_HOME", first.path().toUtf8());
        // Relative rows become absolute paths inside the first folder, e.g. db/bookdata.dat
        // becomes <first>/db/bookdata.dat; absolute rows are used as written.
        const QString path = chosen.startsWith(QLatin1Char('/')) ? chosen : first.filePath(chosen);
        {
            // The inner scope ends this store before the folder changes, so the store below has to
            // read the file afresh instead of keeping any state.
            SettingsStore s(settingsFile);
            s.setDataPath(path);
            // The raw App/DataPath key holds the relative form, while dataPath() hands back the
            // absolute one.
            QCOMPARE(s.value(QStringLiteral("App"), QStringLiteral("DataPath")), stored);
            QCOMPARE(s.dataPath(), path);
        }
        qputenv("LENDORA_HOME", second.path().toUtf8());
        SettingsStore s(settingsFile);
        // Inside rows now resolve under the second folder, e.g. <second>/db/bookdata.dat, even
        // though no such file exists there; outside rows stay as chosen.
        QCOMPARE(s.dataPath(), followsTheFolder ? second.filePath(chosen) : path);
        // Unset so later slots do not inherit the second folder, which its QTemporaryDir removes
        // when this slot returns.
        qunsetenv("LENDORA_HOME");
    }

    // A folder whose name begins like the program folder's is not inside it.
    void aSiblingFolderIsNotInside() {
        // A plain text prefix test would put /opt/lendora2 inside /opt/lendora; the result stays
        // absolute, so the check compares whole path segments.
        QCOMPARE(lendora::pathForStoring(QStringLiteral("/opt/lendora2/db/a.dat"), QStringLiteral("/opt/lendora")),
                 QStringLiteral("/opt/lendora2/db/a.dat"));
        // A path that climbs out with .. is not turned into a relative one and is not normalized
        // either; it is kept exactly as written.
        QCOMPARE(lendora::pathForStoring(QStringLiteral("/opt/lendora/../x/a.dat"), QStringLiteral("/opt/lendora")),
                 QStringLiteral("/opt/lendora/../x/a.dat"));
        // An empty stored value stays empty instead of resolving to the program folder itself.
        QCOMPARE(lendora::pathFromStored({}, QStringLiteral("/opt/lendora")), QString());
    }

    // linkdata.ini travels with the folder too: the cataloguing desk of a copy opens the copy's file.
    void linkDataPathTravelsWithTheFolder() {
        QTemporaryDir first;
        QTemporaryDir second;
        const QString link = first.filePath(QStringLiteral("linkdata.ini"));
        // Server mode off and the sixth argument true, so DataPath is written; the data file sits
        // in a db folder beside the link file.
        QVERIFY(
            LinkDataFile::writeConnection(link, false, true, {}, {}, true, first.filePath(QStringLiteral("db/b.dat"))));
        IniFile ini(link);
        QVERIFY(ini.load());
        // No LENDORA_HOME is set in this slot, so DataPath is stored relative to the folder that
        // holds the link file.
        QCOMPARE(ini.value(QStringLiteral("System"), QStringLiteral("DataPath")), QStringLiteral("db/b.dat"));
        QCOMPARE(LinkDataFile::readConnection(link).filePath, first.filePath(QStringLiteral("db/b.dat")));
        // Copying the file's bytes is all it takes: reading the copy resolves db/b.dat against the
        // second folder.
        QVERIFY(QFile::copy(link, second.filePath(QStringLiteral("linkdata.ini"))));
        QCOMPARE(LinkDataFile::readConnection(second.filePath(QStringLiteral("linkdata.ini"))).filePath,
                 second.filePath(QStringLiteral("db/b.dat")));
    }

    void serverConnectionFromSettings() {
        SettingsStore s(m_dir.filePath(QStringLiteral("c.ini")));
        s.setValue(QStringLiteral("System"), QStringLiteral("issqlserver"), QStringLiteral("True"));
        // A Server value with a colon is split into the host and the port number after it.
        s.setValue(QStringLiteral("System"), QStringLiteral("Server"), QStringLiteral("db.example:6543"));
        const ConnectionConfig c = s.connectionConfig();
        QCOMPARE(c.engine, Engine::Postgres);
        QCOMPARE(c.host, QStringLiteral("db.example"));
        QCOMPARE(c.port, 6543);
        // Database name and user were never written, so both fall back to their defaults.
        QCOMPARE(c.databaseName, QStringLiteral("bookdata"));
        QCOMPARE(c.user, QStringLiteral("sa"));
        QVERIFY(c.password.isEmpty());
    }

    // linkdata.ini: GBK, CRLF, the keys the other desk reads, and never a password.
    void linkDataFileForTheCataloguingDesk() {
        const QString path = m_dir.filePath(QStringLiteral("linkdata.ini"));
        {
            // The existing file, in CRLF, has a password key and a key this code does not own;
            // writing must drop the first and keep the second.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("[system]\r\nServerPwd=secret\r\nOther=kept\r\n");
        }
        const QString dataPath = QStringLiteral("/srv/图书馆/bookdata.dat");
        // Server mode off and the sixth argument true, with a non-ASCII data path so the encoding
        // checks below mean something.
        QVERIFY(LinkDataFile::writeConnection(path, false, true, QStringLiteral("10.0.0.5"), QStringLiteral("bookdata"),
                                              true, dataPath));
        QVERIFY(LinkDataFile::writeServerLogin(path, QStringLiteral("lib")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Both the password value and the key name must be gone, not just blanked.
        QVERIFY(!bytes.contains("secret"));
        QVERIFY(!bytes.contains("ServerPwd"));
        QVERIFY(bytes.contains("\r\n"));
        // The file is decoded as GBK, so a non-ASCII DataPath written as UTF-8 would fail the
        // DataPath check below.
        QStringDecoder gbk("GBK");
        const QString text = gbk.decode(bytes);
        QVERIFY(text.contains(QStringLiteral("DataPath=") + dataPath));
        QVERIFY(text.contains(QStringLiteral("issqlserver=False")));
        QVERIFY(text.contains(QStringLiteral("ServerIp=10.0.0.5")));
        QVERIFY(text.contains(QStringLiteral("ServerUser=lib")));
        QVERIFY(text.contains(QStringLiteral("Other=kept")));

        // IniFile reads the file back and finds the key under a lower-case name, so key lookups
        // ignore case as well.
        IniFile ini(path);
        QVERIFY(ini.load());
        QCOMPARE(ini.value(QStringLiteral("System"), QStringLiteral("datapath")), dataPath);
    }

    // With the sixth argument false only issqlserver is written: neither ServerIp nor DataPath
    // appears, even though host h was passed.
    void linkDataLeavesServerKeysOutWhenLoginIsNotRemembered() {
        const QString path = m_dir.filePath(QStringLiteral("l2.ini"));
        QVERIFY(LinkDataFile::writeConnection(path, true, false, QStringLiteral("h"), QStringLiteral("d"), false, {}));
        IniFile ini(path);
        QVERIFY(ini.load());
        QCOMPARE(ini.value(QStringLiteral("system"), QStringLiteral("issqlserver")), QStringLiteral("True"));
        QVERIFY(!ini.contains(QStringLiteral("system"), QStringLiteral("ServerIp")));
        QVERIFY(!ini.contains(QStringLiteral("system"), QStringLiteral("DataPath")));
    }

    void passwordFileIsPrivateAndEscaped() {
        const QString path = m_dir.filePath(QStringLiteral("pgpass"));
        PgPassFile file(path);
        // The first password holds a colon and a backslash, the characters the line format must
        // escape; it is then replaced for the same host, port, database and user.
        QVERIFY(file.store(QStringLiteral("db"), 5432, QStringLiteral("bookdata"), QStringLiteral("sa"),
                           QStringLiteral("p:a\\ss")));
        QVERIFY(file.store(QStringLiteral("db"), 5432, QStringLiteral("bookdata"), QStringLiteral("sa"),
                           QStringLiteral("new:one")));
        QCOMPARE(file.lookup(QStringLiteral("db"), 5432, QStringLiteral("bookdata"), QStringLiteral("sa")),
                 QStringLiteral("new:one"));
        // Neither group nor others may read the file.
        QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The second store replaced the line instead of appending one: a single line, with the
        // colon written as \: and a newline at the end.
        QCOMPARE(f.readAll(), QByteArray("db:5432:bookdata:sa:new\\:one\n"));
        QVERIFY(file.remove(QStringLiteral("db"), 5432, QStringLiteral("bookdata"), QStringLiteral("sa")));
        QVERIFY(file.lookup(QStringLiteral("db"), 5432, QStringLiteral("bookdata"), QStringLiteral("sa")).isEmpty());
    }

    // The same CRLF text is written once as UTF-8 and once as GBK, neither with a byte-order mark,
    // so load has to tell the two apart on its own.
    void iniReadsGbkAndUtf8() {
        for (const bool utf8 : {true, false}) {
            const QString path = m_dir.filePath(utf8 ? QStringLiteral("u.ini") : QStringLiteral("g.ini"));
            const QString text = QStringLiteral("[System]\r\nDataPath=/数据/库.dat\r\n");
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(utf8 ? text.toUtf8() : QStringEncoder("GBK").encode(text));
            f.close();
            IniFile ini(path);
            QVERIFY(ini.load());
            QCOMPARE(ini.value(QStringLiteral("system"), QStringLiteral("DataPath")), QStringLiteral("/数据/库.dat"));
        }
    }

    // The cataloguing desk reads back what the lending desk wrote.
    void cataloguingDeskReadsTheConnection() {
        const QString path = m_dir.filePath(QStringLiteral("read.ini"));
        // A missing file still yields a usable config pointing at the default database file.
        QCOMPARE(LinkDataFile::readConnection(path).filePath, lendora::defaultDatabasePath()); // no file yet
        QVERIFY(LinkDataFile::writeConnection(path, false, true, QStringLiteral("h"), QStringLiteral("d"), true,
                                              QStringLiteral("/srv/库.dat")));
        QCOMPARE(LinkDataFile::readConnection(path).filePath, QStringLiteral("/srv/库.dat"));
        // Rewriting in server mode with host:port and the sixth argument false; the earlier file
        // path is replaced by a server config.
        QVERIFY(LinkDataFile::writeConnection(path, true, true, QStringLiteral("db.lib:6000"), QStringLiteral("books"),
                                              false, {}));
        const ConnectionConfig server = LinkDataFile::readConnection(path);
        QCOMPARE(server.engine, Engine::Postgres);
        QCOMPARE(server.host, QStringLiteral("db.lib"));
        QCOMPARE(server.port, 6000);
        QCOMPARE(server.databaseName, QStringLiteral("books"));
        // No login was ever written, so the user falls back to the default.
        QCOMPARE(server.user, QStringLiteral("sa"));
    }

private:
    // One folder for the whole run, created with the test object; every slot puts its own file
    // name in it.
    QTemporaryDir m_dir;
};

// Creates a QCoreApplication with no GUI and runs every private slot in order.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
