/*
 * Drives the cataloguing desk main window end to end against a fake catalogue server and one
 * shared test database. Each case gets a fresh window and server from init, with both item tables
 * emptied, the numbering reset, and the window's prompts routed into lists so messages and
 * questions are asserted instead of shown. Helpers script the fake server's search, record, cover
 * and picture answers. They then start a lookup through the request box or its button and wait
 * until the window reports that no lookup is running. Data-driven cases compare one named control
 * per row through shown(), which reads the text of whatever editor that control is.
 */
#include "cataloguing/desk/tbasicdm.h"
#include "cataloguing/desk/tfra_mygrid.h"
#include "cataloguing/desk/tfrm_main.h"
#include "cataloguing/desk/tmarcgridview.h"
#include "core/ui/application.h"
#include "db/database.h"
#include "fakes/fakecatalogue.h"
#include "fakes/fakecataloguepages.h"
#include "support/grab.h"
#include "support/testdatabase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using catalix::desk::DeskPrompts;
using catalix::desk::TBasicDm;
using catalix::desk::TFrm_main;
using lendora::fakes::FakeCatalogue;
using lendora::fakes::FakeResponse;
using lendora::test::MockClock;
using lendora::test::TestDatabase;
namespace pages = lendora::fakes::pages;

namespace {

// Isbn and Issn are the requests the fake server is scripted to answer. SetNumber is the set that
// the search page points to, and records are then fetched under it by six-digit entries such as
// 000001.
const QString Isbn = u"9787511588876"_s;
const QString Issn = u"1000-1234"_s;
const QString SetNumber = u"052443"_s;

// A book record with every subfield the form takes.
QList<pages::DisplayRow> bookRows() {
    // Rows are in display order. Index 5 is the 2001 title row that onlyTheFirstRecordFillsTheForm
    // overwrites to build a second record, so inserting a row before it would change which field
    // that test alters.
    return {
        {u"FMT"_s, u" BK"_s},
        {u"LDR"_s, u" -----nam0 22-----   450 "_s},
        {u"001"_s, u" 011528318"_s},
        {u"010"_s, u"|a 978-7-5115-8887-6 |d CNY48.00"_s},
        {u"1010 "_s, u"|a chi"_s},
        {u"2001 "_s, u"|a 诗情“话”意 |e 跨文化交际视角看《红楼梦》 |f 于红著 |i 诗词卷"_s},
        {u"210"_s, u"|a 北京 |c 人民日报出版社 |d 2026"_s},
        {u"215"_s, u"|a 312页 |d 24cm |e 光盘1张"_s},
        {u"2252 "_s, u"|a 红学研究丛书"_s},
        {u"330"_s, u"|a 本书从跨文化交际的视角研究《红楼梦》英译本中的诗词。"_s},
        {u"606 0"_s, u"|a 红楼梦 |x 诗歌研究"_s},
        {u"606 0"_s, u"|a 诗词 |x 英语"_s},
        {u"690"_s, u"|a I207.411 |v 5"_s},
        {u"701 0"_s, u"|a 于红 |4 著"_s},
        {u"SYS"_s, u" 011528318"_s},
    };
}

// A periodical record: two 610 and two 327 fields, whose values the form joins.
QList<pages::DisplayRow> periodicalRows() {
    // The 011 row carries both the ISSN and the price CNY15.00 that the form shows as 15.00. The
    // 210 row adds the $b address that the book record lacks.
    return {
        {u"FMT"_s, u" SE"_s},
        {u"LDR"_s, u" -----nas0 22-----   450 "_s},
        {u"001"_s, u" 000123456"_s},
        {u"011"_s, u"|a 1000-1234 |d CNY15.00"_s},
        {u"091"_s, u"|a 62-1016/C"_s},
        {u"092"_s, u"|a CN |b 54-17"_s},
        {u"2001 "_s, u"|a 读者"_s},
        {u"210"_s, u"|a 兰州 |b 读者大道568号 |c 读者杂志社 |d 1981-"_s},
        {u"215"_s, u"|a 64页 |d 26cm |e 增刊"_s},
        {u"314"_s, u"|a 胡亚权主编"_s},
        {u"326"_s, u"|a 半月刊"_s},
        {u"327"_s, u"|a 卷首语"_s},
        {u"327"_s, u"|a 文苑"_s},
        {u"610"_s, u"|a 综合性期刊"_s},
        {u"610"_s, u"|a 文摘"_s},
        {u"690"_s, u"|a Z89 |v 5"_s},
        {u"SYS"_s, u" 000123456"_s},
    };
}

// Returns what a control displays by trying each editor type in turn. The spin box is formatted
// with two decimals, so a value of 48 reads "48.00". Any other widget, or a null pointer from a
// failed lookup, yields an empty string, which fails against a non-empty expectation.
QString shown(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        return line->text();
    }
    if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
        return memo->toPlainText();
    }
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(w)) {
        return QString::number(spin->value(), 'f', 2);
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        return combo->currentText();
    }
    return {};
}

} // namespace

// Each case starts from init's fresh window, with prompts captured in m_messages and m_questions
// and answered from m_answers. Cases script the fake server before acting and read results from
// named controls, the database or the server's recorded requests.
class TestCatalixWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void bookLookupFillsTheForm_data();
    void bookLookupFillsTheForm();
    void periodicalLookupFillsTheForm_data();
    void periodicalLookupFillsTheForm();
    void lookupWithoutRecord_data();
    void lookupWithoutRecord();
    void blankRequestDoesNothing();
    void onlyTheFirstRecordFillsTheForm();
    void lookupStopsAtTheFirstUsableRecord();
    void clearCancelsTheLookup();
    void lateCoverStaysWithItsLookup_data();
    void lateCoverStaysWithItsLookup();
    void fullWidthRequestIsLookedUp();
    void clearKeepsNumberAndSite();
    void storedIsbnQuestion_data();
    void storedIsbnQuestion();
    void saveShowsTheNextNumberAndTodaysRow();
    void savePeriodicalFromTheWindow();
    void refusedSaveKeepsTheForm();
    void copyOptionsSwitchTheSequenceMode();
    void catalogueUnreachable();
    void windowFitsA900PixelScreen();

private:
    // Finds a control by object name anywhere under the window. On a miss it logs the name and
    // returns null, so the log names the control before the caller dereferences the null pointer.
    template <class T = QWidget>
    T* child(const char* name) {
        T* w = m_window->findChild<T*>(QLatin1String(name));
        if (w == nullptr) {
            qWarning() << "no control" << name;
        }
        return w;
    }
    // Scripts a search for Isbn that returns a single-record page pointing at SetNumber. Entry
    // 000001 of that set then returns the given rows as a MARC display page.
    void answerBook(const QList<pages::DisplayRow>& rows) {
        m_server->answerSearch(
            Isbn, FakeResponse::html(pages::singleRecordPage(m_server->origin(), m_server->sessionId, SetNumber)));
        m_server->answerRecord(SetNumber, u"000001"_s, FakeResponse::html(pages::marcDisplayPage(rows)));
    }
    // The periodical counterpart of answerBook: it uses the ISSN request and periodicalRows under
    // the same set and entry.
    void answerPeriodical() {
        m_server->answerSearch(
            Issn, FakeResponse::html(pages::singleRecordPage(m_server->origin(), m_server->sessionId, SetNumber)));
        m_server->answerRecord(SetNumber, u"000001"_s, FakeResponse::html(pages::marcDisplayPage(periodicalRows())));
    }
    // The cover document links an image under /spic/, while the picture itself is answered under
    // /mpic/. Its bytes, tinyGif(), are what saved rows and bookCover() are later compared with.
    void answerCover() {
        const QString href = m_server->origin() + u"/spic/s1.jpg"_s;
        m_server->answerCover(
            Isbn, {200, "text/xml", pages::coverDocument({u"<link href=\"%1\" rel=\"image\"/>"_s.arg(href)})});
        m_server->answerPicture(u"/mpic/s1.jpg"_s, {200, "image/gif", pages::tinyGif()});
    }
    // Pressing Return in the request box starts the lookup. qWaitFor returns false after 15 s if a
    // lookup never ends. It also returns true at once when no lookup was started, as with a blank
    // request.
    bool lookUpBook(const QString& request = Isbn) {
        child<QLineEdit>("edt_isbn")->setText(request);
        QTest::keyClick(child("edt_isbn"), Qt::Key_Return);
        return QTest::qWaitFor([this] { return !m_window->lookupRunning(); }, 15000);
    }
    // The periodical lookup is started with its button rather than Return, then waited for in the
    // same way as the book lookup.
    bool lookUpPeriodical() {
        child<QLineEdit>("edt_issn")->setText(Issn);
        child<QPushButton>("btn_issn")->click();
        return QTest::qWaitFor([this] { return !m_window->lookupRunning(); }, 15000);
    }
    // Saves a screenshot under the given name. QVERIFY here returns only from this helper, so the
    // calling case goes on after a failed grab, though the failure is recorded.
    void shoot(const QString& name) { QVERIFY(lendora::test::grabForReview(m_window.get(), name)); }

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TBasicDm> m_dm;
    std::unique_ptr<FakeCatalogue> m_server;
    std::unique_ptr<TFrm_main> m_window;
    // The clock's date is the real current date, so rows stamped with m_clock.now() fall on today.
    // The reload case relies on such a row showing in the grid after loadToday.
    MockClock m_clock{QDateTime(QDate::currentDate(), QTime(9, 30))};
    QStringList m_messages; // title|text of every box shown
    QList<bool> m_answers;  // the next answers to questions
    // The title|text of every question asked, in order, filled by the question prompt set in init.
    QStringList m_questions;
};

// One database for the suite (making one per case is slow on the server); every case starts from
// empty item tables and the same numbering.
void TestCatalixWindow::initTestCase() {
    m_db = std::make_unique<TestDatabase>();
    LENDORA_VERIFY_DB(*m_db);
    // The data module gets its own connection from openAnother, while the cases read and write
    // through m_db->db(). Both connections see the same tables.
    m_dm = std::make_unique<TBasicDm>(m_db->openAnother());
}

void TestCatalixWindow::cleanupTestCase() {
    // Torn down in reverse order of creation, so the data module's connection goes before the
    // database that gave it.
    m_dm.reset();
    m_db.reset();
}

void TestCatalixWindow::init() {
    QVERIFY(m_db->db().exec(u"DELETE FROM 书籍资料"_s));
    QVERIFY(m_db->db().exec(u"DELETE FROM 期刊资料"_s));
    // With prefix TS, width 8 and current number 15, the first generated book number is TS000015:
    // eight characters counting the prefix. The periodical settings give 00007, then 00008 after a
    // save.
    QVERIFY(m_db->db().exec(
        u"UPDATE system SET 书籍编号前缀 = 'TS', 书籍编号后缀 = '', 书籍编号宽度 = 8, 当前书籍编号 = 15, "
        u"期刊编号前缀 = '', 期刊编号后缀 = '', 期刊编号宽度 = 5, 当前期刊编号 = 7"_s));
    // A new server for each case keeps scripted answers and recorded requests from carrying over
    // between cases.
    m_server = std::make_unique<FakeCatalogue>();
    QVERIFY(m_server->listen());
    catalix::opac::CatalogueSettings settings;
    settings.host = m_server->host();
    settings.port = m_server->port();
    // The catalogue-silent row of lookupWithoutRecord runs into this 3000 ms time-out. That is
    // well inside the 15 s the lookup helpers wait.
    settings.timeoutMs = 3000;
    // Both the cover service and its images point at the fake server, so answerCover and
    // answerPicture serve them.
    settings.coverHost = m_server->hostAndPort();
    settings.coverImageHost = m_server->hostAndPort();
    m_window = std::make_unique<TFrm_main>(*m_dm, m_clock, settings);
    m_messages.clear();
    m_questions.clear();
    m_answers.clear();
    // Questions take queued answers from m_answers in order, and answer false once the queue is
    // empty, so an unexpected question is refused. Messages are only recorded, never shown.
    DeskPrompts prompts;
    prompts.question = [this](QWidget*, const QString& title, const QString& text) {
        m_questions << title + u'|' + text;
        return m_answers.isEmpty() ? false : m_answers.takeFirst();
    };
    prompts.message = [this](QWidget*, QMessageBox::Icon, const QString& title, const QString& text) {
        m_messages << title + u'|' + text;
    };
    m_window->setPrompts(prompts);
    // FormShow starts connecting to the catalogue. The book button is enabled once the connection
    // is made, which can take up to 10 s, and the title then reports the connection.
    m_window->FormShow(true);
    QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>("btn_nlc")->isEnabled(), 10000);
    QVERIFY(child<QPushButton>("btn_issn")->isEnabled());
    QCOMPARE(m_window->windowTitle(), u"Catalix，----已经连接服务器，可以进行图书自动录入"_s);
}

void TestCatalixWindow::cleanup() {
    // The window is dropped before the server it talks to.
    m_window.reset();
    m_server.reset();
}

// Each row names a control and the text it must show after looking up bookRows(). Row names give
// the source field and subfield.
void TestCatalixWindow::bookLookupFillsTheForm_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("expected");

    // clang-format off
    QTest::newRow("010 $a as ISBN-13")     << u"edt_isbn1"_s   << Isbn;
    QTest::newRow("200 $a title")          << u"edt_titile"_s  << u"诗情“话”意"_s;
    QTest::newRow("200 $f author")         << u"edt_author"_s  << u"于红著"_s;
    // The record's "CNY48.00" reaches the box as 48.00, without the currency letters.
    QTest::newRow("010 $d price")          << u"edt_price"_s   << u"48.00"_s;
    QTest::newRow("215 $a pages")          << u"edt_page"_s    << u"312页"_s;
    QTest::newRow("215 $d size")           << u"edt_kb"_s      << u"24cm"_s;
    QTest::newRow("606 $a class name")     << u"edt_fhm"_s     << u"红楼梦"_s;
    QTest::newRow("690 $a class number")   << u"edt_flh"_s     << u"I207.411"_s;
    QTest::newRow("330 $a summary")        << u"memo_text"_s   << u"本书从跨文化交际的视角研究《红楼梦》英译本中的诗词。"_s;
    QTest::newRow("200 $i volume")         << u"edt_fjh"_s     << u"诗词卷"_s;
    QTest::newRow("225 $a series")         << u"edt_csm"_s     << u"红学研究丛书"_s;
    QTest::newRow("210 $d date")           << u"edt_pubdate"_s << u"2026"_s;
    QTest::newRow("606 $a subject")        << u"edt_subject"_s << u"红楼梦"_s;
    QTest::newRow("210 $a place")          << u"edt_cbd"_s     << u"北京"_s;
    QTest::newRow("215 $e attachment")     << u"edt_atta"_s    << u"光盘1张"_s;
    QTest::newRow("210 $c publisher")      << u"edt_cbs"_s     << u"人民日报出版社"_s;
    // numbering follows the class number
    QTest::newRow("book-sequence number")  << u"edt_zch"_s     << u"1"_s;
    // The call number joins the class number and the sequence number: I207.411 + "/" + 1 gives
    // I207.411/1.
    QTest::newRow("call number")           << u"edt_ssh"_s     << u"I207.411/1"_s;
    // not from the record
    QTest::newRow("copies")                << u"edt_fb"_s      << u"1"_s;
    QTest::newRow("kind")                  << u"edt_wxlx"_s    << u"图书"_s;
    // The request box is emptied once a lookup has filled the form.
    QTest::newRow("the request box")       << u"edt_isbn"_s    << QString();
    // clang-format on
}

void TestCatalixWindow::bookLookupFillsTheForm() {
    QFETCH(QString, control);
    QFETCH(QString, expected);
    answerBook(bookRows());
    answerCover();
    QVERIFY(lookUpBook());
    // Any message shown during a successful lookup fails the case, and the messages are printed in
    // the failure.
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    // The row's control name is turned into the Latin-1 name that findChild is given.
    QCOMPARE(shown(child(control.toLatin1().constData())), expected);
    QVERIFY(child<QPushButton>("btn_nlc")->isEnabled());
    // The record as it came is in the MARC view, with its verification outcome below.
    auto* view = child<catalix::desk::TMarcGridView>("MarcView_book");
    // bookRows() has 15 rows, so more than 10 in the view shows the whole record was loaded rather
    // than a fragment.
    QVERIFY(view->rowCount() > 10);
    QVERIFY(child<QListWidget>("MarcMessages_book")->count() > 0);
    // The cover arrives on its own after the lookup has ended, so it is polled for up to 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->bookCover().isEmpty(), 5000);
    // The screenshot is taken once per suite run, on a single data row, rather than for each
    // control.
    if (qstrcmp(QTest::currentDataTag(), "200 $a title") == 0) {
        m_window->resize(1280, 900);
        shoot(u"catalix-book-lookup"_s);
    }
}

void TestCatalixWindow::periodicalLookupFillsTheForm_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("expected");

    // clang-format off
    QTest::newRow("011 $a ISSN")            << u"edt_issn1"_s        << Issn;
    QTest::newRow("200 $a title")           << u"edt_issntitle"_s    << u"读者"_s;
    QTest::newRow("314 $a editor")          << u"edt_issnauthor"_s   << u"胡亚权主编"_s;
    QTest::newRow("011 $d price")           << u"edt_issnprice"_s    << u"15.00"_s;
    QTest::newRow("215 $a pages")           << u"edt_issnpage"_s     << u"64页"_s;
    QTest::newRow("215 $d size")            << u"edt_issnkb"_s       << u"26cm"_s;
    // Both 610 $a values are joined with no separator: 综合性期刊 followed by 文摘.
    QTest::newRow("all 610 $a joined")      << u"edt_issnflm"_s      << u"综合性期刊文摘"_s;
    QTest::newRow("690 $a class number")    << u"edt_issnflh"_s      << u"Z89"_s;
    QTest::newRow("210 $c publisher")       << u"edt_issncbs"_s      << u"读者杂志社"_s;
    QTest::newRow("all 327 $a joined")      << u"Memo_issn_text"_s   << u"卷首语文苑"_s;
    QTest::newRow("326 $a frequency")       << u"edt_issn_kq"_s      << u"半月刊"_s;
    QTest::newRow("091 $a unified number")  << u"edt_issn_tysh"_s    << u"62-1016/C"_s;
    // The subject box takes only the first 610 $a, unlike the joined class-name box.
    QTest::newRow("first 610 $a subject")   << u"edt_issn_subject"_s << u"综合性期刊"_s;
    QTest::newRow("210 $a place")           << u"edt_issn_cbd"_s     << u"兰州"_s;
    QTest::newRow("210 $b address")         << u"edt_issn_address"_s << u"读者大道568号"_s;
    QTest::newRow("092 $b postal code")     << u"edt_issn_yfdh"_s    << u"54-17"_s;
    QTest::newRow("215 $e attachment")      << u"edt_issn_atta"_s    << u"增刊"_s;
    QTest::newRow("book-sequence number")   << u"edt_issn_zch"_s     << u"1"_s;
    // The call number follows the same rule as for books: Z89 + "/" + 1.
    QTest::newRow("call number")            << u"edt_issn_ssh"_s     << u"Z89/1"_s;
    // clang-format on
}

void TestCatalixWindow::periodicalLookupFillsTheForm() {
    QFETCH(QString, control);
    QFETCH(QString, expected);
    answerPeriodical();
    QVERIFY(lookUpPeriodical());
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    QCOMPARE(shown(child(control.toLatin1().constData())), expected);
    // Exactly one search was sent, and it carried the ISSN.
    QCOMPARE(m_server->searchedRequests(), QStringList{Issn});
}

void TestCatalixWindow::lookupWithoutRecord_data() {
    QTest::addColumn<bool>("book");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QString>("message");

    // clang-format off
    QTest::newRow("book not found")       << true  << false << u"提示|未找到该书籍资料！  "_s;
    QTest::newRow("periodical not found") << false << false << u"提示|未找到该期刊资料！  "_s;
    QTest::newRow("catalogue silent")     << true  << true  << u"提示|连接服务器超时，请检查网络后重试！"_s;
    // clang-format on
}

void TestCatalixWindow::lookupWithoutRecord() {
    QFETCH(bool, book);
    QFETCH(bool, silent);
    QFETCH(QString, message);
    if (silent) {
        // Only the catalogue-silent row scripts a search answer. That answer leads to the time-out
        // message rather than the not-found one.
        m_server->answerSearch(Isbn, {200, "text/html", {}, 0, true});
    }
    QVERIFY(book ? lookUpBook() : lookUpPeriodical());
    QCOMPARE(m_messages, QStringList{message});
    // After a failed lookup, the button that started it is enabled again and the title box is left
    // empty.
    QVERIFY(child<QPushButton>(book ? "btn_nlc" : "btn_issn")->isEnabled());
    QCOMPARE(child<QLineEdit>(book ? "edt_titile" : "edt_issntitle")->text(), QString());
}

// A request of spaces only sends no search and shows no message. Text already in the form stays,
// and lookUpBook still returns true because no lookup ran.
void TestCatalixWindow::blankRequestDoesNothing() {
    child<QLineEdit>("edt_titile")->setText(u"未动"_s);
    QVERIFY(lookUpBook(u"   "_s));
    QVERIFY(m_server->searchedRequests().isEmpty());
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(child<QLineEdit>("edt_titile")->text(), u"未动"_s);
}

void TestCatalixWindow::onlyTheFirstRecordFillsTheForm() {
    m_server->answerSearch(
        Isbn, FakeResponse::html(pages::hitListPage(m_server->origin(), m_server->sessionId, SetNumber, 2)));
    QList<pages::DisplayRow> second = bookRows();
    // Only the second hit's title and author differ, so a form showing the first record's values
    // proves the second did not overwrite it.
    second[5].content = u"|a 第二条记录 |f 别人著"_s;
    m_server->answerRecord(SetNumber, u"000001"_s, FakeResponse::html(pages::marcDisplayPage(bookRows())));
    m_server->answerRecord(SetNumber, u"000002"_s, FakeResponse::html(pages::marcDisplayPage(second)));
    QVERIFY(lookUpBook());
    // label34 must read 1, together with the first record's title and author.
    QCOMPARE(child<QLabel>("label34")->text(), u"1"_s);
    QCOMPARE(child<QLineEdit>("edt_titile")->text(), u"诗情“话”意"_s);
    QCOMPARE(child<QLineEdit>("edt_author")->text(), u"于红著"_s);
}

// A hit list of hundreds once had every hit fetched in turn, each with its own time-out, while the
// desk waited. The form takes the first usable record: the lookup stops there.
void TestCatalixWindow::lookupStopsAtTheFirstUsableRecord() {
    // A hit list of five entries under SetNumber. Each entry is scripted separately below.
    m_server->answerSearch(
        Isbn, FakeResponse::html(pages::hitListPage(m_server->origin(), m_server->sessionId, SetNumber, 5)));
    // The first hit holds no usable record, the second does, the rest would never answer.
    m_server->answerRecord(SetNumber, u"000001"_s, FakeResponse::html(u"<html>kein Datensatz</html>"_s));
    m_server->answerRecord(SetNumber, u"000002"_s, FakeResponse::html(pages::marcDisplayPage(bookRows())));
    for (const QString& entry : {u"000003"_s, u"000004"_s, u"000005"_s}) {
        m_server->answerRecord(SetNumber, entry, {200, "text/html", {}, 0, true});
    }
    QVERIFY(lookUpBook());
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    QCOMPARE(child<QLineEdit>("edt_titile")->text(), u"诗情“话”意"_s);
    // Collects the six characters after "set_entry=" (ten characters long) in each request the
    // server received. The list holds exactly 000001 and 000002, so entries 3 to 5 were never
    // asked for.
    QStringList recordPages;
    for (const QByteArray& target : m_server->targets()) {
        if (target.contains("set_entry=")) {
            recordPages << QString::fromLatin1(target.mid(target.indexOf("set_entry=") + 10, 6));
        }
    }
    QCOMPARE(recordPages, (QStringList{u"000001"_s, u"000002"_s}));
}

// 清空 while a lookup runs gives the desk back at once, and the record that arrives afterwards fills
// nothing.
void TestCatalixWindow::clearCancelsTheLookup() {
    answerBook(bookRows());
    // Entry 000001 is scripted again with a 1500 ms delay, replacing the prompt answer that
    // answerBook set.
    FakeResponse slow = FakeResponse::html(pages::marcDisplayPage(bookRows()));
    slow.delayMs = 1500;
    m_server->answerRecord(SetNumber, u"000001"_s, slow);
    child<QLineEdit>("edt_isbn")->setText(Isbn);
    // Clicking the button does not wait, so the lookup is checked while it is still running and
    // its button is disabled.
    child<QPushButton>("btn_nlc")->click();
    QVERIFY(m_window->lookupRunning());
    QVERIFY(!child<QPushButton>("btn_nlc")->isEnabled());
    // Clearing ends the lookup at once: no wait comes between the click and the checks that
    // follow.
    child<QPushButton>("ButtonClear")->click();
    QVERIFY(!m_window->lookupRunning());
    QVERIFY(child<QPushButton>("btn_nlc")->isEnabled());
    child<QLineEdit>("edt_titile")->setText(u"手工录入的书"_s);
    // Waits 2500 ms, past the 1500 ms delay, so the late record has arrived. The hand-typed title
    // must still be there and the author box empty.
    QTest::qWait(2500);
    QCOMPARE(child<QLineEdit>("edt_titile")->text(), u"手工录入的书"_s);
    QCOMPARE(child<QLineEdit>("edt_author")->text(), QString());
    QVERIFY(m_messages.isEmpty());
    // The desk looks up again as usual.
    m_server->answerRecord(SetNumber, u"000001"_s, FakeResponse::html(pages::marcDisplayPage(bookRows())));
    QVERIFY(lookUpBook());
    QCOMPARE(child<QLineEdit>("edt_author")->text(), u"于红著"_s);
}

// A cover comes from the cover service while the lookup runs. It belongs to the lookup that asked
// for it: once the form holds something else (清空 and a book typed by hand, a save, a row reloaded
// from the grid, a stored book, another lookup) a cover still on its way is dropped, never shown or
// saved with another book.
void TestCatalixWindow::lateCoverStaysWithItsLookup_data() {
    QTest::addColumn<QString>("first"); // the ISBN looked up, whose cover is slow
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("coverShown");

    // No search is scripted for this ISBN, so its lookup finds nothing. Its cover is still
    // scripted, through the first column.
    const QString notInCatalogue = u"9787040048803"_s;
    // clang-format off
    QTest::newRow("nothing done: it arrives")        << Isbn           << u"none"_s      << true;
    QTest::newRow("not found, 清空, typed and saved") << notInCatalogue << u"clearSave"_s << false;
    QTest::newRow("清空, typed by hand")             << Isbn           << u"clear"_s     << false;
    QTest::newRow("a save")                          << Isbn           << u"save"_s      << false;
    QTest::newRow("a row from the grid")             << Isbn           << u"reload"_s    << false;
    QTest::newRow("a stored book")                   << Isbn           << u"stored"_s    << false;
    QTest::newRow("another lookup")                  << Isbn           << u"lookup"_s    << false;
    // clang-format on
}

void TestCatalixWindow::lateCoverStaysWithItsLookup() {
    QFETCH(QString, first);
    QFETCH(QString, action);
    QFETCH(bool, coverShown);
    const QString other = u"9787532788552"_s; // not in the catalogue, no cover
    // A stored book dated by the mock clock. It is the row that loadToday puts in the grid for the
    // reload case, and the match for 9787115431356 in the stored case.
    QVERIFY(m_db->db().exec(u"INSERT INTO 书籍资料 (书籍编号, 书籍名称, 标准ISBN, 入库时间) VALUES (?, ?, ?, ?)"_s,
                            {u"TS000001"_s, u"馆藏旧书"_s, u"978-7-115-43135-6"_s, m_clock.now()}));
    m_window->loadToday();
    answerBook(bookRows());
    const QString href = m_server->origin() + u"/spic/s1.jpg"_s;
    m_server->answerCover(first,
                          {200, "text/xml", pages::coverDocument({u"<link href=\"%1\" rel=\"image\"/>"_s.arg(href)})});
    // The picture is answered slowly, so the lookup ends while the cover is still on its way, as
    // the next check asserts.
    m_server->answerPicture(u"/mpic/s1.jpg"_s, {200, "image/gif", pages::tinyGif(), 2000});
    QVERIFY(lookUpBook(first));
    QVERIFY(m_window->bookCover().isEmpty()); // still on its way

    if (action == u"clear"_s || action == u"clearSave"_s) {
        child<QPushButton>("ButtonClear")->click();
        child<QLineEdit>("edt_titile")->setText(u"手工录入的书"_s);
    } else if (action == u"save"_s) {
        // A number is generated before saving, since a save needs one.
        child<QPushButton>("ButtonSCBH")->click();
        child<QPushButton>("ButtonSave")->click();
        QCOMPARE(m_messages, QStringList{u"恭喜|保存成功！"_s});
    } else if (action == u"reload"_s) {
        QCOMPARE(m_window->bookGrid()->proxy()->rowCount(), 1);
        // Emitting rowActivated with the grid's first row loads the stored book, as a double click
        // would.
        emit m_window->bookGrid()->rowActivated(m_window->bookGrid()->model()->row(0));
        QCOMPARE(child<QLineEdit>("edt_titile")->text(), u"馆藏旧书"_s);
    } else if (action == u"stored"_s) {
        // Queues yes for the stored-ISBN question that this lookup raises.
        m_answers << true;
        QVERIFY(lookUpBook(u"9787115431356"_s));
        QCOMPARE(child<QLineEdit>("edt_titile")->text(), u"馆藏旧书"_s);
    } else if (action == u"lookup"_s) {
        QVERIFY(lookUpBook(other));
    }
    if (coverShown) {
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->bookCover().isEmpty(), 8000);
    } else {
        // Waits 3000 ms, longer than the picture's delay, so a cover that was going to be taken
        // would have been.
        QTest::qWait(3000);
    }
    QCOMPARE(!m_window->bookCover().isEmpty(), coverShown);
    QCOMPARE(!child<QLabel>("img_book")->pixmap().isNull(), coverShown);
    if (action == u"clearSave"_s) {
        // The hand-typed book has no class number, so a call number is typed before saving.
        child<QPushButton>("ButtonSCBH")->click();
        child<QLineEdit>("edt_ssh")->setText(u"I/1"_s);
        child<QPushButton>("ButtonSave")->click();
        QCOMPARE(m_messages.last(), u"恭喜|保存成功！"_s);
    }
    if (action == u"save"_s || action == u"clearSave"_s) {
        // Two rows without a cover are the stored book and the new save, so the late picture was
        // not saved with either.
        QCOMPARE(m_db->db().scalar(u"SELECT COUNT(*) FROM 书籍资料 WHERE 封面图片 IS NULL"_s).value().toInt(), 2);
    }
}

// Full-width digits of a Chinese input method are the same ISBN: it is looked up, and its cover
// fetched, as the plain one.
void TestCatalixWindow::fullWidthRequestIsLookedUp() {
    answerBook(bookRows());
    // A search is scripted for the hyphenated plain form, and it is the only request expected. The
    // full-width digits and dash are converted but the hyphens are kept.
    m_server->answerSearch(u"978-7-5115-8887-6"_s, FakeResponse::html(pages::singleRecordPage(
                                                       m_server->origin(), m_server->sessionId, SetNumber)));
    answerCover();
    QVERIFY(lookUpBook(u"９７８－７－５１１５－８８８７－６"_s));
    QCOMPARE(m_server->searchedRequests(), QStringList{u"978-7-5115-8887-6"_s});
    QCOMPARE(child<QLineEdit>("edt_titile")->text(), u"诗情“话”意"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->bookCover().isEmpty(), 5000);
    // The form's ISBN box shows the plain form once it is left.
    auto* box = child<QLineEdit>("edt_isbn1");
    // Leaving the form's ISBN box turns full-width digits into the 13 plain digits of Isbn.
    box->setText(u"９７８７５１１５８８８７６"_s);
    emit box->editingFinished();
    QCOMPARE(box->text(), Isbn);
}

void TestCatalixWindow::clearKeepsNumberAndSite() {
    auto* site = child<QComboBox>("cbo_gcbm");
    QVERIFY(site->count() > 0);
    // Picks the last site, so the check below shows the choice survives clearing rather than
    // falling back to the first entry.
    site->setCurrentIndex(site->count() - 1);
    const QString chosenSite = site->currentText();
    child<QLineEdit>("edt_no")->setText(u"TS000020"_s);
    child<QLineEdit>("edt_titile")->setText(u"书"_s);
    child<QLineEdit>("edt_fb")->setText(u"5"_s);
    child<QLineEdit>("edt_isbn")->setText(Isbn);
    child<QCheckBox>("chk_logout")->setChecked(true);
    child<QPushButton>("ButtonClear")->click();
    QCOMPARE(child<QLineEdit>("edt_no")->text(), u"TS000020"_s);
    QCOMPARE(site->currentText(), chosenSite);
    QCOMPARE(child<QLineEdit>("edt_titile")->text(), QString());
    // Copies return to 1, the logout box is unchecked, status returns to 在馆, and cbo_bm has
    // nothing selected (index -1).
    QCOMPARE(child<QLineEdit>("edt_fb")->text(), u"1"_s);
    QCOMPARE(child<QLineEdit>("edt_isbn")->text(), QString());
    QVERIFY(!child<QCheckBox>("chk_logout")->isChecked());
    QCOMPARE(child<QComboBox>("cbo_status")->currentText(), u"在馆"_s);
    QCOMPARE(child<QComboBox>("cbo_bm")->currentIndex(), -1);
}

void TestCatalixWindow::storedIsbnQuestion_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("searched");

    // clang-format off
    QTest::newRow("yes reloads the stored book")  << Isbn                    << true  << u"馆藏旧书"_s     << QStringList{};
    // Answering no sends the catalogue search, and the record's title fills the form.
    QTest::newRow("no asks the catalogue")        << Isbn                    << false << u"诗情“话”意"_s << QStringList{Isbn};
    QTest::newRow("stored with hyphens")          << u"978-7-5115-8887-6"_s << true  << u"馆藏旧书"_s     << QStringList{};
    // A stored ISBN-10 matches the ISBN-13 request, just as the hyphenated form does.
    QTest::newRow("stored as ISBN-10")            << u"7-5115-8887-5"_s     << true  << u"馆藏旧书"_s     << QStringList{};
    // clang-format on
}

void TestCatalixWindow::storedIsbnQuestion() {
    QFETCH(QString, stored);
    QFETCH(bool, answer);
    QFETCH(QString, title);
    QFETCH(QStringList, searched);
    QVERIFY(m_db->db().exec(
        u"INSERT INTO 书籍资料 (书籍编号, 书籍名称, 标准ISBN, 印刷版面, 作者信息) VALUES (?, ?, ?, ?, ?)"_s,
        {u"TS000001"_s, u"馆藏旧书"_s, stored, u"横排"_s, QVariant()}));
    answerBook(bookRows());
    child<QLineEdit>("edt_no")->setText(u"TS000015"_s);
    child<QLineEdit>("edt_author")->setText(u"手填作者"_s);
    // One queued answer for the single question expected below.
    m_answers << answer;
    QVERIFY(lookUpBook());
    QCOMPARE(m_questions, QStringList{u"系统提示|数据库中相同的ISBN，是否调出该图书资料！?"_s});
    QCOMPARE(child<QLineEdit>("edt_titile")->text(), title);
    // Answering yes reloads the stored book without sending any search.
    QCOMPARE(m_server->searchedRequests(), searched);
    // The stored number never replaces the one being prepared; a null column leaves its box.
    QCOMPARE(child<QLineEdit>("edt_no")->text(), u"TS000015"_s);
    QCOMPARE(child<QLineEdit>("edt_author")->text(), answer ? u"手填作者"_s : u"于红著"_s);
}

void TestCatalixWindow::saveShowsTheNextNumberAndTodaysRow() {
    answerBook(bookRows());
    answerCover();
    QVERIFY(lookUpBook());
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->bookCover().isEmpty(), 5000);
    // Generating a number shows TS000015. After the save it moves on to TS000016, and the form and
    // cover are emptied.
    child<QPushButton>("ButtonSCBH")->click();
    QCOMPARE(child<QLineEdit>("edt_no")->text(), u"TS000015"_s);
    child<QPushButton>("ButtonSave")->click();
    QCOMPARE(m_messages, QStringList{u"恭喜|保存成功！"_s});
    QCOMPARE(child<QLineEdit>("edt_no")->text(), u"TS000016"_s);
    QCOMPARE(child<QLineEdit>("edt_titile")->text(), QString());
    QVERIFY(m_window->bookCover().isEmpty());

    auto* grid = m_window->bookGrid();
    QCOMPARE(grid->proxy()->rowCount(), 1);
    const QVariantHash row = grid->model()->row(0);
    QCOMPARE(row.value(u"书籍编号"_s).toString(), u"TS000015"_s);
    // The saved row holds the cover bytes that came from the fake picture answer.
    QCOMPARE(row.value(u"封面图片"_s).toByteArray(), pages::tinyGif());
    // The price column's footer shows 48.00 for the one saved row.
    QCOMPARE(grid->footerText(grid->model()->columnIndex(u"价格"_s)), u"48.00"_s);
    m_window->resize(1280, 900);
    shoot(u"catalix-book-saved"_s);

    // A double click brings the saved row back into the form, number and cover included.
    emit grid->rowActivated(row);
    QCOMPARE(child<QLineEdit>("edt_no")->text(), u"TS000015"_s);
    QCOMPARE(child<QLineEdit>("edt_titile")->text(), u"诗情“话”意"_s);
    QCOMPARE(child<QLineEdit>("edt_ssh")->text(), u"I207.411/1"_s);
    QCOMPARE(m_window->bookCover(), pages::tinyGif());
}

void TestCatalixWindow::savePeriodicalFromTheWindow() {
    answerPeriodical();
    QVERIFY(lookUpPeriodical());
    child<QPushButton>("ButtonSCBHQK")->click();
    // The periodical number comes from init's numbering: width 5, current 7.
    QCOMPARE(child<QLineEdit>("edt_issnno")->text(), u"00007"_s);
    child<QLineEdit>("edt_issnkc")->setText(u"12"_s);
    child<QPushButton>("ButtonSave2")->click();
    QCOMPARE(m_messages, QStringList{u"恭喜|保存成功！"_s});
    QCOMPARE(child<QLineEdit>("edt_issnno")->text(), u"00008"_s);
    QCOMPARE(m_window->periodicalGrid()->proxy()->rowCount(), 1);
    emit m_window->periodicalGrid()->rowActivated(m_window->periodicalGrid()->model()->row(0));
    QCOMPARE(child<QLineEdit>("edt_issnkc")->text(), u"12"_s);
    QCOMPARE(child<QLineEdit>("edt_issnflm")->text(), u"综合性期刊文摘"_s);
    // Switches the first tab widget to index 1 before the screenshot.
    m_window->findChild<QTabWidget*>()->setCurrentIndex(1);
    m_window->resize(1280, 900);
    shoot(u"catalix-periodical"_s);
}

void TestCatalixWindow::refusedSaveKeepsTheForm() {
    // TS00015 has seven characters where numbering gives eight. The save is refused, the form is
    // kept and nothing is written.
    child<QLineEdit>("edt_no")->setText(u"TS00015"_s);
    child<QLineEdit>("edt_titile")->setText(u"书"_s);
    child<QLineEdit>("edt_ssh")->setText(u"I/1"_s);
    child<QPushButton>("ButtonSave")->click();
    QCOMPARE(m_messages, QStringList{u"错误|请输入有效图书条码！"_s});
    QCOMPARE(child<QLineEdit>("edt_titile")->text(), u"书"_s);
    QCOMPARE(m_db->db().scalar(u"SELECT COUNT(*) FROM 书籍资料"_s).value().toInt(), 0);
}

void TestCatalixWindow::copyOptionsSwitchTheSequenceMode() {
    // Each copy option selects a sequence mode: radioFB4 checks RadioZCH2 and radioFB1 checks
    // RadioZCH1.
    child<QRadioButton>("radioFB4")->click();
    QVERIFY(child<QRadioButton>("RadioZCH2")->isChecked());
    child<QRadioButton>("radioFB1")->click();
    QVERIFY(child<QRadioButton>("RadioZCH1")->isChecked());
    child<QRadioButton>("radioFB5")->click();
    child<QLineEdit>("edt_no")->setText(u"TS000015"_s);
    child<QLineEdit>("edt_titile")->setText(u"三册书"_s);
    child<QLineEdit>("edt_flh")->setText(u"K82"_s);
    // setText alone does not recompute the numbers. Typing 1 appends to the class number, making
    // K821 and the call number K821/1.
    QTest::keyClick(child("edt_flh"), Qt::Key_1); // typing recomputes the numbers
    QCOMPARE(child<QLineEdit>("edt_ssh")->text(), u"K821/1"_s);
    child<QPushButton>("ButtonSave")->click();
    QCOMPARE(m_messages, QStringList{u"恭喜|保存成功！"_s});
    // Three copies are saved as TS000015 to TS000017, so the next number is TS000018 and the grid
    // holds three rows.
    QCOMPARE(child<QLineEdit>("edt_no")->text(), u"TS000018"_s);
    QCOMPARE(m_window->bookGrid()->proxy()->rowCount(), 3);
}

void TestCatalixWindow::catalogueUnreachable() {
    // The fake server is dropped, and a second window is built on the stack against a port where
    // nothing answers, with a 1000 ms time-out.
    m_server.reset();
    catalix::opac::CatalogueSettings settings;
    settings.host = u"127.0.0.1"_s;
    settings.port = 9; // nobody listens
    settings.timeoutMs = 1000;
    TFrm_main window(*m_dm, m_clock, settings);
    window.FormShow(true);
    // The title is polled until it reports the failure. Then both lookup buttons must stay
    // disabled.
    QTRY_VERIFY_WITH_TIMEOUT(window.windowTitle().endsWith(u"！！"_s), 10000);
    QCOMPARE(window.windowTitle(), u"Catalix，----无法连接服务器！无法进行图书自动录入！！"_s);
    QVERIFY(!window.findChild<QPushButton*>(u"btn_nlc"_s)->isEnabled());
    QVERIFY(!window.findChild<QPushButton*>(u"btn_issn"_s)->isEnabled());
}

// On a 1440×900 screen whose panel takes 40 pixels at the top, the window and its title bar stay
// on the screen, and the forms still have the room they need.
void TestCatalixWindow::windowFitsA900PixelScreen() {
    // The usable area is 1440×860 starting at y 40. The window, extended by the title bar
    // allowance, must fit inside it, and a failure prints the extended rectangle.
    const QRect available(0, 40, 1440, 860);
    lendora::db::ui::fitToArea(m_window.get(), available);
    const int titleBar = lendora::db::ui::titleBarAllowance(m_window.get());
    const QRect withTitle(m_window->pos(), m_window->size() + QSize(0, titleBar));
    QVERIFY2(
        available.contains(withTitle),
        qPrintable(
            u"%1,%2 %3x%4"_s.arg(withTitle.x()).arg(withTitle.y()).arg(withTitle.width()).arg(withTitle.height())));
    // Fitting must not shrink the window below its minimum size hint.
    QVERIFY(m_window->height() >= m_window->minimumSizeHint().height());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    shoot(u"fitted-900"_s);
}

// QTEST_MAIN supplies main and the application object. The .moc include is needed because a
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestCatalixWindow)
#include "tst_catalix_window.moc"
