/*
 * Builds the fixed statements and titles behind the live views of today or of the current month.
 * liveView turns a key such as "month.loans" into a period and picks a statement builder by the
 * part after the dot. The builders add the period condition through SearchStatement::addDayRange.
 * The loan and accession views join the book and journal tables with UNION ALL, so one list shows
 * both kinds, each row labelled in 类型.
 */
#include "lending/reports/liveviews.h"

#include <QLocale>

namespace lendora::reports {

namespace {

// Appends one SELECT over readers, a loan table and its item table, for books or for journals.
// Both halves name the same twelve columns in the same order, which UNION ALL needs. `dateColumn`
// picks which loan date the period filters on.
void addLoanPart(SearchStatement& s, bool books, const QString& dateColumn, bool returned, const QDate& from,
                 const QDate& to) {
    const QString number = books ? QStringLiteral("书籍编号") : QStringLiteral("期刊编号");
    const QString title = books ? QStringLiteral("书籍名称") : QStringLiteral("期刊名称");
    const QString loans = books ? QStringLiteral("书籍借阅记录") : QStringLiteral("期刊借阅记录");
    const QString items = books ? QStringLiteral("书籍资料") : QStringLiteral("期刊资料");
    const QString kind = books ? QStringLiteral("书籍") : QStringLiteral("期刊");
    s.sql +=
        QStringLiteral("SELECT a.读者编号,a.读者姓名,b.%1,c.%2,b.已经续借,b.借阅日期,b.应还日期,b.是否归还,b.归还日期,"
                       "c.价格,c.馆藏地,'%3' AS 类型 FROM 读者资料 a,%4 b,%5 c "
                       "WHERE a.读者编号=b.读者编号 AND b.%1=c.%1")
            .arg(number, title, kind, loans, items);
    s.addDayRange(QStringLiteral("b.") + dateColumn, from, to);
    // The 是否归还 condition splits open loans from returned ones, so a loan returned within the
    // period shows only under returns.
    s.sql += returned ? QStringLiteral(" AND b.是否归还='已归还'") : QStringLiteral(" AND b.是否归还='未归还'");
}

// Loans filter on 借阅日期 and returns on 归还日期; each half of the UNION ALL gets its own period
// condition.
SearchStatement loans(bool returned, const QDate& from, const QDate& to) {
    SearchStatement s;
    const QString column = returned ? QStringLiteral("归还日期") : QStringLiteral("借阅日期");
    addLoanPart(s, true, column, returned, from, to);
    s.sql += QStringLiteral(" UNION ALL ");
    addLoanPart(s, false, column, returned, from, to);
    return s;
}

SearchStatement accessions(const QDate& from, const QDate& to) {
    SearchStatement s;
    // The WHERE 1=1 gives the period condition a WHERE clause to join. The journal half puts 主编信息
    // where the book half has 作者信息, and the result takes the first SELECT's column names.
    s.sql =
        QStringLiteral("SELECT 书籍编号,书籍名称,作者信息,中图分类,出版社名,馆藏总量,馆内剩余,入库时间,'书籍' AS 类型 "
                       "FROM 书籍资料 WHERE 1=1");
    s.addDayRange(QStringLiteral("入库时间"), from, to);
    s.sql += QStringLiteral(" UNION ALL SELECT 期刊编号,期刊名称,主编信息,中图分类,出版社名,馆藏总量,馆内剩余,入库时间,"
                            "'期刊' AS 类型 FROM 期刊资料 WHERE 1=1");
    s.addDayRange(QStringLiteral("入库时间"), from, to);
    return s;
}

SearchStatement wholeTable(const QString& table, const QString& dateColumn, const QDate& from, const QDate& to) {
    SearchStatement s;
    s.sql = QStringLiteral("SELECT * FROM %1 WHERE 1=1").arg(table);
    s.addDayRange(dateColumn, from, to);
    return s;
}

} // namespace

const QStringList& liveViewKeys() {
    static const QStringList keys{QStringLiteral("today.loans"),      QStringLiteral("today.returns"),
                                  QStringLiteral("today.accessions"), QStringLiteral("today.readers"),
                                  QStringLiteral("month.loans"),      QStringLiteral("month.returns"),
                                  QStringLiteral("month.accessions"), QStringLiteral("month.readers"),
                                  QStringLiteral("today.ledger"),     QStringLiteral("month.ledger")};
    return keys;
}

// Uses the short date form of the Chinese (China) locale, whatever locale the program runs under.
QString shortDate(const QDate& date) {
    return QLocale(QLocale::Chinese, QLocale::China).toString(date, QLocale::ShortFormat);
}

LiveView liveView(const QString& key, const QDate& today) {
    const bool month = key.startsWith(QLatin1String("month."));
    // A month view runs from day 1 to the last day of the month: adding one month to day 1 and
    // going back one day gives day 30 for a 30-day month and handles February. A today view has
    // from equal to to.
    const QDate from = month ? QDate(today.year(), today.month(), 1) : today;
    const QDate to = month ? from.addMonths(1).addDays(-1) : today;
    const QString day = QStringLiteral("‘") + shortDate(today) + QStringLiteral("’");
    // The part after the first dot. A key without a dot yields the whole key, since indexOf
    // returns -1 and -1 + 1 is 0.
    const QString what = key.mid(key.indexOf(QLatin1Char('.')) + 1);

    LiveView view;
    if (what == QLatin1String("loans")) {
        view.statement = loans(false, from, to);
        view.title = month ? QStringLiteral("本月借出的书籍和期刊") : day + QStringLiteral("当天借出的书籍和期刊");
    } else if (what == QLatin1String("returns")) {
        view.statement = loans(true, from, to);
        view.title = month ? QStringLiteral("本月归还的书籍和期刊") : day + QStringLiteral("当天归还的书籍和期刊");
    } else if (what == QLatin1String("accessions")) {
        view.statement = accessions(from, to);
        view.title = month ? QStringLiteral("本月入库的书籍和期刊") : day + QStringLiteral("当天入库的书籍和期刊");
    } else if (what == QLatin1String("readers")) {
        view.statement = wholeTable(QStringLiteral("读者资料"), QStringLiteral("办证日期"), from, to);
        view.title = month ? QStringLiteral("本月新增的读者") : day + QStringLiteral("当天新增的读者");
    } else if (what == QLatin1String("ledger")) {
        view.statement = wholeTable(QStringLiteral("费用明细"), QStringLiteral("日期"), from, to);
        view.title = month ? QStringLiteral("本月财务流水") : day + QStringLiteral("当天财务流水");
        view.subtotalsOn = true;
    }
    // A key with neither prefix gives an empty view even if its second part matched. A today. or
    // month. key with an unknown second part falls through with an empty statement and title.
    if (!key.startsWith(QLatin1String("today.")) && !month) {
        return {};
    }
    return view;
}

} // namespace lendora::reports
