#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The command of the README's cron line: what follows its five time fields.
QString readmeCronCommand(QString* error) {
    QFile f(QStringLiteral(LENDORA_README));
    if (!f.open(QIODevice::ReadOnly)) {
        *error = u"cannot read the README"_s;
        return {};
    }
    static const QRegularExpression cron(u"^    (?:\\S+\\s+){5}(.*\\blendoractl backup\\b.*)$"_s);
    QStringList found;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        if (const QRegularExpressionMatch m = cron.match(line); m.hasMatch()) {
            found << m.captured(1);
        }
    }
    if (found.size() != 1) {
        *error = u"the README should show one cron line that runs lendoractl backup, found %1"_s.arg(found.size());
        return {};
    }
    return found.first();
}

} // namespace

// The nightly backup exactly as the README tells the computer teacher to schedule it: run by the
// shell cron uses, in cron's bare environment, with lendoractl on the PATH as the package puts it.
class tst_NightlyBackup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readmeCronLineBacksUpAndKeepsThirty();

private:
    int runLine(const QString& command, QString* said);
    QTemporaryDir m_home;
};

int tst_NightlyBackup::runLine(const QString& command, QString* said) {
    QProcessEnvironment env; // cron's: HOME, LOGNAME, SHELL and a short PATH
    env.insert(u"HOME"_s, m_home.path());
    env.insert(u"LOGNAME"_s, qEnvironmentVariable("USER", u"root"_s));
    env.insert(u"SHELL"_s, u"/bin/sh"_s);
    env.insert(u"PATH"_s, QStringLiteral(LENDORA_BIN_DIR) + u":/usr/bin:/bin"_s);
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (qEnvironmentVariableIsSet(name)) {
            env.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
        }
    }
    QProcess sh;
    sh.setProcessEnvironment(env);
    sh.setProcessChannelMode(QProcess::MergedChannels);
    sh.start(u"/bin/sh"_s, {u"-c"_s, command});
    if (!sh.waitForFinished(300000)) {
        sh.kill();
        sh.waitForFinished();
        return -1;
    }
    *said = QString::fromUtf8(sh.readAll());
    return sh.exitStatus() == QProcess::NormalExit ? sh.exitCode() : -1;
}

void tst_NightlyBackup::readmeCronLineBacksUpAndKeepsThirty() {
    QVERIFY(m_home.isValid());
    QString error;
    const QString command = readmeCronCommand(&error);
    QVERIFY2(!command.isEmpty(), qPrintable(error));

    // What the line expects to find: the installed desk's database and the password file.
    const QString database = m_home.filePath(u".local/share/Lendora/db/bookdata.dat"_s);
    QVERIFY(QDir().mkpath(QFileInfo(database).absolutePath()));
    QString said;
    QCOMPARE(runLine(u"lendoractl init --db \"%1\""_s.arg(database), &said), 0);
    const QString passwordFile = m_home.filePath(u".config/Lendora/backup-password"_s);
    QVERIFY(QDir().mkpath(QFileInfo(passwordFile).absolutePath()));
    QFile pw(passwordFile);
    QVERIFY(pw.open(QIODevice::WriteOnly));
    pw.write("001\n");
    pw.close();
    QVERIFY(pw.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    // The first night makes the folder and the day's backup.
    QVERIFY2(runLine(command, &said) == 0, qPrintable(said));
    const QDir folder(m_home.filePath(u"LendoraBackUp"_s));
    const QString today = u"LendoraBackUp"_s + QDate::currentDate().toString(u"yyyyMMdd"_s) + u".dat"_s;
    QCOMPARE(folder.entryList(QDir::Files), QStringList{today});

    // After a month and more of nights, the newest 30 stay; what else lies in the folder stays too.
    for (int i = 1; i <= 31; ++i) {
        const QString older = u"LendoraBackUp"_s + QDate::currentDate().addDays(-i).toString(u"yyyyMMdd"_s) + u".dat"_s;
        QVERIFY(QFile::copy(folder.filePath(today), folder.filePath(older)));
    }
    QVERIFY(QFile::copy(folder.filePath(today), folder.filePath(u"before-the-move.dat"_s)));
    // Run again the same day (a second run replaces the day's backup).
    QVERIFY2(runLine(command, &said) == 0, qPrintable(said));
    const QStringList own = folder.entryList({u"LendoraBackUp*.dat"_s}, QDir::Files, QDir::Name);
    QCOMPARE(own.size(), 30);
    QCOMPARE(own.last(), today);
    QCOMPARE(own.first(), u"LendoraBackUp"_s + QDate::currentDate().addDays(-29).toString(u"yyyyMMdd"_s) + u".dat"_s);
    QVERIFY(folder.exists(u"before-the-move.dat"_s));
}

QTEST_GUILESS_MAIN(tst_NightlyBackup)
#include "tst_nightlybackup.moc"
