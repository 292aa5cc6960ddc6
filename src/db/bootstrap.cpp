/*
 * Builds a new library database. createLibraryDatabase creates every schema table up to a version,
 * with its indexes, and can then seed starting rows through insertRow. All of it runs inside one
 * Transaction, so a failure leaves nothing behind. ensureEmbeddedDatabase uses it on the first
 * start of the embedded SQLite file: it builds the file under a temporary name and renames it into
 * place. ensurePrintSetupStore separately creates the print setup file and its one table when they
 * are missing.
 */
#include "db/bootstrap.h"

#include "core/password.h"
#include "db/upgrade.h"

#include <QFile>
#include <QFileInfo>

namespace lendora::db {

namespace {

struct ClassRow {
    const char* number;
    const char* name;
};

// The 22 top classes of the Chinese Library Classification (5th edition names).
constexpr ClassRow kTopClasses[] = {
    {"A", "马克思主义、列宁主义、毛泽东思想、邓小平理论"},
    {"B", "哲学、宗教"},
    {"C", "社会科学总论"},
    {"D", "政治、法律"},
    {"E", "军事"},
    {"F", "经济"},
    {"G", "文化、科学、教育、体育"},
    {"H", "语言、文字"},
    {"I", "文学"},
    {"J", "艺术"},
    {"K", "历史、地理"},
    {"N", "自然科学总论"},
    {"O", "数理科学和化学"},
    {"P", "天文学、地球科学"},
    {"Q", "生物科学"},
    {"R", "医药、卫生"},
    {"S", "农业科学"},
    {"T", "工业技术"},
    {"U", "交通运输"},
    {"V", "航空、航天"},
    {"X", "环境科学、安全科学"},
    {"Z", "综合性图书"},
};

// The column names and texts below are UTF-8 literals; QString::fromUtf8 keeps their Chinese
// characters intact.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

struct ReaderTypeRow {
    const char* name;
    int books, bookDays, bookRenewals, bookRenewDays;
    const char* bookRent;
    const char* bookFine;
    int periodicals, periodicalDays, periodicalRenewals, periodicalRenewDays;
    const char* periodicalRent;
    const char* periodicalFine;
};

// One row per reader type, in the field order of ReaderTypeRow; the rents and fines are given as
// text and turned into Money when each row is inserted.
constexpr ReaderTypeRow kReaderTypes[] = {
    {"学生", 5, 30, 1, 15, "0", "0.1", 3, 15, 1, 7, "0", "0.1"},
    {"教师", 10, 60, 2, 30, "0", "0.1", 5, 30, 1, 15, "0", "0.1"},
    {"普通读者", 3, 30, 1, 15, "0", "0.1", 2, 15, 1, 7, "0", "0.1"},
};

// Writes the rows a new library starts with, in a fixed order: the system settings row, operator
// 001, the reader types, the small dictionary tables and the top classes. It returns the first
// failing status, and the caller's open transaction then rolls all of them back.
DbStatus seed(Database& db, const QString& adminPassword, SchemaVersion version) {
    const Table& system = *findTable(QStringLiteral("system"));
    // The counters start at 1 with empty prefixes and suffixes, so the first book is proposed as
    // 00000001 (width 8) and the first reader as 00001 (width 5). ver holds the schema version
    // divided by 100, so a version of 250 is stored as 2.5.
    QVariantHash settings{
        {u8("自动备份"), false},
        {QStringLiteral("title"), QStringLiteral("Lendora")},
        {u8("按馆藏地管理"), false},
        {u8("显示逾期未还"), false},
        {u8("馆藏模式"), false},
        {u8("借书证有效期"), 5},
        {u8("书籍编号宽度"), 8},
        {u8("期刊编号宽度"), 5},
        {u8("读者编号宽度"), 5},
        {u8("书籍编号前缀"), QString()},
        {u8("书籍编号后缀"), QString()},
        {u8("期刊编号前缀"), QString()},
        {u8("期刊编号后缀"), QString()},
        {u8("读者编号前缀"), QString()},
        {u8("读者编号后缀"), QString()},
        {u8("当前书籍编号"), 1},
        {u8("当前期刊编号"), 1},
        {u8("当前读者编号"), 1},
        {QStringLiteral("ver"), version / 100.0},
    };
    if (DbStatus s = insertRow(db, system, settings, version); !s) {
        return s;
    }

    const Table& operators = *findTable(QStringLiteral("sysuser"));
    QVariantHash admin{{u8("工作号码"), QStringLiteral("001")},
                       {QStringLiteral("name"), u8("系统管理员")},
                       {QStringLiteral("PASSWORD"), hashPassword(adminPassword)}};
    // Every column that operatorRightColumns returns is set to true, so operator 001 starts with
    // all rights; the password is stored only as the result of hashPassword.
    for (const QString& right : operatorRightColumns()) {
        admin.insert(right, true);
    }
    if (DbStatus s = insertRow(db, operators, admin, version); !s) {
        return s;
    }

    const Table& types = *findTable(u8("读者类型"));
    for (const ReaderTypeRow& r : kReaderTypes) {
        QVariantHash row{
            {u8("类型名称"), u8(r.name)},
            {u8("书籍借出册数"), r.books},
            {u8("书籍借出天数"), r.bookDays},
            {u8("书籍续借次数"), r.bookRenewals},
            {u8("书籍续借天数"), r.bookRenewDays},
            {u8("书籍每日租金"), QVariant::fromValue(*Money::parse(QString::fromLatin1(r.bookRent)))},
            {u8("书籍超期罚款"), QVariant::fromValue(*Money::parse(QString::fromLatin1(r.bookFine)))},
            {u8("期刊借出册数"), r.periodicals},
            {u8("期刊借出天数"), r.periodicalDays},
            {u8("期刊续借次数"), r.periodicalRenewals},
            {u8("期刊续借天数"), r.periodicalRenewDays},
            {u8("期刊每日租金"), QVariant::fromValue(*Money::parse(QString::fromLatin1(r.periodicalRent)))},
            {u8("期刊超期罚款"), QVariant::fromValue(*Money::parse(QString::fromLatin1(r.periodicalFine)))},
            {u8("有效期"), 5},
            {u8("无限制"), false}};
        if (DbStatus s = insertRow(db, types, row, version); !s) {
            return s;
        }
    }

    // Inserts the listed rows into one table in order and stops at the first failure.
    const auto fill = [&](const char* table, std::initializer_list<QVariantHash> rows) -> DbStatus {
        const Table& t = *findTable(u8(table));
        for (const QVariantHash& row : rows) {
            if (DbStatus s = insertRow(db, t, row, version); !s) {
                return s;
            }
        }
        return {};
    };
    const auto one = [](const char* column, const char* value) {
        return QVariantHash{{u8(column), u8(value)}};
    };
    // All six fill calls in the braced list run, left to right, before the loop looks at any
    // result, so a failing table does not stop the later ones. The loop then returns the first
    // failing status, and the caller rolls everything back.
    for (DbStatus s :
         {fill("馆藏地", {one("馆藏地", "本馆")}),
          fill("存放位置", {QVariantHash{{u8("存放位置"), u8("默认书架")}, {u8("馆藏地"), u8("本馆")}}}),
          fill("印刷版面", {one("印刷版面", "平装"), one("印刷版面", "精装")}),
          fill("所属语种", {one("所属语种", "chi"), one("所属语种", "eng"), one("所属语种", "jpn"),
                            one("所属语种", "rus"), one("所属语种", "ger"), one("所属语种", "fre")}),
          fill("密级", {one("密级", "公开"), one("密级", "内部")}), fill("部门", {one("部门", "本单位")})}) {
        if (!s) {
            return s;
        }
    }

    const Table& classes = *findTable(u8("图书分类"));
    for (const ClassRow& c : kTopClasses) {
        // All 22 top classes are stored with 父号 0.
        QVariantHash row{{u8("分类号"), u8(c.number)}, {u8("分类名称"), u8(c.name)}, {u8("父号"), 0}};
        if (DbStatus s = insertRow(db, classes, row, version); !s) {
            return s;
        }
    }
    return {};
}

} // namespace

// Builds one parameterized INSERT from the table's own column list, not from the hash. A column is
// written only when it exists at `version`, is not a Counter and has a key in `values`. Keys that
// match no such column are ignored, and unlisted columns take the table's defaults. Keys are
// matched as exact QVariantHash keys, so their case must agree with the column names.
DbStatus insertRow(Database& db, const Table& table, const QVariantHash& values, SchemaVersion version) {
    QStringList columns;
    QStringList marks;
    QVariantList params;
    for (const Column& c : table.columns) {
        if (!c.existsAt(version) || c.type == ColumnType::Counter) {
            continue;
        }
        const auto it = values.constFind(c.name);
        if (it == values.cend()) {
            continue;
        }
        columns << c.name;
        marks << QStringLiteral("?");
        params << *it;
    }
    const DbResult<int> r =
        db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(table.name, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                params);
    return r ? DbStatus{} : DbStatus{r.error()};
}

// Any early return leaves the Transaction open, and its destructor then rolls back every table and
// row made so far.
DbStatus createLibraryDatabase(Database& db, const NewDatabaseOptions& options) {
    Transaction tx(db);
    if (!tx.status()) {
        return tx.status();
    }
    for (const Table& table : libraryTables()) {
        // Tables added after the requested version are skipped, so that an older schema can be
        // built for the upgrade tests.
        if (table.since > options.version) {
            continue;
        }
        // An existing library table stops the whole build with a Duplicate error, before anything
        // is created in that database.
        if (db.tableExists(table.name)) {
            return {DbError::make(DbError::Duplicate, QStringLiteral("数据表已存在：%1").arg(table.name))};
        }
        if (DbResult<int> r = db.exec(db.dialect().createTableSql(table, options.version)); !r) {
            return {r.error()};
        }
        for (const QString& sql : db.dialect().createIndexSql(table, options.version)) {
            if (DbResult<int> r = db.exec(sql); !r) {
                return {r.error()};
            }
        }
    }
    if (options.seed) {
        if (DbStatus s = seed(db, options.adminPassword, options.version); !s) {
            return s;
        }
    }
    // ensureOwnTables runs only when building the current version, so an older build keeps just
    // the tables of its own version.
    if (options.version == kCurrentVersion) {
        if (DbStatus s = ensureOwnTables(db); !s) {
            return s;
        }
    }
    return tx.commit();
}

// Returns false without touching anything when `path` already exists; creation happens only for a
// missing file.
DbResult<bool> ensureEmbeddedDatabase(const QString& path, const QString& adminPassword) {
    if (QFileInfo::exists(path)) {
        return false;
    }
    // Built under a temporary name and moved into place, so that a desk never opens a half-made file.
    const QString building = path + QStringLiteral(".new");
    // A leftover from an earlier attempt that failed midway is removed, so the build starts from a
    // new file.
    QFile::remove(building);
    {
        ConnectionConfig config;
        config.engine = Engine::Sqlite;
        config.filePath = building;
        config.createIfMissing = true;
        DbResult<std::unique_ptr<Database>> opened = Database::open(config);
        if (!opened) {
            return opened.error();
        }
        NewDatabaseOptions options;
        options.adminPassword = adminPassword;
        if (DbStatus s = createLibraryDatabase(*opened.value(), options); !s) {
            // The connection is closed first, so the file is no longer held open when it is
            // removed.
            opened.value().reset();
            QFile::remove(building);
            return s.error;
        }
        // Leave a single self-contained file behind.
        opened.value()->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        opened.value()->exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    // The inner block has closed the connection by this point; any WAL and shared-memory side
    // files left beside the file are removed, so only the renamed database remains.
    QFile::remove(building + QStringLiteral("-wal"));
    QFile::remove(building + QStringLiteral("-shm"));
    // When the rename fails, checking whether the target now exists tells a file made by another
    // desk in the meantime apart from a real failure.
    if (!QFile::rename(building, path)) {
        QFile::remove(building);
        if (QFileInfo::exists(path)) {
            return false; // another desk made it at the same moment
        }
        return DbError::make(DbError::Connection, QStringLiteral("无法创建数据库文件：%1").arg(path));
    }
    return true;
}

// Opens the SQLite file at `path`, creating it when missing, and creates printSetupTable and its
// indexes only when the table is absent, so a repeated call leaves an existing store as it is. No
// transaction is used, and the connection closes when `opened` goes out of scope.
DbStatus ensurePrintSetupStore(const QString& path) {
    ConnectionConfig config;
    config.engine = Engine::Sqlite;
    config.filePath = path;
    config.createIfMissing = true;
    DbResult<std::unique_ptr<Database>> opened = Database::open(config);
    if (!opened) {
        return {opened.error()};
    }
    Database& db = *opened.value();
    const Table& table = printSetupTable();
    if (db.tableExists(table.name)) {
        return {};
    }
    if (DbResult<int> r = db.exec(db.dialect().createTableSql(table)); !r) {
        return {r.error()};
    }
    for (const QString& sql : db.dialect().createIndexSql(table)) {
        if (DbResult<int> r = db.exec(sql); !r) {
            return {r.error()};
        }
    }
    return {};
}

} // namespace lendora::db
