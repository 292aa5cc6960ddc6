/*
 * Tests the desk grid against a small test database. initTestCase stores four books once, and init
 * builds a fresh grid for each case, opens the fixed statement and attaches a model tester to the
 * proxy. Each case drives the grid through the header's filter boxes, header clicks, the proxy's
 * sort keys or the view's selection. It then reads back the rows the proxy shows, the footer sums
 * or the clipboard. The tester is parented to the grid, so cleanup's reset of m_grid disposes of
 * both.
 */
#include "cataloguing/desk/tfra_mygrid.h"
#include "core/money.h"
#include "db/bootstrap.h"
#include "db/schema.h"
#include "support/testdatabase.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using catalix::desk::TFra_MyGrid;
using catalix::desk::TGridProxy;
using lendora::Money;
using lendora::test::TestDatabase;

namespace {

// The Column enum indexes this SELECT list by position, so reordering the columns here means
// reordering the enum too.
const QString Statement = u"SELECT 书籍编号, 书籍名称, 作者信息, 价格, 馆藏总量 FROM 书籍资料 ORDER BY 书籍编号"_s;
enum Column { Number, Title, Author, Price, Copies };

} // namespace

// The grid of today's entries: local filter and sort over the loaded rows, sums of what is shown.
class TestCatalixGrid : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void filterAsTyped_data();
    void filterAsTyped();
    void sortOnTitles();
    void copyTakesTheSelectedRows();
    void failingStatementLeavesTheGridEmpty();

private:
    // Types text into a filter box a character at a time, as the keyboard would.
    void type(int column, const QString& text) {
        // Inserting one character at a time gives the box one edit per character. Empty text
        // inserts nothing and leaves the filter blank.
        QLineEdit* box = m_grid->header()->filterBox(column);
        for (const QChar c : text) {
            box->insert(QString(c));
        }
    }
    QStringList shownNumbers() const {
        QStringList numbers;
        // Collects the Number column of every row the proxy shows, in display order, so one
        // comparison checks filtering and sorting together.
        for (int r = 0; r < m_grid->proxy()->rowCount(); ++r) {
            numbers << m_grid->proxy()->index(r, Number).data().toString();
        }
        return numbers;
    }

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TFra_MyGrid> m_grid;
};

// The rows are made once; every case gets a fresh grid over them.
void TestCatalixGrid::initTestCase() {
    m_db = std::make_unique<TestDatabase>();
    LENDORA_VERIFY_DB(*m_db);
    const struct {
        const char16_t* number;
        const char16_t* title;
        const char16_t* author;
        const char* price;
        int copies;
    } books[] = {
        {u"B1", u"红楼梦", u"曹雪芹", "10", 2},
        {u"B2", u"红楼梦诗词研究", u"于红", "9.5", 1},
        {u"B3", u"水浒传", u"施耐庵", "25.80", 3},
        {u"B4", u"西游记", u"吴承恩", "48", 1},
    };
    // Each price string goes through Money::parse, so the column gets a Money value rather than a
    // double.
    for (const auto& b : books) {
        QVERIFY(lendora::db::insertRow(m_db->db(), *lendora::db::findTable(u"书籍资料"_s),
                                       {{u"书籍编号"_s, QString::fromUtf16(b.number)},
                                        {u"书籍名称"_s, QString::fromUtf16(b.title)},
                                        {u"作者信息"_s, QString::fromUtf16(b.author)},
                                        {u"价格"_s, QVariant::fromValue(*Money::parse(QLatin1String(b.price)))},
                                        {u"馆藏总量"_s, b.copies}}));
    }
}

void TestCatalixGrid::cleanupTestCase() {
    m_db.reset();
}

void TestCatalixGrid::init() {
    m_grid = std::make_unique<TFra_MyGrid>();
    m_grid->resize(900, 300);
    // The connection must be set up before OpenDataSet can load anything.
    QVERIFY(m_grid->InitConnStr(m_db->config()));
    QVERIFY(m_grid->OpenDataSet(Statement, {}, false).ok());
    // Because the tester's parent is the grid, it needs no delete of its own. In QtTest mode, any
    // inconsistent model signal fails the running case.
    new QAbstractItemModelTester(m_grid->proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest, m_grid.get());
}

void TestCatalixGrid::cleanup() {
    m_grid.reset();
}

void TestCatalixGrid::filterAsTyped_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("priceSum");
    QTest::addColumn<QString>("copiesSum");

    // clang-format off
    QTest::newRow("nothing typed")         << int(Title)  << QString()  << QStringList{u"B1"_s, u"B2"_s, u"B3"_s, u"B4"_s} << u"93.30"_s << u"7"_s;
    // Both B1 and B2 have 红楼 in their title. Their prices are 10 + 9.5 = 19.50 and their copies
    // are 2 + 1 = 3. With nothing typed, the sums are 93.30 and 7.
    QTest::newRow("part of a title")       << int(Title)  << u"红楼"_s  << QStringList{u"B1"_s, u"B2"_s}                 << u"19.50"_s << u"3"_s;
    // The typed "25.8" matches B3's price as the grid shows it, 25.80.
    QTest::newRow("amount as shown")       << int(Price)  << u"25.8"_s  << QStringList{u"B3"_s}                          << u"25.80"_s << u"3"_s;
    // When no row is left, the sums read 0.00 and 0, not an empty string.
    QTest::newRow("nothing matches")       << int(Author) << u"鲁迅"_s  << QStringList{}                                 << u"0.00"_s  << u"0"_s;
    // clang-format on
}

void TestCatalixGrid::filterAsTyped() {
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    QFETCH(QString, priceSum);
    QFETCH(QString, copiesSum);
    type(column, typed);
    QCOMPARE(shownNumbers(), shown);
    QCOMPARE(m_grid->footerText(Price), priceSum);
    QCOMPARE(m_grid->footerText(Copies), copiesSum);
    // Title is not summed, so its footer stays empty.
    QCOMPARE(m_grid->footerText(Title), QString());
    // Reloading keeps what was typed in force.
    QVERIFY(m_grid->OpenDataSet(Statement, {}, false).ok());
    QCOMPARE(shownNumbers(), shown);
}

void TestCatalixGrid::sortOnTitles() {
    // A click on a title sorts by it, amounts as numbers (9.5 before 10); a second click turns it round.
    emit m_grid->header()->sectionClicked(Price);
    // Numeric order is 9.5, 10, 25.80, 48. Sorted as text, "10" would come before "9.5".
    QCOMPARE(shownNumbers(), (QStringList{u"B2"_s, u"B1"_s, u"B3"_s, u"B4"_s}));
    emit m_grid->header()->sectionClicked(Price);
    QCOMPARE(shownNumbers(), (QStringList{u"B4"_s, u"B3"_s, u"B1"_s, u"B2"_s}));
    // Several keys: copies ascending, then price descending among equal copies.
    m_grid->proxy()->toggleSort(Copies, false);
    // Rows with one copy are B2 (9.5) and B4 (48), and price descending puts B4 first. B1 (2
    // copies) and B3 (3 copies) follow.
    m_grid->proxy()->setSortKeys({{Copies, Qt::AscendingOrder}, {Price, Qt::DescendingOrder}});
    QCOMPARE(shownNumbers(), (QStringList{u"B4"_s, u"B2"_s, u"B1"_s, u"B3"_s}));
    // The Copies key stays in force, and only the price direction turns, so B2 now comes before
    // B4.
    m_grid->proxy()->toggleSort(Price, true);
    QCOMPARE(shownNumbers(), (QStringList{u"B2"_s, u"B4"_s, u"B1"_s, u"B3"_s}));
    // Sorting and filtering together.
    type(Title, u"红"_s);
    QCOMPARE(shownNumbers(), (QStringList{u"B2"_s, u"B1"_s}));
}

void TestCatalixGrid::copyTakesTheSelectedRows() {
    QTableView* view = m_grid->DBGridEh1();
    // A fresh grid is unsorted, so view row 1 is the second row in 书籍编号 order, B2.
    view->selectRow(1);
    QCOMPARE(m_grid->currentRow().value(u"书籍编号"_s).toString(), u"B2"_s);
    m_grid->copySelection();
    // The first line holds the column names, then each row follows with tab-separated values. The
    // price comes out as 9.50, with two decimals.
    QCOMPARE(QApplication::clipboard()->text(),
             u"书籍编号\t书籍名称\t作者信息\t价格\t馆藏总量\nB2\t红楼梦诗词研究\t于红\t9.50\t1"_s);
}

void TestCatalixGrid::failingStatementLeavesTheGridEmpty() {
    QVERIFY(!m_grid->OpenDataSet(u"SELECT 没有的列 FROM 书籍资料"_s, {}, true).ok());
    // The four rows that init loaded are gone after the failed open.
    QCOMPARE(m_grid->proxy()->rowCount(), 0);
    QVERIFY(m_grid->currentRow().isEmpty());
}

QTEST_MAIN(TestCatalixGrid)
#include "tst_catalix_grid.moc"
