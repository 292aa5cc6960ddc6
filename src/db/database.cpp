#include "db/database.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>

#include <sys/vfs.h>

namespace lendora::db {

namespace {

QAtomicInteger<int> g_connectionSerial{0};

// File systems on which SQLite's WAL (shared memory between processes) does not work.
bool isNetworkFileSystem(const QString& folder) {
    struct statfs info {};
    if (statfs(QFile::encodeName(folder).constData(), &info) != 0) {
        return false;
    }
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x65735546UL: // FUSE (sshfs and friends)
    case 0x01021997UL: // 9p
    case 0x5346414FUL: // AFS
        return true;
    default:
        return false;
    }
}

} // namespace

QString ConnectionConfig::describe() const {
    if (engine == Engine::Sqlite) {
        return filePath;
    }
    return QStringLiteral("%1@%2:%3/%4").arg(user, host).arg(port).arg(databaseName);
}

Database::Database(const ConnectionConfig& config, QString connectionName)
    : m_config(config)
    , m_dialect(config.engine)
    , m_connectionName(std::move(connectionName)) {}

Database::~Database() {
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen()) {
            if (m_depth > 0) {
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase Database::connection() const {
    return QSqlDatabase::database(m_connectionName, false);
}

DbResult<std::unique_ptr<Database>> Database::open(const ConnectionConfig& config) {
    const QString name = QStringLiteral("lendora-%1").arg(g_connectionSerial.fetchAndAddRelaxed(1));
    std::unique_ptr<Database> db(new Database(config, name));
    QSqlDatabase handle;
    if (config.engine == Engine::Sqlite) {
        const QFileInfo file(config.filePath);
        if (config.filePath.isEmpty()) {
            return DbError::make(DbError::Connection, QStringLiteral("未指定数据库文件"));
        }
        if (!file.exists()) {
            if (!config.createIfMissing) {
                return DbError::make(
                    DbError::Connection,
                    QStringLiteral("数据库文件不存在：%1").arg(QDir::toNativeSeparators(config.filePath)));
            }
            QDir().mkpath(file.absolutePath());
        }
        handle = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        handle.setDatabaseName(config.filePath);
        handle.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(config.busyTimeoutMs));
        db->m_networkFs = isNetworkFileSystem(file.absolutePath());
    } else {
        // Without a host libpq would try a server of its own choosing; only a saved one is reached.
        if (config.host.trimmed().isEmpty()) {
            return DbError::make(DbError::Connection, QStringLiteral("没有设置数据库服务器"));
        }
        handle = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        handle.setHostName(config.host);
        handle.setPort(config.port);
        handle.setDatabaseName(config.databaseName);
        handle.setUserName(config.user);
        if (!config.password.isEmpty()) {
            handle.setPassword(config.password);
        }
        handle.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=Lendora"));
    }
    if (!handle.isValid()) {
        return DbError::make(DbError::Connection, QStringLiteral("缺少数据库驱动：%1").arg(handle.driverName()));
    }
    if (!handle.open()) {
        DbError error = DbError::fromSql(handle.lastError());
        error.code = DbError::Connection;
        return error;
    }
    if (DbStatus status = db->configure(); !status) {
        return status.error;
    }
    return db;
}

DbStatus Database::configure() {
    QSqlQuery q(connection());
    QStringList statements;
    if (engine() == Engine::Sqlite) {
        // WAL lets readers work while another desk writes; it needs shared memory, which a network
        // file system cannot give, so there the rollback journal stays.
        statements << (m_networkFs ? QStringLiteral("PRAGMA journal_mode=DELETE")
                                   : QStringLiteral("PRAGMA journal_mode=WAL"))
                   << QStringLiteral("PRAGMA synchronous=FULL") << QStringLiteral("PRAGMA foreign_keys=OFF");
    } else {
        statements << QStringLiteral("SET client_encoding TO 'UTF8'")
                   << QStringLiteral("SET DateStyle TO ISO, YMD")
                   // Lists and their output read a result a page at a time by offset; a scan that
                   // joins another desk's scan midway would start a large table elsewhere and
                   // repeat or skip rows between pages.
                   << QStringLiteral("SET synchronize_seqscans TO off");
        if (!m_config.schema.isEmpty()) {
            static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
            if (!plain.match(m_config.schema).hasMatch()) {
                return {DbError::make(DbError::Connection, QStringLiteral("无效的模式名：%1").arg(m_config.schema))};
            }
            statements << QStringLiteral("SET search_path TO %1").arg(m_config.schema);
        }
    }
    for (const QString& sql : statements) {
        if (!q.exec(sql)) {
            return {DbError::fromSql(q.lastError())};
        }
    }
    return {};
}

DbResult<int> Database::exec(const QString& sql, const QVariantList& params) {
    Query q(*this, sql, params);
    if (!q.exec()) {
        return q.error();
    }
    return q.rowsAffected();
}

DbResult<QVariant> Database::scalar(const QString& sql, const QVariantList& params) {
    Query q(*this, sql, params);
    if (!q.exec()) {
        return q.error();
    }
    return q.next() ? q.value(0) : QVariant();
}

bool Database::tableExists(const QString& table) const {
    // Asked of the catalogue directly: the drivers' table lists qualify names outside the default schema.
    QSqlQuery q(connection());
    if (engine() == Engine::Sqlite) {
        q.prepare(
            QStringLiteral("SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND lower(name) = lower(?)"));
        q.addBindValue(table);
    } else {
        q.prepare(QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
                                 "AND table_name = ?"));
        q.addBindValue(m_dialect.foldIdentifier(table));
    }
    return q.exec() && q.next();
}

bool Database::columnExists(const QString& table, const QString& column) const {
    QSqlQuery q(connection());
    if (engine() == Engine::Sqlite) {
        q.prepare(QStringLiteral("SELECT 1 FROM pragma_table_info(?) WHERE lower(name) = lower(?)"));
        q.addBindValue(table);
        q.addBindValue(column);
    } else {
        q.prepare(QStringLiteral("SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema() "
                                 "AND table_name = ? AND column_name = ?"));
        q.addBindValue(m_dialect.foldIdentifier(table));
        q.addBindValue(m_dialect.foldIdentifier(column));
    }
    return q.exec() && q.next();
}

Database::CachedStatement* Database::checkoutStatement(const QString& sql) {
    auto it = m_statements.find(sql);
    if (it != m_statements.end() && it.value()->stale && !it.value()->inUse) {
        m_statements.erase(it);
        it = m_statements.end();
    }
    if (it == m_statements.end()) {
        if (m_statements.size() >= 128) {
            // Drop the ones not in use; a desk only ever runs a few hundred distinct statements.
            m_statements.removeIf([](const auto& entry) { return !entry.value()->inUse; });
        }
        auto statement = std::make_shared<CachedStatement>();
        statement->query = QSqlQuery(connection());
        statement->query.setForwardOnly(true);
        if (!statement->query.prepare(sql)) {
            return nullptr; // the caller prepares its own and reports the error
        }
        it = m_statements.insert(sql, std::move(statement));
    }
    CachedStatement* statement = it.value().get();
    if (statement->inUse) {
        return nullptr;
    }
    statement->inUse = true;
    return statement;
}

void Database::checkinStatement(CachedStatement* statement) {
    statement->query.finish();
    statement->inUse = false;
}

void Database::clearStatementCache() {
    m_statements.removeIf([](const auto& entry) { return !entry.value()->inUse; });
}

bool Database::connectionAlive() const {
    QSqlQuery probe(connection());
    return probe.exec(QStringLiteral("SELECT 1"));
}

bool Database::recoverLostConnection() {
    // Only the server's link can break under a running desk; an embedded file stays open. Inside a
    // transaction the engine has already thrown the unit away: reopening there would let the rest
    // of it run on its own, so the caller's failure and rollback stand.
    QSqlDatabase handle = connection();
    if (engine() == Engine::Sqlite || m_depth > 0 || (handle.isOpen() && connectionAlive())) {
        return false;
    }
    // Statements prepared on the old link do not exist on the new one; those a Query still holds
    // are dropped when it hands them back.
    for (auto& entry : m_statements) {
        entry->stale = true;
    }
    clearStatementCache();
    handle.close();
    if (!handle.open()) {
        return false;
    }
    return configure().ok();
}

DbStatus Database::begin() {
    if (m_depth++ > 0) {
        return {};
    }
    m_rollbackOnly = false;
    if (!connection().isOpen()) {
        recoverLostConnection(); // an earlier attempt found the server away
    }
    QSqlQuery q(connection());
    if (!q.exec(m_dialect.beginSql())) {
        DbError error = DbError::fromSql(q.lastError());
        m_depth = 0;
        // Nothing has run yet, so a link that broke while the desk stood idle may be reopened and
        // the unit started on it.
        if (!recoverLostConnection()) {
            return {error};
        }
        QSqlQuery again(connection());
        if (!again.exec(m_dialect.beginSql())) {
            return {DbError::fromSql(again.lastError())};
        }
        m_depth = 1;
    }
    return {};
}

DbStatus Database::commit() {
    if (m_depth == 0) {
        return {};
    }
    if (--m_depth > 0) {
        return {};
    }
    QSqlQuery q(connection());
    if (m_rollbackOnly) {
        q.exec(QStringLiteral("ROLLBACK"));
        return {DbError::make(DbError::Other, QStringLiteral("事务已回滚"))};
    }
    if (!q.exec(QStringLiteral("COMMIT"))) {
        DbError error = DbError::fromSql(q.lastError());
        QSqlQuery(connection()).exec(QStringLiteral("ROLLBACK"));
        return {error};
    }
    return {};
}

void Database::rollback() {
    if (m_depth == 0) {
        return;
    }
    if (--m_depth > 0) {
        m_rollbackOnly = true; // an inner step failed: the whole unit must not commit
        return;
    }
    QSqlQuery(connection()).exec(QStringLiteral("ROLLBACK"));
}

// ---------------------------------------------------------------------------------------------

Query::Query(Database& db, const QString& sql, const QVariantList& params)
    : m_db(db)
    , m_own(db.connection())
    , m_sql(sql) {
    for (const QVariant& value : params) {
        bind(value);
    }
}

Query::~Query() {
    if (m_cached) {
        m_db.checkinStatement(m_cached);
    }
}

Query& Query::bind(const QVariant& value) {
    m_params << m_db.dialect().toDb(value);
    return *this;
}

const QSqlRecord& Query::columns() const {
    if (!m_haveColumns) {
        m_columns = m_q->record();
        m_haveColumns = true;
    }
    return m_columns;
}

bool Query::exec() {
    if (execOnce()) {
        return true;
    }
    // A link that broke while the desk stood idle is reopened for the next operation. Only a read
    // is asked again on it: a write may have been done before its answer was lost.
    if (m_db.inTransaction() || !m_db.recoverLostConnection()) {
        return false;
    }
    return m_sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive) && execOnce();
}

bool Query::execOnce() {
    m_haveColumns = false;
    m_error = {};
    if (m_cached) {
        m_db.checkinStatement(m_cached);
        m_cached = nullptr;
        m_q = &m_own;
    }
    if (!m_db.inTransaction() && !m_db.connection().isOpen()) {
        m_db.recoverLostConnection(); // an earlier attempt found the server away
    }
    bool done = false;
    if (m_params.isEmpty()) {
        // Statements without values run as they are: the server cannot prepare DDL. A change of
        // the tables makes prepared statements stale on the server.
        if (m_sql.startsWith(QLatin1String("ALTER"), Qt::CaseInsensitive) ||
            m_sql.startsWith(QLatin1String("DROP"), Qt::CaseInsensitive) ||
            m_sql.startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive)) {
            m_db.clearStatementCache();
        }
        m_own.setForwardOnly(m_forwardOnly);
        done = m_own.exec(m_sql);
    } else {
        if (m_forwardOnly) {
            m_cached = m_db.checkoutStatement(m_sql);
        }
        if (m_cached) {
            m_q = &m_cached->query;
        } else {
            m_own.setForwardOnly(m_forwardOnly);
            if (!m_own.prepare(m_sql)) {
                m_error = DbError::fromSql(m_own.lastError());
                if (!m_error.isError()) {
                    m_error = DbError::make(DbError::Other, QStringLiteral("语句执行失败"));
                }
                return false;
            }
        }
        for (qsizetype i = 0; i < m_params.size(); ++i) {
            m_q->bindValue(static_cast<int>(i), m_params.at(i));
        }
        done = m_q->exec();
    }
    if (!done) {
        m_error = DbError::fromSql(m_q->lastError());
        if (!m_error.isError()) {
            m_error = DbError::make(DbError::Other, QStringLiteral("语句执行失败"));
        }
        return false;
    }
    return true;
}

QVariant Query::value(const QString& column) const {
    const int index = columns().indexOf(column); // case-insensitive
    return index >= 0 ? m_q->value(index) : QVariant();
}

QString Query::text(const QString& column) const {
    const QVariant v = value(column);
    return v.isNull() ? QString() : v.toString();
}

qint64 Query::integer(const QString& column) const {
    const QVariant v = value(column);
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok) {
        return n;
    }
    const double d = v.toDouble(&ok);
    return ok ? static_cast<qint64>(d) : 0;
}

double Query::number(const QString& column) const {
    return value(column).toDouble();
}

Money Query::money(const QString& column) const {
    return Money::fromVariant(value(column));
}

QDate Query::date(const QString& column) const {
    return toDate(value(column));
}

QDateTime Query::dateTime(const QString& column) const {
    return toDateTime(value(column));
}

bool Query::yesNo(const QString& column) const {
    return toYesNo(value(column));
}

QByteArray Query::bytes(const QString& column) const {
    return value(column).toByteArray();
}

// ---------------------------------------------------------------------------------------------

Transaction::Transaction(Database& db)
    : m_db(db)
    , m_status(db.begin())
    , m_open(m_status.ok()) {}

Transaction::~Transaction() {
    if (m_open) {
        m_db.rollback();
    }
}

DbStatus Transaction::commit() {
    if (!m_open) {
        return m_status.ok() ? DbStatus{DbError::make(DbError::Other, QStringLiteral("事务已结束"))} : m_status;
    }
    m_open = false;
    return m_db.commit();
}

void Transaction::rollback() {
    if (m_open) {
        m_open = false;
        m_db.rollback();
    }
}

// ---------------------------------------------------------------------------------------------

QDateTime toDateTime(const QVariant& value) {
    if (value.isNull() || !value.isValid()) {
        return {};
    }
    if (value.typeId() == QMetaType::QDateTime) {
        return value.toDateTime();
    }
    if (value.typeId() == QMetaType::QDate) {
        return value.toDate().startOfDay();
    }
    const QString s = value.toString().trimmed();
    for (const QString& format :
         {QStringLiteral("yyyy-MM-dd hh:mm:ss"), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"),
          QStringLiteral("yyyy-MM-ddThh:mm:ss"), QStringLiteral("yyyy-MM-dd hh:mm"), QStringLiteral("yyyy-MM-dd")}) {
        const QDateTime dt = QDateTime::fromString(s, format);
        if (dt.isValid()) {
            return dt;
        }
    }
    return QDateTime::fromString(s, Qt::ISODate);
}

QDate toDate(const QVariant& value) {
    return toDateTime(value).date();
}

bool toYesNo(const QVariant& value) {
    if (value.isNull() || !value.isValid()) {
        return false;
    }
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    const QString s = value.toString().trimmed();
    if (s.isEmpty() || s == QLatin1String("0") || s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 ||
        s.compare(QLatin1String("f"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    bool ok = false;
    const double d = s.toDouble(&ok);
    return !ok || d != 0.0;
}

} // namespace lendora::db
