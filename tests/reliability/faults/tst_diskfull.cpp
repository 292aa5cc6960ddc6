#include "db/bootstrap.h"
#include "lending/circulation/circulationfixture.h"
#include "lending/maintenance/backup.h"
#include "reliability/faults/faultsconfig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace circulationtest;
using namespace lendora;
using namespace Qt::StringLiterals;

namespace {

// Small enough that no copy of the library fits, large enough for the helper's own start.
const QString Limit = u"65536"_s;
const QDate Day(2026, 3, 2);

QByteArray digest(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

// The files of a folder, hidden ones included, without the shared-memory and log files the engine
// keeps beside any database file it opened.
QStringList filesIn(const QString& folder) {
    QStringList out;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        const bool companion = (name.endsWith(u"-wal"_s) || name.endsWith(u"-shm"_s)) &&
                               QFileInfo::exists(QDir(folder).filePath(name.chopped(4)));
        if (!companion) {
            out << name;
        }
    }
    return out;
}

} // namespace

// The disk full while a copy of the library is written: the copy fails with a message, and
// nothing is left under the backup's name (an earlier good backup stays as it was), nor any
// half-written temporary file.
class tst_DiskFull : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup() { m_db.reset(); }

    void backupFails_data();
    void backupFails();
    void restoreKeepsTheDatabaseWhenItsSafetyCopyFails();

private:
    QString config() const { return faults::configToText(m_db->config()); }
    std::unique_ptr<lendora::test::TestDatabase> m_db;
};

void tst_DiskFull::init() {
    m_db = std::make_unique<lendora::test::TestDatabase>();
    LENDORA_VERIFY_DB(*m_db);
    QVERIFY(addType(m_db->db(), u"学生"_s));
    // Enough rows that the library is well past the limit.
    for (int i = 0; i < 300; ++i) {
        QVERIFY(addReader(m_db->db(), u"R%1"_s.arg(i), u"学生"_s, {{u"备注"_s, QString(200, QChar(u'注'))}}));
    }
}

void tst_DiskFull::backupFails_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("earlierBackup"); // a good backup of the same day is there already
    QTest::newRow("backup window, first of the day") << u"backup"_s << false;
    QTest::newRow("backup window, over the day's backup") << u"backup"_s << true;
    QTest::newRow("exit backup, first of the day") << u"exit-backup"_s << false;
    QTest::newRow("exit backup, over the day's backup") << u"exit-backup"_s << true;
}

void tst_DiskFull::backupFails() {
    QFETCH(QString, mode);
    QFETCH(bool, earlierBackup);
    QTemporaryDir folder;
    const QString target = maintenance::backupTarget(folder.path(), Day);
    QByteArray before;
    if (earlierBackup) {
        QVERIFY(maintenance::onlineBackup(m_db->db(), target).ok());
        before = digest(target);
    }
    QVERIFY(addReader(m_db->db(), u"新"_s, u"学生"_s));

    faults::Helper helper(mode == u"backup"_s
                              ? QStringList{mode, Limit, config(), folder.path(), Day.toString(Qt::ISODate)}
                              : QStringList{mode, Limit, config(), target});
    QCOMPARE(helper.finish(), 1);
    const QString said = helper.lines().value(0);
    if (mode == u"backup"_s) {
        QVERIFY2(said.startsWith(u"如有问题，请与程序供应商联系。"_s), qPrintable(said));
        QVERIFY2(said.size() > u"如有问题，请与程序供应商联系。"_s.size(), "the reason is missing");
    } else {
        QCOMPARE(said, u"取消备份操作到"_s + target);
    }
    if (earlierBackup) {
        QCOMPARE(digest(target), before);
        QVERIFY(maintenance::checkLibraryFile(target).ok());
    } else {
        QVERIFY(!QFileInfo::exists(target));
    }
    const QStringList left = filesIn(folder.path());
    QCOMPARE(left, earlierBackup ? QStringList{QFileInfo(target).fileName()} : QStringList{});

    // With room again the same backup goes through.
    QVERIFY(maintenance::onlineBackup(m_db->db(), target).ok());
    QVERIFY(maintenance::checkLibraryFile(target).ok());
}

void tst_DiskFull::restoreKeepsTheDatabaseWhenItsSafetyCopyFails() {
    QTemporaryDir folder;
    const QString backup = folder.filePath(u"LendoraBackUp20260301.dat"_s);
    QVERIFY(maintenance::onlineBackup(m_db->db(), backup).ok());
    QVERIFY(addReader(m_db->db(), u"新"_s, u"学生"_s));
    // The live library in a folder of its own, with no connection open on it, as at a restore.
    QTemporaryDir live;
    const QString file = live.filePath(u"bookdata.dat"_s);
    QVERIFY(maintenance::onlineBackup(m_db->db(), file).ok());
    const QByteArray before = digest(file);
    const QStringList beside = filesIn(QFileInfo(file).absolutePath());

    faults::Helper helper({u"restore"_s, Limit, file, backup});
    QCOMPARE(helper.finish(), 1);
    QVERIFY2(helper.lines().value(0).startsWith(u"如有问题，请与程序供应商联系。"_s), qPrintable(helper.output()));

    QCOMPARE(digest(file), before);
    QCOMPARE(filesIn(QFileInfo(file).absolutePath()), beside);
    QVERIFY(maintenance::checkLibraryFile(file).ok());
    db::ConnectionConfig config;
    config.filePath = file;
    auto reopened = Database::open(config);
    QVERIFY(reopened.ok());
    QCOMPARE(scalar(*reopened.value(), u"SELECT COUNT(*) FROM 读者资料 WHERE 读者编号 = ?"_s, {u"新"_s}).toInt(), 1);
}

QTEST_GUILESS_MAIN(tst_DiskFull)
#include "tst_diskfull.moc"
