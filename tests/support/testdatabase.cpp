/*
 * Provides each test with a throwaway library database: an SQLite file in a temporary folder, or a
 * fresh schema on a PostgreSQL server named by environment variables when LENDORA_TEST_ENGINE is
 * "postgres". The schema name joins the process id with a per-process serial, so parallel suites
 * and several instances in one process do not meet. Failures are kept as an error text instead of
 * being thrown. The destructor closes the connection and drops the schema, and openAnother gives
 * extra connections to the same data.
 */
#include "support/testdatabase.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace lendora::test {

namespace {

// Shared by every TestDatabase in the process and atomic, so each instance gets its own schema
// number.
QAtomicInteger<int> g_serial{0};

db::ConnectionConfig serverConfig() {
    db::ConnectionConfig config;
    config.engine = db::Engine::Postgres;
    config.host = qEnvironmentVariable("LENDORA_TEST_PG_HOST");
    config.port = qEnvironmentVariableIntValue("LENDORA_TEST_PG_PORT");
    config.user = qEnvironmentVariable("LENDORA_TEST_PG_USER", QStringLiteral("postgres"));
    config.databaseName = qEnvironmentVariable("LENDORA_TEST_PG_DATABASE", QStringLiteral("library_test"));
    // qEnvironmentVariableIntValue gives 0 when the port is unset or not a number, and that falls
    // back to the PostgreSQL default.
    if (config.port == 0) {
        config.port = 5432;
    }
    return config;
}

} // namespace

db::Engine engineUnderTest() {
    return qEnvironmentVariable("LENDORA_TEST_ENGINE") == QLatin1String("postgres") ? db::Engine::Postgres
                                                                                    : db::Engine::Sqlite;
}

QString engineName() {
    return engineUnderTest() == db::Engine::Postgres ? QStringLiteral("postgres") : QStringLiteral("sqlite");
}

TestDatabase::TestDatabase()
    : TestDatabase(Options{}) {}

TestDatabase::TestDatabase(const Options& options) {
    m_dirPath = m_dir.path();
    if (engineUnderTest() == db::Engine::Sqlite) {
        m_config.engine = db::Engine::Sqlite;
        m_config.filePath = m_dirPath + QStringLiteral("/bookdata.dat");
        m_config.createIfMissing = true;
        // Lets several connections to the one file wait up to 20 seconds for each other's locks.
        m_config.busyTimeoutMs = 20000;
    } else {
        if (qEnvironmentVariable("LENDORA_TEST_PG_HOST").isEmpty()) {
            m_error = QStringLiteral("LENDORA_TEST_PG_HOST is not set: run the suites through test.sh, which starts "
                                     "the PostgreSQL server they need");
            return;
        }
        m_config = serverConfig();
        // For example t_4321_0 for the first database of process 4321.
        m_schema =
            QStringLiteral("t_%1_%2").arg(QCoreApplication::applicationPid()).arg(g_serial.fetchAndAddRelaxed(1));
        db::ConnectionConfig admin = m_config;
        auto opened = db::Database::open(admin);
        if (!opened) {
            m_error = QStringLiteral("cannot reach the test server: ") + opened.error().description;
            return;
        }
        if (auto r = opened.value()->exec(QStringLiteral("CREATE SCHEMA %1").arg(m_schema)); !r) {
            m_error = r.error().description;
            return;
        }
        m_config.schema = m_schema;
    }
    auto opened = db::Database::open(m_config);
    if (!opened) {
        m_error = opened.error().description;
        return;
    }
    m_db = opened.take();
    // Without createTables the caller gets an empty database or schema.
    if (options.createTables) {
        db::NewDatabaseOptions create;
        create.adminPassword = options.adminPassword;
        create.version = options.version;
        create.seed = options.seed;
        if (db::DbStatus s = db::createLibraryDatabase(*m_db, create); !s) {
            m_error = QStringLiteral("creating the library tables failed: ") + s.error.description;
        }
    }
}

TestDatabase::~TestDatabase() {
    // The test's own connection is closed before the schema is dropped, and the drop goes through
    // a connection with no schema set.
    m_db.reset();
    if (!m_schema.isEmpty()) {
        db::ConnectionConfig admin = m_config;
        admin.schema.clear();
        if (auto opened = db::Database::open(admin)) {
            opened.value()->exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(m_schema));
        }
    }
}

// Opens a new connection with the same settings, or returns nullptr when it cannot.
std::unique_ptr<db::Database> TestDatabase::openAnother() const {
    auto opened = db::Database::open(m_config);
    return opened ? opened.take() : nullptr;
}

} // namespace lendora::test
