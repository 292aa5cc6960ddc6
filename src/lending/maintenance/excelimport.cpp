/*
 * Turns the rows of one worksheet into inserts for the books, periodicals, readers or loans table.
 * importColumns gives each target its worksheet columns, with the table columns each one feeds,
 * its kind and its empty-cell default. importSheet maps those columns to cell positions once. For
 * each row it then pads the number, skips rows whose number is blank or already present, converts
 * every cell with convert or emptyValue, and hands the row to a RowInserter, all inside one
 * transaction. The operator's answer to the closing question decides between commit and rollback,
 * and a failed row or a cursor error rolls everything back.
 */
#include "lending/maintenance/excelimport.h"

#include "core/money.h"
#include "db/dberror.h"
#include "db/schema.h"
#include "lending/maintenance/readahead.h"
#include "lending/maintenance/rowinserter.h"

#include <QDate>
#include <QDateTime>
#include <QSet>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lendora::maintenance {

namespace {

using Kind = ImportColumn::Kind;

// The default empty value is a non-null empty string, so an empty cell stores '' rather than NULL;
// the sheet column and its single table column share one name, and padWidth 0 means no padding.
ImportColumn rule(const QString& column, Kind kind, QVariant empty = QVariant(QString::fromLatin1("", 0))) {
    return {column, {column}, kind, std::move(empty), 0};
}

void addTexts(std::vector<ImportColumn>& rules, std::initializer_list<const char16_t*> names) {
    for (const char16_t* name : names) {
        rules.push_back(rule(QString::fromUtf16(name), Kind::Text));
    }
}

const QDate kOldDate(1999, 1, 1);

// Empty text, not NULL: a null QString binds as NULL, and the desks look for '' in these columns.
QString emptyText() {
    return QString::fromLatin1("", 0);
}

// Books and Loans fall through to 书籍编号; the key column is read only for targets that check
// duplicates, and Loans does not.
QString keyColumnOf(ImportTarget target) {
    switch (target) {
    case ImportTarget::Periodicals:
        return u"期刊编号"_s;
    case ImportTarget::Readers:
        return u"读者编号"_s;
    case ImportTarget::Books:
    case ImportTarget::Loans:
        break;
    }
    return u"书籍编号"_s;
}

// Whether a cell holds only blanks (as trimmed() would leave it empty), without making the copy.
bool isBlank(const QString& cell) {
    // An empty cell counts as blank too, since all_of holds on an empty range.
    return std::all_of(cell.cbegin(), cell.cend(), [](QChar c) { return c.isSpace(); });
}

// Dates typed into text cells in the ways a Chinese library writes them.
// "2024-03-05", "2024/3/5", "2024.3.5": the common shapes, read without the general parser.
QDate quickDate(const QString& t) {
    // Year, month and day; each part allows at most four ASCII digits, and both separators must be
    // the same character, so "2024-3/5" fails here.
    int parts[3] = {0, 0, 0};
    int part = 0;
    int digits = 0;
    QChar separator;
    for (const QChar c : t) {
        if (c.isDigit() && c.unicode() < 128) {
            parts[part] = parts[part] * 10 + (c.unicode() - u'0');
            if (++digits > 4) {
                return {};
            }
        } else if ((c == u'-' || c == u'/' || c == u'.') && part < 2 && digits > 0 &&
                   (separator.isNull() || separator == c)) {
            separator = c;
            ++part;
            digits = 0;
        } else {
            return {};
        }
    }
    // Needs exactly three non-empty parts and a four-digit year: "2024/3/5" gives 2024, 3, 5,
    // while "24/3/5" is rejected. An impossible day such as 2024-2-30 gives an invalid QDate, and
    // parseDate then tries its formats.
    if (part != 2 || digits == 0 || parts[0] < 1000) {
        return {};
    }
    return QDate(parts[0], parts[1], parts[2]);
}

// Trims the text and tries the quick shapes first. Without a colon it then tries only the two
// forms quickDate cannot read; with a colon it tries the date-time forms, then the date forms.
std::optional<QVariant> parseDate(const QString& text) {
    const QString t = text.trimmed();
    if (const QDate quick = quickDate(t); quick.isValid()) {
        return QVariant(quick);
    }
    if (!t.contains(u':')) {
        static const QStringList plainFormats{u"yyyyMMdd"_s, u"yyyy年M月d日"_s};
        for (const QString& format : plainFormats) {
            const QDate d = QDate::fromString(t, format);
            if (d.isValid()) {
                return QVariant(d);
            }
        }
        return std::nullopt;
    }
    static const QStringList dateTimeFormats{u"yyyy-MM-dd hh:mm:ss"_s, u"yyyy-M-d h:m:s"_s, u"yyyy/M/d h:m:s"_s,
                                             u"yyyy-M-d h:m"_s, u"yyyy/M/d h:m"_s};
    for (const QString& format : dateTimeFormats) {
        const QDateTime dt = QDateTime::fromString(t, format);
        if (dt.isValid()) {
            // A time of exactly midnight stores a plain date, so "2024-3-5 0:0" stores the same
            // value as "2024-03-05".
            return dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt);
        }
    }
    static const QStringList dateFormats{u"yyyy-MM-dd"_s, u"yyyy-M-d"_s, u"yyyy/M/d"_s,
                                         u"yyyy.M.d"_s,   u"yyyyMMdd"_s, u"yyyy年M月d日"_s};
    for (const QString& format : dateFormats) {
        const QDate d = QDate::fromString(t, format);
        if (d.isValid()) {
            return QVariant(d);
        }
    }
    return std::nullopt;
}

// The value of a non-empty cell for one table column, or the reason it does not fit.
std::optional<QVariant> convert(const QString& cell, const ImportColumn& rule, const db::Column& column, QString* why) {
    // YesNo is decided by the rule before the column's type: the trimmed, lower-cased cell must be
    // in one of the two lists, so "Yes" and " 是 " are accepted, and any other text becomes a
    // reason.
    if (rule.kind == Kind::YesNo) {
        static const QStringList no{u"false"_s, u"否"_s, u"0"_s, u"no"_s, u"n"_s};
        static const QStringList yes{u"true"_s, u"是"_s, u"1"_s, u"-1"_s, u"yes"_s, u"y"_s, u"已注销"_s, u"注销"_s};
        const QString t = cell.trimmed().toLower();
        if (no.contains(t)) {
            return QVariant(false);
        }
        if (yes.contains(t)) {
            return QVariant(true);
        }
        *why = rule.sheetColumn + u" 的值 “"_s + cell + u"” 不是“是”或“否”"_s;
        return std::nullopt;
    }
    switch (column.type) {
    case db::ColumnType::Money: {
        // Money columns take whatever Money::parse accepts; the reason names the sheet column and
        // repeats the cell untrimmed.
        const std::optional<Money> money = Money::parse(cell);
        if (!money) {
            *why = rule.sheetColumn + u" 的值 “"_s + cell + u"” 不是数值"_s;
            return std::nullopt;
        }
        return QVariant::fromValue(*money);
    }
    case db::ColumnType::Integer: {
        bool ok = false;
        // The cell must be a whole number within 32-bit range: "3" and "3.0" give 3, "3.5" differs
        // from its truncation and fails, and 2147483648 is over the limit.
        const double number = cell.trimmed().toDouble(&ok);
        if (!ok || number != static_cast<double>(static_cast<qint64>(number)) || std::abs(number) > 2147483647.0) {
            *why = rule.sheetColumn + u" 的值 “"_s + cell + u"” 不是整数"_s;
            return std::nullopt;
        }
        return QVariant(static_cast<qint64>(number));
    }
    case db::ColumnType::Date: {
        // An unparsed date still returns the empty optional, after the reason is set.
        std::optional<QVariant> date = parseDate(cell);
        if (!date) {
            *why = rule.sheetColumn + u" 的值 “"_s + cell + u"” 不是日期"_s;
        }
        return date;
    }
    default:
        break;
    }
    // Text and the other column types arrive here with the cell as read.
    QString text = cell;
    if (rule.kind == Kind::Number) {
        // A numeric value kept in a text column (书籍价格): the number as the workbook wrote it.
        const std::optional<Money> money = Money::parse(cell);
        if (!money) {
            *why = rule.sheetColumn + u" 的值 “"_s + cell + u"” 不是数值"_s;
            return std::nullopt;
        }
        // The cell is only validated as a number; the trimmed text is stored as the workbook wrote
        // it, not rebuilt from the parsed value.
        text = cell.trimmed();
    }
    // Only Text columns have a width check, and it counts the UTF-16 units of the text after the
    // Number trim.
    if (column.type == db::ColumnType::Text && text.size() > column.width) {
        *why = rule.sheetColumn + u" 的内容超过 "_s + QString::number(column.width) + u" 个字符"_s;
        return std::nullopt;
    }
    return QVariant(text);
}

// The empty-cell default for one table column (a numeric default lands in a text column as text).
QVariant emptyValue(const ImportColumn& rule, const db::Column& column) {
    // A null default (the periodicals' 附件 and 期刊刊期, the loan's 归还日期) yields a null QVariant for
    // that column.
    if (rule.empty.isNull()) {
        return {};
    }
    if (column.type == db::ColumnType::Money) {
        // A money column takes the default as a whole number of yuan, e.g. a default of 0 gives
        // Money::fromYuan(0).
        return QVariant::fromValue(Money::fromYuan(rule.empty.toLongLong()));
    }
    if (column.type == db::ColumnType::Text || column.type == db::ColumnType::Memo) {
        const QString text = rule.empty.toString();
        // In text columns a numeric default becomes its text (1 → "1"), and an empty default
        // becomes the non-null empty string, so it stores '' rather than NULL.
        return text.isEmpty() ? emptyText() : text;
    }
    return rule.empty;
}

} // namespace

std::optional<ImportTarget> importTargetFromName(const QString& name) {
    // Compares each target's importTargetName with the text, so the two mappings cannot drift
    // apart.
    for (ImportTarget t :
         {ImportTarget::Books, ImportTarget::Periodicals, ImportTarget::Readers, ImportTarget::Loans}) {
        if (importTargetName(t) == name) {
            return t;
        }
    }
    return std::nullopt;
}

QString importTargetName(ImportTarget target) {
    switch (target) {
    case ImportTarget::Books:
        return u"书籍资料"_s;
    case ImportTarget::Periodicals:
        return u"期刊资料"_s;
    case ImportTarget::Readers:
        return u"读者资料"_s;
    case ImportTarget::Loans:
        return u"书籍借阅记录"_s;
    }
    return {};
}

QStringList importTargetNames() {
    return {u"书籍资料"_s, u"期刊资料"_s, u"读者资料"_s, u"书籍借阅记录"_s};
}

// Rule order is the template's column order; the first rule of every target is its Key, which
// importSheet reads as the row's number.
std::vector<ImportColumn> importColumns(ImportTarget target, const NumberWidths& widths) {
    std::vector<ImportColumn> r;
    switch (target) {
    case ImportTarget::Books:
        r.push_back({u"书籍编号"_s, {u"书籍编号"_s}, Kind::Key, {}, widths.books});
        r.push_back(rule(u"书籍名称"_s, Kind::Required));
        addTexts(r, {u"标准ISBN", u"作者信息"});
        // One worksheet column feeds two table columns, 书籍价格 and 价格; its default is 0 and it gets
        // no padding.
        r.push_back({u"价格"_s, {u"书籍价格"_s, u"价格"_s}, Kind::Number, 0, 0});
        r.push_back(rule(u"馆内剩余"_s, Kind::Number, 1));
        r.push_back(rule(u"馆藏总量"_s, Kind::Number, 1));
        addTexts(r, {u"文献类别", u"出版社名", u"出版地点", u"印刷版面", u"书籍页数", u"分类名称", u"中图分类",
                     u"种次号", u"索取号", u"存放位置", u"馆藏地", u"内容简介", u"备注"});
        r.push_back(rule(u"入库时间"_s, Kind::Date, kOldDate));
        addTexts(r, {u"分卷册号", u"主题词"});
        r.push_back(rule(u"出版日期"_s, Kind::Text, u"1999-01-01"_s));
        addTexts(r, {u"附件", u"所属丛书", u"密级"});
        r.push_back(rule(u"在馆状态"_s, Kind::Text, u"在馆"_s));
        r.push_back(rule(u"是否注销"_s, Kind::YesNo, false));
        break;
    case ImportTarget::Periodicals:
        r.push_back({u"期刊编号"_s, {u"期刊编号"_s}, Kind::Key, {}, widths.periodicals});
        r.push_back(rule(u"期刊名称"_s, Kind::Required));
        addTexts(r, {u"标准ISSN", u"主编信息"});
        r.push_back({u"价格"_s, {u"期刊价格"_s, u"价格"_s}, Kind::Number, 0, 0});
        r.push_back(rule(u"馆内剩余"_s, Kind::Number, 1));
        r.push_back(rule(u"馆藏总量"_s, Kind::Number, 1));
        addTexts(r, {u"出版社名", u"出版地点", u"刊期号", u"总刊次数", u"主题词", u"统一刊号", u"邮发代号", u"索取号",
                     u"所属语种", u"期刊页数", u"中图分类", u"存放位置", u"内容附注", u"馆藏地", u"备注"});
        r.push_back(rule(u"在馆状态"_s, Kind::Text, u"在馆"_s));
        r.push_back(rule(u"是否注销"_s, Kind::YesNo, false));
        r.push_back(rule(u"入库时间"_s, Kind::Date, kOldDate));
        r.push_back(rule(u"附件"_s, Kind::Text, QVariant()));
        r.push_back(rule(u"期刊刊期"_s, Kind::Text, QVariant()));
        break;
    case ImportTarget::Readers:
        r.push_back({u"读者编号"_s, {u"读者编号"_s}, Kind::Key, {}, widths.readers});
        r.push_back(rule(u"读者姓名"_s, Kind::Required));
        r.push_back(rule(u"读者性别"_s, Kind::Text));
        r.push_back(rule(u"读者类型"_s, Kind::Text, u"未知"_s));
        r.push_back(rule(u"部门"_s, Kind::Text));
        r.push_back(rule(u"充值余额"_s, Kind::Number, 0));
        r.push_back(rule(u"读者状态"_s, Kind::Text, u"正常"_s));
        r.push_back(rule(u"出生日期"_s, Kind::Date, kOldDate));
        r.push_back(rule(u"办证日期"_s, Kind::Date, kOldDate));
        r.push_back(rule(u"有效日期"_s, Kind::Date, QDate(2050, 1, 1)));
        addTexts(r, {u"联系电话", u"电子邮件", u"联系地址", u"职务", u"备注", u"身份证号"});
        r.push_back(rule(u"馆藏地"_s, Kind::Text, u"本馆"_s));
        r.push_back(rule(u"单位"_s, Kind::Text));
        break;
    case ImportTarget::Loans:
        r.push_back({u"书籍编号"_s, {u"书籍编号"_s}, Kind::Key, {}, widths.books});
        // The loan's reader number is required and padded to the reader width, like a key, but an
        // empty cell stops the import instead of skipping the row.
        r.push_back({u"读者编号"_s, {u"读者编号"_s}, Kind::Required, {}, widths.readers});
        r.push_back(rule(u"借阅日期"_s, Kind::Date, QDate(2010, 1, 1)));
        r.push_back(rule(u"归还日期"_s, Kind::Date, QVariant()));
        r.push_back(rule(u"应还日期"_s, Kind::Date, QDate(2010, 1, 1)));
        r.push_back(rule(u"是否归还"_s, Kind::Text, u"已归还"_s));
        r.push_back(rule(u"已经续借"_s, Kind::Number, 0));
        break;
    }
    return r;
}

QVariantHash importFixedValues(ImportTarget target) {
    // Loans get an empty operator text; the other three targets get 选中 set to 0.
    if (target == ImportTarget::Loans) {
        return {{u"借出操作员"_s, emptyText()}};
    }
    return {{u"选中"_s, 0}};
}

QString padNumber(const QString& cell, int width) {
    const QString t = cell.trimmed();
    // Only a non-empty run of ASCII digits is padded; a sign, a decimal point or any other text
    // returns the trimmed cell unchanged.
    bool digits = !t.isEmpty();
    for (const QChar c : t) {
        if (c < u'0' || c > u'9') {
            digits = false;
            break;
        }
    }
    if (!digits) {
        return t;
    }
    // A whole number: its digits without leading zeros, then padded to the width.
    qsizetype first = 0;
    // Stops before the last character, so "000" keeps one zero: with width 5 it becomes "00000",
    // and "0012" becomes "00012".
    while (first < t.size() - 1 && t.at(first) == u'0') {
        ++first;
    }
    const QString number = t.mid(first);
    // A number already at or past the width comes back without its leading zeros, e.g. width 3
    // turns "0001234" into "1234".
    return number.size() >= width ? number : QString(width - number.size(), u'0') + number;
}

bool storedTrimmed(const ImportColumn& column) {
    // Keys carry their target's width in padWidth, and so does the loan's 读者编号; the ISBN and ISSN
    // columns are matched by their worksheet names.
    return column.kind == ImportColumn::Kind::Key || column.kind == ImportColumn::Kind::Required ||
           column.padWidth > 0 || column.sheetColumn == u"标准ISBN"_s || column.sheetColumn == u"标准ISSN"_s;
}

QString duplicateWarningText(ImportTarget target, int sheetRow) {
    const QString sentence =
        target == ImportTarget::Readers
            ? u"行读者编号与数据库中现有读者编号重复！此行读者没有被导入。请检查Excel表中的该行资料，并更正后再导入！ "_s
            : u"行图书编号与数据库中现有图书编号重复！此行图书没有被导入。请检查Excel表中的该行资料，并更正后再导入！ "_s;
    // The worksheet row number leads the sentence, e.g. row 7 gives 第7行….
    return u"第"_s + QString::number(sheetRow) + sentence + u"\n\n"_s + u"按下取消不再提示重复信息！"_s;
}

QString closingQuestionText(ImportTarget target, int imported, int duplicates) {
    const bool readers = target == ImportTarget::Readers;
    return u"共导入了 "_s + QString::number(imported) +
           (readers ? u" 条读者记录，其中有"_s : u" 条图书记录，其中有"_s) + QString::number(duplicates) +
           (readers ? u"条由于读者编号重复没有导入，确认这次导入操作吗(如果没有确认，导入将会无效)？ "_s
                    : u"条由于图书编号重复没有导入，确认这次导入操作吗(如果没有确认，导入将会无效)？ "_s);
}

QString progressText(int imported, int total) {
    return u"正在导入"_s + QString::number(imported) + u"条记录，总共"_s + QString::number(total) + u"条记录"_s;
}

Notice rowFailureNotice(int sheetRow, const QString& column, const QString& description) {
    return {u"在读取第"_s + QString::number(sheetRow) + u"行时，发现该行 "_s + column + u" 信息不完整："_s +
                description + u" 请检查Excel表中的该行资料，并更正后再导入！"_s,
            3000, Sound::Warning};
}

Notice templateFailureNotice() {
    return {u"检查模版格式是否正确！"_s, 3000, Sound::Information};
}

Notice noTargetNotice() {
    return {u"请选择目标数据库表"_s, 3000, Sound::Warning};
}

ImportOutcome importSheet(db::Database& db, Workbook& workbook, const QString& sheet, ImportTarget target,
                          const NumberWidths& widths, ImportPrompts& prompts) {
    ImportOutcome out;
    // Used for failures before any row is read: returns a copy of the outcome with the database
    // notice, when it has text, followed by the template notice.
    const auto failBeforeRows = [&](const db::DbError& error) {
        const Notice reported = db::ReportError(error);
        if (!reported.isEmpty()) {
            out.notices.push_back(reported);
        }
        out.notices.push_back(templateFailureNotice());
        out.result = ImportOutcome::Result::Failed;
        return out;
    };

    QString error;
    std::unique_ptr<SheetCursor> rows = workbook.openSheet(sheet, &error);
    if (!rows) {
        return failBeforeRows(db::DbError::make(db::DbError::Other, error));
    }
    // The worksheet is read on a second processor while this one converts and stores.
    rows = readAhead(std::move(rows));
    const QString tableName = importTargetName(target);
    const db::Table* table = db::findTable(tableName);
    const std::vector<ImportColumn> rules = importColumns(target, widths);
    const QVariantHash fixed = importFixedValues(target);

    // One statement for every row: the rule columns in order, then the fixed ones.
    QStringList columns;
    // columnDefs runs parallel to columns with one entry per table column, so a rule that feeds
    // two columns takes two entries; the value loop walks it with its own counter.
    std::vector<const db::Column*> columnDefs;
    for (const ImportColumn& r : rules) {
        for (const QString& c : r.tableColumns) {
            columns << c;
            columnDefs.push_back(table->column(c));
        }
    }
    // QHash gives its keys in no fixed order, so they are taken once here, and the same list
    // orders both the statement's columns and each row's fixed values.
    const QStringList fixedColumns = fixed.keys();
    columns << fixedColumns;
    const QString keyColumn = keyColumnOf(target);
    const bool checkDuplicates = target != ImportTarget::Loans;

    std::vector<int> cellIndex;
    std::vector<bool> trimmed; // per rule, decided once rather than per cell
    QString missingColumn;
    for (const ImportColumn& r : rules) {
        trimmed.push_back(storedTrimmed(r));
        // A negative index means the header lacks that column; only the first missing one is kept
        // for the message.
        cellIndex.push_back(rows->columnIndex(r.sheetColumn));
        if (cellIndex.back() < 0 && missingColumn.isEmpty()) {
            missingColumn = r.sheetColumn;
        }
    }
    // The key rule is first, so this is the number column's index, or negative when the sheet
    // lacks that column.
    const int keyIndex = cellIndex.front();

    db::Transaction transaction(db);
    if (!transaction.status().ok()) {
        return failBeforeRows(transaction.status().error);
    }
    // The numbers already there, read once inside the transaction; numbers imported by this run
    // join them, so a number repeated within the workbook counts as existing too.
    QSet<QString> existing;
    // Loans skip the lookup, so a number may repeat freely in loan rows.
    if (checkDuplicates) {
        db::Query keys(db, u"SELECT "_s + keyColumn + u" FROM "_s + tableName);
        if (!keys.exec()) {
            return failBeforeRows(keys.error());
        }
        while (keys.next()) {
            // A number an older import stored with blanks is the same number to the desks.
            existing.insert(keys.value(0).toString().trimmed());
        }
    }
    out.total = rows->rowCount();
    // Rows may reach the table a little after they are read (see RowInserter): a failure names the
    // worksheet row it came from, and the transaction then ends as for any failed row.
    RowInserter inserter(db, tableName, columns);
    // Turns false for good once the operator cancels a duplicate warning; later duplicates are
    // still counted and listed.
    bool warn = true;
    SheetRow row;
    QVariantList values;
    values.reserve(columns.size());
    // Any row failure rolls back the whole import, not just that row, and returns the outcome as
    // Failed.
    const auto rowFailed = [&](int sheetRow, const QString& column, const QString& description) {
        transaction.rollback();
        out.notices.push_back(rowFailureNotice(sheetRow, column, description));
        out.result = ImportOutcome::Result::Failed;
        return out;
    };

    while (rows->next(row)) {
        // Checked only when a data row arrives, so a sheet without data rows never reports the
        // missing number column.
        if (keyIndex < 0) {
            return rowFailed(row.sheetRow, {}, u"工作表中没有 "_s + rules.front().sheetColumn + u" 列"_s);
        }
        const QString keyCell = row.cells.at(keyIndex);
        // Rows with a blank number are skipped before the missing-column check, so they are
        // neither imported nor counted as failures.
        if (keyCell.trimmed().isEmpty()) {
            prompts.progress(progressText(out.imported, out.total), out.imported, out.total);
            continue;
        }
        if (!missingColumn.isEmpty()) {
            return rowFailed(row.sheetRow, {}, u"工作表中没有 "_s + missingColumn + u" 列"_s);
        }
        // The padded key, e.g. 123 with width 8 gives 00000123; both the duplicate lookup and the
        // stored value use it.
        const QString key = padNumber(keyCell, rules.front().padWidth);
        if (checkDuplicates) {
            if (existing.contains(key)) {
                ++out.duplicates;
                out.duplicateRows << row.sheetRow;
                if (warn) {
                    warn = prompts.warnDuplicate(duplicateWarningText(target, row.sheetRow));
                }
                prompts.progress(progressText(out.imported, out.total), out.imported, out.total);
                continue;
            }
        }
        values.clear();
        std::size_t def = 0;
        for (std::size_t i = 0; i < rules.size(); ++i) {
            const ImportColumn& r = rules[i];
            // Every index is valid here, since a missing column already stopped the import above.
            QString cell = row.cells.at(cellIndex[i]);
            bool empty = false;
            // The first rule is the key, which is already trimmed and padded.
            if (i == 0) {
                cell = key;
            } else if (trimmed[i]) {
                cell = cell.trimmed();
                empty = cell.isEmpty();
                if (r.padWidth > 0 && !empty) {
                    cell = padNumber(cell, r.padWidth);
                }
            } else {
                // Untrimmed rules keep their text as read, but a cell of only blanks still takes
                // the empty default.
                empty = isBlank(cell);
            }
            // A blank required cell stops the import, naming the column but giving no description.
            if (empty && r.kind == Kind::Required) {
                return rowFailed(row.sheetRow, r.sheetColumn, {});
            }
            // def advances once per table column across all rules, which keeps it aligned with
            // columnDefs.
            for (qsizetype t = 0; t < r.tableColumns.size(); ++t, ++def) {
                const db::Column& column = *columnDefs[def];
                if (empty) {
                    values << emptyValue(r, column);
                    continue;
                }
                QString why;
                std::optional<QVariant> value = convert(cell, r, column, &why);
                if (!value) {
                    return rowFailed(row.sheetRow, {}, why);
                }
                values << *value;
            }
        }
        for (const QString& c : fixedColumns) {
            values << fixed.value(c);
        }
        // The inserter may hold rows back, so the failure can belong to an earlier row;
        // failed->row names the row that failed.
        if (const std::optional<RowInserter::Failure> failed = inserter.add(row.sheetRow, values)) {
            return rowFailed(static_cast<int>(failed->row), {}, failed->error.description);
        }
        if (checkDuplicates) {
            // Adding the key after the insert makes a later repeat of it within the workbook a
            // duplicate.
            existing.insert(key);
        }
        ++out.imported;
        prompts.progress(progressText(out.imported, out.total), out.imported, out.total);
    }
    if (!rows->error().isEmpty()) {
        // A cursor error is reported against the row after the last one read.
        return rowFailed(row.sheetRow + 1, {}, rows->error());
    }
    // Sends any rows still held back; a failure here rolls back like any other.
    if (const std::optional<RowInserter::Failure> failed = inserter.finish()) {
        return rowFailed(static_cast<int>(failed->row), {}, failed->error.description);
    }

    out.question = closingQuestionText(target, out.imported, out.duplicates);
    // No keeps nothing: the rollback discards every inserted row, while the outcome still carries
    // the counts.
    if (!prompts.confirm(out.question)) {
        transaction.rollback();
        out.result = ImportOutcome::Result::Discarded;
        return out;
    }
    const db::DbStatus committed = transaction.commit();
    if (!committed.ok()) {
        out.notices.push_back(db::ReportError(committed.error));
        out.result = ImportOutcome::Result::Failed;
        return out;
    }
    out.result = ImportOutcome::Result::Committed;
    return out;
}

bool writeImportTemplate(ImportTarget target, const QString& path, QString* error) {
    QStringList header;
    // Default widths are enough, since only the worksheet column names are used; the price column
    // appears once even though it fills two table columns.
    for (const ImportColumn& c : importColumns(target, {})) {
        header << c.sheetColumn;
    }
    return writeWorkbook(path, {SheetData{importTargetName(target), {header}}}, error);
}

} // namespace lendora::maintenance
