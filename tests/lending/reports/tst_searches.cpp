/*
 * Each test slot gets a freshly seeded library database from init, which cleanup discards
 * afterwards. Each data table pairs a criteria struct with the keys expected back. The test slot
 * turns the criteria into a statement for the database's dialect and compares the keys that
 * rowKeys reads from the chosen columns. The later slots check how runSearch sorts a result into
 * found, not found, overflowing or failed, and how rowDetailNotice lays out one row.
 */
#include "lending/reports/searchservice.h"
#include "lending/reports/searchstatements.h"
#include "searchesfixture.h"

#include <QTest>

using namespace lendora;
using namespace lendora::reports;
using namespace searchestest;

// These declarations let QTest::addColumn and QFETCH carry the criteria structs and DocumentKind
// as row data; without them the data tables below cannot hold these types.
Q_DECLARE_METATYPE(lendora::reports::BookCriteria)
Q_DECLARE_METATYPE(lendora::reports::PeriodicalCriteria)
Q_DECLARE_METATYPE(lendora::reports::ReaderCriteria)
Q_DECLARE_METATYPE(lendora::reports::LoanCriteria)
Q_DECLARE_METATYPE(lendora::reports::LedgerCriteria)
Q_DECLARE_METATYPE(lendora::reports::DocumentKind)

// The search windows' statements on a small library: criteria in, rows out, on both engines.
class TestSearches : public QObject {
    Q_OBJECT

private:
    // Created in init and destroyed in cleanup, so rows one slot reads never depend on what
    // another slot did.
    std::unique_ptr<test::TestDatabase> m_db;

    // The leading true ticks the range; a range with false there is skipped entirely, as the
    // unticked row under books shows.
    static DateSpan span(QDate from, QDate to) { return {true, from, to}; }

private Q_SLOTS:
    void init() {
        m_db = std::make_unique<test::TestDatabase>();
        LENDORA_VERIFY_DB(*m_db);
        // buildLibrary seeds the fixed readers, books, periodicals, loans and ledger rows that
        // every expected key list in this class refers to.
        QVERIFY(buildLibrary(m_db->db()));
    }
    void cleanup() { m_db.reset(); }

    void books_data() {
        QTest::addColumn<BookCriteria>("criteria");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("ordered");
        // Starts from default criteria and applies one change, so each row states only the fields
        // it sets; the defaults alone match everything, as the first row shows.
        const auto c = [](auto change) {
            BookCriteria criteria;
            change(criteria);
            return criteria;
        };
        // The result of default criteria, reused by the rows whose criteria must turn out to have
        // no effect.
        const QStringList all{u8("B001"), u8("B002"), u8("B003")};
        // clang-format off
        QTest::newRow("nothing typed: every book with a number") << BookCriteria{} << all << false;
        QTest::newRow("title fragment") << c([](BookCriteria& x) { x.title = u8("楼"); }) << QStringList{u8("B001")} << false;
        // The quote must reach the match as plain text, so B002 is found instead of the statement
        // breaking on the apostrophe.
        QTest::newRow("a quote is an ordinary character") << c([](BookCriteria& x) { x.title = u8("Tom's"); }) << QStringList{u8("B002")} << false;
        // Typed wildcards are passed through: % spans any run of characters and _ exactly one, so
        // both 红%梦 and 红_梦 reach B001.
        QTest::newRow("percent keeps its meaning") << c([](BookCriteria& x) { x.title = u8("红%梦"); }) << QStringList{u8("B001")} << false;
        QTest::newRow("underscore keeps its meaning") << c([](BookCriteria& x) { x.title = u8("红_梦"); }) << QStringList{u8("B001")} << false;
        // No engine treats the backslash as an escape here, so the pattern 红\楼 matches no title
        // and the list is empty.
        QTest::newRow("a backslash is an ordinary character on both engines") << c([](BookCriteria& x) { x.title = u8("红\\楼"); }) << QStringList{} << false;
        QTest::newRow("number fragment") << c([](BookCriteria& x) { x.number = u8("003"); }) << QStringList{u8("B003")} << false;
        QTest::newRow("class number contains") << c([](BookCriteria& x) { x.classNumber = u8("P3"); }) << QStringList{u8("B002")} << false;
        // All filled fields must hold at once; each one narrows the result, and B001 is the only
        // book meeting all six.
        QTest::newRow("several criteria together") << c([](BookCriteria& x) { x.author = u8("曹"); x.binding = u8("平装"); x.isbn = u8("B00"); x.publisher = u8("人民"); x.className = u8("文学"); x.title = u8("红"); }) << QStringList{u8("B001")} << false;
        QTest::newRow("lent") << c([](BookCriteria& x) { x.state = ShelfState::Lent; }) << QStringList{u8("B002")} << false;
        QTest::newRow("on the shelf") << c([](BookCriteria& x) { x.state = ShelfState::OnShelf; }) << QStringList{u8("B001"), u8("B003")} << false;
        QTest::newRow("withdrawn") << c([](BookCriteria& x) { x.state = ShelfState::Withdrawn; }) << QStringList{u8("B003")} << false;
        // A one-day range still takes in B003, accessioned during 2026-03-01, so the end bound has
        // to cover that whole day rather than stop at its midnight.
        QTest::newRow("accession range keeps its whole last day") << c([](BookCriteria& x) { x.accessioned = span(QDate(2026, 3, 1), QDate(2026, 3, 1)); }) << QStringList{u8("B003")} << false;
        QTest::newRow("accession range over two days") << c([](BookCriteria& x) { x.accessioned = span(QDate(2026, 2, 10), QDate(2026, 3, 1)); }) << QStringList{u8("B002"), u8("B003")} << false;
        QTest::newRow("unticked range is ignored") << c([](BookCriteria& x) { x.accessioned = {false, QDate(2000, 1, 1), QDate(2000, 1, 2)}; }) << all << false;
        // The publication column is compared as text against the range's dates; only B002 falls
        // inside 2020.
        QTest::newRow("publication date compared as text") << c([](BookCriteria& x) { x.published = span(QDate(2020, 1, 1), QDate(2020, 12, 31)); }) << QStringList{u8("B002")} << false;
        // Only the sort rows pass ordered as true, so that rowKeys keeps the row sequence and the
        // descending order B003, B002, B001 is checked.
        QTest::newRow("sorted by number descending") << c([](BookCriteria& x) { x.sortColumn = u8("书籍编号"); x.descending = true; }) << QStringList{u8("B003"), u8("B002"), u8("B001")} << true;
        // A sort column that is not one of the known column names is dropped rather than written
        // into the statement, so the search still runs and returns every book.
        QTest::newRow("a sort column not in the list is ignored") << c([](BookCriteria& x) { x.sortColumn = u8("书籍编号; DROP TABLE 书籍资料"); }) << all << false;
        // clang-format on
    }
    void books() {
        QFETCH(BookCriteria, criteria);
        QFETCH(QStringList, expected);
        QFETCH(bool, ordered);
        // Column 0 carries the book number, which is the key compared here.
        QCOMPARE(rowKeys(m_db->db(), bookSearch(m_db->db().dialect(), criteria), {0}, ordered), expected);
    }

    void periodicals_data() {
        QTest::addColumn<PeriodicalCriteria>("criteria");
        QTest::addColumn<QStringList>("expected");
        const auto c = [](auto change) {
            PeriodicalCriteria criteria;
            change(criteria);
            return criteria;
        };
        // clang-format off
        QTest::newRow("all") << PeriodicalCriteria{} << QStringList{u8("P001"), u8("P002")};
        // A fragment of the issue text; 2025- picks out P002 alone.
        QTest::newRow("issue") << c([](PeriodicalCriteria& x) { x.issue = u8("2025-"); }) << QStringList{u8("P002")};
        QTest::newRow("volume") << c([](PeriodicalCriteria& x) { x.volume = u8("50"); }) << QStringList{u8("P001")};
        QTest::newRow("editor and class") << c([](PeriodicalCriteria& x) { x.editor = u8("另"); x.classNumber = u8("I"); }) << QStringList{u8("P002")};
        QTest::newRow("lent") << c([](PeriodicalCriteria& x) { x.state = ShelfState::Lent; }) << QStringList{u8("P001")};
        QTest::newRow("accessioned today at 08:00") << c([](PeriodicalCriteria& x) { x.accessioned = span(kToday, kToday); }) << QStringList{u8("P001")};
        // clang-format on
    }
    void periodicals() {
        QFETCH(PeriodicalCriteria, criteria);
        QFETCH(QStringList, expected);
        // Called without the ordered flag, relying on rowKeys' default; the expected list is
        // already in key order.
        QCOMPARE(rowKeys(m_db->db(), periodicalSearch(m_db->db().dialect(), criteria), {0}), expected);
    }

    void readers_data() {
        QTest::addColumn<ReaderCriteria>("criteria");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("ordered");
        const auto c = [](auto change) {
            ReaderCriteria criteria;
            change(criteria);
            return criteria;
        };
        // clang-format off
        QTest::newRow("all") << ReaderCriteria{} << QStringList{u8("R001"), u8("R002"), u8("R003")} << false;
        QTest::newRow("women only") << c([](ReaderCriteria& x) { x.sex = u8("女"); }) << QStringList{u8("R002"), u8("R003")} << false;
        QTest::newRow("department and type") << c([](ReaderCriteria& x) { x.department = u8("计算机系"); x.readerType = u8("学生"); }) << QStringList{u8("R001"), u8("R003")} << false;
        // Department is compared whole, not as a fragment: 计算机 finds nothing, although 计算机系 finds
        // R001 and R003 above.
        QTest::newRow("department matches exactly") << c([](ReaderCriteria& x) { x.department = u8("计算机"); }) << QStringList{} << false;
        QTest::newRow("lost card") << c([](ReaderCriteria& x) { x.status = u8("挂失"); }) << QStringList{u8("R002")} << false;
        QTest::newRow("name fragment") << c([](ReaderCriteria& x) { x.name = u8("李"); }) << QStringList{u8("R002")} << false;
        QTest::newRow("note contains") << c([](ReaderCriteria& x) { x.note = u8("班"); }) << QStringList{u8("R001")} << false;
        QTest::newRow("sorted by number descending") << c([](ReaderCriteria& x) { x.sortColumn = u8("读者编号"); x.descending = true; }) << QStringList{u8("R003"), u8("R002"), u8("R001")} << true;
        // clang-format on
    }
    void readers() {
        QFETCH(ReaderCriteria, criteria);
        QFETCH(QStringList, expected);
        QFETCH(bool, ordered);
        QCOMPARE(rowKeys(m_db->db(), readerSearch(m_db->db().dialect(), criteria), {0}, ordered), expected);
    }

    void loans_data() {
        QTest::addColumn<LoanCriteria>("criteria");
        QTest::addColumn<QStringList>("expected");
        const auto c = [](auto change) {
            LoanCriteria criteria;
            change(criteria);
            return criteria;
        };
        // Loan keys are reader number and item number joined by a slash, read from columns 0 and 3
        // by the loans slot.
        const QString b1 = u8("R001/B002"), b2 = u8("R002/B001"), b3 = u8("R003/B001"), b4 = u8("R003/B003");
        const QString p1 = u8("R002/P001"), p2 = u8("R001/P002");
        // clang-format off
        QTest::newRow("all loans") << LoanCriteria{} << QStringList{p2, b1, b2, p1, b3, b4};
        QTest::newRow("books only") << c([](LoanCriteria& x) { x.kind = DocumentKind::Books; }) << QStringList{b1, b2, b3, b4};
        QTest::newRow("periodicals only") << c([](LoanCriteria& x) { x.kind = DocumentKind::Periodicals; }) << QStringList{p2, p1};
        QTest::newRow("returned") << c([](LoanCriteria& x) { x.returned = true; }) << QStringList{p2, b2};
        // Returned and not returned split the six loans, two against four.
        QTest::newRow("not returned") << c([](LoanCriteria& x) { x.notReturned = true; }) << QStringList{b1, p1, b3, b4};
        QTest::newRow("lent today") << c([](LoanCriteria& x) { x.lent = span(kToday, kToday); }) << QStringList{b2, b4};
        QTest::newRow("returned within the range") << c([](LoanCriteria& x) { x.returned = true; x.returnedOn = span(kToday, kToday); }) << QStringList{p2, b2};
        // The return range counts only when returned is ticked; here it is not, so the 2020 range
        // leaves all six loans in.
        QTest::newRow("return range only with returned ticked") << c([](LoanCriteria& x) { x.returnedOn = span(QDate(2020, 1, 1), QDate(2020, 1, 1)); }) << QStringList{p2, b1, b2, p1, b3, b4};
        QTest::newRow("reader name") << c([](LoanCriteria& x) { x.readerName = u8("李"); }) << QStringList{b2, p1};
        QTest::newRow("title with a quote") << c([](LoanCriteria& x) { x.title = u8("Tom's"); }) << QStringList{b1};
        QTest::newRow("item number") << c([](LoanCriteria& x) { x.itemNumber = u8("P00"); }) << QStringList{p2, p1};
        // clang-format on
    }
    void loans() {
        QFETCH(LoanCriteria, criteria);
        QFETCH(QStringList, expected);
        // The rows above list loans in no set order; sorting the expected list lets it match the
        // unordered keys rowKeys returns by default.
        expected.sort();
        QCOMPARE(rowKeys(m_db->db(), loanSearch(m_db->db().dialect(), criteria), {0, 3}), expected);
    }

    void overdue_data() {
        QTest::addColumn<DocumentKind>("kind");
        QTest::addColumn<QStringList>("expected");
        // A loan due today (R003/B001) is not overdue.
        QTest::newRow("all") << DocumentKind::All << QStringList{u8("R001/B002"), u8("R002/P001")};
        QTest::newRow("books") << DocumentKind::Books << QStringList{u8("R001/B002")};
        QTest::newRow("periodicals") << DocumentKind::Periodicals << QStringList{u8("R002/P001")};
    }
    void overdue() {
        QFETCH(DocumentKind, kind);
        QFETCH(QStringList, expected);
        // Unlike the other searches, overdueSearch takes no dialect but needs the day against
        // which due dates are judged.
        QCOMPARE(rowKeys(m_db->db(), overdueSearch(kind, kToday), {0, 2}), expected);
    }

    void ledger_data() {
        QTest::addColumn<LedgerCriteria>("criteria");
        QTest::addColumn<QStringList>("expected");
        // clang-format off
        QTest::newRow("all") << LedgerCriteria{} << QStringList{u8("充值"), u8("租金"), u8("超期罚款")};
        // LedgerCriteria is filled by position: the first member is the reader, the third the fee
        // name and the fourth the date range; column 5 holds the fee name used as the key.
        QTest::newRow("fee name") << LedgerCriteria{{}, {}, u8("租金"), {}} << QStringList{u8("租金")};
        QTest::newRow("reader") << LedgerCriteria{u8("R001"), {}, {}, {}} << QStringList{u8("租金"), u8("超期罚款")};
        QTest::newRow("one day") << LedgerCriteria{{}, {}, {}, span(QDate(2026, 3, 1), QDate(2026, 3, 1))} << QStringList{u8("超期罚款")};
        // clang-format on
    }
    void ledger() {
        QFETCH(LedgerCriteria, criteria);
        QFETCH(QStringList, expected);
        // Sorted for the same reason as in loans: the ledger rows come back in no fixed order.
        expected.sort();
        QCOMPARE(rowKeys(m_db->db(), ledgerSearch(m_db->db().dialect(), criteria), {5}), expected);
    }

    void currentLoansOfAReader() {
        // The number padded with spaces still finds R002's loan, so the reader number is trimmed
        // before matching; column 7 supplies the kind label joined to the item number.
        QCOMPARE(rowKeys(m_db->db(), currentLoans(u8(" R002 ")), {0, 7}), QStringList{u8("P001/期刊")});
        // R003 has two current loans, both books.
        QCOMPARE(rowKeys(m_db->db(), currentLoans(u8("R003")), {0}), (QStringList{u8("B001"), u8("B003")}));
    }

    // The window shows up to 1000 rows; the 1001st sends the result to the list window.
    void windowRowLimit_data() {
        // Each row asks for a result of the given size and states which outcome kind runSearch
        // must report for it.
        QTest::addColumn<int>("rows");
        QTest::addColumn<SearchOutcome::Kind>("kind");
        QTest::newRow("none") << 0 << SearchOutcome::Kind::NotFound;
        QTest::newRow("exactly 1000") << 1000 << SearchOutcome::Kind::Rows;
        QTest::newRow("1001") << 1001 << SearchOutcome::Kind::Overflow;
    }
    void windowRowLimit() {
        QFETCH(int, rows);
        QFETCH(SearchOutcome::Kind, kind);
        SearchStatement s;
        // The recursive query yields the numbers 1 up to the first parameter, and the WHERE keeps
        // those up to the second. With rows 1001 it yields 1..1001 and keeps all 1001, so the
        // outcome is Overflow. With rows 0 the seed row 1 is still produced, and the filter i <= 0
        // removes it, leaving nothing.
        s.sql = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                               "SELECT i AS 编号 FROM n WHERE i <= ?");
        // std::max keeps the recursion bound at 1 or more, while the second parameter holds the
        // true row count, including 0.
        s.params << std::max(rows, 1) << rows;
        // bookSearchTexts supplies the messages, so the not-found notice checked below is the book
        // search's own.
        const SearchOutcome outcome = runSearch(m_db->db(), s, bookSearchTexts());
        QCOMPARE(outcome.kind, kind);
        // Rows are carried only for the Rows kind; an overflowing or empty result hands back no
        // rows.
        QCOMPARE(outcome.rows.size(), kind == SearchOutcome::Kind::Rows ? rows : 0);
        if (kind == SearchOutcome::Kind::NotFound) {
            QCOMPARE(outcome.notice, (Notice{u8("没有找到书籍资料!"), 3000, Sound::Information}));
        }
    }

    void failedStatementIsReported() {
        // Querying a table that does not exist makes the statement fail, and runSearch must report
        // that as Failed with a notice, not as an empty result.
        SearchStatement s{QStringLiteral("SELECT * FROM 没有这个表"), {}};
        const SearchOutcome outcome = runSearch(m_db->db(), s, loanSearchTexts());
        QCOMPARE(outcome.kind, SearchOutcome::Kind::Failed);
        QVERIFY(!outcome.notice.isEmpty());
    }

    void rowDetailsSkipTheFirstColumn() {
        const QStringList headers{u8("读者编号"), u8("读者姓名"), u8("读者性别")};
        const Notice n = rowDetailNotice(headers, {u8("R001"), u8("张三"), u8("男")});
        // The first column is left out; each remaining header and value pair starts a new line,
        // joined by " :  ".
        QCOMPARE(n.text, u8("\n读者姓名 :  张三\n读者性别 :  男"));
        QCOMPARE(n.sound, Sound::Refusal);
    }
};

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestSearches)
#include "tst_searches.moc"
