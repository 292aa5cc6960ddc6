/*
 * Builds the parameterised SQL for the book, periodical, reader, loan, overdue and ledger searches
 * and for one reader's current loans. Each builder appends conditions to a single SearchStatement,
 * and each helper pushes its parameters onto `params` in the same call that writes their
 * placeholders. The parameter order therefore follows the order in which conditions are appended.
 * Column names come from fixed texts in this code, or from a sort choice checked against the
 * window's list. Values the user typed travel only as parameters. Loans and overdues over both
 * kinds of item join two SELECTs with UNION ALL.
 */
#include "lending/reports/searchstatements.h"

#include <initializer_list>
#include <utility>

namespace lendora::reports {

namespace {

// Days are compared as yyyy-MM-dd text, which sorts in the same order as the days themselves for
// four-digit years.
QString dayText(const QDate& date) {
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// All adds nothing. Withdrawn tests the cancel flag with the dialect's own true literal instead of
// the state text.
void addStateCondition(const db::Dialect& dialect, SearchStatement& s, ShelfState state) {
    switch (state) {
    case ShelfState::All:
        break;
    case ShelfState::Lent:
        s.sql += QStringLiteral(" AND (在馆状态='借出')");
        break;
    case ShelfState::OnShelf:
        s.sql += QStringLiteral(" AND (在馆状态='在馆')");
        break;
    case ShelfState::Withdrawn:
        s.sql += QStringLiteral(" AND (是否注销=%1)").arg(dialect.boolLiteral(true));
        break;
    }
}

// An empty column, or one not in the window's list, leaves the statement unsorted rather than
// failing.
void addSort(SearchStatement& s, const QStringList& allowed, const QString& column, bool descending) {
    // Only a column of the window's own list is ever spliced into the statement.
    if (column.isEmpty() || !allowed.contains(column)) {
        return;
    }
    s.sql += QStringLiteral(" ORDER BY ") + column;
    if (descending) {
        s.sql += QStringLiteral(" DESC");
    }
}

// The part of the loan search for one kind of item; `loans` and `items` are the two tables and
// `number`/`title` their columns.
void addLoanPart(const db::Dialect& dialect, SearchStatement& s, const LoanCriteria& c, bool books) {
    const QString number = books ? QStringLiteral("书籍编号") : QStringLiteral("期刊编号");
    const QString title = books ? QStringLiteral("书籍名称") : QStringLiteral("期刊名称");
    const QString loans = books ? QStringLiteral("书籍借阅记录") : QStringLiteral("期刊借阅记录");
    const QString items = books ? QStringLiteral("书籍资料") : QStringLiteral("期刊资料");
    const QString kind = books ? QStringLiteral("书籍") : QStringLiteral("期刊");
    // Both %1 places take the number column, so each loan is joined to its item on that number.
    // The constant 类型 column tells books from periodicals once the two parts are combined.
    s.sql += QStringLiteral("SELECT a.读者编号,a.读者姓名,a.单位,b.%1,c.%2,c.中图分类,b.已经续借,b.借阅日期,b.应还日期,"
                            "b.是否归还,b.归还日期,c.价格,c.馆藏地,'%3' AS 类型 FROM 读者资料 a,%4 b,%5 c "
                            "WHERE a.读者编号=b.读者编号 AND b.%1=c.%1")
                 .arg(number, title, kind, loans, items);
    // These four filters are appended even when their text is empty, unlike the item search, which
    // skips empty texts.
    s.addLike(dialect, QStringLiteral("a.读者编号"), c.readerNumber);
    s.addLike(dialect, QStringLiteral("a.读者姓名"), c.readerName);
    s.addLike(dialect, QStringLiteral("b.") + number, c.itemNumber);
    s.addLike(dialect, QStringLiteral("c.") + title, c.title);
    if (c.lent.on) {
        s.addDayRange(QStringLiteral("b.借阅日期"), c.lent.from, c.lent.to);
    }
    // The return-date range applies only when the returned box is on. Returned wins over
    // not-returned, and with neither box on both kinds of loan are kept.
    if (c.returned && c.returnedOn.on) {
        s.addDayRange(QStringLiteral("b.归还日期"), c.returnedOn.from, c.returnedOn.to);
    }
    if (c.returned) {
        s.sql += QStringLiteral(" AND b.是否归还='已归还'");
    } else if (c.notReturned) {
        s.sql += QStringLiteral(" AND b.是否归还='未归还'");
    }
}

void addOverduePart(SearchStatement& s, bool books, const QDate& today) {
    const QString number = books ? QStringLiteral("书籍编号") : QStringLiteral("期刊编号");
    const QString title = books ? QStringLiteral("书籍名称") : QStringLiteral("期刊名称");
    const QString loans = books ? QStringLiteral("书籍借阅记录") : QStringLiteral("期刊借阅记录");
    const QString items = books ? QStringLiteral("书籍资料") : QStringLiteral("期刊资料");
    const QString kind = books ? QStringLiteral("书籍") : QStringLiteral("期刊");
    s.sql += QStringLiteral("SELECT a.读者编号,a.读者姓名,b.%1,c.%2,b.已经续借,b.借阅日期,b.应还日期,c.价格,c.馆藏地,"
                            "'%3' AS 类型 FROM 读者资料 a,%4 b,%5 c WHERE a.读者编号=b.读者编号 AND b.%1=c.%1 "
                            "AND b.是否归还='未归还' AND b.应还日期 < ?")
                 .arg(number, title, kind, loans, items);
    // The single placeholder, b.应还日期 < ?, takes today's day text, so a loan due today is not yet
    // overdue.
    s.params << dayText(today);
}

} // namespace

// Pairs the dialect's test for the column with the pattern for the text. Each call pushes exactly
// one parameter.
void SearchStatement::addLike(const db::Dialect& dialect, const QString& column, const QString& text) {
    sql += QStringLiteral(" AND (%1)").arg(dialect.containsTest(column));
    params << db::Dialect::containsPattern(text);
}

void SearchStatement::addEquals(const QString& column, const QString& value) {
    sql += QStringLiteral(" AND (%1 = ?)").arg(column);
    params << value;
}

// A day that does not exist bounds nothing rather than comparing with an empty text (or failing on
// the server). The day after 9999-12-31 would be written "10000-01-01", which sorts before every
// other day as text: the pickers' last day leaves the range open instead.
void SearchStatement::addDayRange(const QString& column, const QDate& from, const QDate& to) {
    if (from.isValid()) {
        sql += QStringLiteral(" AND (%1 >= ?)").arg(column);
        params << dayText(from);
    }
    // The upper bound is the day after `to`, exclusive, so anything within `to` itself is inside.
    // For example, the first to the last day of a month gives >= the first AND < the first of the
    // next month. An invalid `to` gives an invalid `after`, which leaves the range open above.
    const QDate after = to.addDays(1);
    if (after.isValid() && after.year() <= 9999) {
        sql += QStringLiteral(" AND (%1 < ?)").arg(column);
        params << dayText(after);
    }
}

// Unlike addDayRange, both ends are inclusive text comparisons. An invalid date on either side
// leaves that side open.
void SearchStatement::addTextDateRange(const QString& column, const QDate& from, const QDate& to) {
    if (from.isValid()) {
        sql += QStringLiteral(" AND (%1 >= ?)").arg(column);
        params << dayText(from);
    }
    if (to.isValid()) {
        sql += QStringLiteral(" AND (%1 <= ?)").arg(column);
        params << dayText(to);
    }
}

const QStringList& bookSortColumns() {
    static const QStringList columns{QStringLiteral("书籍编号"), QStringLiteral("书籍名称"), QStringLiteral("标准ISBN"),
                                     QStringLiteral("作者信息"), QStringLiteral("价格"),     QStringLiteral("中图分类"),
                                     QStringLiteral("入库时间")};
    return columns;
}

const QStringList& periodicalSortColumns() {
    static const QStringList columns{QStringLiteral("期刊编号"), QStringLiteral("期刊名称"), QStringLiteral("标准ISSN"),
                                     QStringLiteral("主编信息"), QStringLiteral("价格"),     QStringLiteral("中图分类"),
                                     QStringLiteral("入库时间")};
    return columns;
}

const QStringList& readerSortColumns() {
    static const QStringList columns{QStringLiteral("读者编号"), QStringLiteral("读者姓名"), QStringLiteral("读者性别"),
                                     QStringLiteral("读者类型"), QStringLiteral("部门"),     QStringLiteral("读者状态"),
                                     QStringLiteral("办证日期")};
    return columns;
}

namespace {

// Books and periodicals are searched alike: the number as a fragment, the texts given, the state,
// the two date ranges and the sort; only their tables and text columns differ.
template <class Criteria>
SearchStatement itemSearch(const db::Dialect& dialect, const QString& table, const QString& numberColumn,
                           const Criteria& c, std::initializer_list<std::pair<const char16_t*, const QString*>> texts,
                           const QStringList& sortColumns) {
    SearchStatement s;
    // The number test is always the first condition, even for an empty number, so every later
    // condition can start with AND.
    s.sql = QStringLiteral("SELECT * FROM %1 WHERE (%2)").arg(table, dialect.containsTest(numberColumn));
    s.params << db::Dialect::containsPattern(c.number);
    // Each text becomes a contains test on its column only when it is not empty, in the order the
    // caller lists them.
    for (const auto& [column, text] : texts) {
        if (!text->isEmpty()) {
            s.addLike(dialect, QString::fromUtf16(column), *text);
        }
    }
    addStateCondition(dialect, s, c.state);
    if (c.published.on) {
        s.addTextDateRange(QStringLiteral("出版日期"), c.published.from, c.published.to);
    }
    if (c.accessioned.on) {
        s.addDayRange(QStringLiteral("入库时间"), c.accessioned.from, c.accessioned.to);
    }
    addSort(s, sortColumns, c.sortColumn, c.descending);
    return s;
}

} // namespace

SearchStatement bookSearch(const db::Dialect& dialect, const BookCriteria& c) {
    return itemSearch(dialect, QStringLiteral("书籍资料"), QStringLiteral("书籍编号"), c,
                      {{u"书籍名称", &c.title},
                       {u"标准ISBN", &c.isbn},
                       {u"出版社名", &c.publisher},
                       {u"作者信息", &c.author},
                       {u"印刷版面", &c.binding},
                       {u"分类名称", &c.className},
                       {u"中图分类", &c.classNumber}},
                      bookSortColumns());
}

SearchStatement periodicalSearch(const db::Dialect& dialect, const PeriodicalCriteria& c) {
    return itemSearch(dialect, QStringLiteral("期刊资料"), QStringLiteral("期刊编号"), c,
                      {{u"期刊名称", &c.title},
                       {u"标准ISSN", &c.issn},
                       {u"出版社名", &c.publisher},
                       {u"主编信息", &c.editor},
                       {u"刊期号", &c.issue},
                       {u"总期号", &c.volume},
                       {u"中图分类", &c.classNumber}},
                      periodicalSortColumns());
}

SearchStatement readerSearch(const db::Dialect& dialect, const ReaderCriteria& c) {
    SearchStatement s;
    // The reader number, as in the item search, is always the first test.
    s.sql = QStringLiteral("SELECT * FROM 读者资料 WHERE (%1)").arg(dialect.containsTest(QStringLiteral("读者编号")));
    s.params << db::Dialect::containsPattern(c.number);
    if (!c.name.isEmpty()) {
        s.addLike(dialect, QStringLiteral("读者姓名"), c.name);
    }
    if (!c.note.isEmpty()) {
        s.addLike(dialect, QStringLiteral("备注"), c.note);
    }
    // These four list choices must match exactly, not as fragments. An empty choice adds no
    // condition.
    const std::pair<const char16_t*, const QString*> lists[] = {
        {u"部门", &c.department}, {u"读者类型", &c.readerType}, {u"读者性别", &c.sex}, {u"读者状态", &c.status}};
    for (const auto& [column, value] : lists) {
        if (!value->isEmpty()) {
            s.addEquals(QString::fromUtf16(column), *value);
        }
    }
    addSort(s, readerSortColumns(), c.sortColumn, c.descending);
    return s;
}

SearchStatement loanSearch(const db::Dialect& dialect, const LoanCriteria& c) {
    SearchStatement s;
    // Books alone, periodicals alone, or both parts for All. The book part's parameters are pushed
    // first, matching its placeholders, which come first in the text.
    if (c.kind != DocumentKind::Periodicals) {
        addLoanPart(dialect, s, c, true);
    }
    if (c.kind == DocumentKind::All) {
        // UNION ALL: two loans that read alike (the same book lent twice on one day) stay two rows.
        s.sql += QStringLiteral(" UNION ALL ");
    }
    if (c.kind != DocumentKind::Books) {
        addLoanPart(dialect, s, c, false);
    }
    return s;
}

SearchStatement overdueSearch(DocumentKind kind, const QDate& today) {
    SearchStatement s;
    // With All, each part pushes today, so the statement carries two parameters.
    if (kind != DocumentKind::Periodicals) {
        addOverduePart(s, true, today);
    }
    if (kind == DocumentKind::All) {
        s.sql += QStringLiteral(" UNION ALL ");
    }
    if (kind != DocumentKind::Books) {
        addOverduePart(s, false, today);
    }
    return s;
}

SearchStatement ledgerSearch(const db::Dialect& dialect, const LedgerCriteria& c) {
    SearchStatement s;
    // "1=1" lets each addLike begin with AND. The three text filters are added even when their
    // text is empty.
    s.sql = QStringLiteral("SELECT * FROM 费用明细 WHERE 1=1");
    s.addLike(dialect, QStringLiteral("读者编号"), c.readerNumber);
    s.addLike(dialect, QStringLiteral("读者姓名"), c.readerName);
    s.addLike(dialect, QStringLiteral("项目"), c.item);
    if (c.date.on) {
        s.addDayRange(QStringLiteral("日期"), c.date.from, c.date.to);
    }
    return s;
}

SearchStatement currentLoans(const QString& readerNumber) {
    SearchStatement s;
    s.sql = QStringLiteral(
        "SELECT a.书籍编号,b.书籍名称,a.已经续借,a.借阅日期,a.应还日期,b.价格,b.馆藏地,'书籍' AS 类型 "
        "FROM 书籍借阅记录 a,书籍资料 b WHERE a.书籍编号=b.书籍编号 AND a.是否归还='未归还' AND a.读者编号=? "
        "UNION ALL "
        "SELECT a.期刊编号,b.期刊名称,a.已经续借,a.借阅日期,a.应还日期,b.价格,b.馆藏地,'期刊' AS 类型 "
        "FROM 期刊借阅记录 a,期刊资料 b WHERE a.期刊编号=b.期刊编号 AND a.是否归还='未归还' AND a.读者编号=?");
    // The reader number is trimmed once and pushed twice, once for each SELECT of the union.
    const QString number = readerNumber.trimmed();
    s.params << number << number;
    return s;
}

} // namespace lendora::reports
