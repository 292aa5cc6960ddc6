// The Excel import of a generated book workbook (100000 rows of the 29 template columns by
// default) on both engines, against merely reading the same workbook: with our reader, and with
// openpyxl in read-only mode (python3-openpyxl), in the same run; and against the sqlite3 shell's
// ".import" of the same rows as CSV into a library file. Each reports rows per second of wall time
// (the server's own work counts for PostgreSQL, the shell's start for sqlite3), and the import and
// the shell also per second of processor time (user and system, the shell's own as a child), which
// the other programs running on the machine disturb less. The end of the run prints the import's
// figures beside the shell's and their ratio.
//
//   LENDORA_BENCH_IMPORT_ROWS                  rows of the workbook (default 100000)
//   LENDORA_TEST_PG_HOST/PORT/USER/DATABASE    the server (bench/run.sh starts a throwaway one)
#include "bench/support/benchlibrary.h"
#include "lending/maintenance/excelimport.h"
#include "lending/maintenance/workbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

using namespace lendora;
using namespace lendora::maintenance;

namespace {

// Processor seconds, user and system, of this process or of its finished children.
double processorSeconds(int who) {
    // getrusage fills user and system time as seconds plus microseconds. The two seconds parts are
    // added, and the two microsecond parts are added and scaled by 1e6. For example, 2 s 400000 µs
    // of user time and 1 s 100000 µs of system time give 3.5. Children count only after they have
    // been waited for, so callers take the difference around a finished child.
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Rows per second of the SQLite import and of the shell's .import, by wall and processor time.
struct Rates {
    // Both stay zero until a benchmark's loop has finished every iteration, and main prints its
    // comparison only when both wall figures are above zero.
    double wall = 0;
    double processor = 0;
};
// Only the SQLite import fills g_import and only the shell benchmark fills g_shell; main reads
// both after all benchmarks have run.
Rates g_import;
Rates g_shell;

int workbookRows() {
    // qEnvironmentVariableIntValue gives 0 for an unset or non-numeric variable, so that case,
    // zero and negative values all fall back to 100000.
    const int rows = qEnvironmentVariableIntValue("LENDORA_BENCH_IMPORT_ROWS");
    return rows > 0 ? rows : 100000;
}

// The workbook, written once per run.
const QString& workbookPath() {
    // The static folder lasts until exit, so the file stays on disk for every benchmark. An empty
    // path means nothing has been written yet; a failed write leaves it empty, so the next call
    // tries again and an empty path reaches Workbook::open.
    static QTemporaryDir dir;
    static QString path;
    if (!path.isEmpty()) {
        return path;
    }
    // The header comes from the import's own book columns, so the importer finds every column it
    // maps. The rows below write up to index 28, so this list must have at least 29 entries.
    QStringList header;
    for (const ImportColumn& c : importColumns(ImportTarget::Books, {})) {
        header << c.sheetColumn;
    }
    QList<QStringList> rows{header};
    const int n = workbookRows();
    // One slot for the header plus n data rows.
    rows.reserve(n + 1);
    for (int i = 1; i <= n; ++i) {
        // Each row is sized to the header, and cells not set below stay empty strings.
        QStringList r(header.size());
        r[0] = QString::number(i);
        r[1] = QStringLiteral("书名第%1册").arg(i);
        // i modulo 10000000, padded to seven digits, follows the fixed prefix: row 42 gives
        // 9787300000042. The values repeat only beyond ten million rows.
        r[2] = QStringLiteral("978730%1").arg(i % 10000000, 7, 10, QLatin1Char('0'));
        // Only 5000 distinct values, so row 5001 repeats row 1's.
        r[3] = QStringLiteral("作者%1").arg(i % 5000);
        // 10 + i % 90 runs from 10 to 99, so row 7 gives 17.5.
        r[4] = QStringLiteral("%1.5").arg(10 + i % 90);
        r[5] = QStringLiteral("1");
        r[6] = QStringLiteral("1");
        r[7] = QStringLiteral("图书");
        r[8] = QStringLiteral("人民文学出版社");
        r[9] = QStringLiteral("北京");
        r[12] = QStringLiteral("文学");
        r[13] = QStringLiteral("I247.%1").arg(i % 100);
        r[14] = QString::number(i % 300);
        // This column joins the two columns before it: row 105 gives I247.5/105.
        r[15] = r[13] + QLatin1Char('/') + r[14];
        r[16] = QStringLiteral("一楼");
        r[17] = QStringLiteral("本馆");
        r[20] = QStringLiteral("2023-09-01");
        r[23] = QStringLiteral("2001-05");
        r[27] = QStringLiteral("在馆");
        r[28] = QStringLiteral("否");
        rows << r;
    }
    QString error;
    const QString file = dir.filePath(QStringLiteral("books.xlsx"));
    // The sheet takes the name of the table that importBench empties between iterations.
    if (writeWorkbook(file, {SheetData{QStringLiteral("书籍资料"), rows}}, &error)) {
        path = file;
    }
    return path;
}

// Answers the import's questions without a user: false to every duplicate warning, true to every
// confirmation, and progress reports are dropped.
class Silent final : public ImportPrompts {
public:
    bool warnDuplicate(const QString&) override { return false; }
    void progress(const QString&, int, int) override {}
    bool confirm(const QString&) override { return true; }
};

void BM_ReadWorkbook(benchmark::State& state) {
    const QString& path = workbookPath();
    qint64 rows = 0;
    for (auto _ : state) {
        QString error;
        auto book = Workbook::open(path, &error);
        // A null book skips openSheet, and a workbook without sheets asks for an empty name;
        // either way the benchmark is skipped with the reader's error.
        auto sheet = book ? book->openSheet(book->sheetNames().value(0), &error) : nullptr;
        if (!sheet) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        SheetRow row;
        while (sheet->next(row)) {
            ++rows;
        }
    }
    // kIsRate divides the summed rows by the measured time, so 100000 rows in 0.5 s show as 200000
    // rows/s.
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

// The same rows as CSV, quoted, with the sheet's header.
QString csvPath() {
    // Cached the same way as workbookPath. The rows come from our reader, so the CSV holds exactly
    // what the reader yields from the workbook.
    static QTemporaryDir dir;
    static QString path;
    if (!path.isEmpty()) {
        return path;
    }
    QString error;
    auto book = Workbook::open(workbookPath(), &error);
    auto sheet = book ? book->openSheet(book->sheetNames().value(0), &error) : nullptr;
    if (!sheet) {
        return {};
    }
    QFile file(dir.filePath(QStringLiteral("books.csv")));
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    const auto line = [&file](const QStringList& cells) {
        QStringList quoted;
        // The cell is taken by value, so replace changes a copy and not the row. Each cell is
        // wrapped in double quotes with inner quotes doubled, so a"b becomes "a""b".
        for (QString c : cells) {
            quoted << QLatin1Char('"') + c.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        }
        file.write((quoted.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8());
    };
    QStringList header;
    for (const ImportColumn& c : importColumns(ImportTarget::Books, {})) {
        header << c.sheetColumn;
    }
    line(header);
    SheetRow row;
    while (sheet->next(row)) {
        line(row.cells);
    }
    file.close();
    // The path is set only after every row is written; the early returns leave it empty, and the
    // caller then skips with "no CSV".
    path = file.fileName();
    return path;
}

// The shell imports the CSV into a new table of the library file, one transaction.
void BM_Sqlite3ShellImportCsv(benchmark::State& state) {
    const QString csv = csvPath();
    // The library holds no books, readers or loans, so the shell's table lands in a file that
    // otherwise holds only what makeBenchLibrary creates.
    db::GeneratorOptions empty;
    empty.books = 0;
    empty.readers = 0;
    empty.loans = 0;
    bench::BenchLibrary lib =
        bench::makeBenchLibrary(db::Engine::Sqlite, QStringLiteral("bench_maintenance"), empty, false);
    if (csv.isEmpty() || !lib.db || !lib.dir) {
        state.SkipWithError(csv.isEmpty() ? "no CSV" : qPrintable(lib.error));
        return;
    }
    const QString file = lib.dir->filePath(QStringLiteral("bookdata.dat"));
    qint64 rows = 0;
    double wall = 0;
    double processor = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The reading is taken before the start. The child's time joins RUSAGE_CHILDREN only once
        // waitForFinished has reaped it, so the difference is this one shell.
        const double before = processorSeconds(RUSAGE_CHILDREN);
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"), {file});
        // The commands go in on standard input. .import into a table that does not exist creates
        // it, naming its columns after the CSV's first line, and the count is printed so the rows
        // can be summed. Closing the write channel gives the shell end of input, so it exits.
        shell.write(QStringLiteral(".import --csv '%1' 导入书籍\nselect count(*) from 导入书籍;\n").arg(csv).toUtf8());
        shell.closeWriteChannel();
        // Ten minutes at most. A timeout, a failed start or a nonzero exit all end the benchmark.
        if (!shell.waitForFinished(600000) || shell.exitCode() != 0) {
            state.SkipWithError("sqlite3 did not run (apt-get install sqlite3)");
            return;
        }
        // A count that cannot be parsed adds 0.
        rows += shell.readAllStandardOutput().trimmed().toLongLong();
        processor += processorSeconds(RUSAGE_CHILDREN) - before;
        wall += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        // Manual time is the iteration's wall time, including the shell's start. The drop below
        // comes after it and is not counted.
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        // Dropping the table makes the next iteration's .import create it anew instead of
        // appending to it.
        QProcess::execute(QStringLiteral("sqlite3"), {file, QStringLiteral("drop table 导入书籍")});
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    // A plain quotient, not a rate counter: rows over the shell's processor seconds.
    state.counters["rows/cpu-s"] = static_cast<double>(rows) / processor;
    g_shell = {static_cast<double>(rows) / wall, static_cast<double>(rows) / processor};
}

void BM_OpenpyxlReadOnly(benchmark::State& state) {
    const QString& path = workbookPath();
    // iter_rows also yields the header row, so the script prints n - 1 as the data rows.
    const QString script = QStringLiteral("import sys, openpyxl\n"
                                          "wb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
                                          "n = 0\n"
                                          "for row in wb.worksheets[0].iter_rows(values_only=True):\n"
                                          "    n += 1\n"
                                          "print(n - 1)\n");
    qint64 rows = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess python;
        // The script goes in through -c, and the workbook path becomes sys.argv[1].
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
        if (!python.waitForFinished(600000) || python.exitCode() != 0) {
            state.SkipWithError("python3 with openpyxl did not run (apt-get install python3-openpyxl)");
            return;
        }
        rows += python.readAllStandardOutput().trimmed().toLongLong();
        // The time includes the interpreter's start and the openpyxl import.
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

// Makes an empty library on the given engine, imports the whole workbook once per iteration and
// empties the table between iterations. It returns wall and processor rates, or zeros when the
// benchmark was skipped.
Rates importBench(benchmark::State& state, db::Engine engine) {
    const QString& path = workbookPath();
    db::GeneratorOptions empty;
    empty.books = 0;
    empty.readers = 0;
    empty.loans = 0;
    bench::BenchLibrary lib = bench::makeBenchLibrary(engine, QStringLiteral("bench_maintenance"), empty, false);
    if (!lib.db) {
        state.SkipWithError(qPrintable(lib.error));
        return {};
    }
    qint64 rows = 0;
    double wall = 0;
    double processor = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // RUSAGE_SELF counts every thread of this process. Work done in another process, such as
        // the PostgreSQL server, is in the wall figure but not in this one.
        const double before = processorSeconds(RUSAGE_SELF);
        QString error;
        // The workbook is opened again in each iteration, so opening it counts as part of the
        // import.
        auto book = Workbook::open(path, &error);
        Silent prompts;
        const ImportOutcome out = importSheet(*lib.db, *book, book->sheetNames().value(0), ImportTarget::Books,
                                              NumberWidths{8, 5, 5}, prompts);
        // Any outcome but Committed ends the benchmark; the first notice, if there is one, becomes
        // the error text.
        if (out.result != ImportOutcome::Result::Committed) {
            state.SkipWithError(out.notices.empty() ? "import failed" : qPrintable(out.notices.front().text));
            return {};
        }
        rows += out.imported;
        // Both totals are taken before the delete, so emptying the table is left out of the rates.
        // PauseTiming also leaves it out of the benchmark's own time.
        processor += processorSeconds(RUSAGE_SELF) - before;
        wall += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        // Each iteration then imports into an empty table again.
        lib.db->exec(QStringLiteral("DELETE FROM 书籍资料"));
        state.ResumeTiming();
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    state.counters["rows/cpu-s"] = static_cast<double>(rows) / processor;
    return {static_cast<double>(rows) / wall, static_cast<double>(rows) / processor};
}

void BM_ImportBooks_Sqlite(benchmark::State& state) {
    g_import = importBench(state, db::Engine::Sqlite);
}

void BM_ImportBooks_Postgres(benchmark::State& state) {
    // Without a host the benchmark is skipped. Its returned rates are not stored, so main compares
    // only the SQLite import.
    if (qEnvironmentVariable("LENDORA_TEST_PG_HOST").isEmpty()) {
        state.SkipWithError("no server (LENDORA_TEST_PG_HOST)");
        return;
    }
    importBench(state, db::Engine::Postgres);
}

} // namespace

// Benchmarks run in this order with fixed iteration counts. The workbook and CSV caches are filled
// before each timing loop starts, so writing them is never timed. Those that start a child set
// their own iteration time (UseManualTime).
BENCHMARK(BM_ReadWorkbook)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OpenpyxlReadOnly)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ImportBooks_Sqlite)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_Sqlite3ShellImportCsv)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_ImportBooks_Postgres)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Both the SQLite import and the shell must have finished. A ratio above 1 means the import
    // handled more rows per second than the shell.
    if (g_import.wall > 0 && g_shell.wall > 0) {
        std::printf("Import on SQLite against the sqlite3 shell's .import, same run (rows/s):\n"
                    "  wall:      import %.0f, .import %.0f, ratio %.2f\n"
                    "  processor: import %.0f, .import %.0f, ratio %.2f\n",
                    g_import.wall, g_shell.wall, g_import.wall / g_shell.wall, g_import.processor, g_shell.processor,
                    g_import.processor / g_shell.processor);
    }
    return 0;
}
