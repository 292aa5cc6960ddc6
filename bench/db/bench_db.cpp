// The database figures later work is compared against: an indexed key lookup and a minimal write
// transaction (a balance update and its ledger row), on the embedded file and on the server.
//
//   LENDORA_BENCH_BOOKS / _READERS / _LOANS   size of the generated library (default 100000/20000/500000)
//   LENDORA_BENCH_DB                           reuse a library file made by "lendoractl gen"
//   LENDORA_TEST_PG_HOST/PORT/USER/DATABASE    the server (bench/run.sh starts a throwaway one)
#include "bench/support/benchlibrary.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <map>
#include <random>

using namespace lendora;
using namespace lendora::db;
using lendora::bench::BenchLibrary;
using lendora::bench::benchSizes;
using lendora::bench::makeBenchLibrary;

namespace {

// Builds each engine's library once per process, on first use, and keeps it in a function-local
// static map, so every benchmark of one engine shares one database. A build that fails is stored
// as well, so each later benchmark of that engine finds a null db and reports the stored error
// instead of building again.
BenchLibrary& library(Engine engine) {
    static std::map<Engine, BenchLibrary> libraries;
    auto it = libraries.find(engine);
    if (it == libraries.end()) {
        it = libraries.emplace(engine, makeBenchLibrary(engine, QStringLiteral("bench"), benchSizes(), true)).first;
    }
    return it->second;
}

// Times one primary-key read of a book chosen at random with a fixed seed, so every run reads the
// same sequence of keys. With 100000 books, rng() % 100000 gives 0..99999 and the +1 gives
// 1..100000; lib.books must be above zero for the modulo.
void keyLookup(benchmark::State& state, Engine engine) {
    BenchLibrary& lib = library(engine);
    if (!lib.db) {
        state.SkipWithError(qPrintable(lib.error));
        return;
    }
    std::mt19937 rng(7);
    for (auto _ : state) {
        const qint64 n = static_cast<qint64>(rng() % static_cast<unsigned>(lib.books)) + 1;
        Query q(*lib.db, QStringLiteral("SELECT * FROM 书籍资料 WHERE 书籍编号 = ?"), {lib.bookNumber(n)});
        // A key that finds no row ends the benchmark with an error rather than timing a miss.
        if (!q.exec() || !q.next()) {
            state.SkipWithError("lookup failed");
            return;
        }
        // Reading a column and passing it to DoNotOptimize keeps the fetch from being dropped as
        // unused.
        benchmark::DoNotOptimize(q.text(QStringLiteral("书籍名称")));
    }
    state.counters["books"] = static_cast<double>(lib.books);
}

// Times the smallest write transaction: one yuan added to a random reader's balance plus its
// ledger row, committed together.
void writeTransaction(benchmark::State& state, Engine engine) {
    BenchLibrary& lib = library(engine);
    if (!lib.db) {
        state.SkipWithError(qPrintable(lib.error));
        return;
    }
    std::mt19937 rng(11);
    const QVariant amount = QVariant::fromValue(Money::fromYuan(1));
    for (auto _ : state) {
        const QString reader = lib.readerNumber(static_cast<qint64>(rng() % static_cast<unsigned>(lib.readers)) + 1);
        Transaction tx(*lib.db);
        const auto updated = lib.db->exec(
            QStringLiteral("UPDATE 读者资料 SET 充值余额 = 充值余额 + ? WHERE 读者编号 = ?"), {amount, reader});
        const auto booked = lib.db->exec(
            QStringLiteral(
                "INSERT INTO 费用明细 (读者编号, 项目, 金额, 操作员, 日期) VALUES (?, '充值', ?, 'bench', ?)"),
            {reader, amount, QDate::currentDate()});
        // The update must report exactly one row changed; zero would mean the reader number
        // matched nobody.
        if (!updated || updated.value() != 1 || !booked || !tx.commit()) {
            state.SkipWithError("write failed");
            return;
        }
    }
}

// No iteration count is set, so the benchmark library chooses one for each engine.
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
