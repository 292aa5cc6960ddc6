/*
 * Holds the desk rules that the lending, return and renewal desks share, with no display code of
 * their own. Each check or failure becomes an Outcome, which the window turns into a notice, a
 * message box or a question. readerMayTake and ReaderView gate who may borrow or renew.
 * computeCharge prices a loan as of a day, and its calendar overload recounts only the overdue
 * part. totalsOf and the format helpers turn the charges into the sums and texts the lists show.
 */
#include "lending/circulation/circulation.h"

#include "core/clock.h"

namespace lendora::circulation {

QString kindName(ItemKind kind) {
    return kind == ItemKind::Book ? QStringLiteral("书籍") : QStringLiteral("期刊");
}

ItemKind kindFromName(const QString& name) {
    return name == QStringLiteral("书籍") ? ItemKind::Book : ItemKind::Periodical;
}

Outcome Outcome::ok(Focus focus) {
    Outcome o;
    o.focus = focus;
    return o;
}

Outcome Outcome::notice(const QString& text, Sound sound, int durationMs, Focus focus, bool selectAll) {
    Outcome o;
    o.kind = Kind::Notice;
    o.text = text;
    o.sound = sound;
    o.durationMs = durationMs;
    o.focus = focus;
    o.selectAll = selectAll;
    return o;
}

Outcome Outcome::box(const QString& text, Icon icon, Focus focus, bool selectAll) {
    Outcome o;
    o.kind = Kind::MessageBox;
    o.text = text;
    o.icon = icon;
    o.focus = focus;
    o.selectAll = selectAll;
    return o;
}

Outcome Outcome::question(const QString& text, Focus focus) {
    Outcome o;
    o.kind = Kind::Question;
    o.text = text;
    o.icon = Icon::Question;
    o.focus = focus;
    o.selectAll = true;
    return o;
}

// An empty notice means there is nothing to report, so it becomes Ok. Otherwise its text, sound
// and duration are kept, and the focus stays where it is.
Outcome Outcome::dbError(const Notice& notice) {
    if (notice.isEmpty()) {
        return ok();
    }
    return Outcome::notice(notice.text, notice.sound, notice.durationMs);
}

Outcome duplicateOutcome(int row) {
    // The message counts from one while listRow stays 0-based: row 0 reads "第1项" and selects the
    // first row.
    Outcome o = Outcome::notice(QStringLiteral("与列表中的第%1项重复！").arg(row + 1), Sound::Warning, 2000,
                                Outcome::Focus::ItemNumber, true);
    o.listRow = row;
    return o;
}

Outcome noReaderOutcome() {
    return Outcome::box(QStringLiteral("没有选择读者！"), Outcome::Icon::Error, Outcome::Focus::ReaderNumber);
}

Outcome emptyListOutcome() {
    return Outcome::box(QStringLiteral("请输入借出明细！"), Outcome::Icon::Error, Outcome::Focus::ItemNumber);
}

Outcome readerMayTake(const ReaderView& view, const QDate& today, const QString& action) {
    // The state is tested before the card, so a reader who is not "正常" and also has an expired
    // card sees only the state message.
    if (view.reader.state != QStringLiteral("正常")) {
        return Outcome::box(QStringLiteral("该读者已经%1！不能够%2图书！").arg(view.reader.state, action),
                            Outcome::Icon::None, Outcome::Focus::ReaderNumber, true);
    }
    if (view.cardExpired(today)) {
        return Outcome::box(QStringLiteral("该读者借阅证已经过期！不能够%1图书！").arg(action), Outcome::Icon::None,
                            Outcome::Focus::ReaderNumber, true);
    }
    return Outcome::ok();
}

int ReaderView::held(ItemKind kind) const {
    int n = 0;
    for (const CurrentLoan& loan : loans) {
        n += loan.kind == kind ? 1 : 0;
    }
    return n;
}

bool ReaderView::cardExpired(const QDate& today) const {
    if (type.unlimited || !reader.validUntil.isValid()) {
        return false;
    }
    // The card is already expired on its own date: one dated the 10th fails on the 10th.
    return reader.validUntil <= today;
}

Charge computeCharge(const QDate& lent, const QDate& due, const QDate& today, Money rentRate, Money fineRate) {
    Charge c;
    c.daysOut = daysBetween(lent, today);
    // Worked case: lent on day 0, due on day 30, today is day 35. Rent covers 30 days, and the
    // fine covers 5 days. A loan due today takes this branch with a zero fine.
    if (due > today) {
        c.rent = (rentRate * c.daysOut).roundedToCents();
    } else {
        c.rent = (rentRate * daysBetween(lent, due)).roundedToCents();
        c.overdueDays = daysBetween(due, today);
        c.fine = (fineRate * c.overdueDays).roundedToCents();
    }
    return c;
}

Charge computeCharge(const QDate& lent, const QDate& due, const QDate& today, Money rentRate, Money fineRate,
                     const Calendar& calendar) {
    Charge c = computeCharge(lent, due, today, rentRate, fineRate);
    // Only overdue days are recounted, and rent is left alone. With 5 overdue days of which 2 are
    // closed, counted is 3, so the fine covers 3 days and closedDaysSkipped is 2.
    if (c.overdueDays > 0 && calendar.hasClosedDays()) {
        const qint64 counted = calendar.overdueDays(due, today);
        c.closedDaysSkipped = c.overdueDays - counted;
        c.overdueDays = counted;
        c.fine = (fineRate * counted).roundedToCents();
    }
    return c;
}

Totals totalsOf(const QList<ReturnRow>& rows) {
    Totals t;
    for (const ReturnRow& row : rows) {
        t.rent += row.charge.rent;
        t.fine += row.charge.fine;
    }
    return t;
}

QString formatRentTotal(Money amount) {
    // Money keeps four decimals, so the fifth of the format is always zero and never shown.
    QString text = amount.toString(4);
    // Zeros are chopped only while four decimals remain, so "1.2500" becomes "1.250" and stops
    // there. "1.2345" stays as it is.
    while (text.endsWith(QLatin1Char('0')) && text.size() - text.indexOf(QLatin1Char('.')) > 4) {
        text.chop(1);
    }
    return text;
}

QString formatAmount(Money amount) {
    return amount.toString(2);
}

QString formatDate(const QDate& date) {
    // An invalid or null date gives an empty cell rather than a malformed text.
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

} // namespace lendora::circulation
