#pragma once

#include "core/money.h"
#include "db/database.h"

#include <QDate>
#include <QList>
#include <QString>

namespace lendora::circulation {

// 催还单: the overdue loans of a day, one slip per reader, readers grouped by department (a
// school's class).
struct NoticeItem {
    QString kind; // "书籍" or "期刊"
    QString number;
    QString title;
    QString callNumber;
    QDate lent;
    QDate due;
    qint64 overdueDays = 0; // as the fine counts them (the opening calendar's rule)
    Money fine;             // the fine so far, at the rate of the reader's type
};

struct ReaderNotice {
    QString department;
    QString readerNumber;
    QString readerName;
    QString readerType;
    QList<NoticeItem> items; // by due date, then number
    Money totalFine() const;
};

class OverdueNoticeService {
public:
    explicit OverdueNoticeService(db::Database& db)
        : m_db(db) {}
    Q_DISABLE_COPY_MOVE(OverdueNoticeService)

    // The open loans overdue on `day` (at least one day counted), each reader's under his slip,
    // readers by department, then number; a loan whose reader or type is gone is listed with a fine
    // of 0 under no department.
    db::DbResult<QList<ReaderNotice>> collect(const QDate& day);

    // Collects and keeps the notices of `day` in a table of our own (replacing those kept for that
    // day before), so that the list window shows, prints and exports exactly what the slips say.
    db::DbResult<QList<ReaderNotice>> collectAndKeep(const QDate& day);
    // The list window's statement over the kept notices; bind the day.
    static QString listStatement();

private:
    db::Database& m_db;
};

// The slips as one HTML document: a heading per department, a slip per reader with his name,
// number and type, his items with due dates, days overdue and fines, and the total; each
// department starts a new page.
QString noticesHtml(const QList<ReaderNotice>& notices, const QDate& day);

} // namespace lendora::circulation
