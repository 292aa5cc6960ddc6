/*
 * Builds a small library and then kills the helper process at random moments, so that the database
 * is checked in whatever state a kill leaves it. Each round starts the helper in save-loop or
 * import mode and waits for a random number of its output lines. It then sleeps a random few
 * milliseconds, kills the helper, and reopens the database through violations(). init rebuilds
 * m_db before each test and cleanup drops it, so each test starts from four readers and four books
 * of three copies. The seeded generator keeps its sequence across rounds.
 */
#include "lending/circulation/circulationfixture.h"
#include "lending/maintenance/excelimport.h"
#include "lending/maintenance/workbook.h"
#include "reliability/faults/faultsconfig.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace circulationtest;
using namespace lendora;
using namespace Qt::StringLiterals;
using lendora::test::TestDatabase;

namespace {

// Both counts go to the helper, which pairs reader n % Readers with item n % Items. violations()
// walks the same numbers.
constexpr int Readers = 4;
constexpr int Items = 4;
// The helper prints a line for every 200 imported rows, so 1500 rows give up to seven progress
// lines (200 to 1400).
constexpr int ImportRows = 1500;

} // namespace

// A desk process killed at a random moment of a save or of an import: the database opens
// afterwards, is whole, and holds every save either whole or not at all.
class tst_Killed : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup() { m_db.reset(); }

    void killedWhileSaving();
    void killedWhileImporting();

private:
    QString config() const { return faults::configToText(m_db->config()); }
    // Everything that must hold whatever moment the process died; empty when it does.
    QStringList violations();

    std::unique_ptr<TestDatabase> m_db;
    // A fixed seed draws the same line counts and sleep times on every run, so a failing kill
    // point can be repeated.
    QRandomGenerator m_random{20260302};
};

void tst_Killed::init() {
    m_db = std::make_unique<TestDatabase>();
    LENDORA_VERIFY_DB(*m_db);
    QVERIFY(addType(m_db->db(), u"学生"_s, {{u"书籍借出册数"_s, 1000}}));
    for (int i = 0; i < Readers; ++i) {
        QVERIFY(addReader(m_db->db(), faults::readerNumber(i), u"学生"_s));
    }
    for (int i = 0; i < Items; ++i) {
        // Three copies, all on the shelf: violations() takes 3 as the full stock.
        QVERIFY(addItem(m_db->db(), ItemKind::Book, faults::itemNumber(i), 3, 3));
    }
}

QStringList tst_Killed::violations() {
    // A new connection, as the desk started again would open.
    auto opened = Database::open(m_db->config());
    if (!opened) {
        return {u"the database does not open: "_s + opened.error().description};
    }
    Database& d = *opened.value();
    QStringList out;
    // The integrity check is only asked of SQLite. The other checks below run on either engine.
    if (d.engine() == db::Engine::Sqlite) {
        const QString check = scalar(d, u"PRAGMA integrity_check"_s).toString();
        if (check != u"ok"_s) {
            out << u"integrity: "_s + check;
        }
    }
    for (int i = 0; i < Items; ++i) {
        const QString item = faults::itemNumber(i);
        const int left = remaining(d, ItemKind::Book, item);
        const int open = openLoans(d, ItemKind::Book, item);
        // Every copy off the shelf must be an open loan. For example, 1 on the shelf needs exactly
        // 2 open loans; 1 on the shelf with 1 open loan means a save was kept in part.
        if (left < 0 || left > 3 || 3 - left != open) {
            out << u"%1: %2 on the shelf, %3 open loans"_s.arg(item).arg(left).arg(open);
        }
    }
    // Rows lacking a due date, loan date, returned flag or lending operator would be loans written
    // in part.
    const int halfLoans = scalar(d, u"SELECT COUNT(*) FROM 书籍借阅记录 WHERE 应还日期 IS NULL OR 借阅日期 IS NULL "
                                    "OR 是否归还 IS NULL OR 借出操作员 IS NULL"_s)
                              .toInt();
    if (halfLoans != 0) {
        out << u"%1 loans without their dates or state"_s.arg(halfLoans);
    }
    for (int i = 0; i < Readers; ++i) {
        const QString reader = faults::readerNumber(i);
        // Every recharge moved the balance and was booked in both books; returns charge nothing here.
        const Money paid = Money::fromVariant(
            scalar(d, u"SELECT COALESCE(SUM(充押金额), 0) FROM 读者充值 WHERE 读者编号 = ?"_s, {reader}));
        const Money booked = Money::fromVariant(scalar(
            d, u"SELECT COALESCE(SUM(金额), 0) FROM 费用明细 WHERE 读者编号 = ? AND 项目 = ?"_s, {reader, u"充值"_s}));
        const Money shown = balance(d, reader);
        // Balances are compared with a start of 100 yuan. After three recharges of 1.50, paid is
        // 4.50, the shown balance must be 104.50 and the booked total 4.50.
        if (shown != Money::fromYuan(100) + paid || booked != paid) {
            out << u"%1: balance %2, recharged %3, booked %4"_s.arg(reader, shown.toString(), paid.toString(),
                                                                    booked.toString());
        }
    }
    return out;
}

void tst_Killed::killedWhileSaving() {
    int saves = 0;
    // Each round lets the desk get a random way into its work, then kills it without warning.
    for (int round = 0; round < 5; ++round) {
        faults::Helper helper({u"save-loop"_s, config(), QString::number(Readers), QString::number(Items)});
        QVERIFY2(helper.waitForLine(u"started"_s), qPrintable(helper.output()));
        // This waits for 1 to 11 cycle numbers. Each number is printed only after its cycle's
        // recharge, so that many cycles finished before the kill.
        const int lines = m_random.bounded(1, 12);
        for (int i = 0; i < lines; ++i) {
            QVERIFY2(!helper.nextLine().isEmpty(), qPrintable(helper.output()));
        }
        // The random pause places the kill somewhere inside the next cycle rather than right after
        // a printed line.
        QThread::usleep(m_random.bounded(0, 20000));
        helper.killNow();
        saves += lines;
        const QStringList broken = violations();
        QVERIFY2(broken.isEmpty(), qPrintable(u"round %1: "_s.arg(round) + broken.join(u"; "_s)));
    }
    // Each printed cycle added one recharge row that survives the kill. The cycle cut short may
    // add one more, so this is a lower bound.
    QVERIFY(scalar(m_db->db(), u"SELECT COUNT(*) FROM 读者充值"_s).toInt() >= saves);
    qInfo("%d rounds, at least %d save cycles before the kills, no violation", 5, saves);
}

void tst_Killed::killedWhileImporting() {
    QTemporaryDir folder;
    const QString workbook = folder.filePath(u"readers.xlsx"_s);
    QStringList header;
    for (const maintenance::ImportColumn& c : maintenance::importColumns(maintenance::ImportTarget::Readers, {})) {
        header << c.sheetColumn;
    }
    QList<QStringList> rows{header};
    for (int i = 0; i < ImportRows; ++i) {
        QStringList row(header.size());
        row[0] = u"IM%1"_s.arg(i, 5, 10, QLatin1Char('0'));
        row[1] = u"导入读者%1"_s.arg(i);
        rows << row;
    }
    QString error;
    QVERIFY2(maintenance::writeWorkbook(workbook, {{u"读者资料"_s, rows}}, &error), qPrintable(error));
    const QString countSql = u"SELECT COUNT(*) FROM 读者资料 WHERE 读者编号 LIKE 'IM%'"_s;

    // The import is one transaction: killed anywhere before its commit it leaves nothing.
    int killedBeforeCommit = 0;
    for (int round = 0; round < 3; ++round) {
        faults::Helper helper({u"import"_s, config(), workbook});
        QVERIFY2(helper.waitForLine(u"started"_s), qPrintable(helper.output()));
        // This waits for 0 to 6 progress lines, so some kills come early in the import.
        const int progress = m_random.bounded(0, ImportRows / 200);
        for (int i = 0; i < progress; ++i) {
            QVERIFY2(!helper.nextLine().isEmpty(), qPrintable(helper.output()));
        }
        QThread::usleep(m_random.bounded(0, 20000));
        helper.killNow();
        // The helper prints "committing" just before confirming the commit. Only a kill after that
        // line may leave imported rows.
        const bool committing = helper.lines().contains(u"committing"_s);
        const QStringList broken = violations();
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(u"; "_s)));
        const int imported = scalar(m_db->db(), countSql).toInt();
        // The import must leave either none of the rows or all 1500, and all only after
        // "committing".
        QVERIFY2(imported == 0 || (committing && imported == ImportRows),
                 qPrintable(u"round %1: %2 rows after the kill"_s.arg(round).arg(imported)));
        if (imported != 0) {
            break; // it finished before the kill: nothing more to learn from this workbook
        }
        ++killedBeforeCommit;
    }
    // Left alone, the same import brings every row.
    if (scalar(m_db->db(), countSql).toInt() == 0) {
        faults::Helper helper({u"import"_s, config(), workbook});
        QCOMPARE(helper.finish(), 0);
        QVERIFY2(helper.lines().contains(u"committed"_s), qPrintable(helper.output()));
    }
    qInfo("%d imports of %d rows killed before their commit, none left a row", killedBeforeCommit, ImportRows);
    QCOMPARE(scalar(m_db->db(), countSql).toInt(), ImportRows);
    // The last row of the sheet must arrive with its own name.
    QCOMPARE(scalar(m_db->db(), u"SELECT 读者姓名 FROM 读者资料 WHERE 读者编号 = 'IM01499'"_s).toString(),
             u"导入读者1499"_s);
}

QTEST_GUILESS_MAIN(tst_Killed)
#include "tst_killed.moc"
