// The database figures later work is compared against: an indexed key lookup and a minimal write
// transaction (a balance update and its ledger row), on the embedded file and on the server.
//
//   LENDORA_BENCH_BOOKS / _READERS / _LOANS   size of the generated library (default 100000/20000/500000)
//   LENDORA_BENCH_DB                           reuse a library file made by "lendoractl gen"
//   LENDORA_TEST_PG_HOST/PORT/USER/DATABASE    the server (bench/run.sh starts a throwaway one)
#include "db/bootstrap.h"
#include "db/generator.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

using namespace lendora;
using namespace lendora::db;

namespace {

qint64 envCount(const char* name, qint64 fallback) {
    bool ok = false;
    const qint64 v = qEnvironmentVariable(name).toLongLong(&ok);
    return ok && v > 0 ? v : fallback;
}

struct Library {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Database> db;
    qint64 books = 0;
    qint64 readers = 0;
    int bookWidth = 8;
    int readerWidth = 5;
    QString error;
};

Library makeLibrary(Engine engine) {
    Library lib;
    GeneratorOptions options;
    options.books = envCount("LENDORA_BENCH_BOOKS", 100000);
    options.readers = envCount("LENDORA_BENCH_READERS", 20000);
    options.loans = envCount("LENDORA_BENCH_LOANS", 500000);
    ConnectionConfig config;
    bool fresh = true;
    if (engine == Engine::Sqlite) {
        config.engine = Engine::Sqlite;
        const QString reuse = qEnvironmentVariable("LENDORA_BENCH_DB");
        if (!reuse.isEmpty()) {
            config.filePath = reuse;
            fresh = false;
        } else {
            lib.dir = std::make_unique<QTemporaryDir>();
            config.filePath = lib.dir->filePath(QStringLiteral("bookdata.dat"));
            config.createIfMissing = true;
        }
    } else {
        config.engine = Engine::Postgres;
        config.host = qEnvironmentVariable("LENDORA_TEST_PG_HOST");
        config.port = qEnvironmentVariableIntValue("LENDORA_TEST_PG_PORT");
        config.user = qEnvironmentVariable("LENDORA_TEST_PG_USER", QStringLiteral("postgres"));
        config.databaseName = qEnvironmentVariable("LENDORA_TEST_PG_DATABASE", QStringLiteral("library_test"));
        if (config.host.isEmpty()) {
            lib.error = QStringLiteral("no server (LENDORA_TEST_PG_HOST)");
            return lib;
        }
        auto admin = Database::open(config);
        if (!admin) {
            lib.error = admin.error().description;
            return lib;
        }
        admin.value()->exec(QStringLiteral("DROP SCHEMA IF EXISTS bench CASCADE"));
        admin.value()->exec(QStringLiteral("CREATE SCHEMA bench"));
        config.schema = QStringLiteral("bench");
    }
    auto opened = Database::open(config);
    if (!opened) {
        lib.error = opened.error().description;
        return lib;
    }
    lib.db = opened.take();
    if (fresh) {
        NewDatabaseOptions create;
        create.adminPassword = QStringLiteral("bench");
        if (DbStatus s = createLibraryDatabase(*lib.db, create); !s) {
            lib.error = s.error.description;
            return lib;
        }
        if (auto made = generateLibrary(*lib.db, options); !made) {
            lib.error = made.error().description;
            return lib;
        }
        lib.db->exec(engine == Engine::Sqlite ? QStringLiteral("ANALYZE") : QStringLiteral("ANALYZE"));
    }
    lib.books = lib.db->scalar(QStringLiteral("SELECT COUNT(*) FROM 书籍资料")).value().toLongLong();
    lib.readers = lib.db->scalar(QStringLiteral("SELECT COUNT(*) FROM 读者资料")).value().toLongLong();
    lib.bookWidth = std::max(8, static_cast<int>(QString::number(lib.books).size()));
    lib.readerWidth = std::max(5, static_cast<int>(QString::number(lib.readers).size()));
    return lib;
}

Library& library(Engine engine) {
    static Library sqlite;
    static Library server;
    static bool madeSqlite = false;
    static bool madeServer = false;
    if (engine == Engine::Sqlite) {
        if (!madeSqlite) {
            sqlite = makeLibrary(engine);
            madeSqlite = true;
        }
        return sqlite;
    }
    if (!madeServer) {
        server = makeLibrary(engine);
        madeServer = true;
    }
    return server;
}

void keyLookup(benchmark::State& state, Engine engine) {
    Library& lib = library(engine);
    if (!lib.db) {
        state.SkipWithError(qPrintable(lib.error));
        return;
    }
    std::mt19937 rng(7);
    for (auto _ : state) {
        const qint64 n = static_cast<qint64>(rng() % static_cast<unsigned>(lib.books)) + 1;
        Query q(*lib.db, QStringLiteral("SELECT * FROM 书籍资料 WHERE 书籍编号 = ?"),
                {QStringLiteral("%1").arg(n, lib.bookWidth, 10, QLatin1Char('0'))});
        if (!q.exec() || !q.next()) {
            state.SkipWithError("lookup failed");
            return;
        }
        benchmark::DoNotOptimize(q.text(QStringLiteral("书籍名称")));
    }
    state.counters["books"] = static_cast<double>(lib.books);
}

void writeTransaction(benchmark::State& state, Engine engine) {
    Library& lib = library(engine);
    if (!lib.db) {
        state.SkipWithError(qPrintable(lib.error));
        return;
    }
    std::mt19937 rng(11);
    const QVariant amount = QVariant::fromValue(Money::fromYuan(1));
    for (auto _ : state) {
        const QString reader = QStringLiteral("%1").arg(
            static_cast<qint64>(rng() % static_cast<unsigned>(lib.readers)) + 1, lib.readerWidth, 10, QLatin1Char('0'));
        Transaction tx(*lib.db);
        const auto updated = lib.db->exec(
            QStringLiteral("UPDATE 读者资料 SET 充值余额 = 充值余额 + ? WHERE 读者编号 = ?"), {amount, reader});
        const auto booked = lib.db->exec(
            QStringLiteral(
                "INSERT INTO 费用明细 (读者编号, 项目, 金额, 操作员, 日期) VALUES (?, '充值', ?, 'bench', ?)"),
            {reader, amount, QDate::currentDate()});
        if (!updated || updated.value() != 1 || !booked || !tx.commit()) {
            state.SkipWithError("write failed");
            return;
        }
    }
}

BENCHMARK_CAPTURE(keyLookup, sqlite, Engine::Sqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(keyLookup, postgres, Engine::Postgres)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(writeTransaction, sqlite, Engine::Sqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(writeTransaction, postgres, Engine::Postgres)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
