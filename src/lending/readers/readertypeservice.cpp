/*
 * Stores and reads the reader types (读者类型). load lays a stored row over the defaults column by
 * column, and a Null column keeps its default text. add and edit both pass check first, then turn
 * the twelve box texts into integers or Money through parseValue, in valueColumns() order, before
 * writing. add runs its duplicate test and insert inside one transaction and stores any box that
 * will not parse as 0. edit refuses the whole update when any box fails to parse. remove deletes
 * by name only.
 */
#include "lending/readers/readertypeservice.h"

#include "core/money.h"

using namespace Qt::StringLiterals;

namespace lendora::readers {

namespace {

// Parses as Money when `money` is set, otherwise as an integer that must fit in int. For example "
// 15 " gives 15, while "", "1.5" and "3000000000" give nothing.
std::optional<QVariant> parseValue(const QString& text, bool money) {
    const QString t = text.trimmed();
    if (money) {
        const std::optional<Money> m = Money::parse(t);
        if (!m) {
            return std::nullopt;
        }
        return QVariant::fromValue(*m);
    }
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    // toLongLong accepts the whole 64-bit range, so the int bounds are tested here; a value past
    // INT_MAX counts as not a number.
    if (!ok || n < INT_MIN || n > INT_MAX) {
        return std::nullopt;
    }
    return QVariant(n);
}

// Spliced into the INSERT column list, so its order must match the order the twelve values are
// appended to the params.
QString columnList() {
    return ReaderTypeForm::valueColumns().join(u", "_s);
}

} // namespace

const QStringList& ReaderTypeForm::valueColumns() {
    static const QStringList columns{u"书籍借出册数"_s, u"书籍借出天数"_s, u"书籍续借次数"_s, u"书籍续借天数"_s,
                                     u"书籍每日租金"_s, u"书籍超期罚款"_s, u"期刊借出册数"_s, u"期刊借出天数"_s,
                                     u"期刊续借次数"_s, u"期刊续借天数"_s, u"期刊每日租金"_s, u"期刊超期罚款"_s};
    return columns;
}

bool ReaderTypeForm::isMoneyColumn(int index) {
    // The columns come in two groups of six (count, days, renewals, renewal days, rent, fine),
    // books then periodicals. So indexes 4, 5, 10 and 11 are money; for example 10 % 6 = 4.
    return index % 6 >= 4;
}

ReaderTypeForm ReaderTypeForm::defaults(int cardValidityYears) {
    ReaderTypeForm f;
    f.values = {u"5"_s, u"15"_s, u"1"_s, u"0"_s, u"0.00"_s, u"0.00"_s,
                u"2"_s, u"15"_s, u"1"_s, u"0"_s, u"0.00"_s, u"0.00"_s};
    f.validity = QString::number(cardValidityYears);
    return f;
}

ReaderTypeService::ReaderTypeService(db::Database& db, int cardValidityYears)
    : m_db(db)
    , m_cardValidityYears(cardValidityYears) {}

db::DbResult<std::optional<ReaderTypeForm>> ReaderTypeService::load(const QString& name) {
    db::Query q(m_db, u"SELECT * FROM 读者类型 WHERE 类型名称 = ?"_s, {name});
    if (!q.exec()) {
        return q.error();
    }
    if (!q.next()) {
        return std::optional<ReaderTypeForm>{};
    }
    // Starting from the defaults is what lets a Null column keep its default text below.
    ReaderTypeForm f = defaults();
    f.name = q.text(u"类型名称"_s);
    const QStringList& columns = ReaderTypeForm::valueColumns();
    for (int i = 0; i < columns.size(); ++i) {
        if (q.isNull(columns[i])) {
            continue;
        }
        // Money columns are shown through Money::toString and counts as plain integers, matching
        // how parseValue reads them back on save.
        f.values[static_cast<size_t>(i)] =
            ReaderTypeForm::isMoneyColumn(i) ? q.money(columns[i]).toString() : QString::number(q.integer(columns[i]));
    }
    if (!q.isNull(u"有效期"_s)) {
        f.validity = QString::number(q.integer(u"有效期"_s));
    }
    f.unlimited = q.yesNo(u"无限制"_s);
    return std::optional<ReaderTypeForm>{f};
}

Outcome ReaderTypeService::check(const ReaderTypeForm& form) const {
    if (form.name.trimmed().isEmpty()) {
        return Outcome::box(u"请输入读者分类"_s, Outcome::Icon::None, Field::TypeName);
    }
    const std::optional<QVariant> validity = parseValue(form.validity, false);
    // Empty text, text that is not an int, and 0 are all refused with the same message.
    if (form.validity.trimmed().isEmpty() || !validity || validity->toLongLong() == 0) {
        return Outcome::box(u"请输入借书证有效期限"_s, Outcome::Icon::None, Field::TypeValidity);
    }
    return Outcome::ok();
}

Outcome ReaderTypeService::add(const ReaderTypeForm& form) {
    if (Outcome c = check(form); !c.isOk()) {
        return c;
    }
    // Stored trimmed: readers and the circulation desks match the type by its exact name.
    const QString name = form.name.trimmed();
    // The duplicate count and the insert share this transaction, which is committed only after the
    // insert succeeds.
    db::Transaction tx(m_db);
    if (!tx.status()) {
        return Outcome::dbError(tx.status().error);
    }
    auto exists = m_db.scalar(u"SELECT COUNT(*) FROM 读者类型 WHERE 类型名称 = ?"_s, {name});
    if (!exists) {
        return Outcome::dbError(exists.error());
    }
    // A type of the same trimmed name is refused with a warning notice and focus on the name box.
    if (exists.value().toInt() > 0) {
        return Outcome::notice(name + u"读者类型已存在!"_s, Sound::Warning, 3000, Field::TypeName);
    }
    QVariantList params{name};
    // Unlike edit, a box that does not parse falls back to zero of its kind (Money() or 0) instead
    // of refusing.
    for (int i = 0; i < 12; ++i) {
        const bool money = ReaderTypeForm::isMoneyColumn(i);
        params << parseValue(form.values[static_cast<size_t>(i)], money)
                      .value_or(money ? QVariant::fromValue(Money()) : QVariant(0));
    }
    // check has already required the validity to parse, so its fallback is not reached here.
    params << parseValue(form.validity, false).value_or(QVariant(0)) << form.unlimited;
    // Fifteen placeholders: the name, the twelve values, 有效期 and 无限制.
    auto r = m_db.exec(
        u"INSERT INTO 读者类型 (类型名称, %1, 有效期, 无限制) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s
            .arg(columnList()),
        params);
    if (!r) {
        return Outcome::dbError(r.error());
    }
    if (db::DbStatus c = tx.commit(); !c) {
        return Outcome::dbError(c.error);
    }
    return Outcome::done();
}

Outcome ReaderTypeService::edit(const ReaderTypeForm& form) {
    if (Outcome c = check(form); !c.isOk()) {
        return c;
    }
    QVariantList params;
    QStringList sets;
    const QStringList& columns = ReaderTypeForm::valueColumns();
    // Any box that fails to parse stops the edit before the UPDATE runs, and the conversion error
    // names that column.
    for (int i = 0; i < 12; ++i) {
        const std::optional<QVariant> v =
            parseValue(form.values[static_cast<size_t>(i)], ReaderTypeForm::isMoneyColumn(i));
        if (!v) {
            return Outcome::dbError(db::DbError::make(db::DbError::Conversion, columns[i]));
        }
        sets << columns[i] + u" = ?"_s;
        params << *v;
    }
    sets << u"有效期 = ?"_s << u"无限制 = ?"_s;
    // form.name is bound only in the WHERE clause, so an edit can never rename a type.
    params << *parseValue(form.validity, false) << form.unlimited << form.name;
    auto r = m_db.exec(u"UPDATE 读者类型 SET %1 WHERE 类型名称 = ?"_s.arg(sets.join(u", "_s)), params);
    if (!r) {
        return Outcome::dbError(r.error());
    }
    // No row updated means no type of that name exists; this is reported as NoCurrentRecord.
    if (r.value() == 0) {
        return Outcome::dbError(db::DbError::make(db::DbError::NoCurrentRecord, form.name));
    }
    return Outcome::done();
}

Outcome ReaderTypeService::remove(const QString& name) {
    // Readers still carrying the type are not checked, and a name that is not stored still returns
    // done.
    auto r = m_db.exec(u"DELETE FROM 读者类型 WHERE 类型名称 = ?"_s, {name});
    if (!r) {
        return Outcome::dbError(r.error());
    }
    return Outcome::done();
}

} // namespace lendora::readers
