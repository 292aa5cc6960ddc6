/*
 * Checks how TBasicDm picks its database from linkdata.ini and how its small query helpers report
 * results and failures. initTestCase points LENDORA_HOME at a temporary folder. Each case then
 * writes or deletes linkdata.ini there through writeLinkData and hands the path to the static
 * TBasicDm functions, so cases share the folder but each one sets the file it reads.
 */
#include "cataloguing/desk/tbasicdm.h"
#include "core/paths.h"
#include "db/bootstrap.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using catalix::desk::TBasicDm;
using lendora::db::Engine;

// The data module: which database linkdata.ini names, and the small query helpers.
class TestCatalixDataModule : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void connectionFromLinkData_data();
    void connectionFromLinkData();
    void missingDatabaseFileFails();
    void queryHelpers();

private:
    // A null array removes the file, which is how a case sees no linkdata.ini at all; any other
    // text replaces the whole file. The path comes back in both cases.
    QString writeLinkData(const QByteArray& text) const {
        const QString path = m_home.path() + u"/linkdata.ini"_s;
        QFile file(path);
        if (text.isNull()) {
            file.remove();
        } else if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(text);
        }
        return path;
    }

    // Lives for the whole suite, since LENDORA_HOME names it from initTestCase on.
    QTemporaryDir m_home;
};

void TestCatalixDataModule::initTestCase() {
    QVERIFY(m_home.isValid());
    // The program folder of both desks, as a portable copy would set it.
    qputenv("LENDORA_HOME", QFile::encodeName(m_home.path()));
}

void TestCatalixDataModule::connectionFromLinkData_data() {
    QTest::addColumn<QByteArray>("linkdata");
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("file");

    // clang-format off
    QTest::newRow("no linkdata.ini")        << QByteArray()                                                 << false << u"db/bookdata.dat"_s;
    // An absolute data path is taken as written, so the expected value is compared without going
    // through programFile.
    QTest::newRow("a data path")            << QByteArray("[system]\r\nDataPath=/srv/lib/book.dat\r\n")     << false << u"/srv/lib/book.dat"_s;
    // The file carries a password line; the case checks that it never reaches the config.
    QTest::newRow("issqlserver True")       << QByteArray("[system]\r\nissqlserver=True\r\nServerIp=10.1.1.5\r\n"
                                                          "ServerData=bookdata\r\nServerUser=lib\r\n ServerPwd=secret\r\n")
                                                                                                            << true  << QString();
    // Only the value True turns on the server; yes leaves the default embedded file, the same one
    // used when there is no linkdata.ini.
    QTest::newRow("issqlserver yes is not") << QByteArray("[system]\r\nissqlserver=yes\r\n")                << false << u"db/bookdata.dat"_s;
    // clang-format on
}

void TestCatalixDataModule::connectionFromLinkData() {
    QFETCH(QByteArray, linkdata);
    QFETCH(bool, server);
    QFETCH(QString, file);
    const lendora::db::ConnectionConfig config = TBasicDm::connectionFromLinkData(writeLinkData(linkdata));
    QCOMPARE(config.engine == Engine::Postgres, server);
    if (server) {
        QCOMPARE(config.host, u"10.1.1.5"_s);
        QCOMPARE(config.databaseName, u"bookdata"_s);
        QCOMPARE(config.user, u"lib"_s);
        // The password never comes from this file: the server login's own password file holds it.
        QVERIFY(config.password.isEmpty());
        QVERIFY(!config.describe().contains(u"secret"_s));
    } else {
        // A relative name is resolved under the program folder that LENDORA_HOME sets; cleanPath
        // on both sides keeps separators and dot segments from failing the compare.
        const QString expected = file.startsWith(u'/') ? file : lendora::programFile(file);
        QCOMPARE(QDir::cleanPath(config.filePath), QDir::cleanPath(expected));
    }
}

void TestCatalixDataModule::missingDatabaseFileFails() {
    const QString path = writeLinkData("[system]\r\nDataPath=" + QFile::encodeName(m_home.path()) + "/nowhere.dat\r\n");
    QVERIFY(!TBasicDm::open(path));
    // Opening must fail without creating the missing file as a side effect.
    QVERIFY(!QFile::exists(m_home.path() + u"/nowhere.dat"_s));
}

void TestCatalixDataModule::queryHelpers() {
    const QString file = m_home.path() + u"/book.dat"_s;
    QVERIFY(lendora::db::ensureEmbeddedDatabase(file, u"001"_s));
    auto opened = TBasicDm::open(writeLinkData("[system]\r\nDataPath=" + QFile::encodeName(file) + "\r\n"));
    QVERIFY(opened);
    TBasicDm& dm = *opened.value();
    QVERIFY(!dm.isSqlServer());
    QVERIFY(dm.AC_Common().exec(u"INSERT INTO 馆藏地 (馆藏地) VALUES ('本馆'), ('分馆'), ('书库')"_s));
    // GetQValue gives the number of rows the statement returns, as text. The check allows rows the
    // new database may already hold: with exactly 3 rows, excluding 书库 gives "2".
    const int all = dm.GetQValue(u"SELECT 馆藏地 FROM 馆藏地"_s).toInt();
    QVERIFY(all >= 3);
    QCOMPARE(dm.GetQValue(u"SELECT 馆藏地 FROM 馆藏地 WHERE 馆藏地 <> ?"_s, {u"书库"_s}), QString::number(all - 1));
    // GetMaxValue gives the first column of the first row, here 分馆; a statement with no rows gives
    // a null string.
    QCOMPARE(dm.GetMaxValue(u"SELECT 馆藏地 FROM 馆藏地 WHERE 馆藏地 = ?"_s, {u"分馆"_s}), u"分馆"_s);
    QCOMPARE(dm.GetMaxValue(u"SELECT MAX(ver) FROM system WHERE 1 = 0"_s), QString());
    // A failing statement reads as empty, as the lists and counts expect.
    QCOMPARE(dm.GetQValue(u"SELECT nothing FROM 没有的表"_s), u"0"_s);
    QCOMPARE(dm.GetMaxValue(u"SELECT nothing FROM 没有的表"_s), QString());
    // The failure stays in lastError until the next statement; Q_Topen succeeding clears it.
    QVERIFY(dm.lastError().isError());
    QVERIFY(dm.Q_Topen(u"SELECT 馆藏地 FROM 馆藏地"_s));
    QVERIFY(!dm.lastError().isError());
}

QTEST_GUILESS_MAIN(TestCatalixDataModule)
#include "tst_catalix_datamodule.moc"
