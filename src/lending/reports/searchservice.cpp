/*
 * Runs a built search statement and sorts the result into not found, rows, overflow or failed, and
 * supplies the texts and notices each search window shows. runSearch turns every value into its
 * display text by column name as it reads, so the outcome holds only strings.
 */
#include "lending/reports/searchservice.h"

#include "db/listfill.h"

namespace lendora::reports {

SearchOutcome runSearch(db::Database& db, const SearchStatement& statement, const SearchTexts& texts) {
    SearchOutcome outcome;
    db::Query q(db, statement.sql, statement.params);
    if (!q.exec()) {
        outcome.kind = SearchOutcome::Kind::Failed;
        outcome.error = q.error();
        // The database error is kept both raw and as the notice the window shows.
        outcome.notice = db::ReportError(q.error());
        return outcome;
    }
    const int columns = q.columnCount();
    for (int c = 0; c < columns; ++c) {
        outcome.headers << q.columnName(c);
    }
    while (q.next()) {
        // The check comes before a row is stored, so a result of exactly kWindowRows rows still
        // ends as Rows. Only a further row turns the outcome into Overflow: the rows already read
        // are dropped and the query is finished without reading more.
        if (outcome.rows.size() == kWindowRows) {
            q.finish();
            outcome.kind = SearchOutcome::Kind::Overflow;
            outcome.rows.clear();
            return outcome;
        }
        QStringList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            row << db::displayText(q.value(c), outcome.headers.at(c));
        }
        outcome.rows << row;
    }
    if (outcome.rows.isEmpty()) {
        outcome.kind = SearchOutcome::Kind::NotFound;
        // Reached only when the statement ran and returned no row at all. The notice text comes
        // from the window's SearchTexts.
        outcome.notice = Notice{texts.notFound, 3000, Sound::Information};
        return outcome;
    }
    outcome.kind = SearchOutcome::Kind::Rows;
    return outcome;
}

SearchTexts bookSearchTexts() {
    return {QStringLiteral("没有找到书籍资料!"), QStringLiteral("用户查询"), false};
}

SearchTexts periodicalSearchTexts() {
    return {QStringLiteral("没有找到期刊资料!"), QStringLiteral("用户查询"), false};
}

SearchTexts readerSearchTexts() {
    return {QStringLiteral("没有找到读者资料!"), QStringLiteral("读者查询"), false};
}

SearchTexts loanSearchTexts() {
    return {QStringLiteral("没有找到资料!"), QStringLiteral("用户查询"), false};
}

SearchTexts overdueSearchTexts() {
    return {QStringLiteral("没有找到资料!"), QStringLiteral("用户查询"), false};
}

SearchTexts ledgerSearchTexts() {
    return {QStringLiteral("没有找到资料!"), QStringLiteral("费用查询"), false};
}

QString bigViewTitle(const QString& name) {
    return QStringLiteral("查找含‘") + name + QStringLiteral("’的图书");
}

Notice rowDetailNotice(const QStringList& headers, const QStringList& values) {
    QString text;
    // Starts at column 1, so the first column is left out. A values list shorter than headers
    // gives empty text for the missing columns, and the text begins with a line break.
    for (int c = 1; c < headers.size(); ++c) {
        text += QLatin1Char('\n') + headers.at(c) + QStringLiteral(" :  ") + values.value(c);
    }
    return Notice{text, 3000, Sound::Refusal};
}

} // namespace lendora::reports
