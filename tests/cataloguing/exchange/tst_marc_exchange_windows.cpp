/*
 * Tests the desk's MARC exchange windows by driving their widgets the way a librarian would. The
 * import window previews a supplier file, the test ticks and sets rows, imports, and checks the
 * summary, the catalogue rows and the refreshed list. A timer-driven click checks that cancelling
 * mid-import leaves the catalogue untouched. The export window, the Z39.50 settings window (save
 * and refusal) and the tool bar that opens them are also checked. Each test starts from the single
 * catalogue row that init() inserts.
 */
#include "cataloguing/desk/deskfixture.h"
#include "cataloguing/desk/marcexchangewindows.h"
#include "cataloguing/marc/marctestutil.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using catalix::desk::MarcExportWindow;
using catalix::desk::MarcImportWindow;
using catalix::desk::Z3950SettingsWindow;

namespace {

// Every table name, column name and expected text here is Chinese, so each literal is converted
// from UTF-8 explicitly.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Three records in yaz line form. s1 is new; s2's 905 lists two barcodes, so its preview shows 2
// copies; s3's ISBN matches the row init() inserts, so it previews as already held.
const char* const Records = "00000nam0 2200000   450 \n001 s1\n010    $a 978-7-5327-8855-2 $d CNY45.00\n"
                            "200 1  $a 诗情话意 $f 张三著\n210    $a 上海 $c 上海译文出版社 $d 2020\n"
                            "690    $a I207.411\n\n"
                            "00000nam0 2200000   450 \n001 s2\n010    $a 978-7-02-000220-7 $d CNY28.50\n"
                            "200 1  $a 鲁迅传 $f 李四著\n210    $a 北京 $c 人民文学出版社\n690    $a K825.6\n"
                            "905    $b B0000901 $b B0000902 $d K825.6 $e 12\n\n"
                            "00000nam0 2200000   450 \n001 s3\n010    $a 978-7-111-11111-5\n"
                            "200 1  $a 已有之书\n690    $a TP3\n\n";

// Screenshots are written only when the environment variable names a directory; no check depends
// on them.
void grab(QWidget& w, const QString& name) {
    const QString dir = qEnvironmentVariable("LENDORA_SCREENSHOTS");
    if (!dir.isEmpty()) {
        w.grab().save(dir + u'/' + name);
    }
}

} // namespace

// DeskFixture supplies db(), the data manager m_dm, the clock m_clock and the database handle m_db
// used throughout.
class TestMarcExchangeWindows : public QObject, DeskFixture {
    Q_OBJECT

private:
    // Holds the supplier, export and settings files; they are removed together with the test
    // object.
    QTemporaryDir m_dir;

    // Returns -1 when the scalar query yields no value, which no COUNT check expects, so a failed
    // query shows up as a mismatch.
    qint64 count(const QString& sql) {
        const auto v = db().scalar(sql);
        return v ? v.value().toLongLong() : -1;
    }
    QString supplierFile() {
        // The third record is in the catalogue already; a damaged one follows the first.
        QByteArray bytes = marctest::yazWrite(u8(Records), u8("GBK"));
        // 0x1d is the ISO 2709 record terminator, so firstEnd marks the last byte of the first
        // record.
        const qsizetype firstEnd = bytes.indexOf('\x1d');
        QByteArray broken = bytes.left(firstEnd + 1);
        // The first five leader bytes hold the record length; 00999 makes the stated length
        // disagree with the bytes. Inserting this copy after the first record gives the order s1,
        // damaged copy, s2, s3.
        broken.replace(0, 5, "00999");
        bytes.insert(firstEnd + 1, broken);
        const QString path = m_dir.filePath(QStringLiteral("supplier.iso"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(bytes);
        }
        return path;
    }

private slots:
    void initTestCase() {
        createDatabase();
        LENDORA_VERIFY_DB(*m_db);
        openDesk();
        QVERIFY(!marctest::yazMarcdump().isEmpty());
    }
    // Runs before each test. It clears both tables and inserts one title whose ISBN is the
    // hyphen-free form of s3's 010, so s3 previews as a duplicate. The same row is the one record
    // exportWindow writes and the only row left after a cancelled import.
    void init() {
        QVERIFY(db().exec(u8("DELETE FROM 书籍资料")).ok());
        QVERIFY(db().exec(u8("DELETE FROM lendora_marc_records")).ok());
        QVERIFY(db().exec(u8("INSERT INTO 书籍资料 (书籍编号, 书籍名称, 标准ISBN) VALUES ('X0000001', '已有之书', "
                             "'9787111111115')"))
                    .ok());
    }
    void cleanupTestCase() { closeDesk(); }

    // The preview's states and ticks, an untick and the defaults, then the import and its summary.
    void previewThenImport() {
        MarcImportWindow w(*m_dm, m_clock);
        w.show();
        w.loadFiles({supplierFile()});
        QTableWidget* list = w.list();
        // Three records plus the damaged copy inserted after the first.
        QCOMPARE(list->rowCount(), 4);
        const auto state = [list](int row) {
            return list->item(row, MarcImportWindow::ColState)->text();
        };
        const auto ticked = [list](int row) {
            return list->item(row, MarcImportWindow::ColTake)->checkState() == Qt::Checked;
        };
        QCOMPARE(state(0), u8("新记录"));
        QCOMPARE(state(1), u8("无法读取"));
        QCOMPARE(state(2), u8("新记录"));
        QCOMPARE(state(3), u8("馆藏已有"));
        // Row 2 is s2; its 905 barcodes, not the spin box, set its copies to 2.
        QCOMPARE(list->item(2, MarcImportWindow::ColCopies)->text(), u8("2"));
        QVERIFY(ticked(0) && !ticked(1) && ticked(2) && !ticked(3));
        // 全选 cannot tick an unreadable record.
        w.setAllTicked(true);
        QVERIFY(!ticked(1));
        // After all ticks are cleared only row 0 is ticked again, so the spin box value of 3 lands
        // on row 0 alone.
        w.setAllTicked(false);
        list->item(0, MarcImportWindow::ColTake)->setCheckState(Qt::Checked);
        w.findChild<QSpinBox*>(u8("spinCopies"))->setValue(3);
        QCOMPARE(list->item(0, MarcImportWindow::ColCopies)->text(), u8("3"));
        w.findChild<QComboBox*>(u8("cboSite"))->setCurrentText(u8("总馆"));
        grab(w, u8("marc-import-preview.png"));

        // Row 0 is imported with 3 items, row 2 is new but unticked (notTaken), row 3 is the
        // duplicate and the unreadable row 1 is the one refusal.
        const auto summary = w.importTicked();
        QCOMPARE(summary.imported, 1);
        QCOMPARE(summary.items, 3);
        QCOMPARE(summary.notTaken, 1);
        QCOMPARE(summary.duplicates, 1);
        QCOMPARE(summary.refused(), 1);
        QCOMPARE(count(u8("SELECT COUNT(*) FROM 书籍资料 WHERE 书籍名称 = '诗情话意' AND 馆藏地 = '总馆'")), 3);
        const QString shown = w.findChild<QPlainTextEdit*>(u8("txtSummary"))->toPlainText();
        QVERIFY2(shown.contains(u8("导入 1 条（3 册）")), qPrintable(shown));
        // The list read again: what went in is now 馆藏已有.
        QCOMPARE(state(0), u8("馆藏已有"));
        grab(w, u8("marc-import-summary.png"));
    }

    // A cancel pressed during the import: the catalogue stays as it was.
    void cancelLeavesCatalogue() {
        MarcImportWindow w(*m_dm, m_clock);
        w.show();
        w.loadFiles({supplierFile()});
        auto* cancel = w.findChild<QPushButton*>(u8("btnCancel"));
        QVERIFY(!cancel->isEnabled());
        // Records whether the button was enabled when the timer fired, showing importTicked
        // enables it only while running.
        bool pressed = false;
        // The progress callback lets events through: the click arrives between two records.
        QTimer::singleShot(0, &w, [&] {
            pressed = cancel->isEnabled();
            cancel->click();
        });
        const auto summary = w.importTicked();
        QVERIFY(pressed);
        QVERIFY(summary.cancelled);
        // Only the row inserted by init() remains.
        QCOMPARE(count(u8("SELECT COUNT(*) FROM 书籍资料")), 1);
        QVERIFY(w.findChild<QPlainTextEdit*>(u8("txtSummary"))->toPlainText().contains(u8("已取消")));
    }

    void exportWindow() {
        MarcExportWindow w(*m_dm);
        w.show();
        const QString path = m_dir.filePath(QStringLiteral("out.xml"));
        // Index 1 is the format that disables the encoding choice; the file is read back below as
        // MARCXML.
        w.findChild<QComboBox*>(u8("cboFormat"))->setCurrentIndex(1);
        QVERIFY(!w.findChild<QComboBox*>(u8("cboEncoding"))->isEnabled());
        w.setPath(path);
        const auto outcome = w.exportNow();
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        // Only init()'s row is in the catalogue.
        QCOMPARE(outcome.records, 1);
        const QString lines = QString::fromUtf8(marctest::yazDump(
            [&] {
                QFile f(path);
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            }(),
            {u8("-i"), u8("marcxml")}));
        QVERIFY2(lines.contains(u8("已有之书")), qPrintable(lines));
        grab(w, u8("marc-export.png"));
    }

    // The default target is listed; a library's own goes in and is saved; a row that is not a
    // usable target is refused and nothing is saved.
    void z3950Settings() {
        QSettings store(m_dir.filePath(QStringLiteral("z.ini")), QSettings::IniFormat);
        Z3950SettingsWindow w(store);
        w.show();
        // A fresh settings store still lists one built-in target.
        QCOMPARE(w.targets()->rowCount(), 1);
        QCOMPARE(w.targets()->item(0, Z3950SettingsWindow::ColHost)->text(), u8("202.96.31.29"));
        // The host:port/database string is parsed into a target; name and charset are set on the
        // copy afterwards.
        catalix::marc::Z3950Target own = *catalix::marc::Z3950Target::parse(u8("opac.school.example:210/books"));
        own.name = u8("本校图书馆");
        own.charset = u8("GBK");
        w.addTarget(own);
        // Index 1 is checked below to be saved as Order::Z3950First.
        w.findChild<QComboBox*>(u8("cboOrder"))->setCurrentIndex(1);
        QSignalSpy saved(&w, &Z3950SettingsWindow::saved);
        QVERIFY(w.save());
        QCOMPARE(saved.size(), 1);
        grab(w, u8("z3950-settings.png"));
        const auto loaded = catalix::marc::Z3950Settings::load(store);
        QCOMPARE(loaded.targets.size(), 2);
        QCOMPARE(loaded.targets.at(1).name, u8("本校图书馆"));
        QCOMPARE(loaded.order, catalix::marc::Z3950Settings::Order::Z3950First);

        // Table row index 1 is the added target, which the notice reports one-based as 第 2 行.
        w.targets()->item(1, Z3950SettingsWindow::ColPort)->setText(u8("port"));
        QVERIFY(!w.save());
        QVERIFY(w.findChild<QLabel*>(u8("lblNotice"))->text().contains(u8("第 2 行")));
        w.targets()->item(1, Z3950SettingsWindow::ColPort)->setText(u8("210"));
        w.targets()->item(1, Z3950SettingsWindow::ColCharset)->setText(u8("no-such-charset"));
        QVERIFY(!w.save());
        // Neither refused save emitted saved, so the spy still holds only the first emission.
        QCOMPARE(saved.size(), 1);
    }

    // The desk's tool bar opens both windows.
    void toolBarOpensWindows() {
        // Without a settings store addExchangeTools adds no Z39.50 settings action; the second
        // window, given a store, gets one.
        QMainWindow main;
        catalix::desk::addExchangeTools(main, *m_dm, m_clock);
        auto* bar = main.findChild<QToolBar*>(u8("tbExchange"));
        QVERIFY(bar);
        main.findChild<QAction*>(u8("actMarcImport"))->trigger();
        main.findChild<QAction*>(u8("actMarcExport"))->trigger();
        QVERIFY(main.findChild<MarcImportWindow*>());
        QVERIFY(main.findChild<MarcExportWindow*>());
        QVERIFY(!main.findChild<QAction*>(u8("actZ3950Settings")));
        QMainWindow withStore;
        QSettings store(m_dir.filePath(QStringLiteral("t.ini")), QSettings::IniFormat);
        catalix::desk::addExchangeTools(withStore, *m_dm, m_clock, &store);
        withStore.findChild<QAction*>(u8("actZ3950Settings"))->trigger();
        QVERIFY(withStore.findChild<Z3950SettingsWindow*>());
    }
};

QTEST_MAIN(TestMarcExchangeWindows)
#include "tst_marc_exchange_windows.moc"
