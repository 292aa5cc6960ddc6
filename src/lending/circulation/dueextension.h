#pragma once

#include "core/clock.h"
#include "db/database.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace lendora::circulation {

// 假期顺延: every open loan due within a span (of one reader type, of one department, or all) gets
// a new due date, in one transaction, with a record of each loan moved.
struct ExtensionRequest {
    QDate dueFrom;
    QDate dueTo;
    QDate newDue;
    QString readerType; // empty: every type
    QString department; // 读者资料.部门; empty: every department
};

// One run as the record keeps it.
struct ExtensionRun {
    QString key;
    QDateTime doneAt;
    QString operatorName;
    ExtensionRequest request;
    int books = 0;
    int periodicals = 0;
};

// One loan a run moved.
struct ExtendedLoan {
    QString kind; // "书籍" or "期刊"
    QString itemNumber;
    QString readerNumber;
    QString readerName;
    QString department;
    QDate lent;
    QDate oldDue;
    QDate newDue;
};

struct ExtensionOutcome {
    bool ok = false;
    QString error;    // the operator's message when not ok
    ExtensionRun run; // what was done; no run is recorded when nothing moved
    int readers = 0;  // distinct readers whose loans moved
    QString summary;  // "已顺延 书籍12册、期刊3册，涉及读者9人，应还日期改为2026-09-01。"
    explicit operator bool() const { return ok; }
    int moved() const { return run.books + run.periodicals; }
};

class DueExtensionService {
public:
    DueExtensionService(db::Database& db, const Clock& clock)
        : m_db(db)
        , m_clock(clock) {}
    Q_DISABLE_COPY_MOVE(DueExtensionService)

    // The loans a run would move now, without moving them (the window's summary before the
    // operator confirms). Refusals as for extend().
    ExtensionOutcome preview(const ExtensionRequest& request);

    // Moves every open loan due from dueFrom to dueTo (both included) and still due before newDue to
    // newDue, and records each. A loan is only ever moved later, so a second run of the same request
    // finds nothing and changes nothing. Refused: a span that ends before it starts, a new due date
    // not after the span's first day, a new due date on a closed day.
    ExtensionOutcome extend(const ExtensionRequest& request, const QString& operatorName);

    // The runs recorded, newest first.
    db::DbResult<QList<ExtensionRun>> runs();
    // The loans of one run, by kind, department, reader and item.
    db::DbResult<QList<ExtendedLoan>> loansOf(const QString& runKey);
    // The statement and its values that list a run's loans in the list window.
    static QString loansStatement();

private:
    ExtensionOutcome run(const ExtensionRequest& request, const QString& operatorName, bool write);

    db::Database& m_db;
    const Clock& m_clock;
};

} // namespace lendora::circulation
