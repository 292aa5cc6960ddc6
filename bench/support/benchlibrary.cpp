/*
 * Builds the database a benchmark runs against and sizes it from the environment. makeBenchLibrary
 * opens either an SQLite file, reused from LENDORA_BENCH_DB or created in a temporary directory
 * owned by the result, or a server schema dropped and made again through a first connection. For a
 * fresh database it then creates the library tables, generates rows and reads the counts back.
 * Every failure path returns with `error` set and `db` empty, so callers check `db` before use.
 */
#include "bench/support/benchlibrary.h"

#include "db/bootstrap.h"

namespace lendora::bench {

namespace {

// Reads a positive count from the environment: an unset, non-numeric, zero or negative value
// yields the fallback, so "0" or "abc" for LENDORA_BENCH_BOOKS gives 100000.
qint64 envCount(const char* name, qint64 fallback) {
    bool ok = false;
    const qint64 v = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && v > 0 ? v : fallback;
}

} // namespace

db::GeneratorOptions benchSizes() {
    db::GeneratorOptions options;
    options.books = envCount("LENDORA_BENCH_BOOKS", 100000);
    options.readers = envCount("LENDORA_BENCH_READERS", 20000);
    options.loans = envCount("LENDORA_BENCH_LOANS", 500000);
    return options;
}

BenchLibrary makeBenchLibrary(db::Engine engine, const QString& schema, const db::GeneratorOptions& options,
                              bool reuseFile) {
    BenchLibrary lib;
    db::ConnectionConfig config;
    config.engine = engine;
    // Stays true unless an existing file is reused; a reused file skips table creation and
    // generation, and its counts come from the file itself.
    bool fresh = true;
    if (engine == db::Engine::Sqlite) {
        const QString reuse = reuseFile ? qEnvironmentVariable("LENDORA_BENCH_DB") : QString();
        if (!reuse.isEmpty()) {
            config.filePath = reuse;
            fresh = false;
        } else {
            // The directory is held in lib.dir so the file lasts as long as the returned
            // BenchLibrary.
            lib.dir = std::make_unique<QTemporaryDir>();
            config.filePath = lib.dir->filePath(QStringLiteral("bookdata.dat"));
            config.createIfMissing = true;
        }
    } else {
        config.host = qEnvironmentVariable("LENDORA_TEST_PG_HOST");
        config.port = qEnvironmentVariableIntValue("LENDORA_TEST_PG_PORT");
        config.user = qEnvironmentVariable("LENDORA_TEST_PG_USER", QStringLiteral("postgres"));
        config.databaseName = qEnvironmentVariable("LENDORA_TEST_PG_DATABASE", QStringLiteral("library_test"));
        if (config.host.isEmpty()) {
            lib.error = QStringLiteral("no server (LENDORA_TEST_PG_HOST)");
            return lib;
        }
        // This first connection has no schema set, so the drop and create run before config.schema
        // is filled in and the second open lands in the new, empty schema.
        auto admin = db::Database::open(config);
        if (!admin) {
            lib.error = admin.error().description;
            return lib;
        }
        admin.value()->exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema));
        admin.value()->exec(QStringLiteral("CREATE SCHEMA %1").arg(schema));
        config.schema = schema;
    }
    auto opened = db::Database::open(config);
    if (!opened) {
        lib.error = opened.error().description;
        return lib;
    }
    lib.db = opened.take();
    // The desk commits with synchronous=FULL; LENDORA_BENCH_SQLITE_SYNC=NORMAL measures the
    // lighter setting the engine also offers in WAL mode.
    if (engine == db::Engine::Sqlite) {
        const QString sync = qEnvironmentVariable("LENDORA_BENCH_SQLITE_SYNC").toUpper();
        if (sync == QStringLiteral("NORMAL") || sync == QStringLiteral("FULL") || sync == QStringLiteral("OFF")) {
            lib.db->exec(QStringLiteral("PRAGMA synchronous=") + sync);
        }
    }
    if (fresh) {
        db::NewDatabaseOptions create;
        create.adminPassword = QStringLiteral("bench");
        if (db::DbStatus s = db::createLibraryDatabase(*lib.db, create); !s) {
            lib.error = s.error.description;
            // Dropping the half-built database keeps the rule that a set error means no db.
            lib.db.reset();
            return lib;
        }
        if (auto made = db::generateLibrary(*lib.db, options); !made) {
            lib.error = made.error().description;
            lib.db.reset();
            return lib;
        }
        // Refreshes the planner statistics after the bulk generation, before any timed query runs.
        lib.db->exec(QStringLiteral("ANALYZE"));
    }
    // Books and readers are counted rather than taken from options, since a reused file may hold
    // other sizes; loans is taken from options as given.
    lib.books = lib.db->scalar(QStringLiteral("SELECT COUNT(*) FROM 书籍资料")).value().toLongLong();
    lib.readers = lib.db->scalar(QStringLiteral("SELECT COUNT(*) FROM 读者资料")).value().toLongLong();
    lib.loans = options.loans;
    // Widths are the digit count with a floor: 100000 books have 6 digits, giving 8; 123456789
    // gives 9; 20000 readers give 5.
    lib.bookWidth = std::max(8, static_cast<int>(QString::number(lib.books).size()));
    lib.readerWidth = std::max(5, static_cast<int>(QString::number(lib.readers).size()));
    return lib;
}

} // namespace lendora::bench
