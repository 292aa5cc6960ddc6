#include "lending/circulation/circulationservice.h"

#include "db/dberror.h"

#include <algorithm>
#include <numeric>

namespace lendora::circulation {

namespace {

using db::Query;

// Table and column names of one kind of item. They are fixed names, never values.
struct KindTables {
    QString items;  // 书籍资料 / 期刊资料
    QString loans;  // 书籍借阅记录 / 期刊借阅记录
    QString number; // 书籍编号 / 期刊编号
    QString title;  // 书籍名称 / 期刊名称
};

const KindTables& tables(ItemKind kind) {
    static const KindTables book{QStringLiteral("书籍资料"), QStringLiteral("书籍借阅记录"), QStringLiteral("书籍编号"),
                                 QStringLiteral("书籍名称")};
    static const KindTables periodical{QStringLiteral("期刊资料"), QStringLiteral("期刊借阅记录"),
                                       QStringLiteral("期刊编号"), QStringLiteral("期刊名称")};
    return kind == ItemKind::Book ? book : periodical;
}

// The two loan states, also written into statements as literals: they are the program's own
// codes, and a server plans a statement once for a literal but anew at every run for a bound value
// it cannot estimate (most loans are closed, few are open).
constexpr const char* kOpenLiteral = "'未归还'";
constexpr const char* kClosedLiteral = "'已归还'";

QString open() {
    return QStringLiteral("未归还");
}
QString closed() {
    return QStringLiteral("已归还");
}

Outcome failed(const db::DbError& error) {
    return Outcome::dbError(db::ReportError(error));
}

Outcome saveFailed() {
    return Outcome::box(CirculationService::saveFailedText());
}

Outcome itemGone(int row) {
    Outcome o = Outcome::notice(QStringLiteral("没有此编号图书或者已经全部借出，请重新输入！"), Sound::Refusal, 3000,
                                Outcome::Focus::ItemNumber);
    o.listRow = row;
    return o;
}

Outcome loanGone(int row) {
    Outcome o = Outcome::notice(QStringLiteral("没有借出此编号，请重新输入！"), Sound::Refusal, 3000,
                                Outcome::Focus::ItemNumber, true);
    o.listRow = row;
    return o;
}

ReaderType readType(const Query& q) {
    ReaderType t;
    t.name = q.text(QStringLiteral("类型名称"));
    t.books = int(q.integer(QStringLiteral("书籍借出册数")));
    t.bookDays = int(q.integer(QStringLiteral("书籍借出天数")));
    t.bookRenewals = int(q.integer(QStringLiteral("书籍续借次数")));
    t.bookRenewDays = int(q.integer(QStringLiteral("书籍续借天数")));
    t.bookRent = q.money(QStringLiteral("书籍每日租金"));
    t.bookFine = q.money(QStringLiteral("书籍超期罚款"));
    t.periodicals = int(q.integer(QStringLiteral("期刊借出册数")));
    t.periodicalDays = int(q.integer(QStringLiteral("期刊借出天数")));
    t.periodicalRenewals = int(q.integer(QStringLiteral("期刊续借次数")));
    t.periodicalRenewDays = int(q.integer(QStringLiteral("期刊续借天数")));
    t.periodicalRent = q.money(QStringLiteral("期刊每日租金"));
    t.periodicalFine = q.money(QStringLiteral("期刊超期罚款"));
    t.unlimited = q.yesNo(QStringLiteral("无限制"));
    return t;
}

// The order in which a save touches the rows: by kind and number, so that two desks saving
// overlapping lists lock the same rows in the same order and never wait on each other in a circle.
template <class Row>
std::vector<int> lockOrder(const QList<Row>& rows) {
    std::vector<int> order(static_cast<size_t>(rows.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const Row& x = rows.at(a);
        const Row& y = rows.at(b);
        if (x.kind != y.kind) {
            return x.kind < y.kind;
        }
        return x.number < y.number;
    });
    return order;
}

// The address of an open loan of `number`, `preferred` reader's first, read and locked in the
// current transaction. Empty when no loan of the number is open any more.
db::DbResult<QVariant> lockOpenLoan(db::Database& db, ItemKind kind, const QString& number, const QString& preferred,
                                    int* renewals = nullptr, QDate* due = nullptr) {
    const KindTables& t = tables(kind);
    Query q(db,
            QStringLiteral("SELECT %1 AS rid, 应还日期, 已经续借 FROM %2 WHERE %3 = ? AND 是否归还 = %5 "
                           "ORDER BY CASE WHEN 读者编号 = ? THEN 0 ELSE 1 END, 借阅日期 LIMIT 1%4")
                .arg(db.dialect().rowIdColumn(), t.loans, t.number, db.dialect().forUpdate(),
                     QString::fromUtf8(kOpenLiteral)),
            {number, preferred});
    if (!q.exec()) {
        return q.error();
    }
    if (!q.next()) {
        return QVariant();
    }
    if (renewals) {
        *renewals = int(q.integer(QStringLiteral("已经续借")));
    }
    if (due) {
        *due = q.date(QStringLiteral("应还日期"));
    }
    QVariant rid = q.value(QStringLiteral("rid"));
    q.finish();
    return rid;
}

} // namespace

DeskSession DeskSession::fixed(QString operatorName, bool holdingMode) {
    return {[name = std::move(operatorName)] { return name; },
            [holdingMode] {
                return holdingMode;
            }};
}

CirculationService::CirculationService(db::Database& db, const Clock& clock, DeskSession session)
    : m_db(db)
    , m_clock(clock)
    , m_session(std::move(session)) {}

CirculationService::CirculationService(db::Database& db, const Clock& clock, QString operatorName, bool holdingMode)
    : CirculationService(db, clock, DeskSession::fixed(std::move(operatorName), holdingMode)) {}

QString CirculationService::savedText() {
    return QStringLiteral("保存成功！");
}

QString CirculationService::saveFailedText() {
    return QStringLiteral("保存失败！请检查服务器和网络是否正常！");
}

bool CirculationService::isSaved(const Outcome& outcome) {
    return outcome.kind == Outcome::Kind::MessageBox && outcome.text == savedText();
}

CirculationService::ReaderLookup CirculationService::lookupReader(const QString& typedNumber) {
    const QString number = typedNumber.trimmed();
    ReaderLookup result;
    // The reader with his type, then his open loans of both kinds, in one statement: the desk looks
    // readers up all day, and on a server every statement is a round trip. The reader's row comes
    // first (part 0) and carries no loan; each loan row (part 1) carries no reader, so the photo
    // crosses the wire once.
    const KindTables& b = tables(ItemKind::Book);
    const KindTables& p = tables(ItemKind::Periodical);
    static const QString readerPart = QStringLiteral(
        "SELECT 0 AS part, NULL AS 种类, NULL AS 借阅日期, NULL AS 编号, NULL AS 应还日期, NULL AS 已经续借, "
        "NULL AS 借出操作员, NULL AS 名称, NULL AS 索取号, NULL AS 价格, NULL AS 馆藏地, r.读者编号, r.读者姓名, "
        "r.读者性别, r.读者类型, r.读者状态, r.充值余额, r.有效日期, r.读者照片, t.类型名称, t.书籍借出册数, "
        "t.书籍借出天数, t.书籍续借次数, t.书籍续借天数, t.书籍每日租金, t.书籍超期罚款, t.期刊借出册数, "
        "t.期刊借出天数, t.期刊续借次数, t.期刊续借天数, t.期刊每日租金, t.期刊超期罚款, t.无限制 FROM 读者资料 r "
        "LEFT JOIN 读者类型 t ON t.类型名称 = r.读者类型 WHERE r.读者编号 = ?");
    static const QString loanPart = QStringLiteral(
        "SELECT 1, %5, a.借阅日期, a.%1, a.应还日期, a.已经续借, a.借出操作员, b.%2, b.索取号, b.价格, b.馆藏地, "
        "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
        "NULL, NULL, NULL, NULL FROM %3 a JOIN %4 b ON a.%1 = b.%1 WHERE a.读者编号 = ? AND a.是否归还 = %6");
    static const QString sql =
        readerPart + QStringLiteral(" UNION ALL ") +
        loanPart.arg(b.number, b.title, b.loans, b.items, QStringLiteral("0"), QString::fromUtf8(kOpenLiteral)) +
        QStringLiteral(" UNION ALL ") +
        loanPart.arg(p.number, p.title, p.loans, p.items, QStringLiteral("1"), QString::fromUtf8(kOpenLiteral)) +
        QStringLiteral(" ORDER BY 1, 2, 3, 4");
    Query q(m_db, sql, {number, number, number});
    if (!q.exec()) {
        result.outcome = failed(q.error());
        return result;
    }
    // Loans of a number no reader has (left behind by a deletion) come without a part 0 row.
    if (!q.next() || q.integer(QStringLiteral("part")) != 0) {
        result.outcome = Outcome::notice(QStringLiteral("没有此借书证号码！"), Sound::Refusal, 3000,
                                         Outcome::Focus::ReaderNumber, true);
        return result;
    }
    ReaderView view;
    Reader& r = view.reader;
    r.number = q.text(QStringLiteral("读者编号"));
    r.name = q.text(QStringLiteral("读者姓名"));
    r.sex = q.text(QStringLiteral("读者性别"));
    r.typeName = q.text(QStringLiteral("读者类型"));
    r.state = q.text(QStringLiteral("读者状态")).trimmed();
    r.balance = q.money(QStringLiteral("充值余额"));
    r.validUntil = q.date(QStringLiteral("有效日期"));
    r.photo = q.bytes(QStringLiteral("读者照片"));
    if (q.value(QStringLiteral("类型名称")).isNull()) {
        result.outcome = Outcome::notice(QStringLiteral("读者类型错误或者没有设置！"), Sound::Refusal, 3000,
                                         Outcome::Focus::ReaderNumber);
        return result;
    }
    view.type = readType(q);
    // His open loans, books first, each kind by loan date and number.
    while (q.next()) {
        if (q.integer(QStringLiteral("part")) == 0) {
            continue; // a second row under the same card number; the first one stands
        }
        CurrentLoan loan;
        loan.kind = q.integer(QStringLiteral("种类")) == 0 ? ItemKind::Book : ItemKind::Periodical;
        loan.number = q.text(QStringLiteral("编号"));
        loan.title = q.text(QStringLiteral("名称"));
        loan.callNumber = q.text(QStringLiteral("索取号"));
        loan.price = q.money(QStringLiteral("价格"));
        loan.lent = q.date(QStringLiteral("借阅日期"));
        loan.due = q.date(QStringLiteral("应还日期"));
        loan.renewals = int(q.integer(QStringLiteral("已经续借")));
        loan.lendingOperator = q.text(QStringLiteral("借出操作员"));
        loan.site = q.text(QStringLiteral("馆藏地"));
        view.loans.append(loan);
    }
    result.outcome = Outcome::ok(Outcome::Focus::ItemNumber);
    result.view = std::move(view);
    return result;
}

CirculationService::LoanCheck CirculationService::checkLoan(const ReaderView& view, ItemKind kind,
                                                            const QString& itemNumber, int heldBefore,
                                                            bool borrowedBeforeConfirmed) {
    const QString number = itemNumber.trimmed();
    const KindTables& t = tables(kind);
    LoanCheck result;
    // One statement answers the three questions in the order the desk asks them: has he this item
    // out now, has he had it before, and is a copy of it on the shelf.
    Query q(
        m_db,
        QStringLiteral("SELECT s.借阅状态, i.* FROM (SELECT (SELECT 是否归还 FROM %1 WHERE %2 = ? AND 读者编号 = ? "
                       "AND 是否归还 IN (%5, %6) ORDER BY CASE WHEN 是否归还 = %5 THEN 0 ELSE 1 END LIMIT 1) AS "
                       "借阅状态) s LEFT JOIN (SELECT 1 AS 在架, %3 AS 名称, 索取号, 价格, 馆藏地 FROM %4 WHERE %2 = ? "
                       "AND 是否注销 IS NOT TRUE AND 馆内剩余 > 0 LIMIT 1) i ON 1 = 1")
            .arg(t.loans, t.number, t.title, t.items, QString::fromUtf8(kOpenLiteral),
                 QString::fromUtf8(kClosedLiteral)),
        {number, view.reader.number, number});
    if (!q.exec()) {
        result.outcome = failed(q.error());
        return result;
    }
    if (!q.next()) {
        result.outcome = failed(db::DbError::make(db::DbError::NoCurrentRecord, QStringLiteral("没有当前记录!")));
        return result;
    }
    const QString loanState = q.text(QStringLiteral("借阅状态"));
    if (loanState == open()) {
        result.outcome = Outcome::notice(QStringLiteral("该书已经借阅还未归还，请重新输入！"), Sound::Refusal, 3000,
                                         Outcome::Focus::ItemNumber, true);
        return result;
    }
    if (!borrowedBeforeConfirmed && loanState == closed()) {
        result.outcome = Outcome::question(QStringLiteral("该书您早期借阅过了,还要再借阅吗?"));
        result.outcome.itemNumber = number;
        return result;
    }
    if (q.isNull(QStringLiteral("在架"))) {
        result.outcome = Outcome::notice(QStringLiteral("没有此编号图书或者已经全部借出，请重新输入！"), Sound::Refusal,
                                         3000, Outcome::Focus::ItemNumber, true);
        return result;
    }
    LendingRow row;
    row.kind = kind;
    row.number = number;
    row.title = q.text(QStringLiteral("名称"));
    row.callNumber = q.text(QStringLiteral("索取号"));
    row.price = q.money(QStringLiteral("价格"));
    row.site = q.text(QStringLiteral("馆藏地"));
    // 无限制 lifts the book limit only; the periodical limit always holds.
    const bool limited = kind == ItemKind::Periodical || !view.type.unlimited;
    if (limited && heldBefore + 1 > view.type.loanLimit(kind)) {
        result.outcome =
            Outcome::notice(kind == ItemKind::Book ? QStringLiteral("已经超过了书籍可借数量,不能够再借出了！")
                                                   : QStringLiteral("已经超过了期刊可借数量,不能够再借出了！"),
                            Sound::Refusal, 3000, Outcome::Focus::ItemNumber, true);
        return result;
    }
    result.outcome = Outcome::ok(Outcome::Focus::ItemNumber);
    result.row = std::move(row);
    return result;
}

Outcome CirculationService::saveLoans(const ReaderView& view, const QList<LendingRow>& rows) {
    const QDate today = m_clock.today();
    const QString operatorName = m_session.operatorName();
    const db::DbResult<Calendar> calendar = CalendarService(m_db).load();
    if (!calendar) {
        return saveFailed();
    }
    db::Transaction tx(m_db);
    if (!tx.status()) {
        return saveFailed();
    }
    for (int i : lockOrder(rows)) {
        const LendingRow& row = rows.at(i);
        const KindTables& t = tables(row.kind);
        // The shelf test and the decrement are one statement: a copy another desk took meanwhile is
        // seen here, never lent twice. The number is tested again on the row itself: the server
        // re-checks only the outer conditions after waiting for a renumbering at another desk.
        db::DbResult<int> taken = m_db.exec(
            QStringLiteral("UPDATE %1 SET 馆内剩余 = 馆内剩余 - 1, 在馆状态 = ? WHERE ID = (SELECT ID FROM %1 "
                           "WHERE %2 = ? AND 是否注销 IS NOT TRUE AND 馆内剩余 > 0 ORDER BY ID LIMIT 1) "
                           "AND %2 = ? AND 是否注销 IS NOT TRUE AND 馆内剩余 > 0")
                .arg(t.items, t.number),
            {QStringLiteral("借出"), row.number, row.number});
        if (!taken) {
            return saveFailed();
        }
        if (taken.value() != 1) {
            return itemGone(i);
        }
        db::DbResult<int> inserted = m_db.exec(
            QStringLiteral("INSERT INTO %1 (读者编号, %2, 借阅日期, 应还日期, 借出操作员, 已经续借, 是否归还) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)")
                .arg(t.loans, t.number),
            {view.reader.number, row.number, today,
             calendar.value().dueDate(today.addDays(view.type.loanDays(row.kind))), operatorName, 0, open()});
        if (!inserted) {
            return saveFailed();
        }
    }
    // The reader's row last, as the returns take it: a renumbering at another desk either waits for
    // these loans and carries them along, or has already moved him and the lend is refused.
    db::DbResult<int> holder =
        m_db.exec(QStringLiteral("UPDATE 读者资料 SET 读者编号 = 读者编号 WHERE 读者编号 = ?"), {view.reader.number});
    if (!holder || holder.value() < 1) {
        return saveFailed();
    }
    if (!tx.commit()) {
        return saveFailed();
    }
    return Outcome::box(savedText(), Outcome::Icon::None, Outcome::Focus::ReaderNumber);
}

CirculationService::OpenLoanLookup CirculationService::findOpenLoan(const ReaderView& shown, ItemKind kind,
                                                                    const QString& itemNumber) {
    const QString number = itemNumber.trimmed();
    const KindTables& t = tables(kind);
    OpenLoanLookup result;
    ReturnRow row;
    row.kind = kind;
    row.number = number;
    // The shown reader's own loan is the one taken, and the lookup has just listed his loans: the
    // save reads and locks the loan again, so a loan closed meanwhile at another desk is still
    // refused there.
    const auto own = std::find_if(shown.loans.cbegin(), shown.loans.cend(),
                                  [&](const CurrentLoan& loan) { return loan.kind == kind && loan.number == number; });
    if (own != shown.loans.cend()) {
        row.title = own->title;
        row.callNumber = own->callNumber;
        row.price = own->price;
        row.site = own->site;
        row.borrower = shown.reader.number;
        row.lent = own->lent;
        row.due = own->due;
        row.renewals = own->renewals;
    } else {
        Query q(m_db,
                QStringLiteral("SELECT a.读者编号, a.借阅日期, a.应还日期, a.已经续借, b.%1 AS 名称, b.索取号, b.价格, "
                               "b.馆藏地 FROM %2 a JOIN %3 b ON a.%4 = b.%4 WHERE a.%4 = ? AND a.是否归还 = %5 "
                               "ORDER BY CASE WHEN a.读者编号 = ? THEN 0 ELSE 1 END, a.借阅日期 LIMIT 1")
                    .arg(t.title, t.loans, t.items, t.number, QString::fromUtf8(kOpenLiteral)),
                {number, shown.reader.number});
        if (!q.exec()) {
            result.outcome = failed(q.error());
            return result;
        }
        if (!q.next()) {
            result.outcome = Outcome::notice(QStringLiteral("没有借出此编号，请重新输入！"), Sound::Refusal, 3000,
                                             Outcome::Focus::ItemNumber, true);
            return result;
        }
        row.title = q.text(QStringLiteral("名称"));
        row.callNumber = q.text(QStringLiteral("索取号"));
        row.price = q.money(QStringLiteral("价格"));
        row.site = q.text(QStringLiteral("馆藏地"));
        row.borrower = q.text(QStringLiteral("读者编号"));
        row.lent = q.date(QStringLiteral("借阅日期"));
        row.due = q.date(QStringLiteral("应还日期"));
        row.renewals = int(q.integer(QStringLiteral("已经续借")));
    }
    db::DbResult<Charge> charge = chargeOf(shown.type, row);
    if (!charge) {
        result.outcome = failed(charge.error());
        return result;
    }
    row.charge = charge.value();
    result.outcome = Outcome::ok(Outcome::Focus::ItemNumber);
    result.row = std::move(row);
    return result;
}

db::DbResult<Charge> CirculationService::chargeOf(const ReaderType& type, const ReturnRow& row) {
    const QDate today = m_clock.today();
    const Charge plain = computeCharge(row.lent, row.due, today, type.rent(row.kind), type.fine(row.kind));
    // The calendar only ever takes days off a fine: a loan not overdue needs no read of it.
    if (plain.overdueDays <= 0) {
        return plain;
    }
    const db::DbResult<Calendar> calendar = CalendarService(m_db).load();
    if (!calendar) {
        return calendar.error();
    }
    return computeCharge(row.lent, row.due, today, type.rent(row.kind), type.fine(row.kind), calendar.value());
}

Outcome CirculationService::saveReturns(const ReaderView& shown, const QList<ReturnRow>& rows) {
    const QDate today = m_clock.today();
    const Totals totals = totalsOf(rows);
    const QString operatorName = m_session.operatorName();
    const bool holdingMode = m_session.holdingMode();
    db::Transaction tx(m_db);
    if (!tx.status()) {
        return saveFailed();
    }
    for (int i : lockOrder(rows)) {
        const ReturnRow& row = rows.at(i);
        const KindTables& t = tables(row.kind);
        db::DbResult<QVariant> rid = lockOpenLoan(m_db, row.kind, row.number, row.borrower);
        if (!rid) {
            return saveFailed();
        }
        if (rid.value().isNull()) {
            return loanGone(i); // another desk took it back meanwhile
        }
        db::DbResult<int> closedRows = m_db.exec(
            QStringLiteral("UPDATE %1 SET 归还日期 = ?, 借出天数 = ?, 租金金额 = ?, 超期天数 = ?, 罚款金额 = ?, "
                           "是否归还 = ?, 归还操作员 = ? WHERE %2 = ? AND 是否归还 = ?")
                .arg(t.loans, m_db.dialect().rowIdColumn()),
            {today, row.charge.daysOut, QVariant::fromValue(row.charge.rent), row.charge.overdueDays,
             QVariant::fromValue(row.charge.fine), closed(), operatorName, rid.value(), open()});
        if (!closedRows) {
            return saveFailed();
        }
        if (closedRows.value() != 1) {
            return loanGone(i);
        }
        // The copy comes back relative to what the row holds now; whether it was the last one out
        // is decided on that same row, in the same statement.
        const QString state = holdingMode
                                  ? QStringLiteral("?")
                                  : QStringLiteral("CASE WHEN 馆藏总量 = 馆内剩余 + 1 THEN ? ELSE 在馆状态 END");
        db::DbResult<int> back =
            m_db.exec(QStringLiteral("UPDATE %1 SET 在馆状态 = %2, 馆内剩余 = 馆内剩余 + 1 "
                                     "WHERE ID = (SELECT ID FROM %1 WHERE %3 = ? ORDER BY ID LIMIT 1) AND %3 = ?")
                          .arg(t.items, state, t.number),
                      {QStringLiteral("在馆"), row.number, row.number});
        if (!back || back.value() != 1) {
            return saveFailed();
        }
    }
    db::DbResult<int> charged = m_db.exec(QStringLiteral("UPDATE 读者资料 SET 充值余额 = %1 WHERE 读者编号 = ?")
                                              .arg(m_db.dialect().moneyPlusUnits(QStringLiteral("充值余额"))),
                                          {qlonglong((-totals.total()).units()), shown.reader.number});
    if (!charged || charged.value() < 1) {
        return saveFailed();
    }
    const auto book = [&](const QString& item, Money amount) -> bool {
        if (amount <= Money()) {
            return true;
        }
        return m_db
            .exec(QStringLiteral("INSERT INTO 费用明细 (读者编号, 读者姓名, 单位部门, 读者类型, 项目, 金额, 日期, "
                                 "操作员, 备注) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {shown.reader.number.trimmed(), shown.reader.name.trimmed(), QString(), shown.reader.typeName, item,
                   QVariant::fromValue(amount), today, operatorName, QString()})
            .ok();
    };
    if (!book(QStringLiteral("租金"), totals.rent) || !book(QStringLiteral("超期罚款"), totals.fine)) {
        return saveFailed();
    }
    if (!tx.commit()) {
        return saveFailed();
    }
    return Outcome::box(savedText(), Outcome::Icon::None, Outcome::Focus::ReaderNumber);
}

db::DbResult<Calendar> CirculationService::calendar() {
    return CalendarService(m_db).load();
}

Outcome CirculationService::renewalLimitCheck(const ReaderType& type, ItemKind kind, int renewalsMade) {
    if (kind == ItemKind::Book) {
        if (!type.unlimited && renewalsMade >= type.bookRenewals) {
            return Outcome::box(QStringLiteral("该书籍已经超过续借次数，不能够再续借！"), Outcome::Icon::None,
                                Outcome::Focus::ItemNumber, true);
        }
    } else if (renewalsMade >= type.periodicalRenewals) {
        return Outcome::box(QStringLiteral("该期刊已经超过续借次数，不能够再续借！"), Outcome::Icon::None,
                            Outcome::Focus::ItemNumber, true);
    }
    return Outcome::ok();
}

Outcome CirculationService::saveRenewals(const ReaderView& shown, const QList<ReturnRow>& rows) {
    const db::DbResult<Calendar> calendar = CalendarService(m_db).load();
    if (!calendar) {
        return saveFailed();
    }
    db::Transaction tx(m_db);
    if (!tx.status()) {
        return saveFailed();
    }
    for (int i : lockOrder(rows)) {
        const ReturnRow& row = rows.at(i);
        const KindTables& t = tables(row.kind);
        int renewals = 0;
        QDate due;
        db::DbResult<QVariant> rid = lockOpenLoan(m_db, row.kind, row.number, row.borrower, &renewals, &due);
        if (!rid) {
            return saveFailed();
        }
        if (rid.value().isNull()) {
            return loanGone(i);
        }
        // Another desk may have renewed the loan since it was listed: the limit holds for the count
        // read under the lock.
        if (Outcome limit = renewalLimitCheck(shown.type, row.kind, renewals); !limit.isOk()) {
            limit.listRow = i;
            return limit;
        }
        // The new due date counts from the old one, not from today; one on a closed day moves as a
        // lending's does.
        db::DbResult<int> renewed =
            m_db.exec(QStringLiteral("UPDATE %1 SET 应还日期 = ?, 已经续借 = ? WHERE %2 = ? AND 是否归还 = ?")
                          .arg(t.loans, m_db.dialect().rowIdColumn()),
                      {due.isValid() ? QVariant(calendar.value().dueDate(due.addDays(shown.type.renewalDays(row.kind))))
                                     : QVariant(),
                       renewals + 1, rid.value(), open()});
        if (!renewed) {
            return saveFailed();
        }
        if (renewed.value() != 1) {
            return loanGone(i);
        }
    }
    if (!tx.commit()) {
        return saveFailed();
    }
    return Outcome::box(savedText(), Outcome::Icon::None, Outcome::Focus::ReaderNumber);
}

} // namespace lendora::circulation
