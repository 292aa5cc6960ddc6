/*
 * Describes books and periodicals, one ItemKind each, and provides the ItemService that lists,
 * loads, adds, edits, withdraws and deletes their rows. An ItemKind holds the table, its key
 * columns, captions, and the entry form's fields with their clear and opening values. Entry values
 * travel as a QVariantHash keyed by column name. validate checks them; planRows turns one add
 * request into one or more rows with accession numbers, volume labels and call numbers; rowValues
 * converts each column's value to the type written. add and edit each run in one transaction and
 * reserve accession numbers before writing; remove, clearCover and withdraw are single statements.
 */
#include "lending/catalogue/itemservice.h"

#include "core/money.h"
#include "core/numberinput.h"
#include "db/dberror.h"
#include "db/schema.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlField>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace lendora::catalogue {

namespace {

// A plain text field. One value serves both after clearing and at opening, and opening() can
// override the latter; e.g. the price clears to "0.00".
ItemField text(const QString& column, const QString& label, const QString& control, ClearRule clear = ClearRule::Empty,
               const QString& value = {}) {
    ItemField f;
    f.column = column;
    f.label = label;
    f.control = control;
    f.clear = clear;
    f.clearValue = value;
    f.openingValue = value;
    return f;
}

// A combo field. dictionary names the lookup table behind its list; choices is a fixed list, as
// for 在馆状态 and 文献类别.
ItemField combo(const QString& column, const QString& label, const QString& control, ClearRule clear,
                const QString& value, const QString& dictionary, const QStringList& choices = {}) {
    ItemField f = text(column, label, control, clear, value);
    f.type = FieldType::Combo;
    f.dictionary = dictionary;
    f.choices = choices;
    return f;
}

// The modifiers below take a field by value and return it changed, so they nest, as in
// notEdited(typed(text(...), FieldType::Check)).
ItemField typed(ItemField f, FieldType type) {
    f.type = type;
    return f;
}

ItemField opening(ItemField f, const QString& value) {
    f.openingValue = value;
    return f;
}

ItemField notEdited(ItemField f) {
    f.editWrites = false;
    return f;
}

ItemField limited(ItemField f, int length) {
    f.maxLength = length;
    return f;
}

// The three states a record can be in; withdraw refuses while an item is 借出.
const QStringList& statuses() {
    static const QStringList list{u"在馆"_s, u"借出"_s, u"不可借"_s};
    return list;
}

// The field order is the form's order, and through writtenColumns it is also the column order of
// every insert and update.
ItemKind makeBookKind() {
    ItemKind k;
    k.id = ItemKind::Book;
    k.accession = db::AccessionKind::Book;
    k.table = u"书籍资料"_s;
    k.numberColumn = u"书籍编号"_s;
    k.isbnColumn = u"标准ISBN"_s;
    k.titleColumn = u"书籍名称"_s;
    k.priceTwin = u"书籍价格"_s;
    k.loanTable = u"书籍借阅记录"_s;
    k.caption = u"图书管理"_s;
    k.windowName = u"fTSGL"_s;
    k.withdrawalCaption = u"图书注销/剔除"_s;
    k.withdrawalWindowName = u"fTSZX"_s;
    k.searchLabels = {u"书籍编号"_s, u"标准ISBN："_s, u"书籍名称："_s};
    k.lentRefusal = u"该书籍已经借出，无法注销！"_s;
    k.withdrawnText = u"已经注销"_s;
    k.classPurpose = u"书籍"_s;
    using C = ClearRule;
    k.fields = {
        text(u"书籍编号"_s, u"书籍编号"_s, u"txtBH"_s),
        text(u"标准ISBN"_s, u"标准ISBN："_s, u"txtISBN"_s),
        text(u"书籍名称"_s, u"书籍名称："_s, u"txtMC"_s),
        text(u"作者信息"_s, u"作者信息："_s, u"txtZZ"_s),
        text(u"价格"_s, u"书籍价格："_s, u"txtJG"_s, C::Value, u"0.00"_s),
        text(u"书籍页数"_s, u"书籍页数："_s, u"txtYM"_s),
        opening(text(u"馆藏总量"_s, u"藏书总量："_s, u"txtZL"_s, C::Kept), u"1"_s),
        opening(text(u"馆内剩余"_s, u"馆内剩余："_s, u"txtSY"_s, C::Kept), u"1"_s),
        text(u"书籍开本"_s, u"书籍开本："_s, u"txtKB"_s),
        text(u"书籍版次"_s, u"书籍版次："_s, u"txtBC"_s),
        opening(combo(u"所属语种"_s, u"所属语种："_s, u"CboYZ"_s, C::Kept, {}, u"所属语种"_s), u"chi"_s),
        combo(u"印刷版面"_s, u"书籍版面："_s, u"CboBM"_s, C::Value, u"平装"_s, u"印刷版面"_s),
        opening(combo(u"在馆状态"_s, u"在馆状态："_s, u"CboZT"_s, C::Kept, {}, {}, statuses()), u"在馆"_s),
        text(u"分类名称"_s, u"中图分类名称："_s, u"TxtTSFL"_s),
        text(u"中图分类"_s, u"分类号："_s, u"TxtFLH"_s),
        opening(text(u"种次号"_s, u"种次号："_s, u"TxtZCH"_s), u"1"_s),
        text(u"索取号"_s, u"索书号："_s, u"TxtSSH"_s),
        combo(u"存放位置"_s, u"存放位置："_s, u"CboCFWZ"_s, C::Empty, {}, u"存放位置"_s),
        combo(u"馆藏地"_s, u"馆藏地："_s, u"CboGCD"_s, C::Value, u"本馆"_s, u"馆藏地"_s),
        combo(u"文献类别"_s, u"文献类型："_s, u"CboWXLX"_s, C::Value, u"图书"_s, {},
              {u"图书"_s, u"古籍"_s, u"视频"_s, u"教材"_s}),
        text(u"出版社名"_s, u"出版社："_s, u"txtCBS"_s),
        text(u"出版日期"_s, u"出版日期："_s, u"TxtCBRQ"_s, C::Kept),
        text(u"出版地点"_s, u"出版地点："_s, u"TxtCBDD"_s, C::Kept),
        text(u"主题词"_s, u"主题词："_s, u"TxtZTC"_s, C::Kept),
        combo(u"密级"_s, u"密级："_s, u"CboMJ"_s, C::Kept, {}, u"密级"_s),
        text(u"分卷册号"_s, u"分卷册号："_s, u"TxtFJCH"_s),
        text(u"所属丛书"_s, u"所属丛书："_s, u"TxtSHCS"_s),
        text(u"附件"_s, u"附件："_s, u"TxtPSWP"_s),
        typed(text(u"入库时间"_s, u"入库时间："_s, u"dtpRK"_s, C::Kept), FieldType::Date),
        text(u"备注"_s, u"备注："_s, u"TxtBZ"_s),
        typed(text(u"内容简介"_s, u"内容简介："_s, u"TxtJJ"_s), FieldType::Memo),
        // Withdrawal has its own window, which refuses while the book is lent.
        notEdited(typed(text(u"是否注销"_s, u"是否注销"_s, u"CekSFZX"_s), FieldType::Check)),
    };
    return k;
}

// Unlike books, 是否注销 stays editable on edit, 种次号 and 索取号 are limited to 50 characters, 所属语种 clears
// to empty, and there is no volume column.
ItemKind makePeriodicalKind() {
    ItemKind k;
    k.id = ItemKind::Periodical;
    k.accession = db::AccessionKind::Periodical;
    k.table = u"期刊资料"_s;
    k.numberColumn = u"期刊编号"_s;
    k.isbnColumn = u"标准ISSN"_s;
    k.titleColumn = u"期刊名称"_s;
    k.priceTwin = u"期刊价格"_s;
    k.loanTable = u"期刊借阅记录"_s;
    k.caption = u"期刊管理"_s;
    k.windowName = u"fQKGL"_s;
    k.withdrawalCaption = u"期刊注销/剔除"_s;
    k.withdrawalWindowName = u"fQKZX"_s;
    k.searchLabels = {u"期刊编号"_s, u"标准ISSN："_s, u"期刊名称："_s};
    k.lentRefusal = u"该期刊已经借出，无法注销！"_s;
    k.withdrawnText = u"注销成功"_s;
    k.classPurpose = u"期刊"_s;
    using C = ClearRule;
    k.fields = {
        text(u"期刊编号"_s, u"期刊编号"_s, u"txtBH"_s),
        text(u"标准ISSN"_s, u"期刊ISSN："_s, u"txtISBN"_s),
        text(u"期刊名称"_s, u"期刊名称："_s, u"txtMC"_s),
        text(u"主编信息"_s, u"主编信息："_s, u"txtZZ"_s),
        text(u"出版社名"_s, u"出版社名称："_s, u"txtCBS"_s),
        text(u"价格"_s, u"期刊价格："_s, u"txtJG"_s, C::Value, u"0.00"_s),
        text(u"期刊页数"_s, u"期刊页数："_s, u"txtYM"_s),
        opening(text(u"馆藏总量"_s, u"藏书总量："_s, u"txtZL"_s, C::Kept), u"1"_s),
        opening(text(u"馆内剩余"_s, u"馆内剩余："_s, u"txtSY"_s, C::Kept), u"1"_s),
        text(u"期刊开本"_s, u"期刊开本："_s, u"txtKB"_s),
        text(u"刊期号"_s, u"期刊刊次："_s, u"txtKC"_s),
        opening(combo(u"所属语种"_s, u"所属语种："_s, u"CboYZ"_s, C::Empty, {}, u"所属语种"_s), u"chi"_s),
        text(u"期刊刊期"_s, u"期刊刊期："_s, u"TxtQKKQ"_s, C::Kept),
        opening(combo(u"在馆状态"_s, u"在馆状态："_s, u"CboZT"_s, C::Kept, {}, {}, statuses()), u"在馆"_s),
        text(u"分类名称"_s, u"中图分类名称："_s, u"TxtTSFL"_s),
        text(u"中图分类"_s, u"分类号："_s, u"txtFLH"_s),
        limited(text(u"种次号"_s, u"种次号："_s, u"txtZCH"_s), 50),
        limited(text(u"索取号"_s, u"索书号："_s, u"txtSSH"_s), 50),
        text(u"总刊次数"_s, u"总刊次数："_s, u"TxtZKCS"_s),
        combo(u"存放位置"_s, u"存放位置："_s, u"CboCFWZ"_s, C::Empty, {}, u"存放位置"_s),
        combo(u"馆藏地"_s, u"馆藏地："_s, u"CboGCD"_s, C::Value, u"本馆"_s, u"馆藏地"_s),
        text(u"统一刊号"_s, u"统一刊号："_s, u"TxtTYKH"_s),
        text(u"邮发代号"_s, u"邮发代号："_s, u"TxtYFDH"_s),
        text(u"出版地点"_s, u"出版地点："_s, u"TxtCBDD"_s),
        text(u"地址"_s, u"地址："_s, u"txtDZ"_s),
        text(u"主题词"_s, u"主题词："_s, u"TxtZTC"_s),
        text(u"附件"_s, u"附件："_s, u"TxtPSWP"_s),
        typed(text(u"入库时间"_s, u"入库时间："_s, u"dtpRK"_s, C::Kept), FieldType::Date),
        text(u"备注"_s, u"备注："_s, u"TxtBZ"_s),
        typed(text(u"内容附注"_s, u"内容附注："_s, u"TxtJJ"_s), FieldType::Memo),
        typed(text(u"是否注销"_s, u"是否注销"_s, u"CekSFZX"_s), FieldType::Check),
    };
    return k;
}

// Parses after trimming and writes the parsed number out even when it is negative, but only a
// non-negative whole number passes. "12" gives true; "-3" gives false with *value -3; "abc" gives
// false with 0.
bool isWholeNumber(const QString& text, qint64* value = nullptr) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (value != nullptr) {
        *value = n;
    }
    return ok && n >= 0;
}

// An input error: message is shown to the operator, and focus names the control that gets the
// cursor.
ItemOutcome invalid(const QString& message, const QString& focus) {
    ItemOutcome o;
    o.kind = ItemOutcome::Invalid;
    o.message = message;
    o.focus = focus;
    return o;
}

// A refusal shown as a warning notice for 2000 ms, optionally with a control to focus.
ItemOutcome refused(const QString& text, const QString& focus = {}) {
    ItemOutcome o;
    o.kind = ItemOutcome::Refused;
    o.notice = {text, 2000, Sound::Warning};
    o.focus = focus;
    return o;
}

ItemOutcome failed(const db::DbError& error) {
    ItemOutcome o;
    o.kind = ItemOutcome::Failed;
    o.notice = db::ReportError(error);
    return o;
}

// Success: only the message is set, and every other member keeps ItemOutcome's defaults.
ItemOutcome done(const QString& message) {
    ItemOutcome o;
    o.message = message;
    return o;
}

} // namespace

// A linear search that gives nullptr for a column not on this kind's form.
const ItemField* ItemKind::field(const QString& column) const {
    for (const ItemField& f : fields) {
        if (f.column == column) {
            return &f;
        }
    }
    return nullptr;
}

const ItemKind& bookKind() {
    static const ItemKind k = makeBookKind();
    return k;
}

const ItemKind& periodicalKind() {
    static const ItemKind k = makePeriodicalKind();
    return k;
}

BoundSql ItemService::searchSql(const ItemSearch& search, bool ordered) const {
    // Every column in table order but the cover pictures: a list of thousands of rows must not
    // carry megabytes of pictures it never shows.
    QStringList columns;
    // If the table is not in the schema description, the statement falls back to *, pictures
    // included.
    if (const db::Table* table = db::findTable(m_kind.table)) {
        for (const db::Column& c : table->columns) {
            if (c.existsAt(db::kCurrentVersion) && c.type != db::ColumnType::Blob) {
                columns << c.name;
            }
        }
    }
    BoundSql b;
    // "<> ''" also excludes rows whose number is NULL, because a comparison with NULL is never
    // true.
    b.sql = u"SELECT %1 FROM %2 WHERE %3 <> ''"_s.arg(columns.isEmpty() ? u"*"_s : columns.join(u", "_s), m_kind.table,
                                                      m_kind.numberColumn);
    // Each non-empty criterion adds an AND with the dialect's contains test and appends its
    // pattern, so the parameters stay in placeholder order. The ISBN is folded first, the same way
    // rowValues stores it.
    const auto criterion = [&](const QString& column, const QString& value) {
        if (!value.isEmpty()) {
            b.sql += u" AND "_s + m_db.dialect().containsTest(column);
            b.params << db::Dialect::containsPattern(value);
        }
    };
    criterion(m_kind.numberColumn, search.number);
    criterion(m_kind.isbnColumn, db::foldNumberInput(search.isbn));
    criterion(m_kind.titleColumn, search.title);
    if (ordered) {
        b.sql += u" ORDER BY "_s + m_kind.numberColumn;
    }
    return b;
}

BoundSql ItemService::openingSql(const ItemSearch& search) const {
    // Periodicals open on the plain search. Books open on what came in after yesterday: the date
    // test goes right after WHERE, so its parameter is prepended ahead of the search patterns, and
    // the list runs newest number first.
    if (m_kind.id == ItemKind::Periodical) {
        return searchSql(search);
    }
    BoundSql b = searchSql(search, false);
    b.sql.replace(u" WHERE "_s, u" WHERE 入库时间 > ? AND "_s);
    b.params.prepend(m_clock.today().addDays(-1));
    b.sql += u" ORDER BY %1 DESC"_s.arg(m_kind.numberColumn);
    return b;
}

// Counts the rows a list statement would return by wrapping it as a subquery. Everything from the
// last " ORDER BY " is cut first, since ordering does not change a count.
db::DbResult<qint64> ItemService::count(const BoundSql& sql) const {
    QString inner = sql.sql;
    if (const auto at = inner.lastIndexOf(u" ORDER BY "_s); at >= 0) {
        inner.truncate(at);
    }
    const auto n = m_db.scalar(u"SELECT COUNT(*) FROM (%1) listed"_s.arg(inner), sql.params);
    if (!n) {
        return n.error();
    }
    return n.value().toLongLong();
}

db::DbResult<QVariantHash> ItemService::load(const QString& number) const {
    // SELECT * here, covers included, because this reads one record.
    db::Query q(m_db, u"SELECT * FROM %1 WHERE %2 = ?"_s.arg(m_kind.table, m_kind.numberColumn), {number});
    if (!q.exec()) {
        return q.error();
    }
    QVariantHash values;
    // An unknown number gives an empty hash, not an error. The keys are the column names as the
    // record reports them.
    if (q.next()) {
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i) {
            values.insert(r.fieldName(i), r.value(i));
        }
    }
    q.finish();
    return values;
}

db::DbResult<ItemService::Proposal> ItemService::generateNumber() const {
    // Passes on the proposed accession number and its running value from the shared accession
    // numbering.
    const auto p = db::proposeAccessionNumber(m_db, m_kind.accession);
    if (!p) {
        return p.error();
    }
    return Proposal{p.value().number, p.value().running};
}

db::DbResult<qint64> ItemService::proposeSequence(const QString& classNumber, db::SequenceMode mode,
                                                  const QString& isbn) const {
    // Periodicals ignore the mode and the ISBN.
    if (m_kind.id == ItemKind::Periodical) {
        return db::proposePeriodicalSequence(m_db, classNumber);
    }
    return db::proposeBookSequence(m_db, classNumber, mode, isbn);
}

ItemOutcome ItemService::validate(const QVariantHash& values, bool editing) const {
    // Checks run in this order, and the first failure is returned with the control to focus.
    if (values.value(m_kind.numberColumn).toString().trimmed().isEmpty()) {
        return invalid(u"编号不能够为空"_s, u"txtBH"_s);
    }
    if (values.value(m_kind.titleColumn).toString().trimmed().isEmpty()) {
        return invalid(u"名称不能够为空"_s, u"txtMC"_s);
    }
    // An older or imported record may hold no price or count at all; editing its title must not
    // make the operator invent one.
    const auto keptNull = [&](const QString& column) {
        // An absent column, meaning an invalid QVariant, is skipped only when editing. An empty
        // string is still checked and fails.
        return editing && !values.value(column).isValid();
    };
    // The price must parse as Money after trimming. The counts must be non-negative whole numbers,
    // so "1.5" and "-1" both fail.
    if (!keptNull(u"价格"_s) && !Money::parse(values.value(u"价格"_s).toString().trimmed())) {
        return invalid(u"请输入数字"_s, u"txtJG"_s);
    }
    if (!keptNull(u"馆藏总量"_s) && !isWholeNumber(values.value(u"馆藏总量"_s).toString())) {
        return invalid(u"请输入数字"_s, u"txtZL"_s);
    }
    if (!keptNull(u"馆内剩余"_s) && !isWholeNumber(values.value(u"馆内剩余"_s).toString())) {
        return invalid(u"请输入数字"_s, u"txtSY"_s);
    }
    return {};
}

QList<PlannedRow> ItemService::planRows(const AddRequest& request, const db::AccessionSettings& numbering) const {
    const QString classNumber = request.values.value(u"中图分类"_s).toString();
    const QString sequence = request.values.value(u"种次号"_s).toString();
    const QString call = request.values.value(u"索取号"_s).toString();
    const QString volume = request.values.value(u"分卷册号"_s).toString();
    qint64 rows = 1;
    QStringList volumes;
    // Periodicals always get one row, whatever option was chosen.
    switch (m_kind.id == ItemKind::Periodical ? RowOption::Single : request.option) {
    case RowOption::Single:
        volumes << volume;
        break;
    case RowOption::Copies:
        // add has already checked that the count lies between 1 and kMaxRowsPerAdd before this
        // runs.
        isWholeNumber(request.count, &rows);
        for (qint64 i = 0; i < rows; ++i) {
            volumes << volume;
        }
        break;
    case RowOption::Volumes:
        isWholeNumber(request.count, &rows);
        for (qint64 i = 1; i <= rows; ++i) {
            // Volume labels number from 1, e.g. count 3 with unit 册 gives 第1册, 第2册, 第3册.
            volumes << u"第"_s + QString::number(i) + request.unit;
        }
        break;
    case RowOption::TwoParts:
        volumes << u"上册"_s << u"下册"_s;
        break;
    case RowOption::ThreeParts:
        volumes << u"上册"_s << u"中册"_s << u"下册"_s;
        break;
    }
    QList<PlannedRow> plan;
    // single holds only when the request itself is Single. Any other option numbers its rows from
    // the accession settings starting at request.taken, even a plan of one row such as Copies with
    // count 1.
    const bool single = volumes.size() == 1 && request.option == RowOption::Single;
    bool numeric = false;
    const qint64 first = sequence.trimmed().toLongLong(&numeric);
    for (int i = 0; i < volumes.size(); ++i) {
        PlannedRow row;
        row.number = single ? request.values.value(m_kind.numberColumn).toString().trimmed()
                            : numbering.format(request.taken + i);
        row.volume = volumes.at(i);
        // In Increment mode each book row gets its own sequence, first + i, and a non-numeric 种次号
        // counts from 0. E.g. 种次号 "7" over three volumes gives 7, 8 and 9, each with
        // callNumber(class, n). Every other row keeps the typed sequence and call number.
        if (m_kind.id == ItemKind::Book && request.mode == db::SequenceMode::Increment && !single) {
            const qint64 n = (numeric ? first : 0) + i;
            row.sequence = QString::number(n);
            row.callNumber = db::callNumber(classNumber, n);
        } else {
            row.sequence = sequence;
            row.callNumber = call;
        }
        plan << row;
    }
    return plan;
}

// An insert writes every form column; an edit writes only those marked editWrites, so books leave
// out 是否注销. The text price twin always comes last.
QStringList ItemService::writtenColumns(bool edit) const {
    QStringList columns;
    for (const ItemField& f : m_kind.fields) {
        if (!edit || f.editWrites) {
            columns << f.column;
        }
    }
    columns << m_kind.priceTwin;
    return columns;
}

QVariantList ItemService::rowValues(const QVariantHash& values, const QStringList& columns) const {
    QVariantList list;
    // The price is parsed once for both price columns; text that does not parse falls back to
    // Money().
    const Money price = Money::parse(values.value(u"价格"_s).toString().trimmed()).value_or(Money());
    for (const QString& c : columns) {
        const QVariant v = values.value(c);
        if (c == u"价格"_s) {
            list << QVariant::fromValue(price);
        } else if (c == m_kind.priceTwin) {
            // The twin holds the price as number text, e.g. a price of 25.8 writes "25.8".
            list << QString::number(price.toDouble());
        } else if (c == u"馆藏总量"_s || c == u"馆内剩余"_s) {
            // Counts are trimmed and parsed; text that is not a number becomes 0.
            list << v.toString().trimmed().toLongLong();
        } else if (c == u"入库时间"_s) {
            // A missing or invalid date is written as today's date from the service's clock.
            list << (v.toDate().isValid() ? QVariant(v.toDate()) : QVariant(m_clock.today()));
        } else if (c == u"是否注销"_s) {
            list << v.toBool();
        } else if (c == m_kind.isbnColumn) {
            list << db::foldNumberInput(v.toString());
        } else if (c == m_kind.numberColumn || c == m_kind.titleColumn) {
            list << v.toString().trimmed();
        } else {
            list << v.toString();
        }
    }
    return list;
}

ItemOutcome ItemService::add(const AddRequest& request) {
    if (ItemOutcome v = validate(request.values); !v.ok()) {
        return v;
    }
    // Only books can make several rows from one request.
    const bool multi = m_kind.id == ItemKind::Book && request.option != RowOption::Single;
    if (multi && (request.option == RowOption::Copies || request.option == RowOption::Volumes)) {
        qint64 rows = 0;
        const QString box = request.option == RowOption::Copies ? u"TxtFBSL"_s : u"TxtJJSL"_s;
        // The count must lie between 1 and kMaxRowsPerAdd. The control to focus depends on whether
        // copies or volumes were asked for.
        if (!isWholeNumber(request.count, &rows) || rows < 1) {
            return invalid(u"请输入数字"_s, box);
        }
        if (rows > kMaxRowsPerAdd) {
            return invalid(u"数量太大，一次最多增加"_s + QString::number(kMaxRowsPerAdd) + u"条记录！"_s, box);
        }
    }
    const QString typed = request.values.value(m_kind.numberColumn).toString().trimmed();
    // The cover is read before the transaction. An unreadable or oversized file gives empty bytes,
    // and the row is then saved without a cover.
    const QByteArray cover = coverBytes(request.coverPath);

    db::Transaction tx(m_db);
    if (!tx.status()) {
        return failed(tx.status().error);
    }
    const auto numbering = db::readAccessionSettings(m_db, m_kind.accession);
    if (!numbering) {
        return failed(numbering.error());
    }
    // The typed number is checked whatever option was chosen.
    const auto typedExists = db::accessionNumberExists(m_db, m_kind.accession, typed);
    if (!typedExists) {
        return failed(typedExists.error());
    }
    if (typedExists.value()) {
        return refused(typed + u"已存在!"_s, u"txtBH"_s);
    }
    const QList<PlannedRow> plan = planRows(request, numbering.value());
    QStringList numbers;
    for (const PlannedRow& r : plan) {
        numbers << r.number;
    }
    // Reserves every planned number at once, counting from request.taken. A clash names the
    // duplicate: a single row is refused as taken, while a generated number is reported as
    // invalid.
    const auto reserved = db::reserveAccessionNumbers(m_db, m_kind.accession, request.taken, numbers);
    if (!reserved) {
        return failed(reserved.error());
    }
    if (!reserved.value().ok()) {
        if (!multi) {
            return refused(reserved.value().duplicate + u"已存在!"_s, u"txtBH"_s);
        }
        return invalid(u"自动生成的编号"_s + reserved.value().duplicate + u"有重复,请重新输入"_s, u"txtBH"_s);
    }

    // The list ends with 选中 and, if there is a cover, 封面图片. The parameters appended by hand below
    // must follow this same order.
    QStringList columns = writtenColumns(false);
    columns << u"选中"_s;
    if (!cover.isEmpty()) {
        columns << u"封面图片"_s;
    }
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        marks << u"?"_s;
    }
    const QString sql =
        u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(m_kind.table, columns.join(u", "_s), marks.join(u", "_s));
    for (const PlannedRow& r : plan) {
        // Each planned row starts from the same form values and overrides only its number,
        // sequence and call number, plus the volume for books.
        QVariantHash values = request.values;
        values.insert(m_kind.numberColumn, r.number);
        values.insert(u"种次号"_s, r.sequence);
        values.insert(u"索取号"_s, r.callNumber);
        if (m_kind.id == ItemKind::Book) {
            values.insert(u"分卷册号"_s, r.volume);
        }
        values.insert(u"选中"_s, 0);
        // mid drops 选中 and the cover from the end, so rowValues converts only form columns.
        QVariantList params = rowValues(values, columns.mid(0, columns.size() - (cover.isEmpty() ? 1 : 2)));
        params << 0;
        if (!cover.isEmpty()) {
            params << cover;
        }
        if (const auto w = m_db.exec(sql, params); !w) {
            return failed(w.error());
        }
    }
    if (const auto c = tx.commit(); !c) {
        return failed(c.error);
    }
    ItemOutcome o = done(u"保存成功"_s);
    // The counter from the reservation comes back with every number written.
    o.counter = reserved.value().counter;
    o.numbers = numbers;
    return o;
}

ItemOutcome ItemService::edit(const QString& oldNumber, const QVariantHash& values, const QString& coverPath,
                              const QVariantHash& shown) {
    if (ItemOutcome v = validate(values, true); !v.ok()) {
        return v;
    }
    const QString number = values.value(m_kind.numberColumn).toString().trimmed();
    const QByteArray cover = coverBytes(coverPath);
    db::Transaction tx(m_db);
    if (!tx.status()) {
        return failed(tx.status().error);
    }
    // A changed number is checked and reserved before anything is written; an unchanged one is
    // not.
    if (number != oldNumber) {
        const auto reserved = db::reserveAccessionNumbers(m_db, m_kind.accession, -1, {number});
        if (!reserved) {
            return failed(reserved.error());
        }
        if (!reserved.value().ok()) {
            return refused(number + u"已存在！请重新设定编号！"_s, u"txtBH"_s);
        }
    }
    QStringList columns;
    // Only columns present in values are written, and the twin follows whenever 价格 is present. A
    // column that is left out keeps its stored value.
    for (const QString& c : writtenColumns(true)) {
        const QString given = c == m_kind.priceTwin ? u"价格"_s : c;
        if (values.value(given).isValid()) {
            columns << c;
        }
    }
    const QVariantList typed = rowValues(values, columns);
    QStringList sets;
    QVariantList params;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QString& c = columns.at(i);
        // The lending desk moves 馆内剩余 all day: the counts change by what the operator typed over
        // the record shown, so a save never puts back what was read before another desk's loan.
        if ((c == u"馆藏总量"_s || c == u"馆内剩余"_s) && shown.contains(c)) {
            sets << c + u" = COALESCE("_s + c + u", 0) + ?"_s;
            // E.g. shown 馆内剩余 5, typed 4, and stored 3 after another desk's loan gives 3 + (4 - 5)
            // = 2. COALESCE makes a stored NULL count as 0.
            params << typed.at(i).toLongLong() - shown.value(c).toString().trimmed().toLongLong();
        } else {
            sets << c + u" = ?"_s;
            params << typed.at(i);
        }
    }
    // The cover is replaced only when a new file loaded; clearCover is the way to remove one.
    if (!cover.isEmpty()) {
        sets << u"封面图片 = ?"_s;
        params << cover;
    }
    // The row is found by its old number, because the SET list may already change it.
    params << oldNumber;
    const auto w = m_db.exec(
        u"UPDATE %1 SET %2 WHERE %3 = ?"_s.arg(m_kind.table, sets.join(u", "_s), m_kind.numberColumn), params);
    if (!w) {
        return failed(w.error());
    }
    // Zero rows means the record is gone, which is reported as a missing-record error.
    if (w.value() == 0) {
        return failed(db::DbError::make(db::DbError::NoCurrentRecord, m_kind.table));
    }
    if (number != oldNumber) {
        // The loans follow only now that the item's row is held: a loan another desk saved a moment
        // ago has committed and moves along; a later one finds the old number gone.
        if (const auto r = m_db.exec(u"UPDATE %1 SET %2 = ? WHERE %2 = ?"_s.arg(m_kind.loanTable, m_kind.numberColumn),
                                     {number, oldNumber});
            !r) {
            return failed(r.error());
        }
    }
    if (const auto c = tx.commit(); !c) {
        return failed(c.error);
    }
    ItemOutcome o = done(u"修改成功"_s);
    o.numbers = {number};
    return o;
}

db::DbStatus ItemService::remove(const QString& number) {
    // A single statement; a number that matches nothing still returns success.
    const auto r = m_db.exec(u"DELETE FROM %1 WHERE %2 = ?"_s.arg(m_kind.table, m_kind.numberColumn), {number});
    return r ? db::DbStatus{} : db::DbStatus{r.error()};
}

db::DbStatus ItemService::clearCover(const QString& number) {
    const auto r =
        m_db.exec(u"UPDATE %1 SET 封面图片 = NULL WHERE %2 = ?"_s.arg(m_kind.table, m_kind.numberColumn), {number});
    return r ? db::DbStatus{} : db::DbStatus{r.error()};
}

ItemOutcome ItemService::withdraw(const QString& number) {
    // One conditional statement: a loan made at another desk a moment ago is still seen.
    const auto r = m_db.exec(u"UPDATE %1 SET 是否注销 = ? WHERE %2 = ? AND (在馆状态 IS NULL OR 在馆状态 <> ?)"_s.arg(
                                 m_kind.table, m_kind.numberColumn),
                             {true, number, u"借出"_s});
    if (!r) {
        return failed(r.error());
    }
    // Zero rows has two causes: the number is unknown, which is a missing-record error, or the
    // item is lent, which gives the kind's refusal. A count tells them apart.
    if (r.value() == 0) {
        const auto exists =
            m_db.scalar(u"SELECT COUNT(*) FROM %1 WHERE %2 = ?"_s.arg(m_kind.table, m_kind.numberColumn), {number});
        if (!exists) {
            return failed(exists.error());
        }
        if (exists.value().toLongLong() == 0) {
            return failed(db::DbError::make(db::DbError::NoCurrentRecord, m_kind.table));
        }
        return invalid(m_kind.lentRefusal, {});
    }
    return done(m_kind.withdrawnText);
}

QByteArray ItemService::coverBytes(const QString& path) {
    // An empty path, a file above kCoverLimitBytes, or one that cannot be opened gives empty
    // bytes, and callers then store no cover instead of failing.
    if (path.isEmpty()) {
        return {};
    }
    QFile file(path);
    if (file.size() > kCoverLimitBytes || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

QString ItemService::coverWarning(const QString& path) const {
    // Only periodicals warn. The warning does not stop the save.
    if (m_kind.id == ItemKind::Periodical && QFileInfo(path).size() > kCoverWarningBytes) {
        return u"图片文件超过500K,建议缩小以后再保存"_s;
    }
    return {};
}

} // namespace lendora::catalogue
