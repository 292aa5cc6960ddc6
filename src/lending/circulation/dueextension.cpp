/*
 * Moves the due dates of open book and periodical loans within a due span to one later day, or
 * only counts what such a move would touch. preview and extend both go through run. It checks the
 * dates and refuses a new due day that the opening calendar marks closed. It then reads the
 * matching loans of both tables and, only when writing, updates each one by its row id inside one
 * transaction, recording each moved loan and the run under a fresh key. runs and loansOf read
 * those records back.
 */
#include "lending/circulation/dueextension.h"

#include "db/dberror.h"
#include "lending/circulation/calendar.h"

#include <QSet>
#include <QUuid>

#include <optional>

namespace lendora::circulation {

namespace {

using db::Query;

// One loan as read: book picks the table the update goes to, and rid is the engine's row id, so
// the update hits exactly that row.
struct Found {
    bool book = true;
    QVariant rid;
    ExtendedLoan loan;
};

ExtensionOutcome refused(const QString& text) {
    ExtensionOutcome o;
    o.error = text;
    return o;
}

// Takes the shared error reporter's text, and falls back to the driver's description when the
// reporter gives none.
ExtensionOutcome dbFailed(const db::DbError& error) {
    QString text = db::ReportError(error).text;
    return refused(text.isEmpty() ? error.description : text);
}

QString dayText(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

ExtensionOutcome DueExtensionService::preview(const ExtensionRequest& request) {
    return run(request, QString(), false);
}

ExtensionOutcome DueExtensionService::extend(const ExtensionRequest& request, const QString& operatorName) {
    return run(request, operatorName, true);
}

// With write false there is no transaction and no update, and the counts are of the loans found. A
// preview can therefore count a loan that another desk returns before the real run.
ExtensionOutcome DueExtensionService::run(const ExtensionRequest& request, const QString& operatorName, bool write) {
    if (!request.dueFrom.isValid() || !request.dueTo.isValid() || !request.newDue.isValid()) {
        return refused(QStringLiteral("日期不正确！"));
    }
    if (request.dueTo < request.dueFrom) {
        return refused(QStringLiteral("起始日期不能晚于截止日期！"));
    }
    // A new due date on or before the span's first day could move nothing later. One inside the
    // span is allowed, and then only the loans due before it move.
    if (request.newDue <= request.dueFrom) {
        return refused(QStringLiteral("顺延后的应还日期必须晚于起始日期！"));
    }
    db::DbResult<Calendar> calendar = CalendarService(m_db).load();
    if (!calendar) {
        return dbFailed(calendar.error());
    }
    if (!calendar.value().isOpen(request.newDue)) {
        return refused(QStringLiteral("顺延后的应还日期%1是闭馆日（%2），请另选一天！")
                           .arg(dayText(request.newDue), calendar.value().closedReason(request.newDue)));
    }

    std::optional<db::Transaction> tx;
    if (write) {
        // Opened before the reads, so the loans found and the updates made fall in the same
        // transaction.
        tx.emplace(m_db);
        if (!tx->status()) {
            return dbFailed(tx->status().error);
        }
    }
    // Read first, write afterwards: the embedded engine does not like a table changed under an open
    // statement over it.
    QList<Found> found;
    for (const bool book : {true, false}) {
        const QString loans = book ? QStringLiteral("书籍借阅记录") : QStringLiteral("期刊借阅记录");
        const QString number = book ? QStringLiteral("书籍编号") : QStringLiteral("期刊编号");
        QString sql = QStringLiteral("SELECT a.%1 AS rid, a.读者编号, a.%2 AS 编号, a.借阅日期, a.应还日期, "
                                     "r.读者姓名, r.部门 FROM %3 a LEFT JOIN 读者资料 r ON r.读者编号 = a.读者编号 "
                                     "WHERE a.是否归还 = '未归还' AND a.应还日期 >= ? AND a.应还日期 < ? AND "
                                     "a.应还日期 < ?")
                          .arg(m_db.dialect().rowIdColumn(), number, loans);
        // With <, dueTo plus one day takes in the whole last day, and the third bound keeps out
        // loans already due on or after newDue. Example: for a span from the 1st to the 10th with
        // the new due date on the 15th, loans due from the 1st to the 10th match; with the new due
        // date on the 8th, only those due from the 1st to the 7th match.
        QVariantList params{request.dueFrom, request.dueTo.addDays(1), request.newDue};
        // A blank filter adds no condition. Through the LEFT JOIN, a loan whose reader row is
        // missing has no type or department, so either filter leaves it out; an unfiltered run
        // still takes it, with an empty name.
        if (!request.readerType.trimmed().isEmpty()) {
            sql += QStringLiteral(" AND r.读者类型 = ?");
            params << request.readerType.trimmed();
        }
        if (!request.department.trimmed().isEmpty()) {
            sql += QStringLiteral(" AND r.部门 = ?");
            params << request.department.trimmed();
        }
        // Loans come out, and are recorded, by department, reader and item, with all books before
        // all periodicals.
        sql += QStringLiteral(" ORDER BY r.部门, a.读者编号, a.%1").arg(number);
        Query q(m_db, sql, params);
        if (!q.exec()) {
            return dbFailed(q.error());
        }
        while (q.next()) {
            Found f;
            f.book = book;
            f.rid = q.value(QStringLiteral("rid"));
            f.loan.kind = book ? QStringLiteral("书籍") : QStringLiteral("期刊");
            f.loan.itemNumber = q.text(QStringLiteral("编号"));
            f.loan.readerNumber = q.text(QStringLiteral("读者编号"));
            f.loan.readerName = q.text(QStringLiteral("读者姓名"));
            f.loan.department = q.text(QStringLiteral("部门"));
            f.loan.lent = q.date(QStringLiteral("借阅日期"));
            f.loan.oldDue = q.date(QStringLiteral("应还日期"));
            f.loan.newDue = request.newDue;
            found << f;
        }
    }

    ExtensionOutcome outcome;
    outcome.run.key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    outcome.run.doneAt = m_clock.now();
    outcome.run.operatorName = operatorName;
    outcome.run.request = request;
    QSet<QString> readers;
    for (const Found& f : std::as_const(found)) {
        if (write) {
            // The loan is tested again on its row: another desk may have returned or renewed it.
            const QString loans = f.book ? QStringLiteral("书籍借阅记录") : QStringLiteral("期刊借阅记录");
            // Same conditions as the read, now on the single row. A result of 0 rows means the
            // loan was returned or already moved to newDue or later, so it stays out of the counts
            // and the record.
            db::DbResult<int> moved = m_db.exec(
                QStringLiteral("UPDATE %1 SET 应还日期 = ? WHERE %2 = ? AND 是否归还 = '未归还' AND 应还日期 < ?")
                    .arg(loans, m_db.dialect().rowIdColumn()),
                {request.newDue, f.rid, request.newDue});
            if (!moved) {
                return dbFailed(moved.error());
            }
            if (moved.value() != 1) {
                continue;
            }
            db::DbResult<int> noted = m_db.exec(
                QStringLiteral("INSERT INTO lendora_extension_loans (run_key, kind, item_number, reader_number, "
                               "reader_name, department, lent, old_due, new_due) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {outcome.run.key, f.loan.kind, f.loan.itemNumber, f.loan.readerNumber, f.loan.readerName,
                 f.loan.department, f.loan.lent, f.loan.oldDue, f.loan.newDue});
            if (!noted) {
                return dbFailed(noted.error());
            }
        }
        (f.book ? outcome.run.books : outcome.run.periodicals) += 1;
        // A reader is counted once however many of his loans move.
        readers.insert(f.loan.readerNumber);
    }
    outcome.readers = int(readers.size());
    // No run record is written when nothing moved, so repeating a request adds no empty runs to
    // the list.
    if (write && outcome.moved() > 0) {
        db::DbResult<int> noted = m_db.exec(
            QStringLiteral("INSERT INTO lendora_extension_runs (run_key, done_at, operator, due_from, due_to, new_due, "
                           "reader_type, department, books, periodicals) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {outcome.run.key, outcome.run.doneAt, operatorName, request.dueFrom, request.dueTo, request.newDue,
             request.readerType.trimmed(), request.department.trimmed(), outcome.run.books, outcome.run.periodicals});
        if (!noted) {
            return dbFailed(noted.error());
        }
    }
    if (write) {
        // Every write above stands or falls with this commit; on failure the caller gets a refusal
        // whose counts are zero.
        if (db::DbStatus s = tx->commit(); !s) {
            return dbFailed(s.error);
        }
    }
    outcome.ok = true;
    // Example: writing 12 books and 3 periodicals for 9 readers gives 已顺延书籍12册、期刊3册，涉及读者9人，应还日期改为
    // followed by the new date. A preview reads 将顺延 and 将改为 instead.
    if (outcome.moved() == 0) {
        outcome.summary = QStringLiteral("没有需要顺延的借阅记录。");
    } else {
        outcome.summary = QStringLiteral("%1书籍%2册、期刊%3册，涉及读者%4人，应还日期%5%6。")
                              .arg(write ? QStringLiteral("已顺延") : QStringLiteral("将顺延"))
                              .arg(outcome.run.books)
                              .arg(outcome.run.periodicals)
                              .arg(outcome.readers)
                              .arg(write ? QStringLiteral("改为") : QStringLiteral("将改为"), dayText(request.newDue));
    }
    return outcome;
}

// Ordered by descending id. The filters come back as they were stored, already trimmed.
db::DbResult<QList<ExtensionRun>> DueExtensionService::runs() {
    Query q(m_db,
            QStringLiteral("SELECT run_key, done_at, operator, due_from, due_to, new_due, reader_type, department, "
                           "books, periodicals FROM lendora_extension_runs ORDER BY id DESC"));
    if (!q.exec()) {
        return q.error();
    }
    QList<ExtensionRun> runs;
    while (q.next()) {
        ExtensionRun r;
        r.key = q.text(QStringLiteral("run_key"));
        r.doneAt = q.dateTime(QStringLiteral("done_at"));
        r.operatorName = q.text(QStringLiteral("operator"));
        r.request.dueFrom = q.date(QStringLiteral("due_from"));
        r.request.dueTo = q.date(QStringLiteral("due_to"));
        r.request.newDue = q.date(QStringLiteral("new_due"));
        r.request.readerType = q.text(QStringLiteral("reader_type"));
        r.request.department = q.text(QStringLiteral("department"));
        r.books = int(q.integer(QStringLiteral("books")));
        r.periodicals = int(q.integer(QStringLiteral("periodicals")));
        runs << r;
    }
    return runs;
}

// Its single value is the run key. Its aliases are the column names that loansOf reads and that
// the list window shows.
QString DueExtensionService::loansStatement() {
    return QStringLiteral(
        "SELECT kind AS 类别, item_number AS 编号, reader_number AS 读者编号, reader_name AS 读者姓名, "
        "department AS 部门, lent AS 借阅日期, old_due AS 原应还日期, new_due AS 新应还日期 FROM "
        "lendora_extension_loans WHERE run_key = ? ORDER BY kind, department, reader_number, "
        "item_number");
}

db::DbResult<QList<ExtendedLoan>> DueExtensionService::loansOf(const QString& runKey) {
    Query q(m_db, loansStatement(), {runKey});
    if (!q.exec()) {
        return q.error();
    }
    QList<ExtendedLoan> loans;
    while (q.next()) {
        ExtendedLoan l;
        l.kind = q.text(QStringLiteral("类别"));
        l.itemNumber = q.text(QStringLiteral("编号"));
        l.readerNumber = q.text(QStringLiteral("读者编号"));
        l.readerName = q.text(QStringLiteral("读者姓名"));
        l.department = q.text(QStringLiteral("部门"));
        l.lent = q.date(QStringLiteral("借阅日期"));
        l.oldDue = q.date(QStringLiteral("原应还日期"));
        l.newDue = q.date(QStringLiteral("新应还日期"));
        loans << l;
    }
    return loans;
}

} // namespace lendora::circulation
