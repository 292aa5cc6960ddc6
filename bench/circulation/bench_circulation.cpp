// Lending one item and taking it back at the desk, against the bare transactions of the same
// writes, on a generated library; both engines.
//
//   LENDORA_BENCH_BOOKS / _READERS / _LOANS   library size (default 100000 / 20000 / 500000;
//                                             the full figure is 1000000 / 200000 / 5000000)
//   LENDORA_TEST_PG_HOST/PORT/USER/DATABASE    the server (bench/run.sh starts a throwaway one)
#include "bench/support/benchlibrary.h"
#include "db/clock.h"
#include "db/generator.h"
#include "lending/circulation/circulationservice.h"
#include "lending/circulation/lendingdesk.h"
#include "lending/circulation/returndesk.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <map>
#include <random>

using namespace lendora;
using namespace lendora::db;
using circulation::ItemKind;
using lendora::bench::BenchLibrary;
using lendora::bench::benchSizes;
using lendora::bench::makeBenchLibrary;

namespace {

BenchLibrary makeLibrary(Engine engine) {
    GeneratorOptions options = benchSizes();
    options.openLoanShare = 0.0; // every copy on the shelf: any book can be lent
    BenchLibrary lib = makeBenchLibrary(engine, QStringLiteral("bench_circulation"), options, false);
    if (lib.db) {
        // Generous limits and valid cards: the benchmark measures the work, not the refusals.
        lib.db->exec(QStringLiteral("UPDATE 读者类型 SET 书籍借出册数 = 1000, 无限制 = ?"), {true});
        lib.db->exec(QStringLiteral("UPDATE 读者资料 SET 有效日期 = ?, 读者状态 = '正常'"),
                     {QDate::currentDate().addYears(5)});
    }
    return lib;
}

BenchLibrary& library(Engine engine) {
    static std::map<Engine, BenchLibrary> libraries;
    auto it = libraries.find(engine);
    if (it == libraries.end()) {
        it = libraries.emplace(engine, makeLibrary(engine)).first;
    }
    return it->second;
}

// The desk: reader lookup, item checks, save; then the return the same way.
void deskLendAndReturn(benchmark::State& state, Engine engine) {
    BenchLibrary& lib = library(engine);
    if (!lib.db) {
        state.SkipWithError(qPrintable(lib.error));
        return;
    }
    SystemClock clock;
    circulation::CirculationService service(*lib.db, clock, QStringLiteral("bench"), false);
    std::mt19937 rng(3);
    for (auto _ : state) {
        const QString reader = lib.readerNumber(static_cast<qint64>(rng() % lib.readers) + 1);
        const QString book = lib.bookNumber(static_cast<qint64>(rng() % lib.books) + 1);
        circulation::LendingDesk lend(service);
        if (!lend.lookupReader(reader).outcome.isOk()) {
            state.SkipWithError("reader lookup failed");
            return;
        }
        circulation::Outcome added = lend.addItem(book, ItemKind::Book);
        if (added.kind == circulation::Outcome::Kind::Question) {
            added = lend.addItem(book, ItemKind::Book, true);
        }
        if (!added.isOk() || !circulation::CirculationService::isSaved(lend.save())) {
            state.SkipWithError(qPrintable(QStringLiteral("lend failed: ") + added.text));
            return;
        }
        circulation::ReturnDesk back(service, circulation::ReturnDesk::Mode::Return);
        if (!back.lookupReader(reader).isOk() || !back.addItem(book, ItemKind::Book).isOk() ||
            !circulation::CirculationService::isSaved(back.save())) {
            state.SkipWithError("return failed");
            return;
        }
    }
    state.counters["loans"] = static_cast<double>(lib.loans);
}

// The bare writes of the same lend and return: one indexed item read, one loan insert and one
// conditional copy update; then closing the loan and the copy back.
void bareLendAndReturn(benchmark::State& state, Engine engine) {
    BenchLibrary& lib = library(engine);
    if (!lib.db) {
        state.SkipWithError(qPrintable(lib.error));
        return;
    }
    Database& db = *lib.db;
    std::mt19937 rng(5);
    const QDate today = QDate::currentDate();
    for (auto _ : state) {
        const QString reader = lib.readerNumber(static_cast<qint64>(rng() % lib.readers) + 1);
        const QString book = lib.bookNumber(static_cast<qint64>(rng() % lib.books) + 1);
        {
            Transaction tx(db);
            Query item(db, QStringLiteral("SELECT 馆内剩余 FROM 书籍资料 WHERE 书籍编号 = ?"), {book});
            const bool found = item.exec() && item.next();
            item.finish();
            const auto loan =
                db.exec(QStringLiteral("INSERT INTO 书籍借阅记录 (读者编号, 书籍编号, 借阅日期, 应还日期, 已经续借, "
                                       "是否归还) VALUES (?, ?, ?, ?, 0, '未归还')"),
                        {reader, book, today, today.addDays(30)});
            const auto copy =
                db.exec(QStringLiteral("UPDATE 书籍资料 SET 馆内剩余 = 馆内剩余 - 1 WHERE 书籍编号 = ? AND "
                                       "馆内剩余 > 0"),
                        {book});
            if (!found || !loan || !copy || !tx.commit()) {
                state.SkipWithError("bare lend failed");
                return;
            }
        }
        {
            Transaction tx(db);
            const auto closed =
                db.exec(QStringLiteral("UPDATE 书籍借阅记录 SET 是否归还 = '已归还', 归还日期 = ? WHERE "
                                       "书籍编号 = ? AND 是否归还 = '未归还'"),
                        {today, book});
            const auto copy =
                db.exec(QStringLiteral("UPDATE 书籍资料 SET 馆内剩余 = 馆内剩余 + 1 WHERE 书籍编号 = ?"), {book});
            if (!closed || !copy || !tx.commit()) {
                state.SkipWithError("bare return failed");
                return;
            }
        }
    }
    state.counters["loans"] = static_cast<double>(lib.loans);
}

BENCHMARK_CAPTURE(deskLendAndReturn, sqlite, Engine::Sqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bareLendAndReturn, sqlite, Engine::Sqlite)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(deskLendAndReturn, postgres, Engine::Postgres)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bareLendAndReturn, postgres, Engine::Postgres)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
