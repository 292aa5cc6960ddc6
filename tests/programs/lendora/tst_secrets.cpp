#include "core/noticerecorder.h"
#include "core/password.h"
#include "db/schema.h"
#include "db/settings.h"
#include "db/ui/connectiondialog.h"
#include "lending/shell/desk.h"
#include "lending/shell/loginservice.h"
#include "lending/shell/operatoradmin.h"
#include "support/testdatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

#include <memory>

using namespace lendora;
using namespace Qt::StringLiterals;

namespace {

// The whole run lives in a home of its own: settings, the password file, the program folder.
QTemporaryDir* g_home = nullptr;
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;

void keepMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    g_log << message;
    if (g_previousHandler != nullptr) {
        g_previousHandler(type, context, message);
    }
}

QString homePath(const QString& name) {
    return g_home->filePath(name);
}

// Every secret of the run is long and odd enough that no other text holds it by chance.
const QString kAdminPassword = u"Adm1n-Qz7!甲"_s;
const QString kOperatorPassword = u"0per-Wx4#乙"_s;
const QString kChangedPassword = u"Chg-Vb9$丙"_s;
const QString kWrongPassword = u"Wr0ng-Lp2%丁"_s;
const QString kCtlPassword = u"Ctl-Mn5&戊"_s;
const QString kServerPassword = u"Srv-Jh3*己"_s;
const QString kLegacyPassword = u"Leg-Tc8^庚"_s; // stored in the clear by an older desk

QStringList operatorSecrets() {
    return {kAdminPassword, kOperatorPassword, kChangedPassword, kWrongPassword, kCtlPassword, kLegacyPassword};
}

// The forms a secret may take on its way to a file or a log: as text, as UTF-16, in GBK (the INI
// files' code page), Base64 and percent-encoded.
QList<QByteArray> forms(const QString& secret) {
    QList<QByteArray> out{secret.toUtf8(), QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2),
                          secret.toUtf8().toBase64(), QUrl::toPercentEncoding(secret)};
    QStringEncoder gbk("GB18030");
    if (gbk.isValid()) {
        out << QByteArray(gbk.encode(secret));
    }
    return out;
}

bool holds(const QByteArray& bytes, const QString& secret) {
    for (const QByteArray& form : forms(secret)) {
        if (bytes.contains(form)) {
            return true;
        }
    }
    return false;
}

// Each secret found in `bytes`, named with `where`.
QStringList findSecrets(const QByteArray& bytes, const QStringList& secrets, const QString& where) {
    QStringList hits;
    for (const QString& secret : secrets) {
        if (holds(bytes, secret)) {
            hits << where + u": "_s + secret;
        }
    }
    return hits;
}

// Every text and blob value of every table; operator passwords must be digests.
QStringList scanDatabase(db::Database& database, const QStringList& secrets, const QString& label) {
    QStringList hits;
    for (const db::Table& table : db::libraryTables()) {
        QSqlQuery query(database.connection());
        if (!query.exec(u"SELECT * FROM "_s + table.name)) {
            continue;
        }
        while (query.next()) {
            const QSqlRecord record = query.record();
            for (int i = 0; i < record.count(); ++i) {
                const QVariant value = record.value(i);
                if (value.isNull()) {
                    continue;
                }
                const QByteArray bytes =
                    value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
                const QString where = label + u" "_s + table.name + u"."_s + record.fieldName(i);
                hits << findSecrets(bytes, secrets, where);
                if (table.name == u"sysuser"_s &&
                    record.fieldName(i).compare(u"PASSWORD"_s, Qt::CaseInsensitive) == 0 &&
                    !db::isHashedPassword(value.toString())) {
                    hits << where + u": not a digest"_s;
                }
            }
        }
    }
    return hits;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct CtlRun {
    int code = -1;
    QByteArray output;
};

// lendoractl as a child of this run (same home, settings and password file); the password it
// asks for by descriptor comes on its standard input, descriptor 0.
CtlRun runCtl(const QStringList& args, const QString& password) {
    QProcess process;
    process.setProgram(QStringLiteral(LENDORACTL_PATH));
    process.setArguments(args);
    process.start();
    if (!process.waitForStarted(60000)) {
        return {};
    }
    process.write(password.toUtf8() + '\n');
    process.closeWriteChannel();
    process.waitForFinished(120000);
    CtlRun run;
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAllStandardOutput() + process.readAllStandardError();
    return run;
}

} // namespace

// No password of an operator or of the server lies about in the clear: not in the database, the
// settings, linkdata.ini, the logs or what lendoractl prints. The server password may live only in
// the password file (mode 0600); operator passwords only as digests.
class tst_Secrets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void passwordsNeverInTheClear();
    void failedServerConnectionKeepsThePasswordToItself();

private:
    QStringList m_output; // notices, errors and child output, scanned at the end
};

void tst_Secrets::initTestCase() {
    QVERIFY(g_home != nullptr && g_home->isValid());
    QCOMPARE(QDir::homePath(), g_home->path());
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).startsWith(g_home->path()));
}

void tst_Secrets::passwordsNeverInTheClear() {
    test::TestDatabase::Options options;
    options.adminPassword = kAdminPassword;
    test::TestDatabase testDb(options);
    LENDORA_VERIFY_DB(testDb);
    db::Database& database = testDb.db();

    db::SettingsStore settings; // the user's own store, in the run's home
    test::MockClock clock;
    shell::NoticeRecorder notices;
    shell::Desk desk(settings, clock, notices);
    desk.setConnection(&database, nullptr, database.engine() == db::Engine::Postgres, testDb.config().filePath);

    // An operator an older desk stored in the clear: the first login leaves only the digest behind.
    QVERIFY(database
                .exec(u"INSERT INTO sysuser (工作号码, name, PASSWORD) VALUES (?, ?, ?)"_s,
                      {u"066"_s, u"老操作员"_s, kLegacyPassword})
                .ok());

    // Logins, right and wrong; a new operator; a password change; switches, right and wrong.
    shell::LoginService login(desk);
    QCOMPARE(login.login(u"066"_s, kLegacyPassword).result, shell::LoginOutcome::Result::LoggedIn);
    QCOMPARE(login.login(u"001"_s, kWrongPassword).result, shell::LoginOutcome::Result::WrongPassword);
    const shell::LoginOutcome in = login.login(u" 001 "_s, kAdminPassword);
    QVERIFY2(in.result == shell::LoginOutcome::Result::LoggedIn, qPrintable(in.notice.text));
    shell::OperatorAdmin admin(desk);
    const shell::OperatorAdmin::Added added =
        admin.addOperator(u"077"_s, u"秘密测试"_s, kOperatorPassword, kOperatorPassword);
    QVERIFY2(added.saved, qPrintable(added.notice.text));
    QVERIFY(!admin.switchOperator(u"077"_s, kWrongPassword).switched);
    QVERIFY(admin.switchOperator(u"077"_s, kOperatorPassword).switched);
    QCOMPARE(admin.changePassword(kChangedPassword).text, u"成功改变口令!"_s);
    QVERIFY(!admin.switchOperator(u"077"_s, kOperatorPassword).switched);
    QVERIFY(admin.switchOperator(u"077"_s, kChangedPassword).switched);
    for (const Notice& notice : notices.notices()) {
        m_output << notice.text;
    }

    // The server login as the connection window stores it, and linkdata.ini for the cataloguing desk.
    const QString pgPass = qEnvironmentVariable("PGPASSFILE");
    const QString linkData = db::LinkDataFile::defaultPath();
    db::ConnectionChoice choice;
    choice.linkData = 0;
    choice.server = u"127.0.0.1:1"_s;
    choice.serverData = u"no_such_library"_s;
    QVERIFY(db::saveConnectionChoice(settings, choice, linkData));
    {
        db::ui::ServerLoginDialog window(settings, u"127.0.0.1"_s, 1, u"no_such_library"_s);
        window.pgPassPath = pgPass;
        window.linkDataPath = linkData;
        window.inform = [this](const QString& text) {
            m_output << text;
        };
        window.findChild<QLineEdit*>(u"txtUser"_s)->setText(u"librarian"_s);
        window.findChild<QLineEdit*>(u"txtPwd"_s)->setText(kServerPassword);
        window.findChild<QCheckBox*>(u"cekSave"_s)->setChecked(true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QList<QPushButton*> buttons = window.findChildren<QPushButton*>();
        for (QPushButton* button : buttons) {
            if (button->text().startsWith(u"确定"_s)) {
                QTest::mouseClick(button, Qt::LeftButton);
            }
        }
        QCOMPARE(window.result(), int(QDialog::Accepted));
    }
    settings.sync();
    QCOMPARE(db::PgPassFile(pgPass).lookup(u"127.0.0.1"_s, 1, u"no_such_library"_s, u"librarian"_s), kServerPassword);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(pgPass).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0600u);
    QVERIFY(db::LinkDataFile::readConnection(linkData).password.isEmpty());

    // lendoractl: a new file with its administrator, work as an operator right and wrong, and the
    // server of the settings that is not there (its password comes from the password file).
    const QString ctlDb = homePath(u"ctl.dat"_s);
    const CtlRun init = runCtl({u"init"_s, u"--db"_s, ctlDb, u"--admin-password-fd"_s, u"0"_s}, kCtlPassword);
    QVERIFY2(init.code == 0, init.output.constData());
    const QStringList work{u"return"_s,     u"NO-SUCH-ITEM"_s, u"--db"_s,          ctlDb,
                           u"--operator"_s, u"001"_s,          u"--password-fd"_s, u"0"_s};
    const CtlRun wrong = runCtl(work, kWrongPassword);
    QCOMPARE(wrong.code, 4);
    const CtlRun right = runCtl(work, kCtlPassword);
    QVERIFY2(right.code != 4 && right.code != -1, right.output.constData());
    const CtlRun server = runCtl(
        {u"return"_s, u"X"_s, u"--server"_s, u"--operator"_s, u"001"_s, u"--password-fd"_s, u"0"_s}, kCtlPassword);
    QCOMPARE(server.code, 3);
    for (const CtlRun& run : {init, wrong, right, server}) {
        m_output << QString::fromUtf8(run.output);
    }

    // The scan: the database (rows, and on the embedded engine the raw file with its free pages),
    // every file of the home but the password file, and everything said.
    QStringList secrets = operatorSecrets();
    secrets << kServerPassword;
    QStringList hits = scanDatabase(database, secrets, u"library"_s);
    {
        db::ConnectionConfig config;
        config.filePath = ctlDb;
        auto ctl = db::Database::open(config);
        QVERIFY2(ctl.ok(), qPrintable(ctl.error().description));
        hits << scanDatabase(*ctl.value(), secrets, u"lendoractl"_s);
    }
    if (database.engine() == db::Engine::Sqlite) {
        // The file itself, free pages and journal included: a value overwritten must not linger.
        for (const QString& suffix : {u""_s, u"-wal"_s, u"-journal"_s}) {
            const QString path = testDb.config().filePath + suffix;
            hits << findSecrets(readAll(path), secrets, path);
        }
    }
    QDirIterator files(g_home->path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    int scanned = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        const QByteArray bytes = readAll(path);
        ++scanned;
        if (QFileInfo(path) == QFileInfo(pgPass)) {
            QVERIFY(holds(bytes, kServerPassword)); // the scan sees what is there
            hits << findSecrets(bytes, operatorSecrets(), path);
            continue;
        }
        hits << findSecrets(bytes, secrets, path);
    }
    QVERIFY(scanned >= 4); // settings, linkdata.ini, the password file, the lendoractl database
    hits << findSecrets(m_output.join(u'\n').toUtf8(), secrets, u"output"_s);
    hits << findSecrets(g_log.join(u'\n').toUtf8(), secrets, u"log"_s);
    QVERIFY2(hits.isEmpty(), qPrintable(hits.join(u"\n"_s)));
}

void tst_Secrets::failedServerConnectionKeepsThePasswordToItself() {
    // A port nobody listens on; on the server run also the real server, asked for a database that
    // does not exist by a login it does not know.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    QList<db::ConnectionConfig> configs;
    db::ConnectionConfig config;
    config.engine = db::Engine::Postgres;
    config.host = u"127.0.0.1"_s;
    config.port = closedPort;
    config.databaseName = u"library"_s;
    config.user = u"librarian"_s;
    config.password = kServerPassword;
    configs << config;
    if (test::engineUnderTest() == db::Engine::Postgres) {
        config.host = qEnvironmentVariable("LENDORA_TEST_PG_HOST");
        config.port = qEnvironmentVariableIntValue("LENDORA_TEST_PG_PORT");
        config.databaseName = u"no_such_library"_s;
        config.user = u"no_such_librarian"_s;
        configs << config;
    }
    for (const db::ConnectionConfig& c : configs) {
        QVERIFY(!c.describe().contains(kServerPassword));
        const auto opened = db::Database::open(c);
        QVERIFY(!opened.ok());
        const QString said = c.describe() + u'\n' + opened.error().description + u'\n' + g_log.join(u'\n');
        QVERIFY2(!holds(said.toUtf8(), kServerPassword), qPrintable(said));
    }
}

int main(int argc, char* argv[]) {
    QTemporaryDir home;
    g_home = &home;
    const QByteArray path = QFile::encodeName(home.path());
    qputenv("HOME", path);
    qputenv("XDG_CONFIG_HOME", path + "/.config");
    qputenv("XDG_DATA_HOME", path + "/.local/share");
    qputenv("XDG_CACHE_HOME", path + "/.cache");
    qputenv("PGPASSFILE", path + "/pgpass");
    qputenv("LENDORA_HOME", path + "/program");
    QDir(home.path()).mkpath(u"program"_s);
    g_previousHandler = qInstallMessageHandler(keepMessage);
    QApplication app(argc, argv);
    tst_Secrets test;
    const int failed = QTest::qExec(&test, argc, argv);
    qInstallMessageHandler(g_previousHandler);
    return failed;
}

#include "tst_secrets.moc"
