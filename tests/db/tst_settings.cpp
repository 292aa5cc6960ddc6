#include "db/inifile.h"
#include "db/paths.h"
#include "db/settings.h"

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

using namespace lendora::db;

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void defaultsWhenNothingWasWritten() {
        SettingsStore s(m_dir.filePath(QStringLiteral("a.ini")));
        QCOMPARE(s.isSqlServer(), false);
        QCOMPARE(s.server(), QStringLiteral("192.168.0.1"));
        QCOMPARE(s.serverForDisplay(), QStringLiteral("192.168.1.2"));
        QCOMPARE(s.serverData(), QStringLiteral("bookdata"));
        QCOMPARE(s.serverUser(), QStringLiteral("sa"));
        QCOMPARE(s.rememberServerLogin(), true);
        QCOMPARE(s.linkData(), 1);
        QCOMPARE(s.sharedFolder(), QStringLiteral("book"));
        QCOMPARE(s.serverData2(), QStringLiteral("bookdata.dat"));
        QCOMPARE(s.dataPath(), lendora::defaultDatabasePath());
        QVERIFY(s.dataPath().endsWith(QLatin1String("/db/bookdata.dat")));
        QCOMPARE(s.databasePassword(), QStringLiteral("482093"));
        QCOMPARE(s.initialPassword(), SettingsStore::defaultInitialPassword());
    }

    void systemSectionIgnoresCase() {
        SettingsStore s(m_dir.filePath(QStringLiteral("b.ini")));
        s.setValue(QStringLiteral("system"), QStringLiteral("issqlserver"), QStringLiteral("True"));
        QCOMPARE(s.value(QStringLiteral("System"), QStringLiteral("issqlserver")), QStringLiteral("True"));
        QVERIFY(s.isSqlServer());
        s.setValue(QStringLiteral("SYSTEM"), QStringLiteral("ServerUser"), QStringLiteral("  "));
        QCOMPARE(s.serverUser(), QStringLiteral("sa")); // an empty login counts as sa
    }

    void serverConnectionFromSettings() {
        SettingsStore s(m_dir.filePath(QStringLiteral("c.ini")));
        s.setValue(QStringLiteral("System"), QStringLiteral("issqlserver"), QStringLiteral("True"));
        s.setValue(QStringLiteral("System"), QStringLiteral("Server"), QStringLiteral("db.example:6543"));
        const ConnectionConfig c = s.connectionConfig();
        QCOMPARE(c.engine, Engine::Postgres);
        QCOMPARE(c.host, QStringLiteral("db.example"));
        QCOMPARE(c.port, 6543);
        QCOMPARE(c.databaseName, QStringLiteral("bookdata"));
        QCOMPARE(c.user, QStringLiteral("sa"));
        QVERIFY(c.password.isEmpty());
    }

    // linkdata.ini: GBK, CRLF, the keys the other desk reads, and never a password.
    void linkDataFileForTheCataloguingDesk() {
        const QString path = m_dir.filePath(QStringLiteral("linkdata.ini"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("[system]\r\nServerPwd=secret\r\nOther=kept\r\n");
        }
        const QString dataPath = QStringLiteral("/srv/图书馆/bookdata.dat");
        QVERIFY(LinkDataFile::writeConnection(path, false, true, QStringLiteral("10.0.0.5"), QStringLiteral("bookdata"),
                                              true, dataPath));
        QVERIFY(LinkDataFile::writeServerLogin(path, QStringLiteral("lib")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(!bytes.contains("secret"));
        QVERIFY(!bytes.contains("ServerPwd"));
        QVERIFY(bytes.contains("\r\n"));
        QStringDecoder gbk("GBK");
        const QString text = gbk.decode(bytes);
        QVERIFY(text.contains(QStringLiteral("DataPath=") + dataPath));
        QVERIFY(text.contains(QStringLiteral("issqlserver=False")));
        QVERIFY(text.contains(QStringLiteral("ServerIp=10.0.0.5")));
        QVERIFY(text.contains(QStringLiteral("ServerUser=lib")));
        QVERIFY(text.contains(QStringLiteral("Other=kept")));

        IniFile ini(path);
        QVERIFY(ini.load());
        QCOMPARE(ini.value(QStringLiteral("System"), QStringLiteral("datapath")), dataPath);
    }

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
        QVERIFY(file.store(QStringLiteral("db"), 5432, QStringLiteral("bookdata"), QStringLiteral("sa"),
                           QStringLiteral("p:a\\ss")));
        QVERIFY(file.store(QStringLiteral("db"), 5432, QStringLiteral("bookdata"), QStringLiteral("sa"),
                           QStringLiteral("new:one")));
        QCOMPARE(file.lookup(QStringLiteral("db"), 5432, QStringLiteral("bookdata"), QStringLiteral("sa")),
                 QStringLiteral("new:one"));
        QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("db:5432:bookdata:sa:new\\:one\n"));
        QVERIFY(file.remove(QStringLiteral("db"), 5432, QStringLiteral("bookdata"), QStringLiteral("sa")));
        QVERIFY(file.lookup(QStringLiteral("db"), 5432, QStringLiteral("bookdata"), QStringLiteral("sa")).isEmpty());
    }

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
        QCOMPARE(LinkDataFile::readConnection(path).filePath, lendora::defaultDatabasePath()); // no file yet
        QVERIFY(LinkDataFile::writeConnection(path, false, true, QStringLiteral("h"), QStringLiteral("d"), true,
                                              QStringLiteral("/srv/库.dat")));
        QCOMPARE(LinkDataFile::readConnection(path).filePath, QStringLiteral("/srv/库.dat"));
        QVERIFY(LinkDataFile::writeConnection(path, true, true, QStringLiteral("db.lib:6000"), QStringLiteral("books"),
                                              false, {}));
        const ConnectionConfig server = LinkDataFile::readConnection(path);
        QCOMPARE(server.engine, Engine::Postgres);
        QCOMPARE(server.host, QStringLiteral("db.lib"));
        QCOMPARE(server.port, 6000);
        QCOMPARE(server.databaseName, QStringLiteral("books"));
        QCOMPARE(server.user, QStringLiteral("sa"));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
