/*
 * Runs the lending, return and renewal windows end to end against a fresh, unseeded test database,
 * typing numbers and pressing Enter the way a barcode scanner does. init seeds one reader type,
 * two readers, four books and a periodical, and fixes the clock at 2024-02-05. It also routes
 * every DeskDialogs request to a handler that records the text and answers with m_answer, so no
 * dialog blocks the run. Each test opens one window through open, which the child, scan and press
 * helpers then act on; cleanup deletes that window, the handler and the database. The last test
 * uses a ShellFixture to switch operators and options while windows stay open.
 */
#include "circulationfixture.h"
#include "core/noticerecorder.h"
#include "lending/circulation/ui/circulationwindows.h"
#include "lending/circulation/ui/deskdialogs.h"
#include "lending/shell/operatoradmin.h"
#include "lending/shell/optionsservice.h"
#include "lending/shell/shellfixture.h"
#include "support/grab.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace circulationtest;
using namespace lendora;
using namespace lendora::circulation;
using lendora::shell::NoticeRecorder;
using lendora::test::MockClock;
using lendora::test::TestDatabase;

namespace {

// Draws a 90×120 picture and encodes it as PNG in memory, giving a reader photo that decodes.
QByteArray pngPhoto() {
    QImage image(90, 120, QImage::Format_RGB32);
    image.fill(QColor(0x4a, 0x7b, 0xb7));
    QPainter p(&image);
    p.setBrush(QColor(0xf2, 0xd0, 0xa9));
    p.drawEllipse(QPoint(45, 45), 24, 28);
    p.drawRoundedRect(15, 80, 60, 50, 20, 20);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The ledger rows as "项目 操作员", in the order they were written.
QStringList ledgerOperators(Database& db) {
    // A failed query logs its error and returns an empty list, which the caller's comparison then
    // rejects.
    lendora::db::Query q(db, u8("SELECT 项目, 操作员 FROM 费用明细 ORDER BY ID"));
    QStringList rows;
    if (!q.exec()) {
        qWarning() << q.error().description;
        return rows;
    }
    while (q.next()) {
        rows << q.text(u8("项目")) + QLatin1Char(' ') + q.text(u8("操作员"));
    }
    return rows;
}

} // namespace

// The three windows end to end, as a barcode scanner drives them: numbers typed and Enter.
class tst_CirculationWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Sets a CJK-capable application font before any window of the run is created.
    void initTestCase() { QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9)); }
    void init();
    void cleanup();

    void lendingByScanner();
    void lendingSaveFailureKeepsTheWindow();
    void photoIsDecodedInMemory_data();
    void photoIsDecodedInMemory();
    void returnAllOpenLoansAndCharge();
    void renewalRefusesALostCardThenRenews();
    void savesBookTheOperatorAndModeOfTheMoment();
    void grabForReview_data();
    void grabForReview();

private:
    Database& db() { return m_db->db(); }
    QWidget* open(QWidget* window);
    template <class T>
    T* child(const char* name) {
        T* widget = m_window->findChild<T*>(QString::fromLatin1(name));
        if (!widget) {
            qWarning() << "no widget" << name;
        }
        return widget;
    }
    void scan(const char* box, const QString& text);
    void press(const char* button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }

    std::unique_ptr<TestDatabase> m_db;
    MockClock m_clock;
    NoticeRecorder m_notices;
    QStringList m_boxes;  // message boxes and questions shown, in order
    bool m_answer = true; // the answer to the next questions
    // A QPointer turns null if the window is destroyed elsewhere, so cleanup's delete is then a
    // no-op.
    QPointer<QWidget> m_window;
};

void tst_CirculationWindows::init() {
    TestDatabase::Options options;
    options.seed = false;
    m_db = std::make_unique<TestDatabase>(options);
    LENDORA_VERIFY_DB(*m_db);
    // Every rent and fine expected below is computed against 2024-02-05.
    m_clock.set(QDateTime(QDate(2024, 2, 5), QTime(9, 0)));
    m_notices.clear();
    m_boxes.clear();
    m_answer = true;
    // The handler replaces the dialogs: it logs each request's text in m_boxes and returns
    // m_answer as the reply.
    DeskDialogs::setHandler([this](const DeskDialogs::Request& r) {
        m_boxes << r.text;
        return m_answer;
    });
    QVERIFY(addType(db(), u8("学生"),
                    {{u8("书籍借出册数"), 3},
                     {u8("书籍每日租金"), money("0.10")},
                     {u8("书籍超期罚款"), money("0.50")},
                     {u8("期刊每日租金"), money("0.20")},
                     {u8("期刊超期罚款"), money("1.00")}}));
    // R001 carries a decodable photo; R002 has no photo and a card marked lost (挂失).
    QVERIFY(addReader(db(), u8("R001"), u8("学生"), {{u8("读者姓名"), u8("林小雨")}, {u8("读者照片"), pngPhoto()}}));
    QVERIFY(addReader(db(), u8("R002"), u8("学生"), {{u8("读者姓名"), u8("王大山")}, {u8("读者状态"), u8("挂失")}}));
    const char* titles[][2] = {{"B1", "红楼梦"}, {"B2", "围城"}, {"B3", "平凡的世界"}, {"B4", "活着"}};
    for (const auto& [number, title] : titles) {
        QVERIFY(addItem(db(), ItemKind::Book, u8(number), 1, 1, {{u8("书籍名称"), u8(title)}}));
    }
    QVERIFY(addItem(db(), ItemKind::Periodical, u8("P1"), 1, 1, {{u8("期刊名称"), u8("读者文摘 2024-01")}}));
}

void tst_CirculationWindows::cleanup() {
    // Deletes the window the test opened, then restores the dialog handler and drops the database
    // so the next init starts clean.
    delete m_window;
    DeskDialogs::resetHandler();
    m_db.reset();
}

QWidget* tst_CirculationWindows::open(QWidget* window) {
    m_window = window;
    window->show();
    // The focus checks made with QTRY_VERIFY need an active window; a window that never activates
    // only logs a warning here.
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowActive(window)) {
        qWarning() << "window not active";
    }
    return window;
}

void tst_CirculationWindows::scan(const char* box, const QString& text) {
    QLineEdit* edit = child<QLineEdit>(box);
    // Clearing first makes each scan replace the box's text rather than append to it; the keys are
    // then typed one by one and ended with Enter.
    edit->clear();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

void tst_CirculationWindows::lendingByScanner() {
    QVERIFY(
        addLoan(db(), ItemKind::Book, u8("R001"), u8("B4"), QDate(2023, 5, 1), QDate(2023, 5, 31), 0, u8("已归还")));
    open(createBorrowWindow(db(), m_clock, m_notices, DeskSession::fixed(u8("张三"), false), nullptr));
    QCOMPARE(m_window->windowTitle(), u8("图书、期刊借出操作"));
    auto* item = child<QLineEdit>("TxtFindBH");
    auto* list = child<QTreeWidget>("LvwJY");
    QVERIFY(!item->isEnabled());

    // The spaces around the card number are trimmed before the lookup, as the next check shows.
    scan("TxtBH", u8(" R001 "));
    QCOMPARE(child<QLineEdit>("TxtBH")->text(), u8("R001"));
    QCOMPARE(child<QLineEdit>("txtXM")->text(), u8("林小雨"));
    QCOMPARE(child<QLineEdit>("txtYE")->text(), u8("100.00"));
    QCOMPARE(child<QLineEdit>("txtBookCount")->text(), u8("3"));
    QCOMPARE(child<QLineEdit>("txtBookRent")->text(), QString()); // the lending window shows no rates
    QVERIFY(!child<QCheckBox>("cekWXZ")->isChecked());
    QVERIFY(item->isEnabled());
    // Once a reader is found, focus moves to the item box; QTRY_VERIFY waits for that to happen.
    QTRY_VERIFY(item->hasFocus());

    scan("TxtFindBH", u8("B1"));
    QCOMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(1), u8("红楼梦"));
    QCOMPARE(list->topLevelItem(0)->text(4), u8("书籍"));
    QVERIFY(item->text().isEmpty());
    QCOMPARE(child<QLineEdit>("txtBookHeld")->text(), u8("1"));

    // A second scan of B1 adds no row: it posts a notice naming row 1, selects that row and leaves
    // the item text selected for the next scan.
    scan("TxtFindBH", u8("B1"));
    QCOMPARE(m_notices.last().text, u8("与列表中的第1项重复！"));
    QCOMPARE(list->currentItem(), list->topLevelItem(0));
    QCOMPARE(item->selectedText(), u8("B1"));

    child<QComboBox>("CboLX")->setCurrentText(u8("期刊"));
    scan("TxtFindBH", u8("P1"));
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(list->topLevelItem(1)->text(4), u8("期刊"));

    // Lent to him before: No keeps the list, Yes adds the book.
    child<QComboBox>("CboLX")->setCurrentText(u8("书籍"));
    // With m_answer false the handler answers No, so B4 is not added.
    m_answer = false;
    scan("TxtFindBH", u8("B4"));
    QCOMPARE(m_boxes.last(), u8("该书您早期借阅过了,还要再借阅吗?"));
    QCOMPARE(list->topLevelItemCount(), 2);
    m_answer = true;
    scan("TxtFindBH", u8("B4"));
    QCOMPARE(list->topLevelItemCount(), 3);

    list->setCurrentItem(list->topLevelItem(1));
    QVERIFY(child<QPushButton>("cmdDel")->isEnabled());
    // Removing the periodical row brings the held periodical count back to 0.
    press("cmdDel");
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(child<QLineEdit>("txtPeriodicalHeld")->text(), u8("0"));

    // Only B1 and B4 remain in the list, so only they get open loans; the form then resets and
    // focus returns to the card box.
    press("cmdSave");
    QCOMPARE(m_boxes.last(), u8("保存成功！"));
    QCOMPARE(openLoans(db(), ItemKind::Book, u8("B1")), 1);
    QCOMPARE(openLoans(db(), ItemKind::Book, u8("B4")), 1);
    QCOMPARE(openLoans(db(), ItemKind::Periodical, u8("P1")), 0);
    QVERIFY(child<QLineEdit>("TxtBH")->text().isEmpty());
    QVERIFY(child<QLineEdit>("txtXM")->text().isEmpty());
    QCOMPARE(list->topLevelItemCount(), 0);
    QVERIFY(!item->isEnabled());
    QTRY_VERIFY(child<QLineEdit>("TxtBH")->hasFocus());
}

void tst_CirculationWindows::lendingSaveFailureKeepsTheWindow() {
    open(createBorrowWindow(db(), m_clock, m_notices, DeskSession::fixed(u8("张三"), false), nullptr));
    press("cmdSave");
    QCOMPARE(m_boxes.last(), u8("没有选择读者！"));
    scan("TxtBH", u8("R001"));
    press("cmdSave");
    QCOMPARE(m_boxes.last(), u8("请输入借出明细！"));
    scan("TxtFindBH", u8("B1"));
    scan("TxtFindBH", u8("B2"));
    // The loans table out of reach for the save, back for the lookup after it (the lookup reads
    // the reader's loans with him).
    QVERIFY(db().exec(u8("ALTER TABLE 书籍借阅记录 RENAME TO 书籍借阅记录_away")).ok());
    press("cmdSave");
    QCOMPARE(m_boxes.last(), u8("保存失败！请检查服务器和网络是否正常！"));
    // B1's remaining count is still 1, so the failed save changed nothing; the window keeps the
    // list and the reader for a retry.
    QCOMPARE(remaining(db(), ItemKind::Book, u8("B1")), 1);
    QCOMPARE(child<QTreeWidget>("LvwJY")->topLevelItemCount(), 2);
    QCOMPARE(child<QLineEdit>("txtXM")->text(), u8("林小雨"));
    QVERIFY(db().exec(u8("ALTER TABLE 书籍借阅记录_away RENAME TO 书籍借阅记录")).ok());

    // A card that is not found empties the reader's fields: nothing can be lent to it.
    scan("TxtBH", u8("NOSUCH"));
    QCOMPARE(m_notices.last().text, u8("没有此借书证号码！"));
    QVERIFY(child<QLineEdit>("txtXM")->text().isEmpty());
    QVERIFY(!child<QLineEdit>("TxtFindBH")->isEnabled());
    // The unknown number is left selected so the next scan replaces it.
    QCOMPARE(child<QLineEdit>("TxtBH")->selectedText(), u8("NOSUCH"));
}

void tst_CirculationWindows::photoIsDecodedInMemory_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("shown");
    QTest::newRow("png") << pngPhoto() << true;
    QTest::newRow("not a picture") << QByteArray("GIF89a broken") << false;
    QTest::newRow("none") << QByteArray() << false;
}

void tst_CirculationWindows::photoIsDecodedInMemory() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, shown);
    // An empty byte array is written as a typed null so the reader has no photo at all, unlike the
    // undecodable GIF bytes.
    QVERIFY(db().exec(u8("UPDATE 读者资料 SET 读者照片 = ? WHERE 读者编号 = ?"),
                      {bytes.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(bytes), u8("R002")})
                .ok());
    open(createReturnWindow(db(), m_clock, m_notices, DeskSession::fixed(u8("张三"), false), nullptr));
    scan("TxtBH", u8("R001")); // a picture first: the next reader must not keep it
    QVERIFY(!child<QLabel>("picPhoto")->pixmap().isNull());
    scan("TxtBH", u8("R002"));
    // Whether R002's label shows a picture depends only on its own bytes; a failed decode or a
    // missing photo must leave it empty rather than keep R001's picture.
    QCOMPARE(!child<QLabel>("picPhoto")->pixmap().isNull(), shown);
}

void tst_CirculationWindows::returnAllOpenLoansAndCharge() {
    for (const char* number : {"B1", "B2"}) {
        // Marks B1 and B2 as lent out with no copy left in the library, matching the two loans
        // added below.
        QVERIFY(
            db().exec(u8("UPDATE 书籍资料 SET 馆内剩余 = 0, 在馆状态 = ? WHERE 书籍编号 = ?"), {u8("借出"), u8(number)})
                .ok());
    }
    QVERIFY(addLoan(db(), ItemKind::Book, u8("R001"), u8("B1"), QDate(2024, 1, 1), QDate(2024, 1, 31)));
    // B2, lent 2024-02-01 and due 2024-03-02, is not late on 2024-02-05: 4 days of rent come to
    // 0.40, with no fine.
    QVERIFY(addLoan(db(), ItemKind::Book, u8("R001"), u8("B2"), QDate(2024, 2, 1), QDate(2024, 3, 2)));
    open(createReturnWindow(db(), m_clock, m_notices, DeskSession::fixed(u8("张三"), false), nullptr));
    QCOMPARE(m_window->windowTitle(), u8("图书、期刊归还操作"));
    // Before any reader is looked up the totals are zero, the rent total in three decimals and the
    // grand total in two.
    QCOMPARE(child<QLabel>("lblZJ")->text(), u8("0.000"));
    QCOMPARE(child<QLabel>("lblHJ")->text(), u8("0.00"));
    QVERIFY(!child<QPushButton>("cmdAll")->isEnabled());

    scan("TxtBH", u8("R001"));
    QCOMPARE(child<QLineEdit>("txtBookRent")->text(), u8("0.10"));
    QCOMPARE(child<QLineEdit>("txtPeriodicalFine")->text(), u8("1.00"));
    QCOMPARE(child<QTreeWidget>("LvwDQ")->topLevelItemCount(), 2);
    QVERIFY(child<QPushButton>("cmdAll")->isEnabled());
    press("cmdAll");
    // The second press adds nothing; each loan already in the list posts a duplicate notice with
    // its row number.
    press("cmdAll");
    auto* list = child<QTreeWidget>("LvwGH");
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(m_notices.texts(), (QStringList{u8("与列表中的第1项重复！"), u8("与列表中的第2项重复！")}));
    const QTreeWidgetItem* first = list->topLevelItem(0);
    QCOMPARE((QStringList{first->text(6), first->text(7), first->text(8), first->text(9), first->text(10)}),
             (QStringList{u8("2024-01-01"), u8("35"), u8("3.00"), u8("5"), u8("2.50")}));
    QCOMPARE(child<QLabel>("lblZJ")->text(), u8("3.400"));
    QCOMPARE(child<QLabel>("lblFK")->text(), u8("2.500"));
    // Rent 3.00 + 0.40 = 3.40 and fine 2.50 make 5.90 in all.
    QCOMPARE(child<QLabel>("lblHJ")->text(), u8("5.90"));

    scan("TxtFindBH", u8("B3"));
    // B3 has no open loan, so the scan is refused with a notice and the list keeps its two rows.
    QCOMPARE(m_notices.last().text, u8("没有借出此编号，请重新输入！"));
    press("cmdSave");
    QCOMPARE(m_boxes.last(), u8("保存成功！"));
    // 100.00 − 5.90 = 94.10, and the rent and the fine are booked as two separate ledger rows.
    QCOMPARE(balance(db(), u8("R001")).toString(), u8("94.10"));
    QCOMPARE(ledger(db(), u8("R001")), (QStringList{u8("租金 3.40"), u8("超期罚款 2.50")}));
    QCOMPARE(list->topLevelItemCount(), 0);
    QCOMPARE(child<QLabel>("lblHJ")->text(), u8("0.00"));
    // After the save the list, the totals and the date field are reset, the date to 2000-01-01.
    QCOMPARE(child<QDateEdit>("dtpYX")->date(), QDate(2000, 1, 1));
}

void tst_CirculationWindows::renewalRefusesALostCardThenRenews() {
    QVERIFY(addLoan(db(), ItemKind::Book, u8("R001"), u8("B1"), QDate(2024, 1, 1), QDate(2024, 1, 31)));
    open(createRenewWindow(db(), m_clock, m_notices, DeskSession::fixed(u8("张三"), false), nullptr));
    QCOMPARE(m_window->windowTitle(), u8("图书、期刊续借操作"));
    // The renewal window has no return-all button and labels its save button 续借.
    QVERIFY(!m_window->findChild<QPushButton*>(u8("cmdAll")));
    QCOMPARE(child<QPushButton>("cmdSave")->text(), u8("续借"));

    scan("TxtBH", u8("R002"));
    scan("TxtFindBH", u8("B1"));
    // The lost card is refused when an item is scanned, not at the card lookup, and focus then
    // goes back to the card box.
    QCOMPARE(m_boxes.last(), u8("该读者已经挂失！不能够续借图书！"));
    QTRY_VERIFY(child<QLineEdit>("TxtBH")->hasFocus());

    scan("TxtBH", u8("R001"));
    scan("TxtFindBH", u8("B1"));
    QCOMPARE(child<QTreeWidget>("LvwGH")->topLevelItemCount(), 1);
    // Renewing B1 on 2024-02-05 shows 3.00 rent plus 5 late days × 0.50, which makes 5.50.
    QCOMPARE(child<QLabel>("lblHJ")->text(), u8("5.50"));
    press("cmdSave");
    QCOMPARE(m_boxes.last(), u8("保存成功！"));
    QCOMPARE(scalar(db(), u8("SELECT 应还日期 FROM 书籍借阅记录")).toDate(), QDate(2024, 2, 10));
    // After the save the due date reads 2024-02-10 and the balance is still 100.00.
    QCOMPARE(balance(db(), u8("R001")).toString(), u8("100.00"));
}

void tst_CirculationWindows::grabForReview_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("lending") << u8("lending");
    QTest::newRow("return") << u8("return");
    QTest::newRow("renewal") << u8("renewal");
}

// A reader and a few rows shown, for a look by eye (support/grab.h).
void tst_CirculationWindows::grabForReview() {
    QFETCH(QString, window);
    // B9 and P9 give the return and renewal windows one open book loan and one open periodical
    // loan for R001.
    QVERIFY(addItem(db(), ItemKind::Book, u8("B9"), 3, 2, {{u8("书籍名称"), u8("三体")}}));
    QVERIFY(addLoan(db(), ItemKind::Book, u8("R001"), u8("B9"), QDate(2024, 1, 1), QDate(2024, 1, 31)));
    QVERIFY(addItem(db(), ItemKind::Periodical, u8("P9"), 1, 0, {{u8("期刊名称"), u8("读者文摘 2023-12")}}));
    QVERIFY(addLoan(db(), ItemKind::Periodical, u8("R001"), u8("P9"), QDate(2024, 1, 20), QDate(2024, 2, 4)));
    if (window == u8("lending")) {
        open(createBorrowWindow(db(), m_clock, m_notices, DeskSession::fixed(u8("张三"), false), nullptr));
        scan("TxtBH", u8("R001"));
        scan("TxtFindBH", u8("B1"));
        scan("TxtFindBH", u8("B2"));
    } else {
        open(window == u8("return")
                 ? createReturnWindow(db(), m_clock, m_notices, DeskSession::fixed(u8("张三"), false), nullptr)
                 : createRenewWindow(db(), m_clock, m_notices, DeskSession::fixed(u8("张三"), false), nullptr));
        scan("TxtBH", u8("R001"));
        // The type combo picks where the scanned number is looked up, so P9 is scanned as a
        // periodical and the combo is set back before B9.
        child<QComboBox>("CboLX")->setCurrentText(u8("期刊"));
        scan("TxtFindBH", u8("P9"));
        child<QComboBox>("CboLX")->setCurrentText(u8("书籍"));
        scan("TxtFindBH", u8("B9"));
    }
    // A clean run shows no message box and no notice; any of them would mean a lookup or an add
    // failed.
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(m_notices.isEmpty());
    const QImage image = m_window->grab().toImage();
    QVERIFY(!image.isNull());
    QVERIFY(!child<QLabel>("picPhoto")->pixmap().isNull());
    QVERIFY(lendora::test::saveForReview(image, window));
}

// The windows stay open through a shift: each save books whoever is logged in at that moment
// (更换操作员) and returns copies under the 馆藏模式 option as 系统设置 left it, not as they were when
// the window opened.
void tst_CirculationWindows::savesBookTheOperatorAndModeOfTheMoment() {
    lendora::test::ShellFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    Database& desk = fx.db();
    // Same day as the other tests, so B2, lent 2023-12-01 and due 2023-12-31, is overdue when it
    // comes back.
    fx.clock().set(QDateTime(QDate(2024, 2, 5), QTime(9, 0)));
    QVERIFY(fx.addOperator(u8("002"), u8("李四"), lendora::db::hashPassword(u8("pw"))));
    fx.logIn(u8("001"));
    const QString admin = fx.desk().CurrentOperatorName();
    QVERIFY(!admin.isEmpty());
    // Holding mode starts off; the test turns it on later while the return window is already open.
    QVERIFY(!fx.desk().options().holdingMode);
    QVERIFY(addType(desk, u8("夜校生"), {{u8("书籍每日租金"), money("0.10")}, {u8("书籍超期罚款"), money("0.50")}}));
    QVERIFY(addReader(desk, u8("R001"), u8("夜校生")));
    QVERIFY(addItem(desk, ItemKind::Book, u8("B1")));
    // B2: two copies, both out; one comes back while the other stays out.
    QVERIFY(addItem(desk, ItemKind::Book, u8("B2"), 2, 0));
    QVERIFY(addLoan(desk, ItemKind::Book, u8("R001"), u8("B2"), QDate(2023, 12, 1), QDate(2023, 12, 31)));

    // Both windows open under 001 with the holding mode off.
    const DeskSession session = deskSession(fx.desk());
    // The unique_ptrs own both windows; open only stores a raw pointer in m_window.
    std::unique_ptr<QWidget> lending(createBorrowWindow(desk, fx.clock(), m_notices, session, nullptr));
    std::unique_ptr<QWidget> returning(createReturnWindow(desk, fx.clock(), m_notices, session, nullptr));

    QVERIFY(lendora::shell::OperatorAdmin(fx.desk()).switchOperator(u8("002"), u8("pw")).switched);
    QCOMPARE(fx.desk().CurrentOperatorName(), u8("李四"));
    open(lending.get());
    scan("TxtBH", u8("R001"));
    scan("TxtFindBH", u8("B1"));
    press("cmdSave");
    QCOMPARE(m_boxes.last(), u8("保存成功！"));
    QCOMPARE(scalar(desk, u8("SELECT 借出操作员 FROM 书籍借阅记录 WHERE 书籍编号 = ?"), {u8("B1")}).toString(),
             u8("李四"));

    lendora::shell::OptionsService options(fx.desk());
    const auto shown = options.open();
    QVERIFY(shown.ok());
    lendora::shell::OptionsForm edited = shown.value();
    edited.options.holdingMode = true;
    // save is given both the form as it was shown and the edited copy.
    QVERIFY(options.save(shown.value(), edited).ok());

    open(returning.get());
    scan("TxtBH", u8("R001"));
    scan("TxtFindBH", u8("B2"));
    press("cmdSave");
    QCOMPARE(m_boxes.last(), u8("保存成功！"));
    QCOMPARE(scalar(desk, u8("SELECT 归还操作员 FROM 书籍借阅记录 WHERE 书籍编号 = ?"), {u8("B2")}).toString(),
             u8("李四"));
    QCOMPARE(shelfState(desk, ItemKind::Book, u8("B2")), u8("在馆")); // one copy back is enough in 馆藏模式
    // Returning the overdue B2 books two ledger rows, rent and fine, both under 李四.
    QCOMPARE(scalar(desk, u8("SELECT COUNT(*) FROM 费用明细 WHERE 操作员 = ?"), {u8("李四")}).toInt(), 2);

    // Back to 001: the same return window books 001.
    QVERIFY(lendora::shell::OperatorAdmin(fx.desk()).switchOperator(u8("001"), u8("001")).switched);
    // Moving the clock to 2024-03-20 makes the return of B1, lent on 2024-02-05, book both a rent
    // row and a fine row.
    fx.clock().set(QDateTime(QDate(2024, 3, 20), QTime(9, 0)));
    scan("TxtBH", u8("R001"));
    scan("TxtFindBH", u8("B1"));
    press("cmdSave");
    QCOMPARE(m_boxes.last(), u8("保存成功！"));
    QCOMPARE(scalar(desk, u8("SELECT 归还操作员 FROM 书籍借阅记录 WHERE 书籍编号 = ?"), {u8("B1")}).toString(), admin);
    QCOMPARE(ledgerOperators(desk),
             (QStringList{u8("租金 李四"), u8("超期罚款 李四"), u8("租金 ") + admin, u8("超期罚款 ") + admin}));
    // The unique_ptrs own the windows, so clearing m_window keeps cleanup from deleting one of
    // them a second time.
    m_window = nullptr;
}

QTEST_MAIN(tst_CirculationWindows)
#include "tst_circulationwindows.moc"
