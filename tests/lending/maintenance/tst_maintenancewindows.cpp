/*
 * Drives the import, clearing, backup, restore and repair windows end to end against a shell
 * fixture's database. ScriptedPrompts answers every message box and file chooser in place of the
 * operator. Each test finds widgets by object name, clicks them or calls the window's own methods,
 * then checks the recorded question texts, the fixture's notices and the rows left in the
 * database. Answers are used in the order they are queued, so a test sets them before the action
 * that asks. The file steps of the backup test run only on the embedded engine.
 */
#include "lending/maintenance/backup.h"
#include "lending/maintenance/ui/backupwindow.h"
#include "lending/maintenance/ui/clearingdialog.h"
#include "lending/maintenance/ui/importwindow.h"
#include "lending/maintenance/ui/maintenanceprompts.h"
#include "lending/maintenance/ui/maintenancewindows.h"
#include "lending/maintenance/ui/repairdialog.h"
#include "lending/shell/shellfixture.h"
#include "maintenancefixture.h"
#include "support/grab.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

using namespace lendora;
using namespace lendora::maintenance;
using namespace Qt::StringLiterals;

namespace {

// Answers the windows' boxes from a list (Yes/OK when it runs out) and remembers every text.
class ScriptedPrompts final : public MaintenancePrompts {
public:
    // Used front to back, one per askYesNo or askOkCancel call; once the list is empty every
    // question gets true.
    QList<bool> answers;
    // Every question text in the order asked, including those answered by default; tests compare
    // the whole list, so clear it between steps.
    QStringList asked;
    QStringList informed;
    // Returned as is by every open-file chooser call; the save chooser returns saveFile the same
    // way.
    QString openFile;
    QString saveFile;

    bool askYesNo(QWidget*, const QString& text, Icon, bool) override { return next(text); }
    bool askOkCancel(QWidget*, const QString& text) override { return next(text); }
    void inform(QWidget*, const QString& text, Icon) override { informed << text; }
    QString chooseOpenFile(QWidget*, const QString&, const QString&) override { return openFile; }
    QString chooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override { return saveFile; }

private:
    // The text is recorded before the answer is taken, so a question answered by the default still
    // shows in asked.
    bool next(const QString& text) {
        asked << text;
        return answers.isEmpty() ? true : answers.takeFirst();
    }
};

// Saves a picture of a window for a look by eye (support/grab.h).
void shoot(QWidget& window, const QString& name) {
    // Without a grab folder the window is never shown, so an ordinary run neither waits nor saves
    // pictures.
    if (test::grabFolder().isEmpty()) {
        return;
    }
    window.show();
    QTest::qWait(400); // folder lists fill as the folders are read
    QVERIFY(test::grabForReview(&window, name));
}

// Notice texts in the order the fixture's notice list holds them, so tests can check value(0) or
// last().
QStringList noticeTexts(test::ShellFixture& f) {
    QStringList out;
    for (const Notice& n : f.notices().notices()) {
        out << n.text;
    }
    return out;
}

} // namespace

// The maintenance windows end to end: widgets found by name, boxes answered by the test.
class tst_MaintenanceWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void openersForEveryKey();
    void importWindow();
    void importWindowAsksBeforeABigPreview();
    void importWindowOverTitleRowsAndEmptySheets();
    void clearingWindow();
    void backupAndRestoreWindows();
};

void tst_MaintenanceWindows::initTestCase() {
    // Set before any window is built, so every window made later uses this font.
    QApplication::setFont(QFont(u"Noto Sans CJK SC"_s, 10));
}

void tst_MaintenanceWindows::openersForEveryKey() {
    const auto openers = maintenanceWindows();
    for (const QString& key : {u"maintenance.backup"_s, u"maintenance.restore"_s, u"maintenance.repair"_s,
                               u"maintenance.data"_s, u"maintenance.import"_s}) {
        // value() on a key with no opener gives an empty entry that tests false, and the failure
        // message prints the key.
        QVERIFY2(openers.value(key), qPrintable(key));
    }
}

void tst_MaintenanceWindows::importWindow() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    f.logIn(u"001"_s);
    QTemporaryDir dir;
    // The header row of the books template; templateRow places each given value under its named
    // column and leaves the others blank.
    const QStringList h = test::templateHeader(ImportTarget::Books);
    const QString path = test::writeSheet(
        dir, u"books.xlsx"_s,
        {h, test::templateRow(h, {{u"书籍编号"_s, u"5"_s}, {u"书籍名称"_s, u"围城"_s}, {u"作者信息"_s, u"钱锺书"_s}}),
         test::templateRow(h, {{u"书籍编号"_s, u"6"_s}, {u"书籍名称"_s, u"边城"_s}, {u"作者信息"_s, u"沈从文"_s}})});
    ScriptedPrompts prompts;
    prompts.openFile = path;
    // Building the window alone registers it on the desk, which the open-window count confirms.
    ImportWindow window(f.desk(), prompts);
    QCOMPARE(f.desk().OpenWindowCount(), 1);
    auto* sheets = window.findChild<QComboBox*>(u"CboGZB"_s);
    auto* targets = window.findChild<QComboBox*>(u"cbombb"_s);
    auto* preview = window.findChild<QPushButton*>(u"CmdPRV"_s);
    // Preview stays disabled until a workbook is loaded.
    QVERIFY(!preview->isEnabled());

    // Importing without a target says so.
    window.findChild<QPushButton*>(u"CmdSave"_s)->click();
    QCOMPARE(noticeTexts(f).value(0), u"请选择目标数据库表"_s);

    // The open-file button takes prompts.openFile, selects the first sheet and lists one entry in
    // List1 for each header column.
    window.findChild<QPushButton*>(u"CmdOPenFile"_s)->click();
    QCOMPARE(sheets->currentText(), u"Sheet1"_s);
    QCOMPARE(window.findChild<QListWidget*>(u"List1"_s)->count(), h.size());
    QVERIFY(preview->isEnabled());
    // Choosing the target fills List2 with the target table's columns, the key column first.
    targets->setCurrentText(u"书籍资料"_s);
    QCOMPARE(window.findChild<QListWidget*>(u"List2"_s)->item(0)->text(), u"书籍编号"_s);
    preview->click();
    QCOMPARE(window.findChild<QTreeWidget*>(u"Lvw"_s)->topLevelItemCount(), 2);
    shoot(window, u"fdatein"_s);

    window.findChild<QPushButton*>(u"CmdSave"_s)->click();
    // Saving asks exactly one question, built by closingQuestionText for 2 records; with no queued
    // answers it gets Yes and the import runs.
    QCOMPARE(prompts.asked, QStringList{closingQuestionText(ImportTarget::Books, 2, 0)});
    QCOMPARE(window.findChild<QLabel*>(u"LblJS"_s)->text(), u"正在导入2条记录，总共2条记录"_s);
    // The sheet's key 5 is stored padded to eight digits, '00000005', and the lookup relies on
    // that.
    QCOMPARE(f.db().scalar(u"SELECT 作者信息 FROM 书籍资料 WHERE 书籍编号 = '00000005'"_s).value().toString(),
             u"钱锺书"_s);

    // The template of the target, saved for the operator, is a workbook the import reads.
    prompts.saveFile = dir.filePath(u"模版.xlsx"_s);
    // The template goes to prompts.saveFile; opening it with Workbook and reading the sheet named
    // after the target must give back the same header.
    window.findChild<QPushButton*>(u"CmdTemplate"_s)->click();
    QString error;
    auto book = Workbook::open(prompts.saveFile, &error);
    QVERIFY2(book, qPrintable(error));
    QCOMPARE(book->openSheet(u"书籍资料"_s, &error)->columns(), h);
}

void tst_MaintenanceWindows::importWindowAsksBeforeABigPreview() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    QTemporaryDir dir;
    // One header column and 5001 data rows, enough that the preview asks first; the queued false
    // declines.
    QList<QStringList> rows{{u"书籍编号"_s}};
    for (int i = 0; i < 5001; ++i) {
        rows << QStringList{QString::number(i)};
    }
    ScriptedPrompts prompts;
    prompts.answers = {false};
    ImportWindow window(f.desk(), prompts);
    QVERIFY(window.loadWorkbook(test::writeSheet(dir, u"big.xlsx"_s, rows)));
    window.preview();
    QCOMPARE(prompts.asked, QStringList{u"记录数量太多，如果预览将占用大量的系统资源，需要继续预览吗?"_s});
    // After the refusal the preview tree stays empty.
    QCOMPARE(window.findChild<QTreeWidget*>(u"Lvw"_s)->topLevelItemCount(), 0);
}

// A title row given only a height stands above the header; a sheet holding nothing says so. Read
// one after the other in the same window, as an operator trying workbooks does.
void tst_MaintenanceWindows::importWindowOverTitleRowsAndEmptySheets() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    ScriptedPrompts prompts;
    ImportWindow window(f.desk(), prompts);
    auto* columns = window.findChild<QListWidget*>(u"List1"_s);
    auto* preview = window.findChild<QPushButton*>(u"CmdPRV"_s);
    QVERIFY(window.loadWorkbook(QStringLiteral(LENDORA_TEST_DATA "/formatted-empty-first-row.xlsx")));
    // The title row above the header is skipped, so only the two real header columns are listed.
    QCOMPARE(columns->count(), 2);
    QCOMPARE(columns->item(0)->text(), u"书籍编号"_s);
    preview->click();
    auto* rows = window.findChild<QTreeWidget*>(u"Lvw"_s);
    QCOMPARE(rows->topLevelItemCount(), 1);
    // The numeric cell shows in the second column as 12.5.
    QCOMPARE(rows->topLevelItem(0)->text(1), u"12.5"_s);
    shoot(window, u"fdatein-title-row"_s);

    // A second load in the same window empties both lists and disables preview; the whole notice
    // list holds only the empty-sheet notice.
    QVERIFY(window.loadWorkbook(QStringLiteral(LENDORA_TEST_DATA "/nothing-at-all.xlsx")));
    QCOMPARE(columns->count(), 0);
    QCOMPARE(rows->topLevelItemCount(), 0);
    QVERIFY(!preview->isEnabled());
    QCOMPARE(noticeTexts(f), QStringList{u"工作表 Sheet1 中没有任何数据。"_s});

    // Formulas in the .xls show their cached results, and an error result shows as the text #N/A.
    QVERIFY(window.loadWorkbook(QStringLiteral(LENDORA_TEST_DATA "/formula-cached-results.xls")));
    QCOMPARE(columns->count(), 4);
    QVERIFY(preview->isEnabled());
    preview->click();
    QCOMPARE(rows->topLevelItem(0)->text(0), u"TS-0001"_s);
    QCOMPARE(rows->topLevelItem(1)->text(1), u"#N/A"_s);
}

void tst_MaintenanceWindows::clearingWindow() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    // One reader row, so a clear that runs has something to delete.
    QVERIFY(f.db().exec(u"INSERT INTO 读者资料 (读者编号) VALUES ('1')"_s).ok());
    ScriptedPrompts prompts;
    ClearingDialog window(f.desk(), prompts);
    shoot(window, u"fClearData"_s);
    // Counts the readers again each time it is called.
    const auto readers = [&] {
        return f.db().scalar(u"SELECT COUNT(*) FROM 读者资料"_s).value().toInt();
    };

    // A reader window is open: refused, nothing deleted.
    f.desk().windowOpened();
    QVERIFY(window.clear(ClearTarget::Readers)->refused);
    QCOMPARE(prompts.informed, QStringList{u"请关闭打开的窗口!"_s});
    QCOMPARE(readers(), 1);
    f.desk().windowClosed();

    // No at the second question keeps everything.
    prompts.answers = {true, false};
    QVERIFY(!window.clear(ClearTarget::Readers));
    QCOMPARE(readers(), 1);

    // Cleared so the comparison below sees only this run's two questions, both answered Yes by
    // default.
    prompts.asked.clear();
    QVERIFY(window.clear(ClearTarget::Readers)->cleared);
    QCOMPARE(prompts.asked,
             (QStringList{clearFirstQuestion(ClearTarget::Readers), u"按下 '是'或 '否' 确定或取消清空"_s}));
    QCOMPARE(prompts.informed.last(), u"已完成本次清空!"_s);
    QCOMPARE(readers(), 0);
}

void tst_MaintenanceWindows::backupAndRestoreWindows() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    ScriptedPrompts prompts;
    // Both windows share one prompts object; only the mode sets the title.
    BackupWindow backup(f.desk(), prompts, BackupWindow::Mode::Backup);
    QCOMPARE(backup.windowTitle(), u"数据备份"_s);
    shoot(backup, u"sBeiFen-backup"_s);
    BackupWindow restore(f.desk(), prompts, BackupWindow::Mode::Restore);
    QCOMPARE(restore.windowTitle(), u"恢复数据"_s);
    shoot(restore, u"sBeiFen-restore"_s);
    if (f.db().engine() != db::Engine::Sqlite) {
        return;
    }
    QTemporaryDir bak;
    QVERIFY(f.db().exec(u"INSERT INTO 部门 (部门) VALUES ('备份里有')"_s).ok());
    auto* ok = backup.findChild<QPushButton*>(u"cmdOK"_s);
    // Giving a folder path enables the OK button.
    backup.setPath(bak.path());
    QVERIFY(ok->isEnabled());
    ok->click();
    // backupTarget derives the file from the folder and the fixture clock's day; the existence
    // check uses forward slashes, the notice uses native separators.
    const QString file = QDir::fromNativeSeparators(backupTarget(bak.path(), f.clock().today()));
    QVERIFY(QFileInfo::exists(file));
    QCOMPARE(noticeTexts(f).last(), u"备份数据："_s + QDir::toNativeSeparators(file) + u"成功!"_s);

    // The restore replaces the file and ends the program.
    QVERIFY(f.db().exec(u"DELETE FROM 部门"_s).ok());
    restore.setPath(file);
    restore.findChild<QPushButton*>(u"cmdOK"_s)->click();
    // A restore puts the desk into its closing state.
    QVERIFY(f.desk().isClosing());
    QVERIFY(prompts.informed.last().startsWith(u"从:"_s + QDir::toNativeSeparators(file) +
                                               u"恢复数据成功!请重新启动系统！"_s));
    QCOMPARE(f.db().scalar(u"SELECT COUNT(*) FROM 部门 WHERE 部门 = '备份里有'"_s).value().toInt(), 1);

    // The repair window walks the restored file.
    RepairDialog repair(f.desk());
    // The repair runs over the database the restore brought back.
    repair.run();
    QVERIFY(repair.result().repaired);
    shoot(repair, u"sRepair"_s);
}

QTEST_MAIN(tst_MaintenanceWindows)
#include "tst_maintenancewindows.moc"
