// The book search by a title fragment (the window's 1000-row rule) and the loan statistics over a
// year, on a generated library; both engines. Both read each table once: the time grows with the
// library, never with its square.
//
// loanStatisticsYearVsClient measures the year's loan statistics on a library of 5M loans against
// the single SQL statement that computes the same figures, run by the engine's own command-line
// client (sqlite3, psql) on the same data in the same run; it prints both and their ratio. The
// library is generated once and kept beside this program (an embedded file and a pg_dump archive
// that later runs restore).
//
//   LENDORA_BENCH_BOOKS / _READERS / _LOANS   library size (default 100000 / 20000 / 500000;
//                                             the full figure is 1000000 / 200000 / 5000000)
//   LENDORA_BENCH_STATS_LOANS                  loans of the statistics library (default 5000000)
//   LENDORA_TEST_PG_HOST/PORT/USER/DATABASE    the server (bench/run.sh starts a throwaway one)
#include "bench/support/benchlibrary.h"
#include "db/bootstrap.h"
#include "db/upgrade.h"
#include "lending/reports/searchservice.h"
#include "lending/reports/statistics.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>

using namespace lendora;
using namespace lendora::db;
using namespace lendora::reports;
using lendora::bench::BenchLibrary;

namespace {

// One library per engine, built on first request and kept in a function-local static map for the
// rest of the run; a library whose build failed stays in the map, so later cases skip with the
// same error and no rebuild is tried.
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
    // One character as the title fragment.
    criteria.title = QStringLiteral("史");
    // Built once outside the loop, so each iteration times only runSearch against the database.
    const SearchStatement s = bookSearch(lib.db->dialect(), criteria);
    for (auto _ : state) {
        const SearchOutcome outcome = runSearch(*lib.db, s, bookSearchTexts());
        benchmark::DoNotOptimize(outcome.kind);
    }
    // Reported so timings can be compared across library sizes.
    state.counters["books"] = static_cast<double>(lib.books);
}

void loanStatisticsYear(benchmark::State& state, Engine engine) {
    BenchLibrary& lib = library(engine);
    if (!lib.db) {
        state.SkipWithError(qPrintable(lib.error));
        return;
    }
    // Computed once from the current time, so every iteration asks for the same year.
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

// --- The year's loan statistics against the engine's client -------------------------------------

qint64 statsLoans() {
    bool ok = false;
    // Text that is not a whole number leaves ok false; such text, and zero or a negative value,
    // all fall back to 5000000.
    const qint64 v = qEnvironmentVariable("LENDORA_BENCH_STATS_LOANS").toLongLong(&ok);
    return ok && v > 0 ? v : 5000000;
}

db::GeneratorOptions statsSizes() {
    db::GeneratorOptions options;
    options.loans = statsLoans();
    // For 5000000 loans this gives 1000000 books and 200000 readers; a small loan count falls back
    // to the floors of 100 books and 20 readers.
    options.books = std::max<qint64>(100, options.loans / 5);
    options.readers = std::max<qint64>(20, options.loans / 25);
    return options;
}

// The loan count is part of the name, so 5000000 loans give stats-library-5000000.dat beside the
// program, and another LENDORA_BENCH_STATS_LOANS builds and keeps a library of its own instead of
// reusing one of a different size.
QString cachePath(const QString& suffix) {
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("stats-library-%1.%2").arg(statsLoans()).arg(suffix));
}

// The server schema used for generation, pg_dump -n, the DROP before a restore, Database::open and
// psql's search_path.
const QString kStatsSchema = QStringLiteral("bench_stats");

struct StatsLibrary {
    std::unique_ptr<Database> db;
    // The connection the client processes reuse: for the embedded engine only filePath is set, for
    // the server host, port, user, database and schema.
    ConnectionConfig config;
    QString error;
};

QString pgBin(const QString& tool) {
    const QString fromEnv = qEnvironmentVariable("PGBIN");
    // When PGBIN is empty the bare tool name is started, and QProcess looks it up through PATH.
    return fromEnv.isEmpty() ? tool : QDir(fromEnv).filePath(tool);
}

// No password is passed; the tools connect with whatever authentication the server accepts for
// this user.
QStringList pgConnectionArgs(const ConnectionConfig& c) {
    return {QStringLiteral("-h"), c.host, QStringLiteral("-p"), QString::number(c.port),
            QStringLiteral("-U"), c.user, QStringLiteral("-d"), c.databaseName};
}

// Runs a tool to its end; its error output, or an empty string when it succeeded.
QString runTool(const QString& program, const QStringList& args, const QByteArray& input = {},
                QByteArray* output = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted()) {
        return program + QStringLiteral(" does not start");
    }
    // The script goes to standard input and the channel is then closed, so sqlite3 or psql reaches
    // end of input after the last statement and exits.
    p.write(input);
    p.closeWriteChannel();
    // -1 waits with no time limit, so a long restore or a slow statement over millions of rows is
    // never cut off.
    p.waitForFinished(-1);
    // Standard output is read before the exit check, so it comes back to the caller even when the
    // tool fails.
    if (output) {
        *output = p.readAllStandardOutput();
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        return program + QStringLiteral(": ") + QString::fromUtf8(p.readAllStandardError());
    }
    return {};
}

// The embedded library: the kept file, or a new one generated under a temporary name and moved
// into place when complete.
StatsLibrary sqliteStatsLibrary() {
    StatsLibrary lib;
    const QString path = cachePath(QStringLiteral("dat"));
    // A kept file is reused as it is. A new one is built under ".new" and renamed only once
    // complete, so an interrupted generation never leaves a partial library at path.
    if (!QFileInfo::exists(path)) {
        const QString building = path + QStringLiteral(".new");
        // Removes any ".new" file left by an interrupted earlier run.
        QFile::remove(building);
        {
            ConnectionConfig config;
            config.filePath = building;
            config.createIfMissing = true;
            auto opened = Database::open(config);
            if (!opened) {
                lib.error = opened.error().description;
                return lib;
            }
            std::unique_ptr<Database> db = opened.take();
            // Generation skips syncing to disk after each write.
            db->exec(QStringLiteral("PRAGMA synchronous=OFF"));
            NewDatabaseOptions create;
            create.adminPassword = QStringLiteral("bench");
            if (DbStatus s = createLibraryDatabase(*db, create); !s) {
                lib.error = s.error.description;
                return lib;
            }
            if (auto made = generateLibrary(*db, statsSizes()); !made) {
                lib.error = made.error().description;
                return lib;
            }
            // ANALYZE collects the planner statistics. The TRUNCATE checkpoint moves the
            // write-ahead log into the main file, and journal_mode=DELETE drops the log, so the
            // single .dat file holds the whole library when it is moved.
            db->exec(QStringLiteral("ANALYZE"));
            db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            db->exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        if (!QFile::rename(building, path)) {
            lib.error = QStringLiteral("cannot move the generated library to ") + path;
            return lib;
        }
    }
    // Only the file path is set; every other connection setting keeps its default.
    lib.config.filePath = path;
    auto opened = Database::open(lib.config);
    if (!opened) {
        lib.error = opened.error().description;
        return lib;
    }
    lib.db = opened.take();
    // What a desk does at open: our own tables and indexes.
    if (DbStatus s = ensureOwnTables(*lib.db); !s) {
        lib.error = s.error.description;
        lib.db.reset();
        return lib;
    }
    // Run again after ensureOwnTables, so the statistics also cover any tables or indexes it has
    // just added.
    lib.db->exec(QStringLiteral("ANALYZE"));
    lib.db->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    return lib;
}

// The server library: restored from the kept pg_dump archive, or generated and then archived.
StatsLibrary postgresStatsLibrary() {
    StatsLibrary lib;
    ConnectionConfig& c = lib.config;
    c.engine = Engine::Postgres;
    c.host = qEnvironmentVariable("LENDORA_TEST_PG_HOST");
    c.port = qEnvironmentVariableIntValue("LENDORA_TEST_PG_PORT");
    c.user = qEnvironmentVariable("LENDORA_TEST_PG_USER", QStringLiteral("postgres"));
    c.databaseName = qEnvironmentVariable("LENDORA_TEST_PG_DATABASE", QStringLiteral("library_test"));
    // With no host the error is kept and every case on this engine skips with it.
    if (c.host.isEmpty()) {
        lib.error = QStringLiteral("no server (LENDORA_TEST_PG_HOST)");
        return lib;
    }
    const QString archive = cachePath(QStringLiteral("pgdump"));
    // With an archive kept, the schema is dropped and then restored with two parallel jobs; -j
    // works only on a custom-format archive, which the -Fc dump below produces.
    if (QFileInfo::exists(archive)) {
        QString failed =
            runTool(pgBin(QStringLiteral("psql")),
                    pgConnectionArgs(c) << QStringLiteral("-X") << QStringLiteral("-q") << QStringLiteral("-c")
                                        << QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(kStatsSchema));
        // The restore runs only if the drop succeeded, so the first failure is the one reported.
        if (failed.isEmpty()) {
            failed = runTool(pgBin(QStringLiteral("pg_restore")),
                             pgConnectionArgs(c) << QStringLiteral("-j") << QStringLiteral("2") << archive);
        }
        if (!failed.isEmpty()) {
            lib.error = failed;
            return lib;
        }
    } else {
        BenchLibrary made = lendora::bench::makeBenchLibrary(Engine::Postgres, kStatsSchema, statsSizes(), false);
        if (!made.db) {
            lib.error = made.error;
            return lib;
        }
        // The generating connection is closed before pg_dump reads the schema.
        made.db.reset();
        const QString building = archive + QStringLiteral(".new");
        const QString failed = runTool(pgBin(QStringLiteral("pg_dump")),
                                       pgConnectionArgs(c) << QStringLiteral("-Fc") << QStringLiteral("-n")
                                                           << kStatsSchema << QStringLiteral("-f") << building);
        // The archive appears under its real name only after a complete dump; on any failure the
        // ".new" file is removed, so the next run generates again.
        if (!failed.isEmpty() || !QFile::rename(building, archive)) {
            QFile::remove(building);
            lib.error = failed.isEmpty() ? QStringLiteral("cannot keep the archive ") + archive : failed;
            return lib;
        }
    }
    // The schema is set only now, so the connection opens into the restored or just-generated
    // schema.
    c.schema = kStatsSchema;
    auto opened = Database::open(c);
    if (!opened) {
        lib.error = opened.error().description;
        return lib;
    }
    lib.db = opened.take();
    if (DbStatus s = ensureOwnTables(*lib.db); !s) {
        lib.error = s.error.description;
        lib.db.reset();
        return lib;
    }
    // Refreshes the planner statistics after the restore or generation, before any timing.
    lib.db->exec(QStringLiteral("VACUUM ANALYZE"));
    return lib;
}

// Closed by main() while the application still exists.
std::map<Engine, StatsLibrary> g_statsLibraries;

// Built on first use for each engine; a failed build is kept too, so a second case on the same
// engine skips at once.
StatsLibrary& statsLibrary(Engine engine) {
    auto it = g_statsLibraries.find(engine);
    if (it == g_statsLibraries.end()) {
        it = g_statsLibraries.emplace(engine, engine == Engine::Sqlite ? sqliteStatsLibrary() : postgresStatsLibrary())
                 .first;
    }
    return it->second;
}

// Single statements that give every figure of the loan statistics in one row, in the order of the
// report's values; the client's best of them is the peer.
QStringList peerStatements(Engine engine, const StatisticsRange& range) {
    // The withdrawn flag is compared with false on the server and with 0 on the embedded engine.
    const QString notWithdrawn = engine == Engine::Postgres ? QStringLiteral("false") : QStringLiteral("0");
    const QString from = range.start.date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString to = rangeText(range.end);
    // A template: %1 is the table, %2 the not-withdrawn value.
    const QString held = QStringLiteral("(SELECT SUM(馆藏总量) FROM %1 WHERE 是否注销=%2)");
    const QString books = held.arg(QStringLiteral("书籍资料"), notWithdrawn);
    const QString periodicals = held.arg(QStringLiteral("期刊资料"), notWithdrawn);
    // Only %1 and %2 are filled here, with the two holdings sums; %3 and %4 are left for the book
    // and periodical loan subqueries, filled later. The columns come out as total held, books
    // held, book loans, periodicals held, periodical loans, readers, readers in the reported
    // state.
    const QString common =
        QStringLiteral("SELECT COALESCE(%1,0) + COALESCE(%2,0), COALESCE(%1,0), %3, %2, %4, "
                       "(SELECT COUNT(*) FROM 读者资料), (SELECT COUNT(*) FROM 读者资料 WHERE 读者状态='挂失')")
            .arg(books, periodicals);
    // Lent, returned and open in one pass over a loan table...
    const QString onePass =
        QStringLiteral("(SELECT COUNT(*) || ', ' || COALESCE(SUM(CASE WHEN 是否归还='已归还' THEN 1 ELSE 0 END),0) "
                       "|| ', ' || COALESCE(SUM(CASE WHEN 是否归还='未归还' THEN 1 ELSE 0 END),0) FROM %1 "
                       "WHERE 借阅日期 BETWEEN '%2' AND '%3')");
    // ...or three counts, each free to take its own index.
    const QString threeCounts = QStringLiteral(
        "(SELECT COUNT(*) FROM %1 WHERE 借阅日期 BETWEEN '%2' AND '%3') || ', ' || "
        "(SELECT COUNT(*) FROM %1 WHERE 是否归还='已归还' AND 借阅日期 BETWEEN '%2' AND '%3') || ', ' || "
        "(SELECT COUNT(*) FROM %1 WHERE 是否归还='未归还' AND 借阅日期 BETWEEN '%2' AND '%3')");
    // Index 0 is the one-pass form and index 1 the three-count form; the client_statement counter
    // reports which one won.
    QStringList statements;
    for (const QString& loans : {onePass, threeCounts}) {
        statements << common.arg(loans.arg(QStringLiteral("书籍借阅记录"), from, to),
                                 loans.arg(QStringLiteral("期刊借阅记录"), from, to));
    }
    return statements;
}

// Runs `statement` `times` times in one client session; the client's own timings in ms (start-up
// not included) and the last row it printed.
QList<double> clientTimes(const StatsLibrary& lib, const QString& statement, int times, QString* row, QString* error) {
    QByteArray script;
    QString program;
    QStringList args;
    QRegularExpression timing;
    if (lib.config.engine == Engine::Sqlite) {
        program = QStringLiteral("sqlite3");
        args << QStringLiteral("-batch") << QStringLiteral("-list") << QStringLiteral("-separator")
             << QStringLiteral(", ") << lib.config.filePath;
        // sqlite3's timer prints seconds after "Run Time: real", which are multiplied by 1000
        // below; psql's \timing already prints milliseconds.
        script = ".timer on\n";
        timing.setPattern(QStringLiteral("^Run Time: real ([0-9.]+)"));
    } else {
        program = pgBin(QStringLiteral("psql"));
        args = pgConnectionArgs(lib.config) << QStringLiteral("-X") << QStringLiteral("-q") << QStringLiteral("-A")
                                            << QStringLiteral("-t") << QStringLiteral("-F") << QStringLiteral(", ");
        // search_path lets the unqualified table names in the statement resolve to the statistics
        // schema.
        script = "SET search_path TO " + kStatsSchema.toUtf8() + ";\n\\timing on\n";
        timing.setPattern(QStringLiteral("^Time: ([0-9.]+) ms"));
    }
    // The statement is repeated within one session, so client start-up and connection happen once
    // and fall outside every printed timing.
    for (int i = 0; i < times; ++i) {
        script += statement.toUtf8() + ";\n";
    }
    QByteArray output;
    *error = runTool(program, args, script, &output);
    QList<double> ms;
    // Each line that is not a timing overwrites row, so row ends as the last result line; psql's
    // -t and -A keep headers and footers out of the output.
    for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = timing.match(line);
        if (m.hasMatch()) {
            ms << m.captured(1).toDouble() * (lib.config.engine == Engine::Sqlite ? 1000.0 : 1.0);
        } else {
            *row = line;
        }
    }
    return ms;
}

double median(QList<double> values) {
    if (values.isEmpty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // For an even count this takes the upper middle: for 10 values it returns index 5, the sixth
    // smallest.
    return values.at(values.size() / 2);
}

void loanStatisticsYearVsClient(benchmark::State& state, Engine engine) {
    StatsLibrary& lib = statsLibrary(engine);
    if (!lib.db) {
        state.SkipWithError(qPrintable(lib.error));
        return;
    }
    const StatisticsRange year = statisticsRange(RangeOption::Year, QDateTime::currentDateTime());
    const QStringList statements = peerStatements(engine, year);
    // Each iteration runs the report 5 times and each peer statement 5 times; with Iterations(3)
    // every list ends with 15 timings.
    constexpr int kRepeats = 5;
    QList<double> ours;
    QList<QList<double>> peers(statements.size());
    QStringList figures;
    for (auto _ : state) {
        for (int i = 0; i < kRepeats; ++i) {
            QElapsedTimer timer;
            timer.start();
            auto report = loanStatistics(*lib.db, year, QStringLiteral("bench"), QDate::currentDate());
            // Converts nanoseconds to milliseconds, covering the loanStatistics call alone.
            ours << static_cast<double>(timer.nsecsElapsed()) / 1e6;
            if (!report) {
                state.SkipWithError(qPrintable(report.error().description));
                return;
            }
            // Keeps the cells of the last run for the comparison with the client's row.
            figures = report.value().cells;
        }
        for (qsizetype s = 0; s < statements.size(); ++s) {
            QString row;
            QString error;
            peers[s] << clientTimes(lib, statements.at(s), kRepeats, &row, &error);
            if (!error.isEmpty()) {
                state.SkipWithError(qPrintable(error));
                return;
            }
            // The client computes what the report shows: every value after its caption.
            QStringList ourValues;
            // The cells alternate caption and value, so the odd indexes 1, 3, 5, ... hold the
            // values.
            for (qsizetype c = 1; c < figures.size(); c += 2) {
                ourValues << (figures.at(c).isEmpty() ? QStringLiteral("") : figures.at(c));
            }
            // The figures are compared as text, joined with the same ", " the client prints
            // between columns, so a formatting difference also skips the case.
            if (row != ourValues.join(QStringLiteral(", "))) {
                state.SkipWithError(qPrintable(QStringLiteral("the client computes %1, the statistics %2")
                                                   .arg(row, ourValues.join(QStringLiteral(", ")))));
                return;
            }
        }
    }
    double peer = 0;
    int best = 0;
    for (qsizetype s = 0; s < peers.size(); ++s) {
        const double m = median(peers.at(s));
        // Keeps the statement with the lowest median; on a tie the earlier one stays.
        if (s == 0 || m < peer) {
            peer = m;
            best = static_cast<int>(s);
        }
    }
    state.counters["ours_ms"] = median(ours);
    state.counters["client_ms"] = peer;
    state.counters["client_statement"] = best;
    // Above 1 the report is slower than the client's best statement; 0 when no client timing was
    // parsed.
    state.counters["ratio"] = peer > 0 ? median(ours) / peer : 0;
    state.counters["loans"] = static_cast<double>(statsLoans());
}

} // namespace

BENCHMARK_CAPTURE(bookSearchByTitle, sqlite, Engine::Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bookSearchByTitle, postgres, Engine::Postgres)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loanStatisticsYear, sqlite, Engine::Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loanStatisticsYear, postgres, Engine::Postgres)->Unit(benchmark::kMillisecond);
// Three iterations, each with 5 repeats of the report and of every client statement.
BENCHMARK_CAPTURE(loanStatisticsYearVsClient, sqlite, Engine::Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(loanStatisticsYearVsClient, postgres, Engine::Postgres)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The statistics libraries close here, before app is destroyed on return.
    g_statsLibraries.clear();
    return 0;
}
