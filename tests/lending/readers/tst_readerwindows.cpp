/*
 * Drives the reader windows as a user would, through a ShellFixture holding the desk, its clock
 * and its database. Each test gets a fresh fixture logged in as operator 001, with type 研究生 valid
 * for 4 years and reader R1 holding a balance of 20 and a PNG photo. Widgets are found by object
 * name, buttons are clicked with QTest and list rows through clickRow. Message boxes go to
 * ScriptedPrompts, which records every text and answers yes/no from a queue. Windows created by a
 * test are kept as QPointer in m_windows, so cleanup can delete the ones still alive before the
 * fixture goes.
 */
#include "lending/readers/ui/cardlosswindow.h"
#include "lending/readers/ui/readercamera.h"
#include "lending/readers/ui/readermoneywindow.h"
#include "lending/readers/ui/readertypesdialog.h"
#include "lending/readers/ui/readerwindow.h"
#include "lending/readers/ui/readerwindows.h"
#include "lending/shell/shellfixture.h"
#include "lending/shell/shellprompts.h"
#include "readersfixture.h"
#include "support/grab.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <deque>

using namespace readerstest;
using namespace lendora;
using namespace lendora::readers;
using lendora::shell::ShellPrompts;
using lendora::test::ShellFixture;

// Lets AccountOperation be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(lendora::readers::AccountOperation)

namespace {

// Answers the windows' boxes from a script and keeps what was shown.
class ScriptedPrompts final : public ShellPrompts {
public:
    // Answers are taken front first, one per askYesNo; once the queue is empty every question is
    // answered no.
    std::deque<bool> yesNo;
    QStringList questions;
    // Plain information boxes; the money error test requires this to stay empty while alerted gets
    // the message.
    QStringList informed;
    QStringList alerted; // boxes with the error icon
    // Returned as is by chooseFile.
    QString file;

    bool askYesNo(QWidget*, const QString& text) override {
        questions << text;
        if (yesNo.empty()) {
            return false;
        }
        const bool answer = yesNo.front();
        yesNo.pop_front();
        return answer;
    }
    // Every text prompt is declined.
    std::optional<QString> askText(QWidget*, const QString&, bool) override { return std::nullopt; }
    void inform(QWidget*, const QString& text) override { informed << text; }
    void alert(QWidget*, const QString& text) override { alerted << text; }
    QString chooseFile(QWidget*, const QString&, const QString&, const QString&) override { return file; }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
};

// Builds a 90 by 120 image with a filled ellipse and returns it PNG encoded; init stores it as
// R1's photo, so the window has a picture to show and a non-empty column to compare.
QByteArray pngPhoto() {
    QImage image(90, 120, QImage::Format_RGB32);
    image.fill(QColor(0x4a, 0x7b, 0xb7));
    QPainter p(&image);
    p.setBrush(QColor(0xf2, 0xd0, 0xa9));
    p.drawEllipse(QPoint(45, 45), 24, 28);
    // Ends painting before the image is encoded, so the ellipse is part of the saved bytes.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// The reader windows end to end: real widgets found by name, the desk's run state, boxes answered.
class tst_ReaderWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Set once for the whole run so the Chinese labels render with a CJK font where one is
    // installed.
    void initTestCase() { QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9)); }
    void init();
    void cleanup();

    void openersCoverTheMenuKeys();
    void addReaderUnderTheProposedNumber();
    void closingWhileAddingAsks();
    void closeButtonClosesTheChildWindow();
    void clearingThePhotoWhileAddingKeepsTheStoredOne();
    void webcamWithoutCamera();
    void webcamPhotoStaysInItsFolder_data();
    void webcamPhotoStaysInItsFolder();
    void readerTypeAddAndCount();
    void rechargeThroughTheWindow();
    void moneyErrorsShowTheErrorIcon_data();
    void moneyErrorsShowTheErrorIcon();
    void emptyCardShowsNoState_data();
    void emptyCardShowsNoState();
    void cardLossButtonsFollowTheState();
    void grabForReview();

private:
    Database& db() { return m_fx->db(); }
    // Looks a widget up by object name and logs the name when it is missing, so a renamed widget
    // can be traced in the output.
    template <class T>
    T* child(QWidget* window, const char* name) {
        T* w = window->findChild<T*>(QString::fromLatin1(name));
        if (!w) {
            qWarning() << "no widget" << name;
        }
        return w;
    }
    // A real mouse click, so the button reacts through its normal event path.
    static void press(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    void clickRow(QWidget* window, const QString& number);

    std::unique_ptr<ShellFixture> m_fx;
    ScriptedPrompts m_prompts;
    // Held as QPointer because windows that delete themselves on close become null and are skipped
    // in cleanup.
    QList<QPointer<QWidget>> m_windows;
};

void tst_ReaderWindows::init() {
    m_fx = std::make_unique<ShellFixture>();
    QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
    m_fx->desk().loadSystemOptions();
    m_fx->logIn(QStringLiteral("001"));
    // The prompts object outlives each test, so it is replaced here to start with empty lists and
    // an empty answer queue.
    m_prompts = ScriptedPrompts();
    QVERIFY(addType(db(), u8("研究生"), 4));
    // Gives R1 the balance of 20 that the money tests expect to be unchanged after a refusal, and
    // 70 after a recharge of 50.
    QVERIFY(addReader(db(), u8("R1"), "20"));
    QVERIFY(exec(db(), u8("UPDATE 读者资料 SET 读者照片 = ? WHERE 读者编号 = ?"), {pngPhoto(), u8("R1")}));
}

void tst_ReaderWindows::cleanup() {
    for (const QPointer<QWidget>& w : m_windows) {
        if (w) {
            // A yes is queued before each delete, so any yes/no box raised while the window goes
            // away is answered yes.
            m_prompts.yesNo = {true};
            delete w.data();
        }
    }
    m_windows.clear();
    // Windows take the desk from the fixture, so they are deleted before it.
    m_fx.reset();
}

// Scans column 0 of the list named Lvw for the exact text, scrolls the row into view so its
// rectangle lies inside the viewport, and clicks its centre; no match fails the test.
void tst_ReaderWindows::clickRow(QWidget* window, const QString& number) {
    auto* list = child<QTreeView>(window, "Lvw");
    QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (model->data(index).toString() == number) {
            list->scrollTo(index);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no row %1").arg(number)));
}

// Each opener is called with the desk and no parent; it must return a window that the desk counts
// as open, and deleting it must bring the count back to 0.
void tst_ReaderWindows::openersCoverTheMenuKeys() {
    const auto openers = readerWindows(&m_prompts);
    for (const char* key : {"dictionary.readerTypes", "readers.records", "readers.cardLoss", "readers.deposit",
                            "readers.refund", "readers.fine"}) {
        QVERIFY2(openers.contains(QString::fromLatin1(key)), key);
        QWidget* w = openers.value(QString::fromLatin1(key))(m_fx->desk(), nullptr);
        QVERIFY(w);
        QCOMPARE(m_fx->desk().OpenWindowCount(), 1);
        delete w;
        QCOMPARE(m_fx->desk().OpenWindowCount(), 0);
    }
}

void tst_ReaderWindows::addReaderUnderTheProposedNumber() {
    // Prefix DZ with counter 17 and width 6 gives the proposed number DZ0017, the prefix included
    // in the six characters; after the save the counter is 18.
    QVERIFY(setReaderNumbering(db(), 6, u8("DZ"), {}, 17));
    auto* w = new ReaderWindow(m_fx->desk(), m_prompts, {});
    m_windows << w;
    w->show();
    auto* add = child<QPushButton>(w, "cmdAdd");
    // The first press enters add mode (mode 1) and turns the button into the confirm button.
    press(add);
    QCOMPARE(add->text(), u8("确定 &O"));
    QCOMPARE(child<QLineEdit>(w, "txtBH")->text(), u8("DZ0017"));
    QCOMPARE(child<QLineEdit>(w, "txtYE")->text(), u8("0.00"));
    QCOMPARE(child<QComboBox>(w, "CboZT")->currentText(), u8("正常"));
    QCOMPARE(child<QDateEdit>(w, "DTPBZRQ")->date(), m_fx->clock().today());

    // Choosing the type sets the validity from the type's own years.
    child<QComboBox>(w, "cboLX")->setCurrentText(u8("研究生"));
    QCOMPARE(child<QDateEdit>(w, "DTPYXRQ")->date(), m_fx->clock().today().addYears(4));

    // Without a name the confirm press is refused and the window stays in add mode.
    press(add); // no name yet
    QCOMPARE(m_prompts.informed.value(0), u8("姓名不能够为空！"));
    QCOMPARE(w->mode(), 1);

    child<QLineEdit>(w, "txtXM")->setText(u8("王五"));
    press(add);
    QCOMPARE(m_prompts.informed.last(), u8("保存成功"));
    QCOMPARE(w->mode(), 0);
    QCOMPARE(readerCounter(db()), 18);
    QCOMPARE(scalar(db(), u8("SELECT 读者姓名 FROM 读者资料 WHERE 读者编号 = ?"), {u8("DZ0017")}).toString(),
             u8("王五"));
    QCOMPARE(scalar(db(), u8("SELECT 有效日期 FROM 读者资料 WHERE 读者编号 = ?"), {u8("DZ0017")}).toDate(),
             m_fx->clock().today().addYears(4));
}

// While adding, close asks first: a no keeps the window open and close returns false, a yes closes
// it and it is deleted; QTRY_VERIFY waits in case the deletion comes later from the event loop.
void tst_ReaderWindows::closingWhileAddingAsks() {
    auto* w = new ReaderWindow(m_fx->desk(), m_prompts, {});
    m_windows << w;
    w->show();
    press(child<QPushButton>(w, "cmdAdd"));
    m_prompts.yesNo = {false};
    QVERIFY(!w->close());
    QCOMPARE(m_prompts.questions.last(), u8("取消增加吗？"));
    QVERIFY(w->isVisible());
    m_prompts.yesNo = {true};
    QPointer<QWidget> guard(w);
    QVERIFY(w->close());
    QTRY_VERIFY(!guard);
    QCOMPARE(m_fx->desk().OpenWindowCount(), 0);
}

// Inside an MDI area the close button must close the sub window itself; it deletes on close, so
// the QPointer going null proves it closed, and the desk count drops to 0.
void tst_ReaderWindows::closeButtonClosesTheChildWindow() {
    QMdiArea area;
    area.show();
    auto* w = new ReaderWindow(m_fx->desk(), m_prompts, {});
    QPointer<QMdiSubWindow> sub = area.addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    press(child<QPushButton>(w, "cmdClose"));
    QTRY_VERIFY(!sub);
    QCOMPARE(m_fx->desk().OpenWindowCount(), 0);
}

// In add mode, clearing the photo only clears the form; R1's stored photo must survive.
void tst_ReaderWindows::clearingThePhotoWhileAddingKeepsTheStoredOne() {
    auto* w = new ReaderWindow(m_fx->desk(), m_prompts, {});
    m_windows << w;
    w->show();
    clickRow(w, u8("R1"));
    QVERIFY(child<QLabel>(w, "Img")->property("hasPhoto").toBool());
    press(child<QPushButton>(w, "cmdAdd"));
    press(child<QPushButton>(w, "cmdNoPhoto"));
    QVERIFY(!scalar(db(), u8("SELECT 读者照片 FROM 读者资料 WHERE 读者编号 = ?"), {u8("R1")}).toByteArray().isEmpty());

    // While editing the stored reader the photo goes at once.
    press(child<QPushButton>(w, "cmdCancel"));
    clickRow(w, u8("R1"));
    press(child<QPushButton>(w, "cmdEdit"));
    QCOMPARE(child<QPushButton>(w, "cmdEdit")->text(), u8("确定 &O"));
    QVERIFY(!child<QPushButton>(w, "cmdAdd")->isEnabled());
    press(child<QPushButton>(w, "cmdNoPhoto"));
    // In edit mode, clearing the photo writes to the database at once, before the edit is
    // confirmed.
    QVERIFY(scalar(db(), u8("SELECT 读者照片 FROM 读者资料 WHERE 读者编号 = ?"), {u8("R1")}).toByteArray().isEmpty());
    // The number itself can be changed in the edit; the row is then found under R1-B.
    child<QLineEdit>(w, "txtBH")->setText(u8("R1-B"));
    press(child<QPushButton>(w, "cmdEdit"));
    QCOMPARE(m_prompts.informed.last(), u8("修改成功"));
    QCOMPARE(w->mode(), 0);
    QCOMPARE(count(db(), "读者资料", u8("R1-B")), 1);
}

void tst_ReaderWindows::webcamWithoutCamera() {
    // Only runs where no camera exists, because it expects the no-camera message.
    if (ReaderCamera::cameraAvailable()) {
        QSKIP("this machine has a camera");
    }
    auto* w = new ReaderWindow(m_fx->desk(), m_prompts, {});
    m_windows << w;
    w->show();
    press(child<QPushButton>(w, "cmdAdd"));
    child<QLineEdit>(w, "txtBH")->clear();
    // An empty reader number stops the camera window from opening.
    press(child<QPushButton>(w, "cmdCamera"));
    QCOMPARE(m_prompts.informed.last(), u8("读者编号不能够为空"));
    QVERIFY(!w->cameraWindow());

    child<QLineEdit>(w, "txtBH")->setText(u8("R7"));
    press(child<QPushButton>(w, "cmdCamera"));
    ReaderCamera* camera = w->cameraWindow();
    QVERIFY(camera);
    press(child<QPushButton>(camera, "cmdStart"));
    QCOMPARE(m_prompts.informed.last(), ReaderCamera::noCameraText());
    // Without a camera, start shows the message and save stays disabled, so no frame can be kept.
    QVERIFY(!child<QPushButton>(camera, "cmdSave")->isEnabled());
    camera->close();
    // The reader window carries on: the add still saves.
    child<QLineEdit>(w, "txtXM")->setText(u8("赵六"));
    child<QComboBox>(w, "cboLX")->setCurrentText(u8("研究生"));
    press(child<QPushButton>(w, "cmdAdd"));
    QCOMPARE(m_prompts.informed.last(), u8("保存成功"));
    QCOMPARE(count(db(), "读者资料", u8("R7")), 1);
}

// The number becomes a file name under home/IMG: it is trimmed, slashes, backslashes and colons
// turn into underscores, and ".BMP" is appended; "C:\\a" gives "C__a.BMP".
void tst_ReaderWindows::webcamPhotoStaysInItsFolder_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain") << u8(" R1 ") << u8("R1.BMP");
    QTest::newRow("slashes") << u8("../../etc/x") << u8("_.._.._etc_x.BMP");
    QTest::newRow("backslash and colon") << u8("C:\\a") << u8("C__a.BMP");
}

void tst_ReaderWindows::webcamPhotoStaysInItsFolder() {
    QFETCH(QString, number);
    QFETCH(QString, file);
    const QFileInfo path(ReaderCamera::photoPath(number));
    QCOMPARE(path.fileName(), file);
    // Whatever the number holds, the file must sit directly in the IMG folder of the fixture's
    // home.
    QCOMPARE(QDir::cleanPath(path.absolutePath()), QDir::cleanPath(m_fx->home() + QStringLiteral("/IMG")));

    // A grabbed frame lands there and goes to the reader window.
    QString taken;
    // The callback gets the path of each saved frame; keepFrame writes the frame and reports it,
    // and the file read back must have the frame's size.
    ReaderCamera camera(number, m_prompts, [&](const QString& p) { taken = p; });
    QImage frame(40, 50, QImage::Format_RGB32);
    frame.fill(Qt::darkCyan);
    QVERIFY(camera.keepFrame(frame));
    QCOMPARE(QFileInfo(taken).fileName(), file);
    QVERIFY(QImage(taken).size() == frame.size());
}

void tst_ReaderWindows::readerTypeAddAndCount() {
    QList<QString> shown;
    // The callback receives the list's SQL and title instead of a window showing them, so the test
    // can compare them.
    auto* w = new ReaderTypesDialog(
        m_fx->desk(), m_prompts,
        [&](const QString& sql, const QString& title, const QVariantList&) { shown << sql << title; });
    m_windows << w;
    w->show();
    QCOMPARE(m_fx->desk().OpenWindowCount(), 1);
    press(child<QPushButton>(w, "cmdAdd"));
    // The first add press fills the form from defaults: validity from the desk's card validity and
    // 2 for the periodical count.
    QCOMPARE(child<QLineEdit>(w, "TxtJSZXQ")->text(), QString::number(m_fx->desk().cardValidityYears()));
    QCOMPARE(child<QLineEdit>(w, "txtQK1")->text(), u8("2"));
    child<QLineEdit>(w, "txtMingCheng")->setText(u8("访客"));
    press(child<QPushButton>(w, "cmdAdd"));
    QCOMPARE(w->mode(), 0);
    QCOMPARE(scalar(db(), u8("SELECT COUNT(*) FROM 读者类型 WHERE 类型名称 = ?"), {u8("访客")}).toInt(), 1);

    press(child<QPushButton>(w, "cmdList"));
    QCOMPARE(shown, (QList<QString>{u8("SELECT * FROM 读者类型"), u8("读者类型")}));
}

void tst_ReaderWindows::rechargeThroughTheWindow() {
    auto* w = new ReaderMoneyWindow(AccountOperation::Recharge, m_fx->desk(), m_prompts);
    m_windows << w;
    w->show();
    // With no reader picked, the save is refused with the error icon.
    press(child<QPushButton>(w, "cmdAdd"));
    QCOMPARE(m_prompts.alerted.last(), u8("没有选择读者！"));

    child<QLineEdit>(w, "txtbhfind")->setText(u8("nobody"));
    press(child<QPushButton>(w, "CmdFind"));
    QCOMPARE(m_prompts.informed.last(), u8("找不到记录，请重新选择！"));

    // The lowercase search must still find R1.
    child<QLineEdit>(w, "txtbhfind")->setText(u8("r1")); // the match ignores case, as it always did
    press(child<QPushButton>(w, "CmdFind"));
    clickRow(w, u8("R1"));
    QCOMPARE(child<QLineEdit>(w, "txtXM")->text(), u8("读者R1"));
    child<QLineEdit>(w, "TxtCZJE")->setText(u8("50"));
    press(child<QPushButton>(w, "cmdAdd"));
    QCOMPARE(m_prompts.informed.last(), u8("保存成功"));
    // 20 from init plus the 50 recharged gives 70; the form and the list are then emptied.
    QCOMPARE(balance(db(), u8("R1")), yuan("70"));
    QVERIFY(child<QLineEdit>(w, "txtBH")->text().isEmpty());
    QCOMPARE(child<QTreeView>(w, "Lvw")->model()->rowCount(), 0);
}

void tst_ReaderWindows::moneyErrorsShowTheErrorIcon_data() {
    QTest::addColumn<AccountOperation>("operation");
    QTest::addColumn<bool>("pick");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("fromDeposit");
    QTest::addColumn<QString>("message");
    using O = AccountOperation;
    // clang-format off
    QTest::newRow("recharge without a reader")  << O::Recharge << false << u8("5")     << false << u8("没有选择读者！");
    QTest::newRow("recharge of 5元")            << O::Recharge << true  << u8("5元")   << false << u8("充值金额输入不是数字！");
    QTest::newRow("refund of nothing")          << O::Refund   << true  << QString()   << false << u8("金额输入不是数字！");
    QTest::newRow("fine beyond the deposit")    << O::Fine     << true  << u8("20.01") << true  << u8("押金余额不够,无法扣除！");
    // clang-format on
}

// The money windows' refusals are errors: the box carries the error icon, and nothing is booked.
void tst_ReaderWindows::moneyErrorsShowTheErrorIcon() {
    QFETCH(AccountOperation, operation);
    QFETCH(bool, pick);
    QFETCH(QString, amount);
    QFETCH(bool, fromDeposit);
    QFETCH(QString, message);
    auto* w = new ReaderMoneyWindow(operation, m_fx->desk(), m_prompts);
    m_windows << w;
    w->show();
    if (pick) {
        press(child<QPushButton>(w, "CmdFind"));
        clickRow(w, u8("R1"));
    }
    child<QLineEdit>(w, "TxtCZJE")->setText(amount);
    if (operation == AccountOperation::Fine) {
        // A fine needs a reason, so the first one is picked; Check1 decides whether the fine comes
        // out of the deposit.
        child<QComboBox>(w, "CboFKYY")->setCurrentIndex(0);
        child<QCheckBox>(w, "Check1")->setChecked(fromDeposit);
    }
    press(child<QPushButton>(w, "cmdAdd"));
    // Exactly one error box and no information box; the balance and the 费用明细 rows show nothing was
    // booked.
    QCOMPARE(m_prompts.alerted, QStringList{message});
    QVERIFY(m_prompts.informed.isEmpty());
    QCOMPARE(balance(db(), u8("R1")), yuan("20"));
    QCOMPARE(count(db(), "费用明细", u8("R1")), 0);
}

void tst_ReaderWindows::emptyCardShowsNoState_data() {
    QTest::addColumn<QString>("window");
    // The row data is the window's object name, which the test uses to choose the window to build.
    QTest::newRow("读者管理") << u8("fDZGL");
    QTest::newRow("读者充值") << u8("fDZCZ");
    QTest::newRow("挂失与解挂") << u8("fDZZX");
}

// Before a reader is picked, and again after the card was cleared, 读者状态 is empty: an empty card
// that reads "正常" looks like a reader in good standing.
void tst_ReaderWindows::emptyCardShowsNoState() {
    QFETCH(QString, window);
    QWidget* w = nullptr;
    if (window == u8("fDZGL")) {
        w = new ReaderWindow(m_fx->desk(), m_prompts, {});
    } else if (window == u8("fDZCZ")) {
        w = new ReaderMoneyWindow(AccountOperation::Recharge, m_fx->desk(), m_prompts);
    } else {
        w = new CardLossWindow(m_fx->desk(), m_prompts);
    }
    m_windows << w;
    w->show();
    auto* state = child<QComboBox>(w, "CboZT");
    QCOMPARE(state->currentText(), QString());
    // R2 is added after the window opened; pressing CmdFind reloads the list, so R2 can be
    // clicked.
    QVERIFY(addReader(db(), u8("R2"), "0", "挂失"));
    press(child<QPushButton>(w, "CmdFind"));
    clickRow(w, u8("R2"));
    QCOMPARE(state->currentText(), u8("挂失"));
    clickRow(w, u8("R1"));
    QCOMPARE(state->currentText(), u8("正常"));
    // Only the recharge window saves here; after the save the card is cleared and the state must
    // be empty again.
    if (window == u8("fDZCZ")) {
        child<QLineEdit>(w, "TxtCZJE")->setText(u8("1"));
        press(child<QPushButton>(w, "cmdAdd"));
        QCOMPARE(m_prompts.informed.last(), u8("保存成功"));
        QCOMPARE(state->currentText(), QString());
    }
}

void tst_ReaderWindows::cardLossButtonsFollowTheState() {
    // R2 is cancelled, so neither button may be enabled for it.
    QVERIFY(addReader(db(), u8("R2"), "0", "注销"));
    auto* w = new CardLossWindow(m_fx->desk(), m_prompts);
    m_windows << w;
    w->show();
    auto* lost = child<QPushButton>(w, "cmdEdit");
    auto* release = child<QPushButton>(w, "CmdJG");
    // No button works before a reader is picked.
    QVERIFY(!lost->isEnabled() && !release->isEnabled());
    press(child<QPushButton>(w, "CmdFind"));
    clickRow(w, u8("R1"));
    QVERIFY(lost->isEnabled() && !release->isEnabled());
    press(lost);
    QCOMPARE(m_prompts.informed.last(), u8("修改成功"));
    // After reporting the loss both buttons stay off until the row is picked again, which reloads
    // R1 as lost and enables only the release button.
    QVERIFY(!lost->isEnabled() && !release->isEnabled());
    clickRow(w, u8("R1"));
    QVERIFY(!lost->isEnabled() && release->isEnabled());
    clickRow(w, u8("R2"));
    QVERIFY(!lost->isEnabled() && !release->isEnabled());
}

void tst_ReaderWindows::grabForReview() {
    // Runs only when a grab folder is set.
    if (lendora::test::grabFolder().isEmpty()) {
        QSKIP("LENDORA_GRAB_DIR names no folder");
    }
    QList<QWidget*> windows{new ReaderWindow(m_fx->desk(), m_prompts, {}),
                            new ReaderTypesDialog(m_fx->desk(), m_prompts, {}),
                            new ReaderMoneyWindow(AccountOperation::Recharge, m_fx->desk(), m_prompts),
                            new ReaderMoneyWindow(AccountOperation::Refund, m_fx->desk(), m_prompts),
                            new ReaderMoneyWindow(AccountOperation::Fine, m_fx->desk(), m_prompts),
                            new CardLossWindow(m_fx->desk(), m_prompts),
                            new ReaderCamera(u8("R1"), m_prompts, {})};
    for (QWidget* w : windows) {
        m_windows << w;
        w->show();
        if (auto* find = w->findChild<QPushButton*>(QStringLiteral("CmdFind"))) {
            press(find);
        }
        // The list of the window named fDZFL gets no click on R1.
        if (w->findChild<QTreeView*>(QStringLiteral("Lvw")) && w->objectName() != u8("fDZFL")) {
            clickRow(w, u8("R1"));
        }
        // Each grab is saved under the window's object name.
        QVERIFY(lendora::test::grabForReview(w, w->objectName()));
    }
}

// Widgets need a full QApplication, unlike the GUI-less reader type tests.
QTEST_MAIN(tst_ReaderWindows)
#include "tst_readerwindows.moc"
