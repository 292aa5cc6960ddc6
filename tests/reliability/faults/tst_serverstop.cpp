/*
 * Runs a PostgreSQL server of its own in a temporary folder on a free loopback port, and gives
 * each test a fresh library database holding one reader type, reader R1 and book B1. Each test
 * then stops and restarts that server around desk connections. They check that a statement fails
 * with a connection error and the same Database object works again after the restart, and that an
 * open transaction cannot go on in a new session. They also check that a save stuck on another
 * session's row lock fails whole and succeeds when retried. Last, the reader window must keep its
 * typed fields through a failed save. stopWhenWaiting watches pg_stat_activity from its own
 * thread, so the stop lands while a session waits on a lock.
 */
#include "core/noticerecorder.h"
#include "db/bootstrap.h"
#include "db/lookups.h"
#include "db/settings.h"
#include "lending/circulation/circulationfixture.h"
#include "lending/circulation/circulationservice.h"
#include "lending/circulation/lendingdesk.h"
#include "lending/readers/accountservice.h"
#include "lending/readers/ui/readerwindow.h"
#include "lending/shell/desk.h"
#include "lending/shell/shellprompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <semaphore>
#include <thread>

using namespace circulationtest;
using namespace lendora;
using namespace Qt::StringLiterals;
using lendora::test::MockClock;

namespace {

// A PostgreSQL server of this test alone, in a temporary folder on a free port, so that it can be
// stopped and started without disturbing anyone else's.
class OwnServer {
public:
    // The binary folder comes from pg_config --bindir. If initdb is not there, it falls back to
    // the last folder name listed under /usr/lib/postgresql, and to an empty path when that folder
    // has no entries. The port is chosen once here and reused by every later start.
    OwnServer() {
        QProcess config;
        config.start(u"pg_config"_s, {u"--bindir"_s});
        if (config.waitForFinished(30000) && config.exitCode() == 0) {
            m_bin = QString::fromLocal8Bit(config.readAllStandardOutput()).trimmed();
        }
        if (!QFileInfo::exists(m_bin + u"/initdb"_s)) {
            const QStringList found = QDir(u"/usr/lib/postgresql"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            m_bin = found.isEmpty() ? QString() : u"/usr/lib/postgresql/"_s + found.last() + u"/bin"_s;
        }
        m_port = freePort();
    }
    // Stops only a server that init() brought up. "immediate" does not wait for sessions to end.
    // The temporary folder is removed after this body runs, when m_root is destroyed.
    ~OwnServer() {
        if (m_initialised) {
            stop(u"immediate"_s);
        }
    }
    Q_DISABLE_COPY_MOVE(OwnServer)

    bool available() const {
        // Both tools are needed: initdb for init() and pg_ctl for start and stop. initTestCase
        // skips the whole test when either is missing.
        return QFileInfo::exists(m_bin + u"/initdb"_s) && QFileInfo::exists(m_bin + u"/pg_ctl"_s);
    }

    // As root, the folder is handed to the postgres user first, because run() starts the server
    // tools as that user. --auth=trust lets config() connect with no password. m_initialised is
    // set only when both initdb and the first start succeed.
    bool init(QString* error) {
        if (geteuid() == 0) {
            run(u"chown"_s, {u"postgres:postgres"_s, m_root.path()}, false);
        }
        if (!run(m_bin + u"/initdb"_s,
                 {u"-D"_s, data(), u"-U"_s, u"postgres"_s, u"-E"_s, u"UTF8"_s, u"--locale=C.UTF-8"_s, u"--auth=trust"_s,
                  u"--no-sync"_s},
                 true, error) ||
            !start(error)) {
            return false;
        }
        m_initialised = true;
        return true;
    }
    bool start(QString* error = nullptr) {
        return run(m_bin + u"/pg_ctl"_s,
                   {u"-D"_s, data(), u"-l"_s, m_root.filePath(u"server.log"_s), u"-w"_s, u"-t"_s, u"120"_s, u"-o"_s,
                    u"-k %1 -p %2 -c listen_addresses=127.0.0.1 -c fsync=off"_s.arg(m_root.path()).arg(m_port),
                    u"start"_s},
                   true, error);
    }
    // "fast" ends every session (their transactions roll back); "immediate" is a crash.
    bool stop(const QString& mode) {
        // With -w the call returns after shutdown has finished, so a false result or a timeout
        // shows the server may still be up.
        return run(m_bin + u"/pg_ctl"_s, {u"-D"_s, data(), u"-m"_s, mode, u"-w"_s, u"-t"_s, u"120"_s, u"stop"_s}, true);
    }
    // Loopback host, the chosen port and the postgres user, with no password because the cluster
    // uses trust. The default database is the one init() connects to in order to create each
    // test's database.
    db::ConnectionConfig config(const QString& database = u"postgres"_s) const {
        db::ConnectionConfig c;
        c.engine = db::Engine::Postgres;
        c.host = u"127.0.0.1"_s;
        c.port = m_port;
        c.user = u"postgres"_s;
        c.databaseName = database;
        return c;
    }

private:
    QString data() const { return m_root.filePath(u"data"_s); }
    // Binding to port 0 on loopback lets the kernel pick an unused port, and getsockname reads it
    // back. The socket is closed before the port is returned. If bind or getsockname fails, the
    // result is 0.
    static int freePort() {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = 0;
        if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
        close(s);
        return port;
    }
    // initdb refuses root: the server's own tools run as its user.
    bool run(const QString& program, QStringList args, bool asServerUser, QString* error = nullptr) {
        // Both outputs go to one channel, so the error text holds everything the tool printed.
        // Success needs all three: the process finishes within 180 s, exits normally and returns
        // code 0.
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (asServerUser && geteuid() == 0) {
            // Four prepends in reverse order turn the call into: runuser -u postgres -- program
            // args...
            args.prepend(program);
            args.prepend(u"--"_s);
            args.prepend(u"postgres"_s);
            args.prepend(u"-u"_s);
            p.start(u"runuser"_s, args);
        } else {
            p.start(program, args);
        }
        const bool ok = p.waitForFinished(180000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok && error) {
            *error = program + u": "_s + QString::fromLocal8Bit(p.readAll());
        }
        return ok;
    }

    // Empty when no folder was found. available() is then false.
    QString m_bin;
    // Holds the data folder, the socket and server.log.
    QTemporaryDir m_root;
    int m_port = 0;
    bool m_initialised = false;
};

// Answers nothing and keeps what the window says.
class QuietPrompts final : public shell::ShellPrompts {
public:
    // Every inform() text in order, so tests read the last element to see the most recent message.
    QStringList informed;
    // Every yes/no question is answered yes, and every text request is cancelled.
    bool askYesNo(QWidget*, const QString&) override { return true; }
    std::optional<QString> askText(QWidget*, const QString&, bool) override { return std::nullopt; }
    void inform(QWidget*, const QString& text) override { informed << text; }
    QString chooseFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
};

template <class T>
T* child(QWidget* window, const char* name) {
    // Finds a widget by object name. A missing one is logged and returned as nullptr.
    T* found = window->findChild<T*>(QLatin1String(name));
    if (!found) {
        qWarning() << "no child" << name;
    }
    return found;
}

} // namespace

// The server stopped while the desk works: a save caught in the middle rolls back whole and says
// so, and once the server is back the desk's own connection works again without a restart.
class tst_ServerStop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once: the same server serves every test and every data row.
    void initTestCase();
    void init();
    // Drops the checking connection after each test. The desk connections a test opens end with
    // its scope.
    void cleanup() { m_library.reset(); }

    void statementAfterRestartSucceeds();
    void transactionIsNeverFinishedHalfway();
    void saveWaitingOnALockWhenTheServerStops_data();
    void saveWaitingOnALockWhenTheServerStops();
    void readerWindowKeepsItsFieldsAndSavesLater();

private:
    // Opens a new connection to the current test's database. On failure it logs the description
    // and returns nullptr.
    std::unique_ptr<Database> open() {
        auto opened = Database::open(m_server.config(m_name));
        if (!opened) {
            qWarning() << opened.error().description;
            return nullptr;
        }
        return opened.take();
    }
    // Stops the server (fast) once a session waits on a lock, from a thread of its own: the
    // waiting save may be on this very thread.
    std::thread stopWhenWaiting();

    // Declared first, so it is destroyed last, after m_library's connection is gone.
    OwnServer m_server;
    QString m_name;
    // Gives library_1, library_2, …; init() runs again for each data row, so every row gets a
    // database of its own.
    int m_serial = 0;
    std::unique_ptr<Database> m_library; // a connection for setting up and checking
    MockClock m_clock{QDateTime(QDate(2026, 3, 2), QTime(10, 0))};
};

void tst_ServerStop::initTestCase() {
    if (!m_server.available()) {
        QSKIP("the PostgreSQL server programs (initdb, pg_ctl) are not installed");
    }
    QString error;
    QVERIFY2(m_server.init(&error), qPrintable(error));
}

void tst_ServerStop::init() {
    // The admin connection to the default database is closed at the end of this block, before the
    // new database is used.
    m_name = u"library_%1"_s.arg(++m_serial);
    {
        auto admin = Database::open(m_server.config());
        QVERIFY2(admin.ok(), qPrintable(admin.error().description));
        QVERIFY(admin.value()->exec(u"CREATE DATABASE %1"_s.arg(m_name)).ok());
    }
    m_library = open();
    QVERIFY(m_library);
    db::NewDatabaseOptions create;
    QVERIFY(db::createLibraryDatabase(*m_library, create).ok());
    QVERIFY(addType(*m_library, u"学生"_s));
    QVERIFY(addReader(*m_library, u"R1"_s, u"学生"_s));
    QVERIFY(addItem(*m_library, ItemKind::Book, u"B1"_s, 1, 1));
}

std::thread tst_ServerStop::stopWhenWaiting() {
    // Polls every 50 ms, up to 1200 times (about 60 s), for any session of this test's database
    // waiting on a lock. The server is stopped "fast" even when nothing was seen waiting or the
    // watcher could not open. The watcher is closed before the stop.
    return std::thread([this] {
        {
            auto watcher = open();
            for (int i = 0; watcher && i < 1200; ++i) {
                auto waiting = watcher->scalar(
                    u"SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = ?"_s,
                    {m_name});
                if (waiting.ok() && waiting.value().toInt() > 0) {
                    break;
                }
                QThread::msleep(50);
            }
        }
        m_server.stop(u"fast"_s);
    });
}

// Only desk stays open across the stop. The same object must answer after the restart without
// being reopened.
void tst_ServerStop::statementAfterRestartSucceeds() {
    auto desk = open();
    QVERIFY(desk);
    QVERIFY(desk->scalar(u"SELECT COUNT(*) FROM 读者资料"_s).ok());
    m_library.reset();
    QVERIFY(m_server.stop(u"fast"_s));

    auto failed = desk->scalar(u"SELECT COUNT(*) FROM 读者资料"_s);
    QVERIFY(!failed.ok());
    QCOMPARE(failed.error().code, int(db::DbError::Connection));

    QVERIFY(m_server.start());
    auto again = desk->scalar(u"SELECT 读者姓名 FROM 读者资料 WHERE 读者编号 = ?"_s, {u"R1"_s});
    QVERIFY2(again.ok(), qPrintable(again.error().description));
    QCOMPARE(again.value().toString(), u"读者R1"_s);
    // The connection keeps its settings (dates as the desk reads them) after it was reopened.
    QCOMPARE(desk->scalar(u"SELECT CAST('2026-03-02' AS DATE)"_s).value().toDate(), QDate(2026, 3, 2));
}

// A statement is inserted inside a transaction, and then the server restarts under it. The second
// insert and the commit must both fail. Nothing may reach the table, and a later transaction on
// the same desk object must work normally.
void tst_ServerStop::transactionIsNeverFinishedHalfway() {
    auto desk = open();
    QVERIFY(desk);
    const QString insert = u"INSERT INTO 费用明细 (读者编号, 项目, 金额) VALUES (?, ?, ?)"_s;
    {
        db::Transaction tx(*desk);
        QVERIFY(tx.status().ok());
        QVERIFY(desk->exec(insert, {u"R1"_s, u"一"_s, money("1")}).ok());
        m_library.reset();
        QVERIFY(m_server.stop(u"fast"_s));
        QVERIFY(m_server.start());
        // The server is back, but this unit's first half died with the old session: the rest must
        // not run on a new one.
        QVERIFY(!desk->exec(insert, {u"R1"_s, u"二"_s, money("2")}).ok());
        // The transaction's destructor runs at the end of this block, after the failed commit.
        QVERIFY(!tx.commit().ok());
    }
    m_library = open();
    QVERIFY(m_library);
    QCOMPARE(scalar(*m_library, u"SELECT COUNT(*) FROM 费用明细"_s).toInt(), 0);

    // The next unit starts on a reopened connection.
    db::Transaction tx(*desk);
    QVERIFY2(tx.status().ok(), qPrintable(tx.status().error.description));
    QVERIFY(desk->exec(insert, {u"R1"_s, u"三"_s, money("3")}).ok());
    QVERIFY(tx.commit().ok());
    // Only the third charge exists: the first died with the old session and the second was
    // refused.
    QCOMPARE(ledger(*m_library, u"R1"_s), QStringList{u"三 3.00"_s});
}

void tst_ServerStop::saveWaitingOnALockWhenTheServerStops_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("lockSql"); // another desk's unfinished write that the save must wait for
    // Each statement sets a column to itself. That takes the row lock without changing data, and
    // the lock is held as long as blocker's transaction stays open.
    QTest::newRow("recharge") << u"recharge"_s << u"UPDATE 读者资料 SET 备注 = 备注 WHERE 读者编号 = 'R1'"_s;
    QTest::newRow("lend") << u"lend"_s << u"UPDATE 书籍资料 SET 备注 = 备注 WHERE 书籍编号 = 'B1'"_s;
}

// Order matters. The desk's first save blocks on the blocker's lock, and stopWhenWaiting sees it
// and stops the server, which also ends the blocker's session and releases its lock. The main
// thread restarts the server only after the stopper finishes. It releases the semaphore only after
// the restart, so the second save runs against a live server with no lock. first and second are
// written only on the desk thread and read after join.
void tst_ServerStop::saveWaitingOnALockWhenTheServerStops() {
    QFETCH(QString, operation);
    QFETCH(QString, lockSql);
    const auto blocker = open();
    QVERIFY(blocker);
    QVERIFY(blocker->begin().ok());
    QVERIFY(blocker->exec(lockSql).ok());

    // The desk runs on its own thread, as on its own machine; it saves, waits for the server to be
    // back, and presses save again.
    QString first;
    QString second;
    std::binary_semaphore serverBack(0);
    std::thread desk([&] {
        auto conn = open();
        if (!conn) {
            first = u"no connection"_s;
            return;
        }
        const auto saveOnce = [&]() -> QString {
            if (operation == u"recharge"_s) {
                readers::AccountService service(*conn, m_clock, u"甲"_s);
                readers::AccountRequest request;
                request.number = u"R1"_s;
                request.amount = u"20"_s;
                return service.book(readers::AccountOperation::Recharge, request).text;
            }
            circulation::CirculationService service(*conn, m_clock, u"甲"_s, false);
            circulation::LendingDesk lending(service);
            if (!lending.lookupReader(u"R1"_s).outcome.isOk() || !lending.addItem(u"B1"_s, ItemKind::Book).isOk()) {
                return u"lookup failed"_s;
            }
            return lending.save().text;
        };
        first = saveOnce();
        serverBack.acquire();
        second = saveOnce();
    });
    std::thread stopper = stopWhenWaiting();
    stopper.join();
    QVERIFY(m_server.start());
    serverBack.release();
    desk.join();

    QCOMPARE(first, readers::saveFailedText()); // the same text for both kinds of save
    m_library = open();
    QVERIFY(m_library);
    QCOMPARE(second, operation == u"recharge"_s ? u"保存成功"_s : circulation::CirculationService::savedText());
    // Exactly one save's worth, nothing of the first attempt.
    if (operation == u"recharge"_s) {
        // 120.00 is the fixture's balance plus the one 20 recharge, so the balance must have been
        // 100.00 before. One recharge row and one fee row mean the first attempt left nothing.
        QCOMPARE(balance(*m_library, u"R1"_s).toString(), u"120.00"_s);
        QCOMPARE(scalar(*m_library, u"SELECT COUNT(*) FROM 读者充值"_s).toInt(), 1);
        QCOMPARE(scalar(*m_library, u"SELECT COUNT(*) FROM 费用明细"_s).toInt(), 1);
    } else {
        // Lending B1 once leaves 0 remaining and exactly one open loan.
        QCOMPARE(remaining(*m_library, ItemKind::Book, u"B1"_s), 0);
        QCOMPARE(openLoans(*m_library, ItemKind::Book, u"B1"_s), 1);
    }
}

void tst_ServerStop::readerWindowKeepsItsFieldsAndSavesLater() {
    QTemporaryDir home;
    // Points the desk's home at a temporary folder for the duration of this test; it is unset at
    // the end, after the window is gone.
    qputenv("LENDORA_HOME", home.path().toLocal8Bit());
    auto deskDb = open();
    QVERIFY(deskDb);
    db::SettingsStore settings(home.filePath(u"Lendora.ini"_s));
    shell::NoticeRecorder notices;
    db::LookupCache lookups(*deskDb);
    lookups.reloadAll();
    shell::Desk desk(settings, m_clock, notices);
    desk.setConnection(deskDb.get(), &lookups, true, {});
    QuietPrompts prompts;
    auto window = std::make_unique<readers::ReaderWindow>(desk, prompts, readers::ListShower{});
    window->show();

    auto* add = child<QPushButton>(window.get(), "cmdAdd");
    // The first click enters adding mode (mode 1) and fills in a proposed number.
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(window->mode(), 1);
    const QString number = child<QLineEdit>(window.get(), "txtBH")->text();
    // A quote, a percent sign and an underscore, so the stored name must match character for
    // character.
    child<QLineEdit>(window.get(), "txtXM")->setText(u"王'五%_"_s);
    child<QComboBox>(window.get(), "cboLX")->setCurrentText(u"学生"_s);
    child<QLineEdit>(window.get(), "txtYE")->setText(u"12.50"_s);
    child<QLineEdit>(window.get(), "txtDH")->setText(u"13900000000"_s);

    // Another desk is numbering a reader: this save waits on the counter, and the server stops.
    const auto blocker = open();
    QVERIFY(blocker);
    QVERIFY(blocker->begin().ok());
    // Holds the lock on the reader-number counter row, so the save below waits there.
    QVERIFY(blocker->exec(u"UPDATE system SET 当前读者编号 = 当前读者编号"_s).ok());
    std::thread stopper = stopWhenWaiting();
    // The click runs the save on this thread and blocks until the server stop breaks it, which is
    // why the stopper runs on a thread of its own.
    QTest::mouseClick(add, Qt::LeftButton);
    stopper.join();

    // After the failed save the window stays in mode 1 with every typed field and the proposed
    // number unchanged.
    QVERIFY(!prompts.informed.contains(u"保存成功"_s));
    QVERIFY(!notices.isEmpty());
    QVERIFY2(notices.last().text != u"保存成功"_s, qPrintable(notices.last().text));
    QCOMPARE(window->mode(), 1);
    QCOMPARE(child<QLineEdit>(window.get(), "txtBH")->text(), number);
    QCOMPARE(child<QLineEdit>(window.get(), "txtXM")->text(), u"王'五%_"_s);
    QCOMPARE(child<QComboBox>(window.get(), "cboLX")->currentText(), u"学生"_s);
    QCOMPARE(child<QLineEdit>(window.get(), "txtYE")->text(), u"12.50"_s);
    QCOMPARE(child<QLineEdit>(window.get(), "txtDH")->text(), u"13900000000"_s);

    QVERIFY(m_server.start());
    // The same button, now with the server back, saves what was kept.
    QTest::mouseClick(add, Qt::LeftButton);
    // value() on an empty list gives an empty string, so a missing message fails the comparison
    // instead of crashing.
    QCOMPARE(prompts.informed.value(prompts.informed.size() - 1), u"保存成功"_s);
    QCOMPARE(window->mode(), 0);
    m_library = open();
    QVERIFY(m_library);
    QCOMPARE(scalar(*m_library, u"SELECT COUNT(*) FROM 读者资料 WHERE 读者编号 = ?"_s, {number}).toInt(), 1);
    QCOMPARE(scalar(*m_library, u"SELECT 读者姓名 FROM 读者资料 WHERE 读者编号 = ?"_s, {number}).toString(),
             u"王'五%_"_s);
    QCOMPARE(balance(*m_library, number).toString(), u"12.50"_s);
    window.reset();
    qunsetenv("LENDORA_HOME");
}

QTEST_MAIN(tst_ServerStop)
#include "tst_serverstop.moc"
