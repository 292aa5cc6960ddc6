#pragma once

#include "core/notice.h"
#include "db/database.h"
#include "lending/reports/searchstatements.h"

#include <QList>
#include <QStringList>

namespace lendora::reports {

// What one search window says and where its results go.
struct SearchTexts {
    QString notFound;      // the pop-up notice when nothing matched (3000 ms, sound 103)
    QString overflowTitle; // the list window's title when there are more rows than the window shows
    bool overflowSubtotals = false;
};

// What a search found. At most kWindowRows rows stay in the window's own list; a larger result goes
// to the list window, which runs the statement again and pages it.
struct SearchOutcome {
    enum class Kind {
        NotFound, // no rows: the window's list is emptied and `notice` shown
        Rows,     // 1..kWindowRows rows, in `headers` and `rows`
        Overflow, // more rows: the statement goes to the list window under the overflow title
        Failed,   // the database refused the statement: `notice` is ReportError's
    };
    Kind kind = Kind::NotFound;
    QStringList headers;
    QList<QStringList> rows; // display texts, as the desk's lists show values
    Notice notice;
    db::DbError error;
};

inline constexpr int kWindowRows = 1000;

// Runs a search statement read-only and sorts its result by the 1000-row rule. Reads no more than
// kWindowRows + 1 rows, whatever the result's size.
SearchOutcome runSearch(db::Database& db, const SearchStatement& statement, const SearchTexts& texts);

// The six windows' texts.
SearchTexts bookSearchTexts();
SearchTexts periodicalSearchTexts();
SearchTexts readerSearchTexts();
SearchTexts loanSearchTexts();
SearchTexts overdueSearchTexts();
SearchTexts ledgerSearchTexts();

// The big-view title of the book and periodical searches: "查找含‘" + name + "’的图书".
QString bigViewTitle(const QString& name);

// A double click on a reader row: one line per column after the first, each a line break, the
// column title, " :  " and the value (3000 ms, sound 101).
Notice rowDetailNotice(const QStringList& headers, const QStringList& values);

} // namespace lendora::reports
