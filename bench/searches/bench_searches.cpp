// The book search by a title fragment (the window's 1000-row rule) and the loan statistics over a
// year, on a generated library; both engines. Both read each table once: the time grows with the
// library, never with its square.
//
//   LENDORA_BENCH_BOOKS / _READERS / _LOANS   library size (default 100000 / 20000 / 500000;
//                                             the full figure is 1000000 / 200000 / 5000000)
//   LENDORA_TEST_PG_HOST/PORT/USER/DATABASE    the server (bench/run.sh starts a throwaway one)
#include "bench/support/benchlibrary.h"
#include "lending/reports/searchservice.h"
#include "lending/reports/statistics.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <map>

using namespace lendora;
using namespace lendora::db;
using namespace lendora::reports;
using lendora::bench::BenchLibrary;

namespace {

BenchLibrary& library(Engine engine) {
    static std::map<Engine, BenchLibrary> libraries;
    auto it = libraries.find(engine);
    if (it == libraries.end()) {
        it = libraries
                 .emplace(engine, lendora::bench::makeBenchLibrary(engine, QStringLiteral("bench_searches"),
                                                                   lendora::bench::benchSizes(), true))
                 .first;
    }
    return it->second;
}

void bookSearchByTitle(benchmark::State& state, Engine engine) {
    BenchLibrary& lib = library(engine);
    if (!lib.db) {
        state.SkipWithError(qPrintable(lib.error));
        return;
    }
    BookCriteria criteria;
    criteria.title = QStringLiteral("史");
    const SearchStatement s = bookSearch(lib.db->dialect(), criteria);
    for (auto _ : state) {
        const SearchOutcome outcome = runSearch(*lib.db, s, bookSearchTexts());
        benchmark::DoNotOptimize(outcome.kind);
    }
    state.counters["books"] = static_cast<double>(lib.books);
}

void loanStatisticsYear(benchmark::State& state, Engine engine) {
    BenchLibrary& lib = library(engine);
    if (!lib.db) {
        state.SkipWithError(qPrintable(lib.error));
        return;
    }
    const StatisticsRange year = statisticsRange(RangeOption::Year, QDateTime::currentDateTime());
    for (auto _ : state) {
        auto report = loanStatistics(*lib.db, year, QStringLiteral("bench"), QDate::currentDate());
        if (!report) {
            state.SkipWithError(qPrintable(report.error().description));
            return;
        }
        benchmark::DoNotOptimize(report.value().cells);
    }
    state.counters["loans"] = static_cast<double>(lib.loans);
}

} // namespace

BENCHMARK_CAPTURE(bookSearchByTitle, sqlite, Engine::Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bookSearchByTitle, postgres, Engine::Postgres)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loanStatisticsYear, sqlite, Engine::Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loanStatisticsYear, postgres, Engine::Postgres)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
