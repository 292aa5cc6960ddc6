// The list window on big results: time to the first page of "select * from 书籍借阅记录" on a
// library of 1M loan rows against one of 100, the resident memory the open result adds, and the
// export of 100k rows to .xlsx in rows per second. Embedded engine.
//
//   LENDORA_BENCH_BIG_LOANS   loans of the big library (default 1000000)
#include "db/bootstrap.h"
#include "db/generator.h"
#include "lending/reports/pagedresult.h"
#include "lending/reports/tableexport.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace lendora;
using namespace lendora::db;
using namespace lendora::reports;

namespace {

const QString kStatement = QStringLiteral("select * from 书籍借阅记录");

// Resident memory in kB (VmRSS).
double residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
        }
    }
    return 0;
}

struct Library {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Database> db;
    QString error;
};

Library makeLibrary(qint64 loans) {
    Library lib;
    lib.dir = std::make_unique<QTemporaryDir>();
    ConnectionConfig config;
    config.filePath = lib.dir->filePath(QStringLiteral("bookdata.dat"));
    config.createIfMissing = true;
    auto opened = Database::open(config);
    if (!opened) {
        lib.error = opened.error().description;
        return lib;
    }
    lib.db = opened.take();
    NewDatabaseOptions create;
    create.adminPassword = QStringLiteral("bench");
    if (DbStatus s = createLibraryDatabase(*lib.db, create); !s) {
        lib.error = s.error.description;
        return lib;
    }
    GeneratorOptions options;
    options.books = std::max<qint64>(100, loans / 10);
    options.readers = std::max<qint64>(20, loans / 50);
    options.loans = loans;
    options.openLoanShare = 0.0;
    if (auto made = generateLibrary(*lib.db, options); !made) {
        lib.error = made.error().description;
    }
    return lib;
}

Library& library(bool big) {
    static Library small = makeLibrary(100);
    if (!big) {
        return small;
    }
    static Library large = makeLibrary(qEnvironmentVariableIntValue("LENDORA_BENCH_BIG_LOANS") > 0
                                           ? qEnvironmentVariableIntValue("LENDORA_BENCH_BIG_LOANS")
                                           : 1000000);
    return large;
}

void firstPage(benchmark::State& state, bool big) {
    Library& lib = library(big);
    if (!lib.db) {
        state.SkipWithError(qPrintable(lib.error));
        return;
    }
    double rise = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        const double before = residentKb();
        PagedResult result(*lib.db);
        if (!result.open(kStatement)) {
            state.SkipWithError("open failed");
            return;
        }
        auto page = result.fetch(0, 100);
        if (!page || page.value().size() != std::min<qint64>(100, result.rowCount())) {
            state.SkipWithError("page failed");
            return;
        }
        rise = std::max(rise, residentKb() - before);
        rows = result.rowCount();
        benchmark::DoNotOptimize(page.value());
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["rss_rise_kB"] = rise;
}

// The page alone, once the count is known: what "下一页 &N" costs deep in the result.
void laterPage(benchmark::State& state, bool big) {
    Library& lib = library(big);
    if (!lib.db) {
        state.SkipWithError(qPrintable(lib.error));
        return;
    }
    PagedResult result(*lib.db);
    if (!result.open(kStatement)) {
        state.SkipWithError("open failed");
        return;
    }
    const qint64 offset = std::max<qint64>(0, result.rowCount() / 2);
    for (auto _ : state) {
        auto page = result.fetch(offset, 100);
        benchmark::DoNotOptimize(page.value());
    }
    state.counters["offset"] = static_cast<double>(offset);
}

void exportXlsx100k(benchmark::State& state) {
    Library& lib = library(true);
    if (!lib.db) {
        state.SkipWithError(qPrintable(lib.error));
        return;
    }
    QTemporaryDir dir;
    qint64 rows = 0;
    const double before = residentKb();
    for (auto _ : state) {
        const ExportOutcome out =
            exportStatement(*lib.db, kStatement + QStringLiteral(" limit 100000"), QStringLiteral("loans"),
                            ExportFormat::Xlsx, dir.filePath(QStringLiteral("loans.xlsx")));
        if (!out) {
            state.SkipWithError(qPrintable(out.error));
            return;
        }
        rows += out.rows;
    }
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    state.counters["rss_rise_kB"] = residentKb() - before;
}

} // namespace

BENCHMARK_CAPTURE(firstPage, loans_100, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(firstPage, loans_1M, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(laterPage, loans_100, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(laterPage, loans_1M, true)->Unit(benchmark::kMillisecond);
BENCHMARK(exportXlsx100k)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
