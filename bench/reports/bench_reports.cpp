// The list window on big results: time to the first page of "select * from 书籍借阅记录" on a
// library of 1M loan rows against one of 100, the resident memory the open result adds, and the
// export of 100k rows to .xlsx in rows per second, against libxlsxwriter writing the same cells
// directly in its constant-memory mode (the rows read and typed beforehand). Embedded engine.
//
//   LENDORA_BENCH_BIG_LOANS   loans of the big library (default 1000000)
#include "db/bootstrap.h"
#include "db/generator.h"
#include "lending/reports/pagedresult.h"
#include "lending/reports/tableexport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <xlsxwriter.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

using namespace lendora;
using namespace lendora::db;
using namespace lendora::reports;

namespace {

const QString kStatement = QStringLiteral("select * from 书籍借阅记录");

// Resident memory in kB (VmRSS).
double residentKb() {
    // The path exists only on Linux; when it cannot be opened the reading is 0, and a counter
    // built from two such readings then shows 0.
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

// A generated library in its own temporary directory. db is declared after dir, so it is destroyed
// first, before the directory that holds its file is removed.
struct Library {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Database> db;
    // Holds the description of the first step that failed; empty when every step succeeded.
    QString error;
};

// Sizes follow the loan count: 1000000 loans give 100000 books and 20000 readers, while 100 loans
// fall back to the floors of 100 books and 20 readers.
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
    // Each library is a function-local static, built once on first use and kept for the whole run;
    // small is initialised on the first call whatever big is, so the first request for the big
    // library also builds the 100-loan one.
    static Library small = makeLibrary(100);
    if (!big) {
        return small;
    }
    // A missing, non-numeric or non-positive LENDORA_BENCH_BIG_LOANS reads as 0 or less and falls
    // back to 1000000 loans.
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
    // The largest rise over all iterations is kept, not the last one.
    double rise = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        const double before = residentKb();
        // A new result per iteration, so each timing covers both the open and the first page.
        PagedResult result(*lib.db);
        if (!result.open(kStatement)) {
            state.SkipWithError("open failed");
            return;
        }
        auto page = result.fetch(0, 100);
        // The page must hold min(100, rowCount) rows, so the 100-loan library must return exactly
        // 100 and a smaller result its whole count.
        if (!page || page.value().size() != std::min<qint64>(100, result.rowCount())) {
            state.SkipWithError("page failed");
            return;
        }
        // Read while result is still in scope, so the rise includes whatever the open result keeps
        // in memory.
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
    // Opened once, outside the timed loop, so every iteration times only the fetch, with the row
    // count already known.
    PagedResult result(*lib.db);
    if (!result.open(kStatement)) {
        state.SkipWithError("open failed");
        return;
    }
    // Half the row count, so 1000000 rows give offset 500000 and 100 rows give offset 50.
    const qint64 offset = std::max<qint64>(0, result.rowCount() / 2);
    for (auto _ : state) {
        auto page = result.fetch(offset, 100);
        benchmark::DoNotOptimize(page.value());
    }
    state.counters["offset"] = static_cast<double>(offset);
}

// Iterations(2) runs the export twice to the same path, the second write replacing the first;
// kIsRate divides the rows of both runs by the measured time.
void exportXlsx100k(benchmark::State& state) {
    Library& lib = library(true);
    if (!lib.db) {
        state.SkipWithError(qPrintable(lib.error));
        return;
    }
    QTemporaryDir dir;
    qint64 rows = 0;
    // Read once before both runs, so rss_rise_kB is the change across the two exports taken
    // together.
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

// The peer: the cells of the same 100k rows, typed as the export types them, written straight
// through libxlsxwriter in constant-memory mode with the same formats.
void directXlsx100k(benchmark::State& state) {
    Library& lib = library(true);
    if (!lib.db) {
        state.SkipWithError(qPrintable(lib.error));
        return;
    }
    using Cell = std::variant<std::monostate, double, lxw_datetime, std::string>;
    std::vector<std::vector<Cell>> cells;
    std::vector<std::string> titles;
    std::vector<ColumnKind> kinds;
    {
        // The scope closes the result and source before anything is timed, so only the typed cells
        // stay in memory while the writer runs.
        PagedResult result(*lib.db);
        if (!result.open(kStatement + QStringLiteral(" limit 100000"))) {
            state.SkipWithError("open failed");
            return;
        }
        ResultTableSource source(result);
        for (const ExportColumn& c : source.columns()) {
            titles.push_back(c.title.toStdString());
            kinds.push_back(c.kind);
        }
        RegularDays days;
        source.forEachRow([&](const QStringList& row) {
            std::vector<Cell> r;
            for (qsizetype c = 0; c < row.size(); ++c) {
                // A cell beyond the known columns is typed as text.
                const ColumnKind kind = c < qsizetype(kinds.size()) ? kinds[size_t(c)] : ColumnKind::Text;
                // Empty cells become monostate and are never written. A numeric kind tries a
                // number, a Date column tries a date, and any value that does not parse falls
                // through to a string.
                if (row.at(c).isEmpty()) {
                    r.emplace_back();
                } else if (const auto v = isNumericKind(kind) ? parseNumberCell(row.at(c)) : std::nullopt) {
                    r.emplace_back(*v);
                } else if (const auto d = kind == ColumnKind::Date ? parseDateCell(row.at(c), days) : std::nullopt) {
                    r.emplace_back(lxw_datetime{d->year, d->month, d->day, d->hour, d->minute, double(d->second)});
                } else {
                    r.emplace_back(row.at(c).toStdString());
                }
            }
            cells.push_back(std::move(r));
            return true;
        });
    }
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("direct.xlsx")));
    qint64 rows = 0;
    const double before = residentKb();
    for (auto _ : state) {
        lxw_workbook_options options{};
        // In constant-memory mode libxlsxwriter flushes each row when a later row is started, so
        // rows have to be written in ascending order; the loop below keeps that order.
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(path.constData(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, "loans");
        lxw_format* bold = workbook_add_format(book);
        format_set_bold(bold);
        lxw_format* money = workbook_add_format(book);
        format_set_num_format(money, "0.00");
        lxw_format* date = workbook_add_format(book);
        format_set_num_format(date, "yyyy-mm-dd");
        lxw_format* dateTime = workbook_add_format(book);
        format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
        // Titles go in row 0 in bold.
        for (size_t c = 0; c < titles.size(); ++c) {
            worksheet_write_string(sheet, 0, lxw_col_t(c), titles[c].c_str(), bold);
        }
        // Freezes the title row only, with no frozen columns.
        worksheet_freeze_panes(sheet, 1, 0);
        // Data starts at row 1, below the titles.
        lxw_row_t r = 1;
        for (const std::vector<Cell>& row : cells) {
            for (size_t c = 0; c < row.size(); ++c) {
                const auto col = lxw_col_t(c);
                if (const double* v = std::get_if<double>(&row[c])) {
                    // Only Money columns get the "0.00" format; other numbers are written with no
                    // format.
                    worksheet_write_number(sheet, r, col, *v, kinds[c] == ColumnKind::Money ? money : nullptr);
                } else if (const lxw_datetime* d = std::get_if<lxw_datetime>(&row[c])) {
                    lxw_datetime value = *d;
                    // A time of exactly 00:00:00 gets the date-only format; any other time gets
                    // date and time.
                    const bool midnight = d->hour == 0 && d->min == 0 && d->sec == 0;
                    worksheet_write_datetime(sheet, r, col, &value, midnight ? date : dateTime);
                } else if (const std::string* t = std::get_if<std::string>(&row[c])) {
                    worksheet_write_string(sheet, r, col, t->c_str(), nullptr);
                }
            }
            ++r;
        }
        // workbook_close writes the file and frees the workbook with its formats, so book is never
        // used after this call.
        if (workbook_close(book) != LXW_NO_ERROR) {
            state.SkipWithError("libxlsxwriter failed");
            return;
        }
        // Counts data rows only, not the title row.
        rows += qint64(cells.size());
    }
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    state.counters["rss_rise_kB"] = residentKb() - before;
}

} // namespace

// Each capture registers the same function under a second name, with the bool choosing the
// 100-loan or the big library.
BENCHMARK_CAPTURE(firstPage, loans_100, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(firstPage, loans_1M, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(laterPage, loans_100, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(laterPage, loans_1M, true)->Unit(benchmark::kMillisecond);
// The two export cases run exactly twice each, so the large library's cost falls on its first use
// and not on a repeated export.
BENCHMARK(exportXlsx100k)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(directXlsx100k)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    // Created before any benchmark runs and alive until main returns, so every case runs with a Qt
    // application instance in place.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
