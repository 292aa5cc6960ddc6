// Lending one item at the desk, and taking it back, each against the bare transaction of the
// same writes on the same generated library; both engines. After the table, the desk's time over
// its bare peer's for each pair (the figure to keep at or below 2).
//
//   LENDORA_BENCH_BOOKS / _READERS / _LOANS   library size (default 100000 / 20000 / 500000;
//                                             the full figure is 1000000 / 200000 / 5000000)
//   LENDORA_TEST_PG_HOST/PORT/USER/DATABASE    the server (bench/run.sh starts a throwaway one)
#include "bench/support/benchlibrary.h"
#include "core/clock.h"
#include "db/generator.h"
#include "lending/circulation/circulationservice.h"
#include "lending/circulation/lendingdesk.h"
#include "lending/circulation/returndesk.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <iostream>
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
    // Open loans as in a library at work (the default share), so that the planner's statistics see
    // them; the benchmarks lend books that are on the shelf.
    BenchLibrary lib = makeBenchLibrary(engine, QStringLiteral("bench_circulation"), options, false);
    if (lib.db) {
        // Generous limits and valid cards: the benchmark measures the work, not the refusals.
        lib.db->exec(QStringLiteral("UPDATE 读者类型 SET 书籍借出册数 = 1000, 无限制 = ?"), {true});
        lib.db->exec(QStringLiteral("UPDATE 读者资料 SET 有效日期 = ?, 读者状态 = '正常'"),
                     {QDate::currentDate().addYears(5)});
    }
    return lib;
}

// Each return benchmark takes back what its lend put out, so the pairs run with the same
// iteration count.
constexpr int kRounds = 2000;

// A generated library, the shelved books each lend benchmark takes in turn, and the books it has
// lent and not yet taken back.
struct Shelf {
    BenchLibrary lib;
    std::vector<QString> deskBooks;
    std::vector<QString> bareBooks;
    std::size_t nextDesk = 0;
    std::size_t nextBare = 0;
    std::vector<std::pair<QString, QString>> deskOut; // (reader, book) lent by the desk
    std::vector<std::pair<QString, QString>> bareOut;
};

Shelf& shelf(Engine engine) {
    static std::map<Engine, Shelf> shelves;
    auto it = shelves.find(engine);
    if (it == shelves.end()) {
        it = shelves.emplace(engine, Shelf{makeLibrary(engine), {}, {}, 0, 0, {}, {}}).first;
        Shelf& s = it->second;
        if (s.lib.db) {
            Query q(*s.lib.db,
                    QStringLiteral("SELECT 书籍编号 FROM 书籍资料 WHERE 馆内剩余 > 0 ORDER BY 书籍编号 LIMIT ?"),
                    {2 * kRounds * 2});
            for (bool more = q.exec() && q.next(); more; more = q.next()) {
                (s.deskBooks.size() <= s.bareBooks.size() ? s.deskBooks : s.bareBooks)
                    .push_back(q.text(QStringLiteral("书籍编号")));
            }
        }
    }
    return it->second;
}

const QString& takeNext(std::size_t& next, const std::vector<QString>& books) {
    // Past the end the returns have put every book back on the shelf.
    return books.at(next++ % books.size());
}

// The desk's lend of one book: reader lookup, the item checks, the save. Every iteration lends
// another book to a random reader, so no lend is refused and nothing is timed but the lend.
void deskLend(benchmark::State& state, Engine engine) {
    Shelf& s = shelf(engine);
    if (!s.lib.db || s.deskBooks.empty()) {
        state.SkipWithError(s.lib.db ? "no book on the shelf" : qPrintable(s.lib.error));
        return;
    }
    SystemClock clock;
    circulation::CirculationService service(*s.lib.db, clock, QStringLiteral("bench"), false);
    std::mt19937 rng(3);
    for (auto _ : state) {
        const QString reader = s.lib.readerNumber(static_cast<qint64>(rng() % s.lib.readers) + 1);
        const QString book = takeNext(s.nextDesk, s.deskBooks);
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
        s.deskOut.emplace_back(reader, book);
    }
    state.counters["loans"] = static_cast<double>(s.lib.loans);
}

// The bare writes of the same lend: one indexed item read, one loan insert and one conditional
// copy update, in one transaction.
void bareLend(benchmark::State& state, Engine engine) {
    Shelf& s = shelf(engine);
    if (!s.lib.db || s.bareBooks.empty()) {
        state.SkipWithError(s.lib.db ? "no book on the shelf" : qPrintable(s.lib.error));
        return;
    }
    Database& db = *s.lib.db;
    std::mt19937 rng(5);
    const QDate today = QDate::currentDate();
    for (auto _ : state) {
        const QString reader = s.lib.readerNumber(static_cast<qint64>(rng() % s.lib.readers) + 1);
        const QString book = takeNext(s.nextBare, s.bareBooks);
        Transaction tx(db);
        Query item(db, QStringLiteral("SELECT 馆内剩余 FROM 书籍资料 WHERE 书籍编号 = ?"), {book});
        const bool found = item.exec() && item.next();
        item.finish();
        const auto loan = db.exec(QStringLiteral("INSERT INTO 书籍借阅记录 (读者编号, 书籍编号, 借阅日期, 应还日期, "
                                                 "已经续借, 是否归还) VALUES (?, ?, ?, ?, 0, '未归还')"),
                                  {reader, book, today, today.addDays(30)});
        const auto copy = db.exec(
            QStringLiteral("UPDATE 书籍资料 SET 馆内剩余 = 馆内剩余 - 1 WHERE 书籍编号 = ? AND 馆内剩余 > 0"), {book});
        if (!found || !loan || !copy || !tx.commit()) {
            state.SkipWithError("bare lend failed");
            return;
        }
        s.bareOut.emplace_back(reader, book);
    }
    state.counters["loans"] = static_cast<double>(s.lib.loans);
}

// The desk's return of a book the desk lent: reader lookup, the item, the save with the charge.
void deskReturn(benchmark::State& state, Engine engine) {
    Shelf& s = shelf(engine);
    if (!s.lib.db) {
        state.SkipWithError(qPrintable(s.lib.error));
        return;
    }
    SystemClock clock;
    circulation::CirculationService service(*s.lib.db, clock, QStringLiteral("bench"), false);
    for (auto _ : state) {
        if (s.deskOut.empty()) {
            state.SkipWithError("nothing left to return: run the lend first");
            return;
        }
        const auto [reader, book] = s.deskOut.back();
        s.deskOut.pop_back();
        circulation::ReturnDesk back(service, circulation::ReturnDesk::Mode::Return);
        if (!back.lookupReader(reader).isOk() || !back.addItem(book, ItemKind::Book).isOk() ||
            !circulation::CirculationService::isSaved(back.save())) {
            state.SkipWithError("return failed");
            return;
        }
    }
}

// The bare writes of the same return: closing the loan and the copy back.
void bareReturn(benchmark::State& state, Engine engine) {
    Shelf& s = shelf(engine);
    if (!s.lib.db) {
        state.SkipWithError(qPrintable(s.lib.error));
        return;
    }
    Database& db = *s.lib.db;
    const QDate today = QDate::currentDate();
    for (auto _ : state) {
        if (s.bareOut.empty()) {
            state.SkipWithError("nothing left to return: run the lend first");
            return;
        }
        const QString book = s.bareOut.back().second;
        s.bareOut.pop_back();
        Transaction tx(db);
        const auto closed = db.exec(QStringLiteral("UPDATE 书籍借阅记录 SET 是否归还 = '已归还', 归还日期 = ? WHERE "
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

BENCHMARK_CAPTURE(deskLend, sqlite, Engine::Sqlite)->Unit(benchmark::kMicrosecond)->Iterations(kRounds);
BENCHMARK_CAPTURE(bareLend, sqlite, Engine::Sqlite)->Unit(benchmark::kMicrosecond)->Iterations(kRounds);
BENCHMARK_CAPTURE(deskReturn, sqlite, Engine::Sqlite)->Unit(benchmark::kMicrosecond)->Iterations(kRounds);
BENCHMARK_CAPTURE(bareReturn, sqlite, Engine::Sqlite)->Unit(benchmark::kMicrosecond)->Iterations(kRounds);
BENCHMARK_CAPTURE(deskLend, postgres, Engine::Postgres)->Unit(benchmark::kMicrosecond)->Iterations(kRounds);
BENCHMARK_CAPTURE(bareLend, postgres, Engine::Postgres)->Unit(benchmark::kMicrosecond)->Iterations(kRounds);
BENCHMARK_CAPTURE(deskReturn, postgres, Engine::Postgres)->Unit(benchmark::kMicrosecond)->Iterations(kRounds);
BENCHMARK_CAPTURE(bareReturn, postgres, Engine::Postgres)->Unit(benchmark::kMicrosecond)->Iterations(kRounds);

// The console table, then each desk benchmark's real time over its bare peer's of the same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Plain text: the table is read in logs and files as often as on a terminal.
    RatioReporter()
        : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration) {
                m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, desk] : m_times) {
            if (name.rfind("desk", 0) != 0) {
                continue;
            }
            const auto bare = m_times.find("bare" + name.substr(4));
            if (bare != m_times.end() && bare->second > 0) {
                std::cout << name << " / " << bare->first << " = " << desk / bare->second << '\n';
            }
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
