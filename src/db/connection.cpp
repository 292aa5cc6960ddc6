/*
 * Finds and opens the lending desk's database at start-up. LocateDatabase calls locateOnce, which
 * fixes the data path in the settings, creates the default embedded file on the very first start
 * and then calls ConnectDatabase. ConnectDatabase makes the print setup store, builds the config
 * from the settings and m_dataPath, opens it, ensures the own tables and loads the LookupCache. A
 * failed connect opens the connection window. Once m_closing is set, ConnectDatabase returns false
 * at once.
 */
#include "db/connection.h"

#include "core/paths.h"
#include "db/bootstrap.h"
#include "db/upgrade.h"

#include <QDir>
#include <QFileInfo>

namespace lendora::db {

namespace {
const QString kConnectFailed =
    QStringLiteral("数据库连接错误，请设置数据库路径或检查数据库是否存在或检查网络是否正常！");
const QString kNoServer = QStringLiteral("还没有设置数据库服务器，请在数据库连接设置中填写服务器地址！");
const QString kNetworkFile =
    QStringLiteral("数据库文件位于网络共享文件夹上，已改用普通日志方式；多台电脑同时使用时请改用数据库服务器。");
} // namespace

ConnectionService::ConnectionService(SettingsStore& settings, ConnectionUi& ui)
    : m_settings(settings)
    , m_ui(ui) {}

ConnectionService::~ConnectionService() {
    close();
}

// The LookupCache is constructed from *m_db, so it is released before the database it refers to.
void ConnectionService::close() {
    m_lookups.reset();
    m_db.reset();
}

QString ConnectionService::embeddedPath() const {
    return m_settings.connectionConfig().filePath;
}

bool ConnectionService::ConnectDatabase() {
    if (m_closing) {
        return false;
    }
    // Every failure shows the same message, stores System/cekLinkDate as 1 and closes whatever was
    // opened; the error itself is not shown.
    const auto fail = [this](const DbError& error) {
        Q_UNUSED(error)
        m_ui.warning(kConnectFailed);
        m_settings.setValue(QStringLiteral("System"), QStringLiteral("cekLinkDate"), QStringLiteral("1"));
        close();
        return false;
    };
    // The print setup store beside the program; made when missing, so a first start does not fail.
    if (DbStatus s = ensurePrintSetupStore(programFile(QStringLiteral("print.dat"))); !s) {
        return fail(s.error);
    }
    ConnectionConfig config = m_settings.connectionConfig();
    m_sqlServer = config.engine == Engine::Postgres;
    if (m_sqlServer && config.host.isEmpty()) {
        // Server mode with no server saved: the operator names one in the connection window.
        m_ui.warning(kNoServer);
        m_settings.setValue(QStringLiteral("System"), QStringLiteral("cekLinkDate"), QStringLiteral("1"));
        close();
        return false;
    }
    if (m_sqlServer) {
        m_ui.setConnectionLabel(QStringLiteral("连接信息： 服务器：") + config.host + QStringLiteral("    数据库：") +
                                config.databaseName);
    } else {
        // Unless LinkData is 2, the file comes from m_dataPath, or from the saved DataPath when
        // m_dataPath is empty; with 2 the config's own path stands.
        if (m_settings.linkData() != 2) {
            config.filePath = m_dataPath.isEmpty() ? m_settings.dataPath() : m_dataPath;
        }
        m_ui.setConnectionLabel(QStringLiteral("  已连接到数据库：") + QDir::toNativeSeparators(config.filePath));
    }
    // Any earlier connection and cache are dropped before the new open, so a failed open leaves
    // nothing open.
    close();
    DbResult<std::unique_ptr<Database>> opened = Database::open(config);
    if (!opened) {
        return fail(opened.error());
    }
    m_db = opened.take();
    // The own tables are ensured before the LookupCache reads anything.
    if (DbStatus s = ensureOwnTables(*m_db); !s) {
        return fail(s.error);
    }
    m_lookups = std::make_unique<LookupCache>(*m_db);
    if (DbStatus s = m_lookups->reloadAll(); !s) {
        return fail(s.error);
    }
    if (m_db->onNetworkFileSystem()) {
        m_ui.notice({kNetworkFile, 5000, Sound::Warning});
    }
    return true;
}

// Returns false only when making the default database failed; a failed connect still returns true,
// after the connection window has been shown.
bool ConnectionService::locateOnce(QString* error) {
    if (m_settings.value(QStringLiteral("App"), QStringLiteral("DataPath")).isEmpty()) {
        m_settings.setDataPath(defaultDatabasePath());
    }
    m_dataPath = m_settings.dataPath();
    // The very first start: the default database does not exist yet and is made, as an installer would.
    if (!m_settings.isSqlServer() && m_settings.linkData() != 2 &&
        QFileInfo(m_dataPath).absoluteFilePath() == QFileInfo(defaultDatabasePath()).absoluteFilePath() &&
        !QFileInfo::exists(m_dataPath)) {
        const DbResult<bool> made = ensureEmbeddedDatabase(m_dataPath, m_settings.initialPassword());
        if (!made) {
            *error = made.error().description;
            return false;
        }
        m_created = made.value();
    }
    if (!ConnectDatabase()) {
        m_ui.openConnectionWindow();
    }
    m_settings.setDataPath(m_dataPath);
    return true;
}

void ConnectionService::LocateDatabase() {
    QString error;
    if (locateOnce(&error)) {
        return;
    }
    // Yes ends the start-up through m_closing. No clears the path and lets the operator choose a
    // file, starting from db/bookData.dat beside the program.
    if (m_ui.askYesNo(error + QStringLiteral("终止系统运行吗?点'否'重新定位数据库!"))) {
        m_closing = true;
        return;
    }
    m_settings.setValue(QStringLiteral("System"), QStringLiteral("cekLinkDate"), QStringLiteral("1"));
    m_dataPath.clear();
    m_ui.notice(
        {QStringLiteral("本机中未确定数据库'bookData.dat',请在本机或在网络上定位数据库！"), 3000, Sound::Information});
    const QString chosen = m_ui.chooseDatabaseFile(programFile(QStringLiteral("db/bookData.dat")));
    m_dataPath = chosen;
    if (!m_dataPath.isEmpty()) {
        m_settings.setDataPath(m_dataPath);
    }
    // A cancelled dialog leaves m_dataPath empty, so ConnectDatabase falls back to the saved
    // DataPath.
    if (!ConnectDatabase()) {
        m_ui.openConnectionWindow();
    }
    if (!m_dataPath.isEmpty()) {
        m_settings.setDataPath(m_dataPath);
    }
}

} // namespace lendora::db
