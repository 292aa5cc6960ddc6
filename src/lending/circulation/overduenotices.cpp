/*
 * Builds the overdue slips for a day. collect reads every open book and periodical loan due before
 * that day and prices each one by the opening calendar and the reader type's fine rate. It keeps
 * the loans late by at least one open day and groups them per reader. collectAndKeep stores that
 * result as the day's record, listStatement reads the record back, and noticesHtml renders the
 * slips with one page run per department.
 */
#include "lending/circulation/overduenotices.h"

#include "lending/circulation/calendar.h"
#include "lending/circulation/circulation.h"

#include <QMap>

#include <algorithm>

namespace lendora::circulation {

namespace {

using db::Query;

// Reader and item texts pass through this on their way into the HTML, so a < or & in a name cannot
// break the markup.
QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

} // namespace

// Sums over the slip's items alone, with no database read.
Money ReaderNotice::totalFine() const {
    Money total;
    for (const NoticeItem& item : items) {
        total += item.fine;
    }
    return total;
}

// A failed calendar read is returned before any loan is read.
db::DbResult<QList<ReaderNotice>> OverdueNoticeService::collect(const QDate& day) {
    db::DbResult<Calendar> calendar = CalendarService(m_db).load();
    if (!calendar) {
        return calendar.error();
    }
    // Keyed by department and reader number, so the slips come out grouped and in order.
    QMap<QPair<QString, QString>, ReaderNotice> byReader;
    for (const bool book : {true, false}) {
        const QString number = book ? QStringLiteral("书籍编号") : QStringLiteral("期刊编号");
        const QString title = book ? QStringLiteral("书籍名称") : QStringLiteral("期刊名称");
        const QString loans = book ? QStringLiteral("书籍借阅记录") : QStringLiteral("期刊借阅记录");
        const QString items = book ? QStringLiteral("书籍资料") : QStringLiteral("期刊资料");
        const QString fine = book ? QStringLiteral("书籍超期罚款") : QStringLiteral("期刊超期罚款");
        // Title and call number come from the lowest-ID item row with the number, so duplicate
        // item rows still give one line per loan. The fine rate comes from the reader's type
        // through two LEFT JOINs.
        Query q(m_db,
                QStringLiteral("SELECT a.读者编号, a.%1 AS 编号, a.借阅日期, a.应还日期, r.读者姓名, r.部门, "
                               "r.读者类型, t.%2 AS 罚款率, (SELECT i.%3 FROM %4 i WHERE i.%1 = a.%1 ORDER BY i.ID "
                               "LIMIT 1) AS 名称, (SELECT i.索取号 FROM %4 i WHERE i.%1 = a.%1 ORDER BY i.ID LIMIT "
                               "1) AS 索取号 FROM %5 a LEFT JOIN 读者资料 r ON r.读者编号 = a.读者编号 LEFT JOIN "
                               "读者类型 t ON t.类型名称 = r.读者类型 WHERE a.是否归还 = '未归还' AND a.应还日期 < ?")
                    .arg(number, fine, title, items, loans),
                {day});
        if (!q.exec()) {
            return q.error();
        }
        while (q.next()) {
            NoticeItem item;
            item.kind = book ? QStringLiteral("书籍") : QStringLiteral("期刊");
            item.number = q.text(QStringLiteral("编号"));
            item.title = q.text(QStringLiteral("名称"));
            item.callNumber = q.text(QStringLiteral("索取号"));
            item.lent = q.date(QStringLiteral("借阅日期"));
            item.due = q.date(QStringLiteral("应还日期"));
            // Only the overdue days and the fine of this charge are used.
            const Charge charge =
                computeCharge(item.lent, item.due, day, Money(), q.money(QStringLiteral("罚款率")), calendar.value());
            if (charge.overdueDays <= 0) {
                continue; // past due on the calendar, but no open day late yet
            }
            item.overdueDays = charge.overdueDays;
            item.fine = charge.fine;
            // The department is trimmed before keying, so " A" and "A" share a heading. Readers
            // without a department key under the empty text and come first.
            const QString department = q.text(QStringLiteral("部门")).trimmed();
            const QString reader = q.text(QStringLiteral("读者编号"));
            ReaderNotice& notice = byReader[{department, reader}];
            // The first row of a reader fills the slip's header; later rows only add items.
            if (notice.readerNumber.isEmpty()) {
                notice.department = department;
                notice.readerNumber = reader;
                notice.readerName = q.text(QStringLiteral("读者姓名")).trimmed();
                notice.readerType = q.text(QStringLiteral("读者类型"));
            }
            notice.items << item;
        }
    }
    QList<ReaderNotice> notices = byReader.values();
    for (ReaderNotice& n : notices) {
        // One reader's books and periodicals are merged, earliest due first, then by item number.
        std::sort(n.items.begin(), n.items.end(), [](const NoticeItem& a, const NoticeItem& b) {
            return a.due != b.due ? a.due < b.due : a.number < b.number;
        });
    }
    return notices;
}

db::DbResult<QList<ReaderNotice>> OverdueNoticeService::collectAndKeep(const QDate& day) {
    db::DbResult<QList<ReaderNotice>> notices = collect(day);
    if (!notices) {
        return notices;
    }
    // The collection is read before the transaction; only the replacement of the day's record is
    // atomic.
    db::Transaction tx(m_db);
    if (!tx.status()) {
        return tx.status().error;
    }
    // The day's old record goes first, so a second run for the same day replaces it instead of
    // adding to it. The half-open bounds run from the day to the next day.
    if (auto r = m_db.exec(QStringLiteral("DELETE FROM lendora_overdue_notices WHERE notice_day >= ? AND "
                                          "notice_day < ?"),
                           {day, day.addDays(1)});
        !r) {
        return r.error();
    }
    for (const ReaderNotice& n : notices.value()) {
        for (const NoticeItem& item : n.items) {
            auto r = m_db.exec(
                QStringLiteral("INSERT INTO lendora_overdue_notices (notice_day, department, reader_number, "
                               "reader_name, reader_type, kind, item_number, title, call_number, lent, due, "
                               "overdue_days, fine) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {day, n.department, n.readerNumber, n.readerName, n.readerType, item.kind, item.number, item.title,
                 item.callNumber, item.lent, item.due, item.overdueDays, QVariant::fromValue(item.fine)});
            if (!r) {
                return r.error();
            }
        }
    }
    if (db::DbStatus s = tx.commit(); !s) {
        return s.error;
    }
    return notices;
}

// Its two placeholders are the same day bounds as the delete. The rows come out in slip order:
// department, reader, due date, item.
QString OverdueNoticeService::listStatement() {
    return QStringLiteral(
        "SELECT department AS 部门, reader_number AS 读者编号, reader_name AS 读者姓名, kind AS 类别, "
        "item_number AS 编号, title AS 名称, call_number AS 索取号, lent AS 借阅日期, due AS "
        "应还日期, overdue_days AS 超期天数, fine AS 罚款 FROM lendora_overdue_notices WHERE "
        "notice_day >= ? AND notice_day < ? ORDER BY department, reader_number, due, item_number");
}

QString noticesHtml(const QList<ReaderNotice>& notices, const QDate& day) {
    const QString dayText = formatDate(day);
    QString html = QStringLiteral("<html><body style=\"font-size:11pt\">");
    // An empty list still yields one line naming the day.
    if (notices.isEmpty()) {
        html += QStringLiteral("<p>%1没有逾期未还的书刊。</p>").arg(dayText);
    }
    QString department;
    bool first = true;
    for (const ReaderNotice& n : notices) {
        // Each department after the first starts on a new page, so its slips print together. A
        // blank department is headed （未填部门）.
        if (first || n.department != department) {
            html += QStringLiteral("<h2 style=\"%1\">%2</h2>")
                        .arg(first ? QString() : QStringLiteral("page-break-before: always"),
                             escaped(n.department.isEmpty() ? QStringLiteral("（未填部门）") : n.department));
            department = n.department;
            first = false;
        }
        html += QStringLiteral("<h3>催还单</h3><p>读者：%1　借书证号：%2　读者类型：%3</p>")
                    .arg(escaped(n.readerName), escaped(n.readerNumber), escaped(n.readerType));
        html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\"><tr>"
                               "<th>类别</th><th>编号</th><th>名称</th><th>索取号</th><th>借阅日期</th>"
                               "<th>应还日期</th><th>超期天数</th><th>罚款</th></tr>");
        for (const NoticeItem& item : n.items) {
            html += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td>"
                                   "<td align=\"right\">%7</td><td align=\"right\">%8</td></tr>")
                        .arg(item.kind, escaped(item.number), escaped(item.title), escaped(item.callNumber),
                             formatDate(item.lent), formatDate(item.due), QString::number(item.overdueDays),
                             formatAmount(item.fine));
        }
        // Each slip ends with the reader's total fine as of the day and a dashed cutting line.
        html += QStringLiteral("</table><p>以上书刊已超过应还日期，请尽快归还。截至%1罚款共计%2元。</p>"
                               "<p style=\"color:#888\">- - - - - - - - - - - - - - - - - - - - - - - - - - - - - - "
                               "- - - - - - - -</p>")
                    .arg(dayText, formatAmount(n.totalFine()));
    }
    html += QStringLiteral("</body></html>");
    return html;
}

} // namespace lendora::circulation
