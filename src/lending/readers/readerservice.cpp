/*
 * Loads, adds, edits and deletes reader rows in 读者资料, and prepares photo bytes, number proposals
 * and validity dates for the reader window. add and edit both run check first. Then, inside one
 * transaction, they reserve the number, write the row through values() in the column order of
 * recordColumns(), and commit. edit also moves the reader's loans and fee rows when he is
 * renumbered, and writes a balance change only over the balance that was loaded. Validation
 * problems come back as boxes, and database trouble goes through Outcome::dbError.
 */
#include "lending/readers/readerservice.h"

#include "db/accession.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace lendora::readers {

namespace {

// The columns the window writes, in the order values() binds them; 读者照片 and 选中 apart.
const QStringList& recordColumns() {
    // This order must match values(), and both have 18 entries. add appends 充值余额, 选中 and 读者照片
    // after them, and edit builds "column = ?" pairs from this list.
    static const QStringList columns{u"读者编号"_s, u"读者姓名"_s, u"读者性别"_s, u"读者类型"_s, u"部门"_s,
                                     u"读者状态"_s, u"出生日期"_s, u"办证日期"_s, u"有效日期"_s, u"联系电话"_s,
                                     u"电子邮件"_s, u"联系地址"_s, u"职务"_s,     u"备注"_s,     u"身份证号"_s,
                                     u"馆藏地"_s,   u"单位"_s,     u"密码"_s};
    return columns;
}

// An invalid date is bound as a typed null QDate, so the column is written as NULL.
QVariant dateOrNull(const QDate& date) {
    return date.isValid() ? QVariant(date) : QVariant(QMetaType(QMetaType::QDate));
}

// For example, a count of 3 gives "?, ?, ?". add passes its full parameter count of 21.
QString placeholders(qsizetype count) {
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i) {
        marks << u"?"_s;
    }
    return marks.join(u", "_s);
}

} // namespace

QString photoWarningText() {
    return u"图片文件超过500K,建议缩小以后再保存"_s;
}

// The comparison is strictly greater than, so a file of exactly kPhotoWarningSize bytes gets no
// warning.
bool photoNeedsWarning(qint64 fileSize) {
    return fileSize > kPhotoWarningSize;
}

// Nothing is returned for an empty path, something that is not a regular file, a file larger than
// kPhotoSaveLimit, or a file that fails to open. edit then leaves the stored photo as it is.
std::optional<QByteArray> photoForSave(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.size() > kPhotoSaveLimit) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

ReaderService::ReaderService(db::Database& db, const Clock& clock, int cardValidityYears)
    : m_db(db)
    , m_clock(clock)
    , m_cardValidityYears(cardValidityYears) {}

// The outer result carries database errors. An empty inner value means no reader has this number.
// A null 充值余额 becomes empty balance text in the record.
db::DbResult<std::optional<StoredReader>> ReaderService::load(const QString& number) {
    db::Query q(m_db, u"SELECT * FROM 读者资料 WHERE 读者编号 = ?"_s, {number});
    if (!q.exec()) {
        return q.error();
    }
    if (!q.next()) {
        return std::optional<StoredReader>{};
    }
    StoredReader s;
    ReaderRecord& r = s.record;
    r.number = q.text(u"读者编号"_s);
    r.name = q.text(u"读者姓名"_s);
    r.sex = q.text(u"读者性别"_s);
    r.type = q.text(u"读者类型"_s);
    r.department = q.text(u"部门"_s);
    s.balance = q.money(u"充值余额"_s);
    r.balance = q.isNull(u"充值余额"_s) ? QString() : s.balance.toString();
    r.state = q.text(u"读者状态"_s);
    r.birth = q.date(u"出生日期"_s);
    r.issued = q.date(u"办证日期"_s);
    r.validUntil = q.date(u"有效日期"_s);
    r.phone = q.text(u"联系电话"_s);
    r.email = q.text(u"电子邮件"_s);
    r.address = q.text(u"联系地址"_s);
    r.position = q.text(u"职务"_s);
    r.remark = q.text(u"备注"_s);
    r.idCard = q.text(u"身份证号"_s);
    r.location = q.text(u"馆藏地"_s);
    r.employer = q.text(u"单位"_s);
    r.password = q.text(u"密码"_s);
    s.photo = q.bytes(u"读者照片"_s);
    return std::optional<StoredReader>{s};
}

// When the settings row is missing (NoCurrentRecord), defaults of five digits from 0 are used; any
// other error is returned. The running value comes back alongside its formatted text.
db::DbResult<NumberProposal> ReaderService::propose() {
    auto settings = db::readAccessionSettings(m_db, db::AccessionKind::Reader);
    if (!settings) {
        if (settings.error().code != db::DbError::NoCurrentRecord) {
            return settings.error();
        }
        // A database without its settings row numbers readers in five digits from 0.
        settings = db::AccessionSettings{5, {}, {}, 0};
    }
    // Readers imported or typed ahead of the counter keep their numbers: the proposal steps over them.
    const auto running =
        db::firstFreeRunningNumber(m_db, db::AccessionKind::Reader, settings.value(), settings.value().counter);
    if (!running) {
        return running.error();
    }
    return NumberProposal{settings.value().format(running.value()), running.value()};
}

// For example, a type whose 有效期 is 3 gives today plus 3 years. A null, zero or negative value
// falls back to m_cardValidityYears.
db::DbResult<QDate> ReaderService::validityFor(const QString& type) {
    auto years = m_db.scalar(u"SELECT 有效期 FROM 读者类型 WHERE 类型名称 = ?"_s, {type.trimmed()});
    if (!years) {
        return years.error();
    }
    const int typeYears = years.value().isNull() ? 0 : years.value().toInt();
    return m_clock.today().addYears(typeYears > 0 ? typeYears : m_cardValidityYears);
}

// The fields are checked in order: number, name, type, state. The first blank one gets the box and
// the focus. balance must point to storage, because the parsed amount is written there.
Outcome ReaderService::check(const ReaderRecord& record, std::optional<Money>* balance) const {
    if (record.number.trimmed().isEmpty()) {
        return Outcome::box(u"编号不能够为空！"_s, Outcome::Icon::None, Field::Number);
    }
    if (record.name.trimmed().isEmpty()) {
        return Outcome::box(u"姓名不能够为空！"_s, Outcome::Icon::None, Field::Name);
    }
    if (record.type.trimmed().isEmpty()) {
        return Outcome::box(u"读者类型不能够为空！"_s, Outcome::Icon::None, Field::Type);
    }
    if (record.state.trimmed().isEmpty()) {
        return Outcome::box(u"读者状态不能够为空！"_s, Outcome::Icon::None, Field::State);
    }
    const QString text = record.balance.trimmed();
    *balance = text.isEmpty() ? std::optional<Money>(Money()) : Money::parse(text);
    if (!*balance) {
        return Outcome::box(u"充值余额输入不是数字！"_s, Outcome::Icon::Error, Field::Balance);
    }
    return Outcome::ok();
}

QVariantList ReaderService::values(const ReaderRecord& r) const {
    return {r.number.trimmed(),
            r.name.trimmed(),
            r.sex,
            r.type,
            r.department,
            r.state,
            dateOrNull(r.birth),
            dateOrNull(r.issued),
            dateOrNull(r.validUntil),
            r.phone,
            r.email,
            r.address,
            r.position,
            r.remark,
            r.idCard,
            r.location,
            r.employer,
            r.password.trimmed()};
}

// Runs check, then in one transaction reserves the number (the counter is handled first) and
// inserts the row. 选中 is bound as 0, and the photo as a typed null QByteArray when there is none.
Outcome ReaderService::add(const ReaderRecord& record, const std::optional<QByteArray>& photo, qint64 takenCounter) {
    std::optional<Money> balance;
    if (Outcome c = check(record, &balance); !c.isOk()) {
        return c;
    }
    const QString number = record.number.trimmed();
    db::Transaction tx(m_db);
    if (!tx.status()) {
        return Outcome::dbError(tx.status().error);
    }
    // The counter first: on the server this locks the settings row, so a second desk saving the
    // same proposal waits here and then finds the number taken.
    auto reserved = db::reserveAccessionNumbers(m_db, db::AccessionKind::Reader, takenCounter, {number});
    if (!reserved) {
        return Outcome::dbError(reserved.error());
    }
    // A reservation that is not ok means the number exists. The operator gets a warning notice for
    // 2000 ms and the focus moves to the number.
    if (!reserved.value().ok()) {
        return Outcome::notice(number + u"已存在!"_s, Sound::Warning, 2000, Field::Number);
    }
    QVariantList params = values(record);
    params << QVariant::fromValue(*balance) << 0;
    QVariant photoValue(QMetaType(QMetaType::QByteArray));
    if (photo) {
        photoValue = *photo;
    }
    params << photoValue;
    const QString columns = recordColumns().join(u", "_s) + u", 充值余额, 选中, 读者照片"_s;
    // 18 record values plus balance, 选中 and photo make 21 placeholders.
    auto r = m_db.exec(u"INSERT INTO 读者资料 (%1) VALUES (%2)"_s.arg(columns, placeholders(params.size())), params);
    if (!r) {
        return Outcome::dbError(r.error());
    }
    if (db::DbStatus c = tx.commit(); !c) {
        return Outcome::dbError(c.error);
    }
    return Outcome::done(u"保存成功"_s);
}

Outcome ReaderService::edit(const QString& oldNumber, const ReaderRecord& record,
                            const std::optional<QByteArray>& photo, Money loadedBalance) {
    std::optional<Money> balance;
    if (Outcome c = check(record, &balance); !c.isOk()) {
        return c;
    }
    const QString oldKey = oldNumber.trimmed();
    const QString number = record.number.trimmed();
    db::Transaction tx(m_db);
    if (!tx.status()) {
        return Outcome::dbError(tx.status().error);
    }
    // A number is reserved only when it changes, and here the counter argument is -1 instead of a
    // taken counter.
    if (number != oldKey) {
        // Renumbering waits for other saves of reader numbers, like a new reader's save does.
        auto reserved = db::reserveAccessionNumbers(m_db, db::AccessionKind::Reader, -1, {number});
        if (!reserved) {
            return Outcome::dbError(reserved.error());
        }
        if (!reserved.value().ok()) {
            // selectAll lets the operator type straight over the rejected number.
            return Outcome::notice(number + u"已存在！请重新设定编号！"_s, Sound::Warning, 2000, Field::Number, true);
        }
    }
    QStringList sets;
    for (const QString& column : recordColumns()) {
        sets << column + u" = ?"_s;
    }
    QVariantList params = values(record);
    if (photo) {
        sets << u"读者照片 = ?"_s;
        params << *photo;
    }
    // The balance is written only when it differs from the loaded value. For example, loaded 10
    // and typed 10 leaves 充值余额 out of the SET clause, so a deposit booked meanwhile is kept.
    const bool balanceChanged = *balance != loadedBalance;
    if (balanceChanged) {
        sets << u"充值余额 = ?"_s;
        params << QVariant::fromValue(*balance);
    }
    QString sql = u"UPDATE 读者资料 SET %1 WHERE 读者编号 = ?"_s.arg(sets.join(u", "_s));
    // The old number binds the WHERE clause after all the SET values. The balance guard value
    // comes last, matching the " AND ... = ?" appended below.
    params << oldKey;
    if (balanceChanged) {
        // Only over the balance the operator saw: a deposit booked meanwhile must not be lost.
        sql += u" AND %1 = ?"_s.arg(m_db.dialect().moneyUnits(u"COALESCE(充值余额, 0)"_s));
        params << qlonglong(loadedBalance.units());
    }
    auto r = m_db.exec(sql, params);
    if (!r) {
        return Outcome::dbError(r.error());
    }
    // With a balance change, zero rows is reported as the balance having been changed elsewhere.
    // Otherwise it is reported as the reader being gone.
    if (r.value() == 0) {
        if (balanceChanged) {
            return Outcome::box(u"充值余额已被其他操作改变，请重新选择读者！"_s, Outcome::Icon::Error, Field::Balance);
        }
        return Outcome::dbError(db::DbError::make(db::DbError::NoCurrentRecord, oldKey));
    }
    if (number != oldKey) {
        // His loans and fee rows follow only now that his row is held: a loan or booking another desk
        // saved a moment ago has committed and moves with him; later ones find the old number gone.
        // The recharge log keeps the old number: it records who paid under which card.
        for (const QString& table : {u"书籍借阅记录"_s, u"期刊借阅记录"_s, u"费用明细"_s}) {
            // The table names are fixed strings, so only these three tables are ever substituted
            // into the SQL.
            auto moved = m_db.exec(u"UPDATE %1 SET 读者编号 = ? WHERE 读者编号 = ?"_s.arg(table), {number, oldKey});
            if (!moved) {
                return Outcome::dbError(moved.error());
            }
        }
    }
    if (db::DbStatus c = tx.commit(); !c) {
        return Outcome::dbError(c.error);
    }
    return Outcome::done(u"修改成功"_s);
}

// Only the reader row is deleted. A number that matches nothing still returns done, which shows no
// box.
Outcome ReaderService::remove(const QString& number) {
    auto r = m_db.exec(u"DELETE FROM 读者资料 WHERE 读者编号 = ?"_s, {number});
    if (!r) {
        return Outcome::dbError(r.error());
    }
    return Outcome::done();
}

// The photo column is set to NULL. As with remove, a missing reader still gives done.
Outcome ReaderService::clearPhoto(const QString& number) {
    auto r = m_db.exec(u"UPDATE 读者资料 SET 读者照片 = NULL WHERE 读者编号 = ?"_s, {number});
    if (!r) {
        return Outcome::dbError(r.error());
    }
    return Outcome::done();
}

} // namespace lendora::readers
