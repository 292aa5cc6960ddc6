/*
 * Declares the library database once, as data. Small builders make Column, Index and Table values,
 * and buildTables puts the shared library tables together in their column order. libraryTables
 * keeps that list in a function-local static that is built on first use. Lookups (findTable,
 * Table::column, canonicalColumnName) compare names case-insensitively and return pointers into
 * those statics, which stay valid for the rest of the program. Per-column since/removedIn versions
 * let columnNames list a table as it stood at any schema version. The print setup, upkeep and own
 * tables live in separate statics, so findTable and the name helpers never see them.
 */
#include "db/schema.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace lendora::db {

// Scaling before rounding keeps a stored double such as 5.07 at 507, even when its product with
// 100 comes out as 506.99999, where truncation would give 506.
SchemaVersion versionFromNumber(double ver) {
    return static_cast<SchemaVersion>(std::lround(ver * 100.0));
}

// The minor part is padded to two digits: 501 gives "5.01" and 510 gives "5.10", so the text reads
// back as the same decimal number.
QString versionText(SchemaVersion version) {
    return QStringLiteral("%1.%2").arg(version / 100).arg(version % 100, 2, 10, QLatin1Char('0'));
}

namespace {

using T = ColumnType;

// Makes a Text column of the given width; every other field keeps the Column defaults: no default
// value, nullable, present since kFirstVersion.
Column text(const char* name, int width = 255) {
    Column c;
    c.name = QString::fromUtf8(name);
    c.width = width;
    return c;
}
// Makes a typed column; width stays at 255, but only Text columns use it.
Column col(const char* name, ColumnType type) {
    Column c;
    c.name = QString::fromUtf8(name);
    c.type = type;
    return c;
}
// Built in aggregate order (name, type, width, default). Width is 0 because yes/no columns have
// none, and the default is "0" unless a caller passes another.
Column yesNo(const char* name, const char* def = "0") {
    return {QString::fromUtf8(name), T::YesNo, 0, QString::fromLatin1(def)};
}
// since, removed and withDefault take the Column by value and return the changed copy, so they
// nest around a builder, as in since(withDefault(col(...), "0", true), 504).
Column since(Column c, SchemaVersion v) {
    c.since = v;
    return c;
}
// A column with removedIn set drops out of columnNames at that version and after it. It stays in
// columns, so older versions can still be described.
Column removed(Column c, SchemaVersion v) {
    c.removedIn = v;
    return c;
}
Column withDefault(Column c, const char* def, bool notNull = false) {
    c.defaultValue = QString::fromLatin1(def);
    c.notNull = notNull;
    return c;
}
// Column names are read as UTF-8 because most are Chinese; index names are read as Latin-1 and
// must stay ASCII and unique across the database.
Index idx(const char* name, std::initializer_list<const char*> columns) {
    Index i{QString::fromLatin1(name), {}};
    for (const char* c : columns) {
        i.columns << QString::fromUtf8(c);
    }
    return i;
}
// A table's own since defaults to kFirstVersion; only tables added later pass a version, as 费用明细
// does with 503.
Table table(const char* name, std::vector<Column> columns, std::vector<Index> indexes = {},
            SchemaVersion v = kFirstVersion) {
    return {QString::fromUtf8(name), std::move(columns), std::move(indexes), v};
}

// Both loan tables share this column list and differ only in the name of the item column, so a
// change here changes both.
std::vector<Column> loanColumns(const char* itemColumn) {
    return {text("读者编号"),
            text(itemColumn),
            col("借阅日期", T::Date),
            col("应还日期", T::Date),
            text("借出操作员"),
            col("已经续借", T::Integer),
            text("是否归还"),
            col("归还日期", T::Date),
            col("借出天数", T::Integer),
            col("租金金额", T::Money),
            col("超期天数", T::Integer),
            col("罚款金额", T::Money),
            text("归还操作员")};
}

// Tables and columns keep the order they are pushed in. columnNames and whole-table lists follow
// that order, so a new column goes where it should appear.
std::vector<Table> buildTables() {
    std::vector<Table> t;

    // 价格 is a NOT NULL money column with default 0, added at 504; the text column 书籍价格 beside it
    // remains, so from 504 on both exist.
    t.push_back(table("书籍资料",
                      {text("书籍编号"),
                       text("书籍名称"),
                       text("标准ISBN"),
                       text("作者信息"),
                       since(withDefault(col("价格", T::Money), "0", true), 504),
                       text("书籍价格"),
                       text("中图分类"),
                       text("当前本数"),
                       text("分类名称"),
                       text("出版社名"),
                       text("出版地点"),
                       text("出版日期"),
                       text("书籍页数"),
                       col("馆藏总量", T::Integer),
                       col("馆内剩余", T::Integer),
                       text("存放位置"),
                       text("书籍开本"),
                       text("所属语种"),
                       text("附件"),
                       text("书籍版次"),
                       text("所属丛书"),
                       text("印刷版面"),
                       col("入库时间", T::Date),
                       text("备注"),
                       text("在馆状态"),
                       text("书籍流水"),
                       col("借出次数", T::Integer),
                       col("内容简介", T::Memo),
                       col("图片", T::Any),
                       col("大图片", T::Any),
                       text("密级"),
                       text("索取号"),
                       text("种次号"),
                       text("拼音码"),
                       col("选中", T::Integer),
                       text("馆藏地"),
                       col("封面图片", T::Blob),
                       col("收藏次数", T::Any),
                       col("类型", T::Any),
                       col("年龄", T::Any),
                       text("分卷册号"),
                       yesNo("是否注销"),
                       text("文献类别"),
                       text("主题词"),
                       text("副题名"),
                       col("ID", T::Counter)},
                      {idx("idx_book_number", {"书籍编号"}), idx("idx_book_isbn", {"标准ISBN"}),
                       idx("idx_book_arrival", {"入库时间"}), idx("idx_book_class", {"中图分类"})}));

    // The counter column is spelled "id" here, while other tables write "ID"; canonicalColumnName
    // depends on that per-table spelling. The last three text columns appear only from 503 on.
    t.push_back(table("期刊资料",
                      {text("期刊编号"),
                       text("期刊名称"),
                       col("拼音码", T::Any),
                       text("标准ISSN"),
                       text("主编信息"),
                       text("统一刊号"),
                       text("邮发代号"),
                       col("订购号", T::Any),
                       since(withDefault(col("价格", T::Money), "0", true), 504),
                       text("期刊价格"),
                       text("中图分类"),
                       text("分类名称"),
                       text("出版社名"),
                       text("出版地点"),
                       text("地址"),
                       col("内容附注", T::Memo),
                       text("刊期号"),
                       text("总期号"),
                       text("出版日期"),
                       col("年", T::Any),
                       col("期", T::Any),
                       col("馆藏总量", T::Integer),
                       col("馆内剩余", T::Integer),
                       text("所属语种"),
                       text("附件"),
                       text("存放位置"),
                       text("期刊开本"),
                       text("期刊刊期"),
                       text("总刊次数"),
                       text("期刊页数"),
                       col("入库时间", T::Date),
                       text("备注信息"),
                       text("在馆状态"),
                       col("借出次数", T::Any),
                       col("期刊目录", T::Any),
                       col("图片", T::Any),
                       col("大图片", T::Any),
                       col("id", T::Counter),
                       col("选中", T::Integer),
                       col("封面图片", T::Blob),
                       text("主题词"),
                       text("馆藏地"),
                       yesNo("是否注销"),
                       text("备注"),
                       since(text("期刊刊次"), 503),
                       since(text("种次号"), 503),
                       since(text("索取号"), 503)},
                      {idx("idx_periodical_number", {"期刊编号"}), idx("idx_periodical_issn", {"标准ISSN"}),
                       idx("idx_periodical_arrival", {"入库时间"})}));

    // 无限制 exists from 501 through 506: existsAt(506) is true and existsAt(507) is false because
    // removedIn is 507, so columnNames() at the current version leaves it out.
    t.push_back(table("读者资料",
                      {text("读者编号"),
                       text("读者姓名"),
                       text("读者性别"),
                       text("读者类型"),
                       text("部门"),
                       text("单位"),
                       text("职务"),
                       text("身份证号"),
                       text("联系电话"),
                       text("联系地址"),
                       text("电子邮件"),
                       col("出生日期", T::Date),
                       col("办证日期", T::Date),
                       col("有效日期", T::Date),
                       text("读者状态"),
                       withDefault(col("充值余额", T::Money), "0"),
                       col("读者照片", T::Blob),
                       text("备注"),
                       text("馆藏地"),
                       text("密码"),
                       col("选中", T::Integer),
                       removed(yesNo("无限制"), 507)},
                      {idx("idx_reader_number", {"读者编号"}), idx("idx_reader_name", {"读者姓名"})}));

    // 有效期 defaults to 5 and is listed only from 505.
    t.push_back(
        table("读者类型",
              {text("类型名称"), col("书籍借出册数", T::Integer), col("书籍借出天数", T::Integer),
               col("书籍续借次数", T::Integer), col("书籍续借天数", T::Integer), col("书籍每日租金", T::Money),
               col("书籍超期罚款", T::Money), col("期刊借出册数", T::Integer), col("期刊借出天数", T::Integer),
               col("期刊续借次数", T::Integer), col("期刊续借天数", T::Integer), col("期刊每日租金", T::Money),
               col("期刊超期罚款", T::Money), since(withDefault(col("有效期", T::Integer), "5"), 505), yesNo("无限制")},
              {idx("idx_readertype_name", {"类型名称"})}));

    t.push_back(table("书籍借阅记录", loanColumns("书籍编号"),
                      {idx("idx_bookloan_item", {"书籍编号", "是否归还"}),
                       idx("idx_bookloan_reader", {"读者编号", "是否归还"}), idx("idx_bookloan_lent", {"借阅日期"}),
                       idx("idx_bookloan_returned", {"归还日期"}), idx("idx_bookloan_due", {"是否归还", "应还日期"})}));
    // Same columns and index shapes as the book loans, with index names of its own, since index
    // names are unique in the database.
    t.push_back(table("期刊借阅记录", loanColumns("期刊编号"),
                      {idx("idx_periodicalloan_item", {"期刊编号", "是否归还"}),
                       idx("idx_periodicalloan_reader", {"读者编号", "是否归还"}),
                       idx("idx_periodicalloan_lent", {"借阅日期"}), idx("idx_periodicalloan_returned", {"归还日期"}),
                       idx("idx_periodicalloan_due", {"是否归还", "应还日期"})}));

    // Added as a whole table at 503, so its columns need no since of their own.
    t.push_back(table("费用明细",
                      {col("ID", T::Counter), text("读者编号"), text("读者姓名"), text("读者类型"), text("单位部门"),
                       text("项目"), col("金额", T::Money), col("备注", T::Memo), text("操作员"), col("日期", T::Date)},
                      {idx("idx_fee_reader", {"读者编号"}), idx("idx_fee_date", {"日期"})}, 503));

    t.push_back(table("读者充值",
                      {text("读者编号"), text("读者姓名"), text("单位部门"), text("读者类型"),
                       col("充押金额", T::Money), col("充值日期", T::Date), text("操作员"), text("备注")},
                      {idx("idx_deposit_reader", {"读者编号"}), idx("idx_deposit_date", {"充值日期"})}));

    // The prefix, suffix and current-number columns all arrive at 506; ver holds the schema
    // version as a double, which versionFromNumber turns into hundredths.
    t.push_back(table(
        "system", {yesNo("自动备份"), text("title"), yesNo("按馆藏地管理"), yesNo("显示逾期未还"), yesNo("馆藏模式"),
                   col("借书证有效期", T::Integer), col("书籍编号宽度", T::Integer), col("期刊编号宽度", T::Integer),
                   col("读者编号宽度", T::Integer), since(text("书籍编号前缀", 50), 506),
                   since(text("书籍编号后缀", 50), 506), since(text("期刊编号前缀", 50), 506),
                   since(text("期刊编号后缀", 50), 506), since(text("读者编号前缀", 50), 506),
                   since(text("读者编号后缀", 50), 506), since(withDefault(col("当前书籍编号", T::Integer), "0"), 506),
                   since(withDefault(col("当前期刊编号", T::Integer), "0"), 506),
                   since(withDefault(col("当前读者编号", T::Integer), "0"), 506), col("ver", T::Number)}));

    // The yes/no columns of sysuser are its rights. operatorRightColumns returns them in the order
    // the loops below push them, so that order is the order rights are listed in.
    std::vector<Column> operators{text("工作号码"), text("name"), text("PASSWORD")};
    for (const char* right : {"数据备份", "参数设置"}) {
        operators.push_back(yesNo(right));
    }
    // 权限设置 defaults to granted ("1"), while the two finance rights added in the same version
    // default to not granted ("0").
    operators.push_back(since(yesNo("权限设置", "1"), 503));
    for (const char* right :
         {"系统初始化", "数据导出", "数据字典", "书籍管理", "期刊管理", "读者管理", "书籍注销", "期刊注销", "报表打印",
          "挂失解挂", "借阅权限", "续借权限", "归还权限", "读者充值", "读者退款", "丢失罚款", "查询权限", "统计权限"}) {
        operators.push_back(yesNo(right));
    }
    operators.push_back(since(yesNo("财务查询", "0"), 503));
    operators.push_back(since(yesNo("财务统计", "0"), 503));
    for (const char* right : {"编辑读者", "编辑图书", "借书", "还书"}) {
        operators.push_back(yesNo(right));
    }
    t.push_back(table("sysuser", operators, {idx("idx_operator_id", {"工作号码"})}));

    t.push_back(
        table("馆藏地权限", {text("操作员名称"), text("馆藏地")}, {idx("idx_siteright_operator", {"操作员名称"})}));
    t.push_back(table("图书分类", {col("ID", T::Counter), text("分类号"), text("分类名称"), col("父号", T::Integer)},
                      {idx("idx_class_parent", {"父号"}), idx("idx_class_number", {"分类号"})}));

    // Small lookup tables with no index; several have a single column named like the table itself.
    t.push_back(table("存放位置", {text("存放位置"), text("馆藏地")}));
    t.push_back(table("馆藏地", {text("馆藏地")}));
    t.push_back(
        table("出版社", {text("ISBN"), text("出版社名称"), text("出版地")}, {idx("idx_publisher_isbn", {"ISBN"})}));
    t.push_back(table("部门", {text("部门")}));
    t.push_back(table("印刷版面", {text("印刷版面")}));
    t.push_back(table("密级", {text("密级")}));
    t.push_back(table("所属语种", {text("所属语种")}));
    t.push_back(table("区域类型", {text("区域类型")}));
    return t;
}

} // namespace

// A linear scan that returns the first case-insensitive match, so "id" finds "ID", or null when
// nothing matches. The pointer is into columns and stays valid while the Table lives, which for
// the statics here is the whole program.
const Column* Table::column(const QString& columnName) const {
    for (const Column& c : columns) {
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0) {
            return &c;
        }
    }
    return nullptr;
}

// Filters by Column::existsAt and keeps table order. With the default kCurrentVersion, removed
// columns are left out and columns added up to that version are kept.
QStringList Table::columnNames(SchemaVersion version) const {
    QStringList names;
    for (const Column& c : columns) {
        if (c.existsAt(version)) {
            names << c.name;
        }
    }
    return names;
}

// Built on the first call and shared by every later one; C++ runs that first initialisation once,
// even if threads race to it.
const std::vector<Table>& libraryTables() {
    static const std::vector<Table> tables = buildTables();
    return tables;
}

// Searches only libraryTables and returns the first case-insensitive match. Own tables, the print
// setup and the upkeep steps are not found here.
const Table* findTable(const QString& name) {
    for (const Table& t : libraryTables()) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0) {
            return &t;
        }
    }
    return nullptr;
}

// sysuser is always in libraryTables, so this lookup finds a table. Every yes/no column there is a
// right, and the list keeps column order.
QStringList operatorRightColumns() {
    QStringList rights;
    for (const Column& c : findTable(QStringLiteral("sysuser"))->columns) {
        if (c.type == ColumnType::YesNo) {
            rights << c.name;
        }
    }
    return rights;
}

// Built once from all library tables, by name alone: a name that is yes/no in any table counts as
// yes/no everywhere. The set lookup is case-sensitive, unlike findTable.
bool isYesNoColumn(const QString& columnName) {
    static const QSet<QString> names = [] {
        QSet<QString> s;
        for (const Table& t : libraryTables()) {
            for (const Column& c : t.columns) {
                if (c.type == ColumnType::YesNo) {
                    s.insert(c.name);
                }
            }
        }
        return s;
    }();
    return names.contains(columnName);
}

// When a named table has the column, that table's spelling wins. An empty or unknown table, or a
// column the table lacks, falls back to the schema-wide map.
QString canonicalColumnName(const QString& reported, const QString& table) {
    if (const Table* t = table.isEmpty() ? nullptr : findTable(table)) {
        if (const Column* c = t->column(reported)) {
            return c->name;
        }
    }
    // Keys are lowercased names. When tables spell a name differently, the later insert overwrites
    // the earlier one, so "id" maps to the last table declaring it, 图书分类, with "ID". Names not in
    // the schema come back unchanged.
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> h;
        for (const Table& t : libraryTables()) {
            for (const Column& c : t.columns) {
                h.insert(c.name.toLower(), c.name);
            }
        }
        return h;
    }();
    return names.value(reported.toLower(), reported);
}

// Kept apart from libraryTables, so findTable and canonicalColumnName do not know this table.
const Table& printSetupTable() {
    static const Table setup =
        table("PrintSetup", {col("ID", T::Counter), text("SetupID"), col("Setup", T::Memo), col("Modified", T::Date)},
              {idx("idx_printsetup_id", {"SetupID"})});
    return setup;
}

// One text column for the step name, 64 wide, and the date the step was done.
const Table& upkeepStepsTable() {
    static const Table steps = table("lendora_upkeep", {text("step", 64), col("done", T::Date)});
    return steps;
}

// Built once, like libraryTables; these tables are only in this list, so findTable misses them.
const std::vector<Table>& ownTables() {
    static const std::vector<Table> tables = {
        // The MARC record an item was imported from, given back as it came by the MARC export. One
        // row per item (书籍编号 or 期刊编号); `record_key` groups the items of one record.
        table("lendora_marc_records",
              {text("item", 64), text("kind", 16), text("record_key", 64), col("record", T::Blob),
               col("imported", T::Date)},
              {idx("lendora_marc_records_item", {"item"})}),
        // The opening calendar: closed spans (holidays, vacations) and days opened against the weekly
        // closing days (`open_day`), and its rules: the weekly closing days, what a due date on a
        // closed day becomes and how overdue days are counted.
        table("lendora_closed_days", {col("id", T::Counter), col("first_day", T::Date), col("last_day", T::Date),
                                      text("name", 100), yesNo("open_day")}),
        table("lendora_calendar_rules", {text("name", 64), text("value", 255)}),
        // 假期顺延: one row per run and one per loan it moved, with the due date before and after.
        table("lendora_extension_runs",
              {col("id", T::Counter), text("run_key", 40), col("done_at", T::Date), text("operator", 50),
               col("due_from", T::Date), col("due_to", T::Date), col("new_due", T::Date), text("reader_type", 50),
               text("department", 100), col("books", T::Integer), col("periodicals", T::Integer)},
              {idx("lendora_extension_runs_key", {"run_key"})}),
        table("lendora_extension_loans",
              {text("run_key", 40), text("kind", 8), text("item_number", 50), text("reader_number", 50),
               text("reader_name", 50), text("department", 100), col("lent", T::Date), col("old_due", T::Date),
               col("new_due", T::Date)},
              {idx("lendora_extension_loans_run", {"run_key"})}),
        // 催还单 as made for a day: what the slips said, for the list window to show and export.
        table("lendora_overdue_notices",
              {col("notice_day", T::Date), text("department", 100), text("reader_number", 50), text("reader_name", 50),
               text("reader_type", 50), text("kind", 8), text("item_number", 50), text("title", 255),
               text("call_number", 100), col("lent", T::Date), col("due", T::Date), col("overdue_days", T::Integer),
               col("fine", T::Money)},
              {idx("lendora_overdue_notices_day", {"notice_day"})}),
        // The books (书籍资料.ID) a desk added, withdrew, deleted or whose searchable columns it
        // changed, in order: triggers the web catalogue creates fill it, and its search index reads it.
        table("lendora_book_changes", {col("id", T::Counter), col("book_id", T::Integer)}),
    };
    return tables;
}

} // namespace lendora::db
