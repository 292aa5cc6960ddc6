/*
 * Drives the book search, reader search and class statistics windows end to end on a seeded
 * library, with fakes in place of the shell. Notices records every notice, and Lists records what
 * would open a list window or print a report. MockClock pins the current time to 09:30 on kToday.
 * Each slot sets values or keys input into the window, then checks the window's models and buttons
 * and what the fakes recorded. Each slot also saves a screenshot through grabForReview.
 */
#include "lending/reports/ui/fcount.h"
#include "lending/reports/ui/ffinddz.h"
#include "lending/reports/ui/ffindts.h"
#include "searchesfixture.h"
#include "support/grab.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace lendora;
using namespace lendora::reports;
using namespace searchestest;

namespace {

// Keeps each notice instead of displaying it, so tests can inspect the latest one with constLast.
class Notices : public shell::NoticeSink {
public:
    void show(const Notice& notice) override { shown << notice; }
    QList<Notice> shown;
};

// showList returns nullptr, so no list window is ever created; printReport reports success so the
// statistics window sees its report as printed.
class Lists : public SearchLists {
public:
    QWidget* showList(const SearchStatement& statement, const QString& title, bool subtotalsOn) override {
        shown << title;
        subtotals << subtotalsOn;
        last = statement;
        return nullptr;
    }
    bool printReport(const StatisticsReport& report) override {
        reports << report;
        return true;
    }
    QStringList shown;
    QList<bool> subtotals;
    SearchStatement last;
    QList<StatisticsReport> reports;
};

void shoot(QWidget& w, const QString& name) {
    QVERIFY(lendora::test::grabForReview(&w, name));
}

} // namespace

// The search and statistics windows end to end on the small library.
class TestSearchWindows : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TestDatabase> m_db;
    // A fixed time makes the ranges the windows compute repeatable; the quarter check below relies
    // on kToday falling in the first quarter of 2026.
    test::MockClock m_clock{QDateTime(kToday, QTime(9, 30))};
    Notices m_notices;
    Lists m_lists;

private Q_SLOTS:
    void init() {
        m_db = std::make_unique<test::TestDatabase>();
        LENDORA_VERIFY_DB(*m_db);
        QVERIFY(buildLibrary(m_db->db()));
        m_notices.shown.clear();
        // The fakes are members that outlive each slot, so their records are cleared here along
        // with the fresh database.
        m_lists = {};
    }
    void cleanup() { m_db.reset(); }

    void bookSearchFillsListAndBigView() {
        fFindTS w({m_db->db(), m_clock, m_notices, m_lists}, {});
        w.resize(1000, 600);
        w.findChild<QLineEdit*>(QStringLiteral("txtMC"))->setText(u8("红"));
        w.findChild<QLineEdit*>(QStringLiteral("txtBH"))->setText(u8("B"));
        // Enter in the name box empties the number box and searches.
        QTest::keyClick(w.findChild<QLineEdit*>(QStringLiteral("txtMC")), Qt::Key_Return);
        QCOMPARE(w.findChild<QLineEdit*>(QStringLiteral("txtBH"))->text(), QString());
        QCOMPARE(w.listModel()->rowCount(), 1);
        QVERIFY(w.bigViewButton()->isEnabled());
        shoot(w, QStringLiteral("fFindTS"));
        w.bigViewButton()->click();
        // The list window's title is built from the typed title fragment.
        QCOMPARE(m_lists.shown, QStringList{u8("查找含‘红’的图书")});
        // Once the result has been handed to the list window, the big view button is turned off.
        QVERIFY(!w.bigViewButton()->isEnabled());

        // Nothing found: the list empties and the notice says so; the big view stays off.
        w.findChild<QLineEdit*>(QStringLiteral("txtMC"))->setText(u8("没有这本书"));
        w.findButton()->click();
        QCOMPARE(w.listModel()->rowCount(), 0);
        QCOMPARE(m_notices.shown.constLast(), (Notice{u8("没有找到书籍资料!"), 3000, Sound::Information}));
        QVERIFY(!w.bigViewButton()->isEnabled());
    }

    void readerSearchShowsLoansAndDetails() {
        fFindDZ w({m_db->db(), m_clock, m_notices, m_lists}, {u8("计算机系"), u8("中文系")}, {u8("学生"), u8("教师")});
        w.resize(1000, 650);
        QCOMPARE(w.search(), SearchOutcome::Kind::Rows);
        QCOMPARE(w.listModel()->rowCount(), 3);
        int r3 = -1;
        for (int r = 0; r < 3; ++r) {
            // The order of the rows is not fixed, so R003's row is found by its key in column 0.
            if (w.listModel()->row(r).value(0) == u8("R003")) {
                r3 = r;
            }
        }
        w.chooseRow(r3);
        QCOMPARE(w.highlightedRow(), r3);
        // Choosing R003 fills the loans list with its two current loans.
        QCOMPARE(w.loansList()->model()->rowCount(), 2);
        QVERIFY(w.loansViewButton()->isEnabled());
        shoot(w, QStringLiteral("fFindDZ"));
        w.loansViewButton()->click();
        QCOMPARE(m_lists.shown, QStringList{u8("当前借阅查询结果")});
        // The loans list opens with subtotals on.
        QCOMPARE(m_lists.subtotals, QList<bool>{true});

        w.showRowDetails(r3);
        const int lines = static_cast<int>(m_notices.shown.constLast().text.count(QLatin1Char('\n')));
        // The detail notice has one line for each column but the first, as rowDetailNotice lays it
        // out.
        QCOMPARE(lines, w.listModel()->columnCount() - 1);

        // Clearing the window empties both lists and turns the loans button off again.
        w.clear();
        QCOMPARE(w.listModel()->rowCount(), 0);
        QCOMPARE(w.loansList()->model()->rowCount(), 0);
        QVERIFY(!w.loansViewButton()->isEnabled());
    }

    void classStatisticsGoToThePreview() {
        fCountFLTJ w({m_db->db(), m_clock, m_notices, m_lists, u8("管理员")});
        w.resize(520, 240);
        w.chooseRange(RangeOption::Quarter);
        // From 09:30 on 2026-03-02, the quarter option runs from 1 January 00:00 to 31 March
        // 23:59.
        QCOMPARE(rangeText(w.range().start), u8("2026-01-01 00:00"));
        QCOMPARE(rangeText(w.range().end), u8("2026-03-31 23:59"));
        shoot(w, QStringLiteral("fCountFLTJ"));
        QVERIFY(w.count());
        QCOMPARE(m_lists.reports.size(), 1);
        QCOMPARE(m_lists.reports.constFirst().title, u8("图书分类统计"));
        // The footer's first line carries the operator name passed to the window.
        QCOMPARE(m_lists.reports.constFirst().footer.constFirst(), u8("打单: 管理员"));
    }
};

// A full application is needed here because the tests build and click real widgets.
QTEST_MAIN(TestSearchWindows)
#include "tst_searchwindows.moc"
