/*
 * Tests how ConnectionService finds, creates or refuses a database from the stored settings, and
 * how query results fill a RecordListModel. Before each test, init makes a fresh temporary home,
 * exports it as LENDORA_HOME and opens a SettingsStore on its settings.ini. The service reports
 * through ScriptedUi, which records every warning, question, notice, window request and label
 * instead of showing anything, so each test checks those fields afterwards. Some tests apply to
 * only one engine and return early, passing, on the other. The list tests use a TestDatabase and
 * fill either in one call with FillListView or chunk by chunk from the event loop with ListFiller.
 */
#include "core/paths.h"
#include "db/connection.h"
#include "db/listfill.h"
#include "db/schema.h"
#include "support/testdatabase.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace lendora;
using namespace lendora::db;
using lendora::test::TestDatabase;

namespace {
// Wraps UTF-8 literals so the Chinese table, column and message texts compare exactly against what
// the code under test produces.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Stands in for the operator's side: every call the service makes is recorded in a public field,
// and the only answers it gives come from answer and file.
class ScriptedUi final : public ConnectionUi {
public:
    QStringList warnings;
    QStringList questions;
    QList<Notice> notices;
    QString label;
    int connectionWindows = 0;
    // Returned for every yes/no question, so a test decides the operator's reply before calling
    // LocateDatabase.
    bool answer = false;
    QString file;

    void warning(const QString& text) override { warnings << text; }
    bool askYesNo(const QString& text) override {
        questions << text;
        return answer;
    }
    void notice(const Notice& n) override { notices << n; }
    // Ignores the offered starting point and returns whatever the test put in file, so no file
    // dialog ever opens.
    QString chooseDatabaseFile(const QString&) override { return file; }
    void openConnectionWindow() override { ++connectionWindows; }
    void setConnectionLabel(const QString& text) override { label = text; }
};
} // namespace

class TestConnection : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init before every test slot, so no test sees another's settings or files.
    // LENDORA_HOME is set before the SettingsStore and service exist, and the first test shows the
    // service places its default database under this folder.
    void init() {
        m_home = std::make_unique<QTemporaryDir>();
        qputenv("LENDORA_HOME", m_home->path().toUtf8());
        m_settings = std::make_unique<SettingsStore>(m_home->filePath(QStringLiteral("settings.ini")));
    }

    // No settings at all: the default file under the program folder is made and opened.
    void firstStartCreatesTheDefaultDatabase() {
        // The default file is created only by the embedded engine, so under the server engine this
        // test ends here and counts as passed.
        if (test::engineUnderTest() != Engine::Sqlite) {
            return; // the embedded default only
        }
        ScriptedUi ui;
        ConnectionService service(*m_settings, ui);
        service.LocateDatabase();
        QVERIFY(service.isOpen());
        QVERIFY(service.createdNewDatabase());
        const QString expected = m_home->filePath(QStringLiteral("db/bookdata.dat"));
        // Both paths go through QFileInfo, so the check does not depend on how the path was
        // spelled when it was written into the settings.
        QCOMPARE(QFileInfo(m_settings->dataPath()).absoluteFilePath(), QFileInfo(expected).absoluteFilePath());
        QVERIFY(QFileInfo::exists(expected));
        QVERIFY(QFileInfo::exists(m_home->filePath(QStringLiteral("print.dat"))));
        QVERIFY(ui.label.startsWith(u8("  已连接到数据库：")));
        QVERIFY(ui.warnings.isEmpty());
        QCOMPARE(ui.connectionWindows, 0);
        // A new database carries seed rows: operator 001 and the location 本馆 must be reachable
        // through the service's lookups, not only through plain SQL.
        QVERIFY(!service.lookups()->find(QStringLiteral("sysUser"), u8("工作号码"), QStringLiteral("001")).isEmpty());
        QVERIFY(service.lookups()->values(u8("馆藏地"), u8("馆藏地")).contains(u8("本馆")));

        // The second start opens the same file and makes nothing new.
        ConnectionService again(*m_settings, ui);
        again.LocateDatabase();
        QVERIFY(again.isOpen());
        QVERIFY(!again.createdNewDatabase());
    }

    void aMissingChosenFileOpensTheConnectionWindow() {
        if (test::engineUnderTest() != Engine::Sqlite) {
            return;
        }
        // Points the data path into a folder that does not exist. The last check shows the service
        // does not create a chosen file; it creates only the default one.
        m_settings->setDataPath(m_home->filePath(QStringLiteral("elsewhere/bookdata.dat")));
        ScriptedUi ui;
        ConnectionService service(*m_settings, ui);
        service.LocateDatabase();
        QVERIFY(!service.isOpen());
        QCOMPARE(ui.warnings,
                 QStringList{u8("数据库连接错误，请设置数据库路径或检查数据库是否存在或检查网络是否正常！")});
        QCOMPARE(ui.connectionWindows, 1);
        // After a failed connection the service writes 1 to System/cekLinkDate, and the
        // server-mode test below expects the same value.
        QCOMPARE(m_settings->value(QStringLiteral("System"), QStringLiteral("cekLinkDate")), QStringLiteral("1"));
        QVERIFY(!QFileInfo::exists(m_home->filePath(QStringLiteral("elsewhere/bookdata.dat"))));
    }

    void serverSettingsConnectToTheServer() {
        if (test::engineUnderTest() != Engine::Postgres) {
            return;
        }
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        m_settings->setValue(QStringLiteral("system"), QStringLiteral("issqlserver"), QStringLiteral("True"));
        m_settings->setValue(QStringLiteral("System"), QStringLiteral("Server"),
                             QStringLiteral("%1:%2").arg(t.config().host).arg(t.config().port));
        m_settings->setValue(QStringLiteral("System"), QStringLiteral("ServerData"), t.config().databaseName);
        m_settings->setValue(QStringLiteral("System"), QStringLiteral("ServerUser"), t.config().user);
        // libpq reads PGOPTIONS when it connects, so the service's own connection gets the
        // TestDatabase schema as its search path. The variable is removed right after
        // LocateDatabase so later connections in this process are not affected.
        qputenv("PGOPTIONS", QStringLiteral("-c search_path=%1").arg(t.config().schema).toUtf8());
        ScriptedUi ui;
        ConnectionService service(*m_settings, ui);
        service.LocateDatabase();
        qunsetenv("PGOPTIONS");
        QVERIFY(service.isOpen());
        QVERIFY(service.isSqlServer());
        QCOMPARE(ui.label, u8("连接信息： 服务器：%1    数据库：%2").arg(t.config().host, t.config().databaseName));
        // The lookup for 读者类型 must hold as many rows as the table, so the cache loads the whole
        // table.
        QCOMPARE(service.lookups()->rows(u8("读者类型")).size(),
                 t.db().scalar(u8("SELECT COUNT(*) FROM 读者类型")).value().toInt());
    }

    // Server mode that nobody gave a server: no connection is tried anywhere; the operator is
    // told and the connection window opens, as after any failed connection.
    void serverModeWithoutAServerOpensTheConnectionWindow() {
        // Only the mode flag is set, with no Server value. The final check proves the service does
        // not fall back to creating the embedded file.
        m_settings->setValue(QStringLiteral("system"), QStringLiteral("issqlserver"), QStringLiteral("True"));
        ScriptedUi ui;
        ConnectionService service(*m_settings, ui);
        service.LocateDatabase();
        QVERIFY(!service.isOpen());
        QCOMPARE(ui.warnings, QStringList{u8("还没有设置数据库服务器，请在数据库连接设置中填写服务器地址！")});
        QCOMPARE(ui.connectionWindows, 1);
        QVERIFY(ui.label.isEmpty());
        QCOMPARE(m_settings->value(QStringLiteral("System"), QStringLiteral("cekLinkDate")), QStringLiteral("1"));
        QVERIFY(!QFileInfo::exists(m_home->filePath(QStringLiteral("db/bookdata.dat"))));
    }

    // A second desk set up by copying the program folder, settings and all, works on its own file.
    void copiedProgramFolderOpensItsOwnFile() {
        if (test::engineUnderTest() != Engine::Sqlite) {
            return; // the embedded file only
        }
        ScriptedUi ui;
        {
            ConnectionService first(*m_settings, ui);
            first.LocateDatabase();
            QVERIFY(first.isOpen());
            QVERIFY(first.database()->exec(u8("INSERT INTO 部门 (部门) VALUES (?)"), {u8("一号馆")}).ok());
        }
        // Flushes the settings to disk first, because the copy is made from the files and would
        // otherwise miss the stored data path.
        m_settings->sync();
        QTemporaryDir copy;
        // Copies the three files a desk needs, creating the db subfolder in the copy first, since
        // QFile::copy does not create folders.
        for (const QString& name :
             {QStringLiteral("settings.ini"), QStringLiteral("print.dat"), QStringLiteral("db/bookdata.dat")}) {
            QDir().mkpath(QFileInfo(copy.filePath(name)).absolutePath());
            QVERIFY(QFile::copy(m_home->filePath(name), copy.filePath(name)));
        }
        // The copied settings still carry the data path written by the first start; switching
        // LENDORA_HOME makes the filePath check below show that this path resolves inside the
        // copy.
        qputenv("LENDORA_HOME", copy.path().toUtf8());
        SettingsStore copiedSettings(copy.filePath(QStringLiteral("settings.ini")));
        ConnectionService second(copiedSettings, ui);
        second.LocateDatabase();
        QVERIFY(second.isOpen());
        QCOMPARE(second.database()->config().filePath, copy.filePath(QStringLiteral("db/bookdata.dat")));
        QCOMPARE(ui.label, u8("  已连接到数据库：") + copy.filePath(QStringLiteral("db/bookdata.dat")));
        // Deletes the row in the copy only, so the original file's count of 1 below proves the two
        // desks share no file.
        QVERIFY(second.database()->exec(u8("DELETE FROM 部门 WHERE 部门 = ?"), {u8("一号馆")}).ok());
        second.close();

        // The first folder's file kept its row: the copy never touched it.
        qputenv("LENDORA_HOME", m_home->path().toUtf8());
        ConnectionService first(*m_settings, ui);
        first.LocateDatabase();
        QCOMPARE(first.database()->config().filePath, m_home->filePath(QStringLiteral("db/bookdata.dat")));
        QCOMPARE(
            first.database()->scalar(u8("SELECT COUNT(*) FROM 部门 WHERE 部门 = ?"), {u8("一号馆")}).value().toInt(),
            1);
    }

    void listShowsTheDesksTexts() {
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        QVERIFY(insertRow(t.db(), *findTable(u8("书籍资料")),
                          {{u8("书籍编号"), QStringLiteral("B1")},
                           {u8("书籍名称"), u8("围城")},
                           {u8("价格"), QVariant::fromValue(*Money::parse(QStringLiteral("19.5")))},
                           {u8("是否注销"), true},
                           {u8("入库时间"), QDateTime(QDate(2026, 3, 2), QTime(8, 1, 2))}})
                    .ok());
        RecordListModel model;
        QAbstractItemModelTester tester(&model);
        const QString sql = u8("SELECT 书籍编号, 书籍名称, 价格, 是否注销, 入库时间, 馆内剩余 FROM 书籍资料");
        // With the options {false, true}, 书籍名称, the second selected column, is left out of the
        // headers. Values are rendered as text: 19.5 becomes 19.50, true becomes 是, the timestamp
        // becomes yyyy-MM-dd HH:mm:ss, and the null 馆内剩余 becomes an empty string.
        QVERIFY(FillListView(t.db(), sql, {}, &model, {false, true}));
        QCOMPARE(model.headers(),
                 (QStringList{u8("书籍编号"), u8("价格"), u8("是否注销"), u8("入库时间"), u8("馆内剩余")}));
        QCOMPARE(model.row(0), (QStringList{QStringLiteral("B1"), QStringLiteral("19.50"), u8("是"),
                                            QStringLiteral("2026-03-02 08:01:02"), QString()}));

        // An empty result leaves the list empty, without columns.
        QVERIFY(!FillListView(t.db(), sql + u8(" WHERE 书籍编号 = ?"), {QStringLiteral("none")}, &model));
        QCOMPARE(model.columnCount(), 0);
        QCOMPARE(model.rowCount(), 0);
    }

    // A big result fills chunk by chunk from the event loop, reporting progress.
    void bigResultsFillWithoutBlocking() {
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        // The new database already holds one 部门 row, so the finished list has 1201 rows.
        for (int i = 0; i < 1200; ++i) {
            QVERIFY(t.db().exec(u8("INSERT INTO 部门 (部门) VALUES (?)"), {QStringLiteral("D%1").arg(i)}).ok());
        }
        RecordListModel model;
        ListFiller filler(t.db(), &model);
        // At 100 rows per chunk, 1201 rows take 13 chunks; the check below asks only for at least
        // 12 progress signals.
        filler.setChunkSize(100);
        QSignalSpy progress(&filler, &ListFiller::progress);
        QSignalSpy finished(&filler, &ListFiller::finished);
        // start only begins the work and returns at once. Rows are added later from the event
        // loop, which is why the model is still empty on the next line.
        QVERIFY(filler.start(u8("SELECT * FROM 部门 ORDER BY 部门")));
        QCOMPARE(model.rowCount(), 0); // nothing yet: the window is still responsive
        // QTRY_COMPARE keeps the event loop running until finished fires once or the wait times
        // out.
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toBool(), true);
        QCOMPARE(model.rowCount(), 1201);
        QVERIFY(progress.size() >= 12);
        // The second argument of the last progress signal is the running row total, which ends at
        // the full 1201.
        QCOMPARE(progress.last().at(1).toLongLong(), 1201);
    }

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<SettingsStore> m_settings;
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
