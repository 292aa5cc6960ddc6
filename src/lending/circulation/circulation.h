#pragma once

#include "core/money.h"
#include "core/notice.h"
#include "lending/circulation/calendar.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

namespace lendora::circulation {

// Books and periodicals go through the same desk steps with their own tables and limits.
enum class ItemKind { Book, Periodical };

// "书籍" or "期刊", as the kind box and the lists show it.
QString kindName(ItemKind kind);
// The kind box's text back to a kind: "书籍" is a book, anything else a periodical.
ItemKind kindFromName(const QString& name);

// What a desk action asks its window to show and where the operator goes on. Services never show
// anything themselves; the window turns an outcome into a notice, a message box or a question.
struct Outcome {
    enum class Kind {
        Ok,         // nothing to show
        Notice,     // a pop-up notice (text, sound, duration)
        MessageBox, // a plain box with an OK button (icon)
        Question,   // a Yes/No question; the window asks and calls again with the answer
    };
    enum class Icon { None, Information, Error, Question };
    enum class Focus {
        Keep,         // leave the focus where it is
        ReaderNumber, // the card number box
        ItemNumber,   // the item number box
    };

    Kind kind = Kind::Ok;
    QString text;
    Sound sound = Sound::None;
    int durationMs = 0;
    Icon icon = Icon::None;
    Focus focus = Focus::Keep;
    bool selectAll = false; // select the whole text of the focused box
    int listRow = -1;       // row of the collected list to select (0-based), -1 for none
    QString itemNumber;     // the item an outcome of a re-check is about

    bool isOk() const { return kind == Kind::Ok; }
    Notice toNotice() const { return {text, durationMs, sound}; }

    static Outcome ok(Focus focus = Focus::Keep);
    static Outcome notice(const QString& text, Sound sound, int durationMs, Focus focus = Focus::Keep,
                          bool selectAll = false);
    static Outcome box(const QString& text, Icon icon = Icon::None, Focus focus = Focus::Keep, bool selectAll = false);
    static Outcome question(const QString& text, Focus focus = Focus::ItemNumber);
    // The database error as the shared error reporter words it.
    static Outcome dbError(const Notice& notice);
};

// Outcomes the three desks share: the duplicate notice naming the list position (0-based `row`),
// "没有选择读者！" and "请输入借出明细！".
Outcome duplicateOutcome(int row);
Outcome noReaderOutcome();
Outcome emptyListOutcome();

// One row of 读者类型: every lending rule that depends on the reader.
struct ReaderType {
    QString name;
    int books = 0;
    int bookDays = 0;
    int bookRenewals = 0;
    int bookRenewDays = 0;
    Money bookRent;
    Money bookFine;
    int periodicals = 0;
    int periodicalDays = 0;
    int periodicalRenewals = 0;
    int periodicalRenewDays = 0;
    Money periodicalRent;
    Money periodicalFine;
    bool unlimited = false; // 无限制

    int loanLimit(ItemKind kind) const { return kind == ItemKind::Book ? books : periodicals; }
    int loanDays(ItemKind kind) const { return kind == ItemKind::Book ? bookDays : periodicalDays; }
    int renewalLimit(ItemKind kind) const { return kind == ItemKind::Book ? bookRenewals : periodicalRenewals; }
    int renewalDays(ItemKind kind) const { return kind == ItemKind::Book ? bookRenewDays : periodicalRenewDays; }
    Money rent(ItemKind kind) const { return kind == ItemKind::Book ? bookRent : periodicalRent; }
    Money fine(ItemKind kind) const { return kind == ItemKind::Book ? bookFine : periodicalFine; }
};

// The reader's row of 读者资料 as the desks show it.
struct Reader {
    QString number; // as stored
    QString name;
    QString sex;
    QString typeName;
    QString state; // 读者状态, trimmed
    Money balance;
    QDate validUntil; // null: the card has no expiry date
    QByteArray photo; // the stored image file bytes; empty when there is none
};

// An open loan of the reader, as the current-loans list shows it.
struct CurrentLoan {
    ItemKind kind = ItemKind::Book;
    QString number;
    QString title;
    QString callNumber;
    Money price;
    QDate lent;
    QDate due;
    int renewals = 0;
    QString lendingOperator;
    QString site;
};

// What a reader lookup finds: the reader, his type and his open loans.
struct ReaderView {
    Reader reader;
    ReaderType type;
    QList<CurrentLoan> loans; // books first, then periodicals

    int held(ItemKind kind) const;
    // Whether the card's validity date has passed as of `today` (the card is valid until the day
    // before 有效日期). A card without a date never expires; 无限制 lifts the test.
    bool cardExpired(const QDate& today) const;
};

// The reader tests of the lending and renewal desks: card state "正常" and a valid card. `action` is
// the desk's verb in its messages ("借出" or "续借").
Outcome readerMayTake(const ReaderView& view, const QDate& today, const QString& action);

// A row of the lending list.
struct LendingRow {
    ItemKind kind = ItemKind::Book;
    QString number;
    QString title;
    QString callNumber;
    Money price;
    QString site;
};

// Rent and overdue fine of one loan as of a day. Amounts are rounded to cents, as they are shown.
struct Charge {
    qint64 daysOut = 0;
    Money rent;
    qint64 overdueDays = 0;
    Money fine;
    // Days past the due date the fine did not count because the library was closed on them.
    qint64 closedDaysSkipped = 0;
};

// 借出天数 = T − L; not yet due: rent for T − L days and no fine; due today or earlier: rent for
// D − L days and a fine for T − D days. Whole calendar days.
Charge computeCharge(const QDate& lent, const QDate& due, const QDate& today, Money rentRate, Money fineRate);
// The same under the opening calendar: rent as above, overdue days as the calendar counts them
// (Calendar::overdueDays); with no closed day it is the charge above.
Charge computeCharge(const QDate& lent, const QDate& due, const QDate& today, Money rentRate, Money fineRate,
                     const Calendar& calendar);

// A row of the return or renewal list: an open loan and what it has run up so far.
struct ReturnRow {
    ItemKind kind = ItemKind::Book;
    QString number;
    QString title;
    QString callNumber;
    Money price;
    QString site;
    QString borrower; // the loan's 读者编号 (need not be the reader shown)
    QDate lent;
    QDate due;
    int renewals = 0;
    Charge charge;
};

struct Totals {
    Money rent;
    Money fine;
    Money total() const { return rent + fine; }
};
Totals totalsOf(const QList<ReturnRow>& rows);

// "0.000##": three to five decimals (应收租金, 罚款).
QString formatRentTotal(Money amount);
// "0.00".
QString formatAmount(Money amount);
// Dates in the lists: "yyyy-MM-dd"; empty for none.
QString formatDate(const QDate& date);

} // namespace lendora::circulation
