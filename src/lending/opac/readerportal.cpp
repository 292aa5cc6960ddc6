/*
 * Serves the reader's side of the web catalogue over the library database. login checks a card
 * number and password against 读者资料. account gathers the reader's loans, with their charges and
 * whether each may be renewed, plus the latest ledger lines. renew pushes one loan through a
 * ReturnDesk in renewal mode. account and renew each build a fresh CirculationService under
 * operatorName, so their checks are the desk's own, and nothing is kept between calls except the
 * database and clock references.
 */
#include "lending/opac/readerportal.h"

#include "core/password.h"
#include "lending/circulation/circulationservice.h"
#include "lending/circulation/returndesk.h"

#include <algorithm>

namespace lendora::opac {

namespace {

// When no reader matched, the typed password is still compared, against this stand-in, as the
// reader window stores passwords (as typed): the answer time does not tell whether a card number
// exists.
const QString& decoyDigest() {
    static const QString stored = QStringLiteral("\x01never-a-password\x01");
    return stored;
}

} // namespace

ReaderPortal::ReaderPortal(db::Database& db, const Clock& clock)
    : m_db(db)
    , m_clock(clock) {}

QString ReaderPortal::operatorName() {
    return QStringLiteral("网上书目");
}

QString ReaderPortal::renewedText() {
    return QStringLiteral("续借成功！");
}

// A DbResult error comes back only when the lookup query fails. Every refusal (bad input, unknown
// card, no stored password, wrong password) is an ok Login with ok false, and each refusal path
// still runs one verifyPassword.
db::DbResult<ReaderPortal::Login> ReaderPortal::login(const QString& number, const QString& password) {
    Login result;
    const QString key = number.trimmed();
    // A card number is printable text: a control character (NUL above all, which the server driver
    // cannot bind) or half a surrogate pair matches no card.
    const bool printable = std::none_of(key.cbegin(), key.cend(), [](QChar c) {
        return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c.isSurrogate();
    });
    // Card numbers over 64 characters or passwords over 256 are refused before any query. The
    // decoy comparison takes only the first 256 characters, so an oversized password cannot
    // lengthen it.
    if (key.isEmpty() || key.size() > 64 || password.size() > 256 || !printable) {
        db::verifyPassword(password.left(256), decoyDigest());
        return result;
    }
    db::Query q(m_db, QStringLiteral("SELECT 读者编号, 读者姓名, 密码 FROM 读者资料 WHERE 读者编号=?"), {key});
    if (!q.exec()) {
        return q.error();
    }
    if (!q.next()) {
        db::verifyPassword(password, decoyDigest());
        return result;
    }
    const QString stored = q.text(QStringLiteral("密码")).trimmed();
    // A reader with no stored password, or a login with an empty password, is refused without
    // comparing the two.
    if (stored.isEmpty() || password.isEmpty()) {
        db::verifyPassword(password, decoyDigest());
        return result;
    }
    result.ok = db::verifyPassword(password, stored);
    if (result.ok) {
        // The card number returned is the stored one, trimmed, not the text that was typed.
        result.reader = q.text(QStringLiteral("读者编号")).trimmed();
        result.name = q.text(QStringLiteral("读者姓名")).trimmed();
    }
    return result;
}

// The refusal is the desk's lookup text when the reader is not found or refused, or a fixed
// read-failure text when the ledger query fails; in that case no account is returned even though
// the loans were already read.
ReaderPortal::AccountResult ReaderPortal::account(const QString& reader) {
    AccountResult result;
    circulation::CirculationService service(m_db, m_clock, operatorName(), false);
    circulation::CirculationService::ReaderLookup found = service.lookupReader(reader);
    if (!found.view) {
        result.refusal = found.outcome.text;
        return result;
    }
    const circulation::ReaderView& view = *found.view;
    const QDate today = m_clock.today();
    // This reader-level check, made once with the renewal wording, makes every loan unrenewable
    // when it refuses, and its text then becomes each loan's refusal; otherwise the loan's own
    // renewal-limit text is used.
    const circulation::Outcome readerOk = circulation::readerMayTake(view, today, QStringLiteral("续借"));
    MyAccount a;
    a.reader = view.reader;
    // The photo is dropped from the copy of the card, so the account carries no image data.
    a.reader.photo.clear();
    a.typeName = view.type.name;
    a.balance = view.reader.balance;
    for (const circulation::CurrentLoan& loan : view.loans) {
        MyLoan m;
        m.loan = loan;
        const circulation::Charge charge = circulation::computeCharge(
            loan.lent, loan.due, today, view.type.rent(loan.kind), view.type.fine(loan.kind));
        m.overdueDays = charge.overdueDays;
        m.fine = charge.fine;
        const circulation::Outcome limit =
            circulation::CirculationService::renewalLimitCheck(view.type, loan.kind, loan.renewals);
        m.renewable = readerOk.isOk() && limit.isOk();
        m.refusal = !readerOk.isOk() ? readerOk.text : limit.text;
        a.loans << m;
    }
    // Newest lines come first, with ID DESC breaking ties within one date, and at most
    // kLedgerLines (50) are read.
    db::Query q(
        m_db,
        QStringLiteral("SELECT 日期, 项目, 金额, 备注 FROM 费用明细 WHERE 读者编号=? ORDER BY 日期 DESC, ID DESC "
                       "LIMIT ?"),
        {view.reader.number, kLedgerLines});
    if (!q.exec()) {
        result.refusal = QStringLiteral("读取失败！请稍后再试。");
        return result;
    }
    while (q.next()) {
        a.ledger << LedgerLine{q.date(QStringLiteral("日期")), q.text(QStringLiteral("项目")).trimmed(),
                               q.money(QStringLiteral("金额")), q.text(QStringLiteral("备注")).trimmed()};
    }
    result.account = std::move(a);
    return result;
}

// Returns an empty string on success. Every failure returns a text, either the desk's own or the
// fixed not-lent text.
QString ReaderPortal::renew(const QString& reader, circulation::ItemKind kind, const QString& item) {
    circulation::CirculationService service(m_db, m_clock, operatorName(), false);
    circulation::ReturnDesk desk(service, circulation::ReturnDesk::Mode::Renewal);
    if (circulation::Outcome o = desk.lookupReader(reader); !o.isOk()) {
        return o.text;
    }
    const QString number = item.trimmed();
    // Only the reader's own loans: the desk would find anybody's open loan of the number.
    bool own = false;
    // Matches by kind and by trimmed item number, over this reader's current loans only.
    for (const circulation::CurrentLoan& loan : desk.reader()->loans) {
        own = own || (loan.kind == kind && loan.number.trimmed() == number);
    }
    if (!own) {
        return QStringLiteral("没有借出此编号，请重新输入！");
    }
    if (circulation::Outcome o = desk.addItem(number, kind); !o.isOk()) {
        return o.text;
    }
    // After addItem the desk must hold exactly one row, borrowed by this reader. Anything else is
    // refused with the same not-lent text, so the save below can only renew this reader's loan.
    if (desk.rows().size() != 1 || desk.rows().front().borrower.trimmed() != desk.reader()->reader.number.trimmed()) {
        return QStringLiteral("没有借出此编号，请重新输入！");
    }
    const circulation::Outcome saved = desk.save();
    if (!circulation::CirculationService::isSaved(saved)) {
        // An unsaved outcome with no text falls back to the service's save-failed text, so a
        // failure never comes back as the empty success string.
        return saved.text.isEmpty() ? circulation::CirculationService::saveFailedText() : saved.text;
    }
    return {};
}

} // namespace lendora::opac
