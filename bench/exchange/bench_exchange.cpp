// Importing a supplier's MARC file of 10 000 records (records/s), beside the .xlsx import of
// bench_maintenance (rows/s) in the same bench/run.sh run. The peer in this program is yaz-marcdump
// reading the same file to its line form: the import's figure is read as a ratio to it.

#include "bench/support/benchlibrary.h"
#include "cataloguing/desk/marcimport.h"
#include "cataloguing/desk/tbasicdm.h"
#include "cataloguing/marc/marccodec.h"
#include "cataloguing/marc/tmarc.h"
#include "core/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace lendora;

// Used both to write the file and to check the import count, and credited to yaz-marcdump's tally
// on each run.
constexpr int Records = 10000;

// Builds a valid ISBN-13 from n: "9787" plus n padded to eight digits gives twelve digits, and the
// check digit weights them 1,3,1,3,… For n = 1, "978700000001" sums to 9+21+8+21+3 = 62, so the
// check digit is (10 − 2) % 10 = 8.
QString isbn13(int n) {
    QString digits = QStringLiteral("9787%1").arg(n, 8, 10, QLatin1Char('0'));
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        sum += (digits.at(i).digitValue()) * (i % 2 == 0 ? 1 : 3);
    }
    // The outer % 10 turns a remainder of 0 into the check digit 0 instead of 10.
    return digits + QString::number((10 - sum % 10) % 10);
}

// A supplier file: CNMARC in UTF-8, every other record with a 905 barcode.
const QString& marcFile() {
    // Static, so the file is written once per process and stays in the temporary directory until
    // exit. If the file cannot be opened, path stays empty and the next call tries again.
    static QTemporaryDir dir;
    static QString path;
    if (!path.isEmpty()) {
        return path;
    }
    QFile file(dir.filePath(QStringLiteral("supplier.mrc")));
    if (!file.open(QIODevice::WriteOnly)) {
        return path;
    }
    catalix::marc::TMarc marc;
    // A fixed time rather than the current one, so every run writes the same records.
    const QDateTime when(QDate(2026, 3, 1), QTime(9, 0));
    for (int i = 1; i <= Records; ++i) {
        marc.SetMarcID(QStringLiteral("S%1").arg(i));
        marc.AddNewMarc(catalix::marc::mcCNMarc, when);
        marc.AddField(QStringLiteral("010"));
        marc.AddSubField(QStringLiteral("a"), isbn13(i));
        // Prices run from CNY20.50 to CNY79.50; for i = 1 the price is "CNY21.50".
        marc.AddSubField(QStringLiteral("d"), QStringLiteral("CNY%1.50").arg(20 + i % 60));
        marc.AddField(QStringLiteral("200"), u'1');
        marc.AddSubField(QStringLiteral("a"), QStringLiteral("供货书目第%1种").arg(i));
        marc.AddSubField(QStringLiteral("f"), QStringLiteral("作者%1著").arg(i % 500));
        marc.AddField(QStringLiteral("210"));
        marc.AddSubField(QStringLiteral("a"), QStringLiteral("北京"));
        marc.AddSubField(QStringLiteral("c"), QStringLiteral("出版社%1").arg(i % 40));
        marc.AddSubField(QStringLiteral("d"), QStringLiteral("2025"));
        marc.AddField(QStringLiteral("690"));
        marc.AddSubField(QStringLiteral("a"), QStringLiteral("I247.%1").arg(i % 100));
        // Only even records get a 905 barcode, so 5000 of the 10000 carry one.
        if (i % 2 == 0) {
            marc.AddField(QStringLiteral("905"));
            marc.AddSubField(QStringLiteral("b"), QStringLiteral("G%1").arg(i, 7, 10, QLatin1Char('0')));
        }
        marc.SetMarcCode(catalix::marc::TcUtf8);
        // Each record is written as ISO 2709 and converted to UTF-8 bytes, so the file is the
        // records laid end to end.
        file.write(catalix::marc::toUnitBytes(marc.WriteIso2709(), catalix::marc::TcUtf8));
    }
    file.close();
    // The path is set only after the file is closed, so a non-empty path always names a complete
    // file.
    path = file.fileName();
    return path;
}

// Each iteration builds a fresh library with zero books, readers and loans while timing is paused.
// Only reading and importing the file is timed, and every import starts from an empty catalogue.
void importBench(benchmark::State& state, db::Engine engine) {
    const QString& path = marcFile();
    qint64 records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db::GeneratorOptions empty;
        empty.books = 0;
        empty.readers = 0;
        empty.loans = 0;
        bench::BenchLibrary lib = bench::makeBenchLibrary(engine, QStringLiteral("bench_exchange"), empty, false);
        if (!lib.db || path.isEmpty()) {
            state.SkipWithError(path.isEmpty() ? "no MARC file" : qPrintable(lib.error));
            return;
        }
        // The database handle moves into the data module, which leaves lib.db empty from here on.
        catalix::desk::TBasicDm dm(std::move(lib.db));
        const SystemClock clock;
        catalix::desk::MarcImportService service(dm, clock);
        state.ResumeTiming();
        const catalix::desk::MarcImportFile file = service.readFile(path);
        const catalix::desk::MarcImportSummary summary = service.importFile(file, {});
        // Any failure, or an import count other than Records, ends the run with the summary's
        // text.
        if (!summary.failure.isEmpty() || summary.imported != Records) {
            state.SkipWithError(qPrintable(summary.text()));
            return;
        }
        records += summary.imported;
    }
    // kIsRate divides the imported records by the elapsed time; with one iteration that is 10000
    // over a single import's real time.
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

void BM_ImportMarc10k_Sqlite(benchmark::State& state) {
    importBench(state, db::Engine::Sqlite);
}

void BM_ImportMarc10k_Postgres(benchmark::State& state) {
    if (qEnvironmentVariable("LENDORA_TEST_PG_HOST").isEmpty()) {
        state.SkipWithError("no server (LENDORA_TEST_PG_HOST)");
        return;
    }
    importBench(state, db::Engine::Postgres);
}

// The peer: yaz-marcdump reads the same file to its line form.
void BM_YazMarcdumpRead10k(benchmark::State& state) {
    const QString& path = marcFile();
    qint64 records = 0;
    for (auto _ : state) {
        // Manual timing measures only the external process from its start to its exit; its output
        // goes to the null device, so writing the dump costs nothing.
        QElapsedTimer timer;
        timer.start();
        QProcess yaz;
        yaz.setStandardOutputFile(QProcess::nullDevice());
        yaz.start(QStringLiteral("yaz-marcdump"), {path});
        // Waits at most 600000 ms (ten minutes). A timeout, a failed start and a non-zero exit are
        // all reported the same way.
        if (!yaz.waitForFinished(600000) || yaz.exitCode() != 0) {
            state.SkipWithError("yaz-marcdump did not run (apt-get install yaz)");
            return;
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        records += Records;
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

} // namespace

// A single real-time iteration per import engine, and three manually timed iterations for
// yaz-marcdump, all in milliseconds.
BENCHMARK(BM_ImportMarc10k_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ImportMarc10k_Postgres)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_YazMarcdumpRead10k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
