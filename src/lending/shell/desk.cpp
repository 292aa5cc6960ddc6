/*
 * Holds the desk's session state: the database connection, the lookups, the operator and the
 * system options, with notices sent through the injected sink. readSystemOptions reads the system
 * row into SystemOptions and clamps the stored counters to 32 bits. Operator rights are reloaded
 * from sysuser on demand, and demandRight refuses with an optional beep and a notice.
 * setConnection must come first, because reloadOperator and loadSystemOptions fail with a
 * connection error while there is no database.
 */
#include "lending/shell/desk.h"

#include "db/accession.h"
#include "db/schema.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace lendora::shell {

namespace {

// Example: 5000000000 becomes 2147483647.
qint32 toCounter(qint64 value) {
    // A value beyond 32 bits can only come from outside the desk; it is held at the limit rather than wrapped.
    return static_cast<qint32>(
        std::clamp<qint64>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

} // namespace

QString Numbering::format(qint64 number) const {
    return db::formatAccessionNumber(prefix, number, suffix, width);
}

db::DbResult<SystemOptions> readSystemOptions(db::Database& db) {
    db::Query q(db, u"SELECT * FROM system"_s);
    if (!q.exec()) {
        return q.error();
    }
    // Only the first row is read; an empty table is an error rather than a set of default options.
    if (!q.next()) {
        return db::DbError::make(db::DbError::NoCurrentRecord, u"system 表没有记录"_s);
    }
    SystemOptions o;
    o.autoBackup = q.yesNo(u"自动备份"_s);
    o.title = q.text(u"title"_s);
    o.bySite = q.yesNo(u"按馆藏地管理"_s);
    o.showOverdue = q.yesNo(u"显示逾期未还"_s);
    o.holdingMode = q.yesNo(u"馆藏模式"_s);
    o.cardValidityYears = static_cast<int>(q.integer(u"借书证有效期"_s));
    // Column names are built from the kind. Example: kind 书籍 reads 书籍编号宽度, 书籍编号前缀, 书籍编号后缀 and
    // 当前书籍编号.
    const auto numbering = [&q](const QString& kind) {
        Numbering n;
        n.width = static_cast<int>(q.integer(kind + u"编号宽度"_s));
        n.prefix = q.text(kind + u"编号前缀"_s);
        n.suffix = q.text(kind + u"编号后缀"_s);
        n.current = toCounter(q.integer(u"当前"_s + kind + u"编号"_s));
        return n;
    };
    o.books = numbering(u"书籍"_s);
    o.periodicals = numbering(u"期刊"_s);
    o.readers = numbering(u"读者"_s);
    q.finish();
    return o;
}

Desk::Desk(db::SettingsStore& settings, const Clock& clock, NoticeSink& notices, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_clock(clock)
    , m_notices(notices) {}

Desk::~Desk() = default;

void Desk::setConnection(db::Database* database, db::LookupCache* lookups, bool sqlServer, const QString& dataPath) {
    m_db = database;
    m_lookups = lookups;
    m_sqlServer = sqlServer;
    m_dataPath = dataPath;
    Q_EMIT connectionChanged();
}

QString Desk::databaseText() const {
    if (m_db == nullptr) {
        return {};
    }
    const db::ConnectionConfig& config = m_db->config();
    if (config.engine == db::Engine::Postgres) {
        return QStringLiteral("服务器：%1:%2  数据库：%3").arg(config.host).arg(config.port).arg(config.databaseName);
    }
    return QStringLiteral("数据库：") + QDir::toNativeSeparators(QFileInfo(config.filePath).absoluteFilePath());
}

void Desk::notify(const Notice& notice) const {
    // Empty notices are dropped, so callers can pass a result on without checking it.
    if (!notice.isEmpty()) {
        m_notices.show(notice);
    }
}

void Desk::setOperator(const db::OperatorRecord& record) {
    m_operator = record;
    Q_EMIT operatorChanged(m_operator.name);
}

db::DbStatus Desk::reloadOperator() {
    if (m_db == nullptr) {
        return {db::DbError::make(db::DbError::Connection, u"没有连接数据库"_s)};
    }
    if (m_lookups != nullptr) {
        // The lookup cache is refreshed first, and a failure there returns before the operator
        // query runs.
        if (db::DbStatus s = m_lookups->reload(u"sysuser"_s); !s) {
            return s;
        }
    }
    db::Query q(*m_db, u"SELECT * FROM sysuser WHERE 工作号码 = ?"_s, {m_operator.id});
    if (!q.exec()) {
        return {q.error()};
    }
    db::OperatorRecord r;
    // If no row matches the id, the operator keeps its id and name but ends up with no rights.
    r.id = m_operator.id;
    r.name = m_operator.name;
    if (q.next()) {
        r.name = q.text(u"name"_s);
        for (const QString& right : db::operatorRightColumns()) {
            r.rights.insert(right, q.yesNo(right));
        }
    }
    q.finish();
    // operatorChanged is emitted only when the name actually changed, unlike setOperator, which
    // always emits.
    const bool renamed = r.name != m_operator.name;
    m_operator = r;
    if (renamed) {
        Q_EMIT operatorChanged(m_operator.name);
    }
    return {};
}

Notice Desk::rightRefusal(const QString& right) {
    return {u"对不起，您无'"_s + right + u"'权限!请通过管理员为您设置该权限!"_s, 3000, Sound::Refusal};
}

bool Desk::demandRight(const QString& right) const {
    if (m_operator.hasRight(right)) {
        return true;
    }
    // The beep is optional; without it the refusal notice is still shown.
    if (m_beep) {
        m_beep();
    }
    m_notices.show(rightRefusal(right));
    return false;
}

db::DbStatus Desk::loadSystemOptions() {
    if (m_db == nullptr) {
        return {db::DbError::make(db::DbError::Connection, u"没有连接数据库"_s)};
    }
    db::DbResult<SystemOptions> read = readSystemOptions(*m_db);
    if (!read) {
        return {read.error()};
    }
    m_options = read.take();
    // The auto-backup flag is copied out separately, so m_autoBackup follows the last successful
    // load.
    m_autoBackup = m_options.autoBackup;
    return {};
}

void Desk::windowClosed() {
    // The count never drops below zero, even if more closes arrive than opens.
    if (m_openWindows > 0) {
        --m_openWindows;
    }
}

} // namespace lendora::shell
