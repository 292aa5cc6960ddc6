/*
 * Carries the record flow of the cataloguing auto-entry window: the book and periodical forms turn
 * into and out of column → value rows, are filled from a MARC record, get accession and sequence
 * numbers proposed, and are saved. saveBook and savePeriodical each pick a static SaveTarget and
 * hand the form's row to save, which checks fields in a fixed order, plans one row per copy,
 * reserves all accession numbers inside a transaction and only then inserts. Lookups and saves go
 * through the data module's AC_Common connection; the clock gives today's bounds and the default
 * arrival time.
 */
#include "cataloguing/desk/autoentry.h"

#include "cataloguing/desk/tbasicdm.h"
#include "cataloguing/marc/tmarc.h"
#include "cataloguing/opac/isbnkit.h"
#include "db/accession.h"
#include "db/bootstrap.h"
#include "db/database.h"
#include "db/schema.h"

#include <QSet>
#include <QSqlField>
#include <QSqlRecord>

#include <algorithm>

namespace catalix::desk {

using lendora::Money;
using lendora::db::Query;
using lendora::db::Transaction;

namespace {

const QString ErrorTitle = QStringLiteral("错误");

// A missing or null column reads as an empty string.
QString text(const QVariantHash& row, const QString& column) {
    const QVariant v = row.value(column);
    return v.isNull() ? QString() : v.toString();
}

// Lets callers pass u"" literals for the column name.
QString text(const QVariantHash& row, const char16_t* column) {
    return text(row, QString::fromUtf16(column));
}

// The first value of the subfield, trimmed; empty when the record has none.
QString first(const marc::TMarc& marc, const QString& tag, const QString& code) {
    const QStringList values = marc.GetSubFieldData(tag, code);
    return values.isEmpty() ? QString() : values.first().trimmed();
}

// Concatenates every value trimmed and with no separator: "A " and " B" give "AB".
QString joined(const marc::TMarc& marc, const QString& tag, const QString& code) {
    QString all;
    for (const QString& v : marc.GetSubFieldData(tag, code)) {
        all += v.trimmed();
    }
    return all;
}

// The price text is picked out of the statement first; anything Money cannot parse gives a default
// Money.
Money priceOf(const QString& statement) {
    return Money::parse(catalix::isbnkit::GetPrice(statement)).value_or(Money());
}

// Surrounding blanks are allowed: " 12 " gives 12, while "" and "1.5" give nothing. Negative
// numbers parse here; callers refuse them.
std::optional<int> wholeNumber(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// ok stays false; the error title and the field to focus travel with the message.
SaveOutcome refused(const QString& message, FormField focus) {
    SaveOutcome out;
    out.message = message;
    out.title = ErrorTitle;
    out.focus = focus;
    return out;
}

SaveOutcome failed() {
    return refused(QStringLiteral("保存失败！"), FormField::None);
}

// The next number is carried so the window can show it for the following entry.
SaveOutcome succeeded(QStringList saved, QString next) {
    SaveOutcome out;
    out.ok = true;
    out.message = QStringLiteral("保存成功！");
    out.title = QStringLiteral("恭喜");
    out.saved = std::move(saved);
    out.nextNumber = std::move(next);
    return out;
}

// Copies the current record into a hash whose keys pass through canonicalColumnName, so lookups by
// the names toRow and fromRow use match.
QVariantHash rowOf(const Query& q) {
    QVariantHash row;
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i) {
        row.insert(lendora::db::canonicalColumnName(record.fieldName(i)), record.value(i));
    }
    return row;
}

} // namespace

// An empty cover is stored as a null value rather than empty bytes; the price goes in as a Money
// variant.
QVariantHash BookForm::toRow() const {
    return {
        {QStringLiteral("书籍编号"), number},
        {QStringLiteral("标准ISBN"), isbn},
        {QStringLiteral("书籍名称"), title},
        {QStringLiteral("作者信息"), author},
        {QStringLiteral("价格"), QVariant::fromValue(price)},
        {QStringLiteral("书籍页数"), pages},
        {QStringLiteral("馆藏总量"), total},
        {QStringLiteral("馆内剩余"), remaining},
        {QStringLiteral("书籍开本"), format},
        {QStringLiteral("书籍版次"), edition},
        {QStringLiteral("所属语种"), language},
        {QStringLiteral("印刷版面"), layout},
        {QStringLiteral("在馆状态"), status},
        {QStringLiteral("分类名称"), className},
        {QStringLiteral("中图分类"), classNumber},
        {QStringLiteral("种次号"), sequence},
        {QStringLiteral("索取号"), callNumber},
        {QStringLiteral("存放位置"), shelf},
        {QStringLiteral("馆藏地"), site},
        {QStringLiteral("文献类别"), kind},
        {QStringLiteral("内容简介"), summary},
        {QStringLiteral("备注"), memo},
        {QStringLiteral("分卷册号"), volume},
        {QStringLiteral("所属丛书"), series},
        {QStringLiteral("入库时间"), arrival},
        {QStringLiteral("出版日期"), pubDate},
        {QStringLiteral("主题词"), subject},
        {QStringLiteral("出版地点"), place},
        {QStringLiteral("附件"), attachment},
        {QStringLiteral("密级"), secrecy},
        {QStringLiteral("出版社名"), publisher},
        {QStringLiteral("是否注销"), loggedOut},
        {QStringLiteral("封面图片"), cover.isEmpty() ? QVariant() : QVariant(cover)},
    };
}

// Mirrors toRow: price, arrival and 是否注销 go through their converters, the cover is read as bytes
// and every other column as text.
BookForm BookForm::fromRow(const QVariantHash& row) {
    BookForm f;
    f.number = text(row, u"书籍编号");
    f.isbn = text(row, u"标准ISBN");
    f.title = text(row, u"书籍名称");
    f.author = text(row, u"作者信息");
    f.price = Money::fromVariant(row.value(QStringLiteral("价格")));
    f.pages = text(row, u"书籍页数");
    f.total = text(row, u"馆藏总量");
    f.remaining = text(row, u"馆内剩余");
    f.format = text(row, u"书籍开本");
    f.edition = text(row, u"书籍版次");
    f.language = text(row, u"所属语种");
    f.layout = text(row, u"印刷版面");
    f.status = text(row, u"在馆状态");
    f.className = text(row, u"分类名称");
    f.classNumber = text(row, u"中图分类");
    f.sequence = text(row, u"种次号");
    f.callNumber = text(row, u"索取号");
    f.shelf = text(row, u"存放位置");
    f.site = text(row, u"馆藏地");
    f.kind = text(row, u"文献类别");
    f.summary = text(row, u"内容简介");
    f.memo = text(row, u"备注");
    f.volume = text(row, u"分卷册号");
    f.series = text(row, u"所属丛书");
    f.arrival = lendora::db::toDateTime(row.value(QStringLiteral("入库时间")));
    f.pubDate = text(row, u"出版日期");
    f.subject = text(row, u"主题词");
    f.place = text(row, u"出版地点");
    f.attachment = text(row, u"附件");
    f.secrecy = text(row, u"密级");
    f.publisher = text(row, u"出版社名");
    f.loggedOut = lendora::db::toYesNo(row.value(QStringLiteral("是否注销")));
    f.cover = row.value(QStringLiteral("封面图片")).toByteArray();
    return f;
}

// issueNumber is written to both 刊期号 and 期刊刊次, and issueTotal to both 总期号 and 总刊次数, so each pair
// of columns holds one value.
QVariantHash PeriodicalForm::toRow() const {
    return {
        {QStringLiteral("期刊编号"), number},
        {QStringLiteral("标准ISSN"), issn},
        {QStringLiteral("期刊名称"), title},
        {QStringLiteral("主编信息"), editor},
        {QStringLiteral("价格"), QVariant::fromValue(price)},
        {QStringLiteral("期刊页数"), pages},
        {QStringLiteral("馆藏总量"), total},
        {QStringLiteral("馆内剩余"), remaining},
        {QStringLiteral("期刊开本"), format},
        {QStringLiteral("刊期号"), issueNumber},
        {QStringLiteral("期刊刊次"), issueNumber},
        {QStringLiteral("总期号"), issueTotal},
        {QStringLiteral("总刊次数"), issueTotal},
        {QStringLiteral("所属语种"), language},
        {QStringLiteral("在馆状态"), status},
        {QStringLiteral("分类名称"), className},
        {QStringLiteral("中图分类"), classNumber},
        {QStringLiteral("种次号"), sequence},
        {QStringLiteral("索取号"), callNumber},
        {QStringLiteral("存放位置"), shelf},
        {QStringLiteral("馆藏地"), site},
        {QStringLiteral("出版社名"), publisher},
        {QStringLiteral("内容附注"), contents},
        {QStringLiteral("备注信息"), memo},
        {QStringLiteral("期刊刊期"), frequency},
        {QStringLiteral("统一刊号"), unifiedNumber},
        {QStringLiteral("入库时间"), arrival},
        {QStringLiteral("主题词"), subject},
        {QStringLiteral("出版地点"), place},
        {QStringLiteral("地址"), address},
        {QStringLiteral("邮发代号"), postalCode},
        {QStringLiteral("附件"), attachment},
        {QStringLiteral("是否注销"), loggedOut},
    };
}

PeriodicalForm PeriodicalForm::fromRow(const QVariantHash& row) {
    PeriodicalForm f;
    f.number = text(row, u"期刊编号");
    f.issn = text(row, u"标准ISSN");
    f.title = text(row, u"期刊名称");
    f.editor = text(row, u"主编信息");
    f.price = Money::fromVariant(row.value(QStringLiteral("价格")));
    f.pages = text(row, u"期刊页数");
    f.total = text(row, u"馆藏总量");
    f.remaining = text(row, u"馆内剩余");
    f.format = text(row, u"期刊开本");
    // The reload takes the two columns the form has always been reloaded from.
    f.issueNumber = text(row, u"期刊刊次");
    f.issueTotal = text(row, u"总期号");
    f.language = text(row, u"所属语种");
    f.status = text(row, u"在馆状态");
    f.className = text(row, u"分类名称");
    f.classNumber = text(row, u"中图分类");
    f.sequence = text(row, u"种次号");
    f.callNumber = text(row, u"索取号");
    f.shelf = text(row, u"存放位置");
    f.site = text(row, u"馆藏地");
    f.publisher = text(row, u"出版社名");
    f.contents = text(row, u"内容附注");
    f.memo = text(row, u"备注信息");
    f.frequency = text(row, u"期刊刊期");
    f.unifiedNumber = text(row, u"统一刊号");
    f.arrival = lendora::db::toDateTime(row.value(QStringLiteral("入库时间")));
    f.subject = text(row, u"主题词");
    f.place = text(row, u"出版地点");
    f.address = text(row, u"地址");
    f.postalCode = text(row, u"邮发代号");
    f.attachment = text(row, u"附件");
    f.loggedOut = lendora::db::toYesNo(row.value(QStringLiteral("是否注销")));
    return f;
}

// The ISBN becomes its EAN form only when present. 分类名称 and 主题词 both take 606$a.
BookForm bookFromMarc(const marc::TMarc& marc) {
    const auto sub = [&marc](const char* tag, const char* code) {
        return first(marc, QLatin1String(tag), QLatin1String(code));
    };
    BookForm f;
    const QString isbn = sub("010", "a");
    f.isbn = isbn.isEmpty() ? QString() : catalix::isbnkit::IsbnToEan(isbn);
    f.title = sub("200", "a");
    f.author = sub("200", "f");
    f.price = priceOf(sub("010", "d"));
    f.pages = sub("215", "a");
    f.format = sub("215", "d");
    f.className = sub("606", "a");
    f.classNumber = sub("690", "a");
    f.summary = sub("330", "a");
    f.volume = sub("200", "i");
    f.series = sub("225", "a");
    f.pubDate = sub("210", "d");
    f.subject = sub("606", "a");
    f.place = sub("210", "a");
    f.attachment = sub("215", "e");
    f.publisher = sub("210", "c");
    return f;
}

// The ISSN is kept as found. 分类名称 joins every 610$a while 主题词 takes only the first; 内容附注 joins
// every 327$a.
PeriodicalForm periodicalFromMarc(const marc::TMarc& marc) {
    const auto sub = [&marc](const char* tag, const char* code) {
        return first(marc, QLatin1String(tag), QLatin1String(code));
    };
    PeriodicalForm f;
    f.issn = sub("011", "a");
    f.title = sub("200", "a");
    f.editor = sub("314", "a");
    f.price = priceOf(sub("011", "d"));
    f.pages = sub("215", "a");
    f.format = sub("215", "d");
    f.className = joined(marc, QStringLiteral("610"), QStringLiteral("a"));
    f.classNumber = sub("690", "a");
    f.publisher = sub("210", "c");
    f.contents = joined(marc, QStringLiteral("327"), QStringLiteral("a"));
    f.frequency = sub("326", "a");
    f.unifiedNumber = sub("091", "a");
    f.subject = sub("610", "a");
    f.place = sub("210", "a");
    f.address = sub("210", "b");
    f.postalCode = sub("092", "b");
    f.attachment = sub("215", "e");
    return f;
}

// Only references are held: the data module and clock must outlive the service.
AutoEntryService::AutoEntryService(TBasicDm& dm, const lendora::Clock& clock)
    : m_dm(dm)
    , m_clock(clock) {}

std::optional<QVariantHash> AutoEntryService::findBookByIsbn(const QString& isbn) {
    // Input that normalises to nothing is answered without a query.
    const QString wanted = catalix::isbnkit::NormaliseNumberInput(isbn);
    if (wanted.isEmpty()) {
        return std::nullopt;
    }
    // ISBNs are compared by their digits: a book stored as 978-7-5327-8855-0, as its ISBN-10 or in
    // the 13-digit form is found whichever of them is typed. The stored text loses its hyphens and
    // blanks in the statement; the forms to look for come without them.
    QString sql = QStringLiteral("SELECT * FROM 书籍资料 WHERE 标准ISBN = ?");
    // The first parameter matches the stored text exactly; each alternative form adds an OR clause
    // with its own parameter.
    QVariantList params{wanted};
    for (const QString& form : catalix::isbnkit::IsbnForms(wanted)) {
        sql += QStringLiteral(" OR UPPER(REPLACE(REPLACE(标准ISBN, '-', ''), ' ', '')) = ?");
        params << form;
    }
    // Ordering by 书籍编号 makes the lowest accession number the one returned when several books
    // match.
    Query q(m_dm.AC_Common(), sql + QStringLiteral(" ORDER BY 书籍编号"), params);
    if (!q.exec() || !q.next()) {
        return std::nullopt;
    }
    QVariantHash row = rowOf(q);
    // Only the first row is read; finishing releases the statement.
    q.finish();
    return row;
}

QString AutoEntryService::generateNumber(NumberKind kind) {
    // Imported rows and typed numbers can sit ahead of the counter: the proposal steps over them, as
    // the lending desk's does. If the lookup fails, the counter's next number stands; the save still
    // refuses a number that is taken.
    const auto proposed = lendora::db::proposeAccessionNumber(m_dm.AC_Common(), accessionKind(kind));
    // A failed proposal falls back to the counter's next number.
    return proposed ? proposed.value().number : readNumbering(m_dm, kind).next();
}

QString AutoEntryService::bookSequence(const QString& classNumber, const QString& isbn, SequenceMode mode) {
    // One title per ISBN however it is written: 978-7-5327-8855-2, its ISBN-10 and 9787532788552.
    // A failed count proposes 1, as an empty class does: the cataloguer may overwrite it.
    const auto proposed =
        lendora::db::proposeBookSequence(m_dm.AC_Common(), classNumber, mode, isbn, catalix::isbnkit::IsbnKey);
    // A failed proposal gives "1".
    return QString::number(proposed ? proposed.value() : 1);
}

QString AutoEntryService::periodicalSequence(const QString& classNumber) {
    const auto proposed = lendora::db::proposePeriodicalSequence(m_dm.AC_Common(), classNumber);
    // A failed proposal gives "1", as for an empty class.
    return QString::number(proposed ? proposed.value() : 1);
}

QString AutoEntryService::callNumber(const QString& classNumber, const QString& sequence) {
    // Both parts are trimmed before joining.
    return lendora::db::callNumber(classNumber.trimmed(), sequence.trimmed());
}

// What sets a book save apart from a periodical save: the table and columns it writes, the counter it
// draws on and the words of its refusals. Both forms hold 索取号, 种次号, 中图分类, 馆藏总量, 馆内剩余
// and 入库时间 under the same names.
struct AutoEntryService::SaveTarget {
    NumberKind kind;
    QString table;
    QString numberColumn;
    QString titleColumn;
    QString standardNumberColumn;
    // Used both for a number the numbering settings refuse and for a multi-row save whose first
    // number has no running part.
    QString badNumber;
    QString noTitle;
    // Shown when 馆内剩余 is not a whole number or is negative.
    QString badRemaining;
    QString duplicate;
    QVariantHash fixed; // columns the form does not show, as a new row holds them
};

SaveOutcome AutoEntryService::saveBook(const BookForm& form, const CopyPlan& plan) {
    // Built once and shared by every book save. The fixed columns overwrite any same-named value
    // from the form.
    static const SaveTarget target{
        NumberKind::Book,
        QStringLiteral("书籍资料"),
        QStringLiteral("书籍编号"),
        QStringLiteral("书籍名称"),
        QStringLiteral("标准ISBN"),
        QStringLiteral("请输入有效图书条码！"),
        QStringLiteral("请输入图书题名！"),
        QStringLiteral("在馆数量必须是数字！"),
        QStringLiteral("图书条码号重复，请检查！"),
        {{QStringLiteral("书籍价格"), QStringLiteral("0")},
         {QStringLiteral("当前本数"), QString()},
         {QStringLiteral("书籍流水"), QString()},
         {QStringLiteral("拼音码"), QString()},
         {QStringLiteral("副题名"), QString()},
         {QStringLiteral("借出次数"), 0},
         {QStringLiteral("选中"), 0}},
    };
    return save(target, form.toRow(), plan);
}

SaveOutcome AutoEntryService::savePeriodical(const PeriodicalForm& form) {
    static const SaveTarget target{
        NumberKind::Periodical,
        QStringLiteral("期刊资料"),
        QStringLiteral("期刊编号"),
        QStringLiteral("期刊名称"),
        QStringLiteral("标准ISSN"),
        QStringLiteral("请输入有效期刊条码！"),
        QStringLiteral("请输入刊名！"),
        QStringLiteral("馆内剩余必须是数字！"),
        QStringLiteral("期刊条码号重复，请检查！"),
        {{QStringLiteral("选中"), 0}},
    };
    // One row: periodicals have no copy options, and the form no publication date (the column stays null).
    return save(target, form.toRow(), CopyPlan{});
}

// Checks run in a fixed order (number, title, call number, total, remaining, copy count, running
// number) and the first failure is returned with its focus field; nothing is written before the
// transaction opens.
SaveOutcome AutoEntryService::save(const SaveTarget& target, const QVariantHash& form, const CopyPlan& plan) {
    const QString number = text(form, target.numberColumn).trimmed();
    const lendora::db::AccessionSettings numbering = readNumbering(m_dm, target.kind);
    // The number is trimmed first, so blanks around it never count against the configured length.
    if (!acceptsLength(numbering, number)) {
        return refused(target.badNumber, FormField::Number);
    }
    const QString title = text(form, target.titleColumn).trimmed();
    if (title.isEmpty()) {
        return refused(target.noTitle, FormField::Title);
    }
    // The check is on the trimmed text, but single rows store the text as typed.
    const QString callNumberText = text(form, u"索取号");
    if (callNumberText.trimmed().isEmpty()) {
        return refused(QStringLiteral("请输入有效索书号！"), FormField::CallNumber);
    }
    const std::optional<int> total = wholeNumber(text(form, u"馆藏总量"));
    // "-1" parses but is refused, as is "abc".
    if (!total || *total < 0) {
        return refused(QStringLiteral("馆藏量必须是数字！"), FormField::Total);
    }
    const std::optional<int> remaining = wholeNumber(text(form, u"馆内剩余"));
    if (!remaining || *remaining < 0) {
        return refused(target.badRemaining, FormField::Remaining);
    }

    // The rows this save writes, by the copy option.
    int rows = 1;
    switch (plan.option) {
    case CopyOption::Single:
        break;
    case CopyOption::Copies:
    case CopyOption::Volumes: {
        // The count must lie from 1 to 999: "0" or "1000" is refused.
        const std::optional<int> n = wholeNumber(plan.count);
        if (!n || *n < 1 || *n > 999) {
            return refused(QStringLiteral("请输入有效的数量！"), FormField::Count);
        }
        rows = *n;
        break;
    }
    case CopyOption::TwoParts:
        rows = 2;
        break;
    case CopyOption::ThreeParts:
        rows = 3;
        break;
    }
    // The running part of the typed number, present only when it fits the configured format; later
    // rows count on from it.
    const std::optional<qint64> taken = runningNumberOf(numbering, number);
    if (rows > 1 && !taken) {
        // Further rows are numbered on from the first; a hand-made number gives nothing to count on.
        return refused(target.badNumber, FormField::Number);
    }
    const QString sequenceText = text(form, u"种次号");
    const std::optional<int> firstSequence = wholeNumber(sequenceText);
    QList<PlannedRow> planned;
    for (int i = 0; i < rows; ++i) {
        PlannedRow r;
        // With a running part of 41 and three rows: the typed number, then format(42) and
        // format(43).
        r.number = i == 0 ? number : numbering.format(*taken + i);
        switch (plan.option) {
        case CopyOption::Single:
        case CopyOption::Copies:
            r.volume = text(form, u"分卷册号");
            break;
        case CopyOption::Volumes:
            // With the word 卷 and three rows: 第1卷, 第2卷, 第3卷.
            r.volume = QStringLiteral("第") + QString::number(i + 1) + plan.word;
            break;
        case CopyOption::TwoParts:
            r.volume = i == 0 ? QStringLiteral("上册") : QStringLiteral("下册");
            break;
        case CopyOption::ThreeParts:
            r.volume = QStringList{QStringLiteral("上册"), QStringLiteral("中册"), QStringLiteral("下册")}.at(i);
            break;
        }
        // Only in Increment mode, after the first row and when the typed 种次号 is a whole number:
        // "7" over three rows gives 7, 8, 9, the later two with call numbers rebuilt from 中图分类.
        // Otherwise every row shares the typed 种次号 and 索取号.
        if (plan.mode == SequenceMode::Increment && i > 0 && firstSequence) {
            r.sequence = QString::number(*firstSequence + i);
            r.callNumber = callNumber(text(form, u"中图分类"), r.sequence);
        } else {
            r.sequence = sequenceText;
            r.callNumber = callNumberText;
        }
        planned << r;
    }

    lendora::db::Database& db = m_dm.AC_Common();
    Transaction tx(db);
    if (!tx.status()) {
        return failed();
    }
    // The counter first: it locks the settings row, so a second desk saving now waits for this one
    // and then sees its rows in the duplicate check.
    QStringList numbers;
    for (const PlannedRow& r : planned) {
        numbers << r.number;
    }
    // -1 stands in when the number has no running part, which by the check above happens only for
    // a single row.
    const auto reserved =
        lendora::db::reserveAccessionNumbers(db, accessionKind(target.kind), taken.value_or(-1), numbers);
    if (!reserved) {
        return failed();
    }
    // The reservation ran but a number was taken: a single row gets the target's duplicate
    // message, several rows name the clashing number.
    if (!reserved.value().ok()) {
        return rows == 1 ? refused(target.duplicate, FormField::Number)
                         : refused(QStringLiteral("自动生成的编号") + reserved.value().duplicate +
                                       QStringLiteral("有重复,请重新输入"),
                                   FormField::Number);
    }
    // target.table is always one of the two names the saves set.
    const lendora::db::Table& table = *lendora::db::findTable(target.table);
    // Starts from the form, then the fixed columns, the parsed counts, the trimmed title and the
    // normalised standard number overwrite their entries.
    QVariantHash values = form;
    for (auto it = target.fixed.cbegin(); it != target.fixed.cend(); ++it) {
        values[it.key()] = it.value();
    }
    // The parsed numbers go in as integers, not the typed text.
    values[QStringLiteral("馆藏总量")] = *total;
    values[QStringLiteral("馆内剩余")] = *remaining;
    values[target.titleColumn] = title;
    // Full-width digits and hyphens of a Chinese input method are stored as the plain ones.
    values[target.standardNumberColumn] =
        catalix::isbnkit::NormaliseNumberInput(text(form, target.standardNumberColumn));
    const QDateTime arrival = form.value(QStringLiteral("入库时间")).toDateTime();
    // A missing or invalid arrival time takes the clock's current time.
    values[QStringLiteral("入库时间")] = arrival.isValid() ? arrival : m_clock.now();
    QStringList saved;
    for (const PlannedRow& r : planned) {
        // The same hash is reused for every row; only these four columns change between rows.
        values[target.numberColumn] = r.number;
        // 期刊资料 has no 分卷册号; a row is written with its table's columns only.
        values[QStringLiteral("分卷册号")] = r.volume;
        values[QStringLiteral("种次号")] = r.sequence;
        values[QStringLiteral("索取号")] = r.callNumber;
        if (!lendora::db::insertRow(db, table, values)) {
            return failed();
        }
        saved << r.number;
    }
    if (!tx.commit()) {
        return failed();
    }
    // With a running part the next number follows the last row: 41 and three rows give format(44).
    // Otherwise the counter is asked again.
    return succeeded(saved, taken ? numbering.format(*taken + rows) : generateNumber(target.kind));
}

AutoEntryService::Statement AutoEntryService::todaysBooks() const {
    // The upper bound is the next day, so every time on the day itself is included.
    const QDate today = m_clock.today();
    // Half-open day bounds as dates: rows written with the date alone belong to the day as well.
    return {QStringLiteral("SELECT * FROM 书籍资料 WHERE 入库时间 >= ? AND 入库时间 < ? ORDER BY 书籍编号 DESC"),
            {today, today.addDays(1)}};
}

AutoEntryService::Statement AutoEntryService::todaysPeriodicals() const {
    const QDate today = m_clock.today();
    // The same day bounds as todaysBooks, for 期刊资料.
    return {QStringLiteral("SELECT * FROM 期刊资料 WHERE 入库时间 >= ? AND 入库时间 < ? ORDER BY 期刊编号 DESC"),
            {today, today.addDays(1)}};
}

QStringList AutoEntryService::dictionary(const QString& table) {
    // Only the dictionary tables the forms use; the name is never taken from outside.
    static const QStringList known{QStringLiteral("印刷版面"), QStringLiteral("密级"), QStringLiteral("存放位置"),
                                   QStringLiteral("馆藏地"), QStringLiteral("所属语种")};
    if (!known.contains(table)) {
        return {};
    }
    // The dictionary's column shares its table's name, so 密级 gives SELECT 密级 FROM 密级.
    return m_dm.GetColumnValues(QStringLiteral("SELECT %1 FROM %1").arg(table));
}

} // namespace catalix::desk
