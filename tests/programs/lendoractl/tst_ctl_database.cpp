/*
 * Checks how lendoractl parses its arguments and the database commands init, gen and upgrade,
 * using runCtl from ctlrun.h, and also calls the library generator directly. initTestCase points
 * XDG_CONFIG_HOME at m_home, a temporary folder kept for the whole run, so the settings store that
 * serverThatNobodySavedIsRefused and upgradeOnTheServerOfTheSettings write to is the test's own.
 * Passwords reach the commands through pipes from passwordPipe. Server tests run only on Postgres
 * and file tests only on SQLite.
 */
#include "db/generator.h"
#include "db/settings.h"
#include "db/upgrade.h"
#include "programs/lendoractl/command.h"
#include "programs/lendoractl/ctlrun.h"
#include "support/testdatabase.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace lendora;
using lendora::test::TestDatabase;

namespace {

using Run = lendora::test::CtlRun;
using lendora::test::runCtl;

// A pipe holding `text`, read end returned; the child side of "--password-fd N".
int passwordPipe(const QByteArray& text) {
    // Returns -1 if the pipe cannot be made or the text is not written whole; otherwise the write
    // end is closed so the reader meets end of file after the text.
    int fds[2];
    if (::pipe(fds) != 0) {
        return -1;
    }
    if (::write(fds[1], text.constData(), static_cast<size_t>(text.size())) != text.size()) {
        return -1;
    }
    ::close(fds[1]);
    return fds[0];
}

} // namespace

class TestCtlDatabase : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        // The settings store of these runs lives in a folder of the test's own.
        qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
        // Test mode would redirect the settings path away from XDG_CONFIG_HOME; turning it off
        // keeps the Lendora/Lendora.ini location that serverThatNobodySavedIsRefused expects in
        // its message.
        QStandardPaths::setTestModeEnabled(false);
    }

    void badArgumentsAreRefused_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("no command") << QStringList{} << int(ctl::ExitUsage);
        QTest::newRow("unknown command") << QStringList{QStringLiteral("frobnicate")} << int(ctl::ExitUsage);
        QTest::newRow("no target") << QStringList{QStringLiteral("upgrade")} << int(ctl::ExitUsage);
        QTest::newRow("both targets") << QStringList{QStringLiteral("upgrade"), QStringLiteral("--db"),
                                                     QStringLiteral("x"), QStringLiteral("--server")}
                                      << int(ctl::ExitUsage);
        QTest::newRow("unknown option") << QStringList{QStringLiteral("init"), QStringLiteral("--password"),
                                                       QStringLiteral("x")}
                                        << int(ctl::ExitUsage);
        // An option missing its value, a nonexistent --db file, and the --db=path form with no
        // operator are all caught. The last two report ExitNoDatabase rather than a usage error.
        QTest::newRow("missing value") << QStringList{QStringLiteral("init"), QStringLiteral("--db")}
                                       << int(ctl::ExitUsage);
        QTest::newRow("missing file") << QStringList{QStringLiteral("upgrade"), QStringLiteral("--db"),
                                                     QStringLiteral("/nonexistent/bookdata.dat")}
                                      << int(ctl::ExitNoDatabase);
        QTest::newRow("gen without operator")
            << QStringList{QStringLiteral("gen"), QStringLiteral("--db=/nonexistent/x.dat")}
            << int(ctl::ExitNoDatabase);
    }
    void badArgumentsAreRefused() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        const Run r = runCtl(args);
        QCOMPARE(r.code, code);
        // Every refusal also explains itself on the error stream.
        QVERIFY(!r.err.isEmpty());
    }

    void initCreatesADatabaseWithThePasswordFromTheDescriptor() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lib/bookdata.dat"));
        const int fd = passwordPipe("s3cret\n");
        // options after the positional part are fine too
        Run r = runCtl({QStringLiteral("init"), QStringLiteral("--admin-password-fd"), QString::number(fd),
                        QStringLiteral("--db"), path});
        ::close(fd);
        QCOMPARE(r.code, int(ctl::ExitOk));
        QVERIFY(QFile::exists(path));
        // The admin password read from the descriptor is never echoed to the output.
        QVERIFY(!r.out.contains(QLatin1String("s3cret")));

        r = runCtl({QStringLiteral("init"), QStringLiteral("--db"), path});
        QCOMPARE(r.code, int(ctl::ExitFailure)); // never over an existing database

        // gen checks the operator's password and right
        const int wrong = passwordPipe("wrong\n");
        r = runCtl({QStringLiteral("gen"), QStringLiteral("--db"), path, QStringLiteral("--operator"),
                    QStringLiteral(" 001 "), QStringLiteral("--password-fd"), QString::number(wrong),
                    QStringLiteral("--books"), QStringLiteral("10")});
        ::close(wrong);
        QCOMPARE(r.code, int(ctl::ExitDenied));
        const int right = passwordPipe("s3cret");
        r = runCtl({QStringLiteral("gen"), QStringLiteral("--db"), path, QStringLiteral("--operator"),
                    QStringLiteral(" 001 "), QStringLiteral("--password-fd"), QString::number(right),
                    QStringLiteral("--books"), QStringLiteral("100"), QStringLiteral("--readers"), QStringLiteral("10"),
                    QStringLiteral("--loans"), QStringLiteral("300")});
        ::close(right);
        QCOMPARE(r.code, int(ctl::ExitOk));
        QVERIFY2(r.out.contains(QLatin1String("100 books")), qPrintable(r.out));
    }

    // The synthetic library keeps every copy count consistent with its open loans.
    void generatedLibraryIsConsistent() {
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        db::GeneratorOptions options;
        options.books = 500;
        options.readers = 50;
        options.loans = 2000;
        options.openLoanShare = 0.1;
        const auto made = db::generateLibrary(t.db(), options);
        QVERIFY2(made.ok(), qPrintable(made.error().description));
        // These options are expected to leave exactly 50 loans open.
        QCOMPARE(made.value().openLoans, 50);
        const QString inconsistent = QStringLiteral(
            "SELECT COUNT(*) FROM 书籍资料 b WHERE b.馆藏总量 - b.馆内剩余 <> "
            "(SELECT COUNT(*) FROM 书籍借阅记录 l WHERE l.书籍编号 = b.书籍编号 AND l.是否归还 = '未归还')");
        QCOMPARE(t.db().scalar(inconsistent).value().toInt(), 0);
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT COUNT(*) FROM 书籍借阅记录")).value().toInt(), 2000);
        // The book number counter stands at 501 after 500 generated books.
        QCOMPARE(t.db().scalar(QStringLiteral("SELECT 当前书籍编号 FROM system")).value().toInt(), 501);
    }

    void upgradeTakesAnOldFileToTheCurrentSchema() {
        if (test::engineUnderTest() != db::Engine::Sqlite) {
            // the server variant is covered by upgradeOnTheServerOfTheSettings
            return;
        }
        TestDatabase::Options old;
        // The database starts at schema 502, so the upgrade reports the step from 5.02 to 5.07 and
        // ends at kCurrentVersion.
        old.version = 502;
        TestDatabase t(old);
        LENDORA_VERIFY_DB(t);
        const QString path = t.config().filePath;
        const Run r = runCtl({QStringLiteral("upgrade"), QStringLiteral("--db"), path});
        QCOMPARE(r.code, int(ctl::ExitOk));
        QVERIFY2(r.out.contains(QLatin1String("5.02 to 5.07")), qPrintable(r.out));
        QCOMPARE(db::readSchemaVersion(t.db()).value(), db::kCurrentVersion);
    }

    // --server with nothing saved reaches no address: it says that no server is set, and where.
    void serverThatNobodySavedIsRefused() {
        // The Server key is removed while issqlserver stays True, so --server has no address to
        // use. The error must name the settings file and must not contain an address of 192.168
        // form.
        db::SettingsStore settings;
        settings.remove(QStringLiteral("System"), QStringLiteral("Server"));
        settings.setValue(QStringLiteral("System"), QStringLiteral("issqlserver"), QStringLiteral("True"));
        settings.sync();
        for (const QString& command : {QStringLiteral("init"), QStringLiteral("upgrade")}) {
            const Run r = runCtl({command, QStringLiteral("--server")});
            QCOMPARE(r.code, int(ctl::ExitNoDatabase));
            QVERIFY2(r.err.contains(QStringLiteral("no server is set")), qPrintable(r.err));
            QVERIFY2(r.err.contains(QStringLiteral("Lendora/Lendora.ini")), qPrintable(r.err));
            QVERIFY(!r.err.contains(QStringLiteral("192.168")));
        }
    }

    void upgradeOnTheServerOfTheSettings() {
        if (test::engineUnderTest() != db::Engine::Postgres) {
            return;
        }
        TestDatabase::Options old;
        old.version = 505;
        TestDatabase t(old);
        LENDORA_VERIFY_DB(t);
        // The settings name the server; the test schema comes through the server's search path.
        db::SettingsStore settings;
        settings.setValue(QStringLiteral("System"), QStringLiteral("issqlserver"), QStringLiteral("True"));
        // The settings name host, port, database and user. PGOPTIONS sets the search path so the
        // connection reaches the test's schema, and it is unset right after the run so later
        // connections are unaffected.
        settings.setValue(QStringLiteral("System"), QStringLiteral("Server"),
                          QStringLiteral("%1:%2").arg(t.config().host).arg(t.config().port));
        settings.setValue(QStringLiteral("System"), QStringLiteral("ServerData"), t.config().databaseName);
        settings.setValue(QStringLiteral("System"), QStringLiteral("ServerUser"), t.config().user);
        settings.sync();
        qputenv("PGOPTIONS", QStringLiteral("-c search_path=%1").arg(t.config().schema).toUtf8());
        const Run r = runCtl({QStringLiteral("upgrade"), QStringLiteral("--server")});
        qunsetenv("PGOPTIONS");
        QCOMPARE(r.code, int(ctl::ExitOk));
        QCOMPARE(db::readSchemaVersion(t.db()).value(), db::kCurrentVersion);
    }

private:
    // A member rather than a local, so the settings folder lasts for every test of the object.
    QTemporaryDir m_home;
};

// The runs need no GUI application object.
QTEST_GUILESS_MAIN(TestCtlDatabase)
#include "tst_ctl_database.moc"
