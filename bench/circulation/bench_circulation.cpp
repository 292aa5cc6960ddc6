// Lending one item and taking it back at the desk, against the bare transactions of the same
// writes, on a generated library; both engines.
//
//   LENDORA_BENCH_BOOKS / _READERS / _LOANS   library size (default 100000 / 20000 / 500000;
//                                             the full figure is 1000000 / 200000 / 5000000)
//   LENDORA_TEST_PG_HOST/PORT/USER/DATABASE    the server (bench/run.sh starts a throwaway one)
#include "db/bootstrap.h"
#include "db/clock.h"
#include "db/generator.h"
#include "lending/circulation/circulationservice.h"
#include "lending/circulation/lendingdesk.h"
#include "lending/circulation/returndesk.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

using namespace lendora;
using namespace lendora::db;
using circulation::ItemKind;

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
    qint64 loans = 0;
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
    options.openLoanShare = 0.0; // every copy on the shelf: any book can be lent
    ConnectionConfig config;
    config.engine = engine;
    if (engine == Engine::Sqlite) {
        lib.dir = std::make_unique<QTemporaryDir>();
        config.filePath = lib.dir->filePath(QStringLiteral("bookdata.dat"));
        config.createIfMissing = true;
    } else {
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
        admin.value()->exec(QStringLiteral("DROP SCHEMA IF EXISTS bench_circulation CASCADE"));
        admin.value()->exec(QStringLiteral("CREATE SCHEMA bench_circulation"));
        config.schema = QStringLiteral("bench_circulation");
    }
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
    if (auto made = generateLibrary(*lib.db, options); !made) {
        lib.error = made.error().description;
        return lib;
    }
    // Generous limits and valid cards: the benchmark measures the work, not the refusals.
    lib.db->exec(QStringLiteral("UPDATE 读者类型 SET 书籍借出册数 = 1000, 无限制 = ?"), {true});
    lib.db->exec(QStringLiteral("UPDATE 读者资料 SET 有效日期 = ?, 读者状态 = '正常'"),
                 {QDate::currentDate().addYears(5)});
    lib.db->exec(QStringLiteral("ANALYZE"));
    lib.books = options.books;
    lib.readers = options.readers;
    lib.loans = options.loans;
    lib.bookWidth = std::max(8, static_cast<int>(QString::number(lib.books).size()));
    lib.readerWidth = std::max(5, static_cast<int>(QString::number(lib.readers).size()));
    return lib;
}

Library& library(Engine engine) {
    static std::map<Engine, Library> libraries;
    auto it = libraries.find(engine);
    if (it == libraries.end()) {
        it = libraries.emplace(engine, makeLibrary(engine)).first;
    }
    return it->second;
}

QString number(qint64 n, int width) {
    return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
}

// The desk: reader lookup, item checks, save; then the return the same way.
void deskLendAndReturn(benchmark::State& state, Engine engine) {
    Library& lib = library(engine);
    if (!lib.db) {
        state.SkipWithError(qPrintable(lib.error));
        return;
    }
    SystemClock clock;
    circulation::CirculationService service(*lib.db, clock, QStringLiteral("bench"), false);
    std::mt19937 rng(3);
    for (auto _ : state) {
        const QString reader = number(static_cast<qint64>(rng() % lib.readers) + 1, lib.readerWidth);
        const QString book = number(static_cast<qint64>(rng() % lib.books) + 1, lib.bookWidth);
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
    Library& lib = library(engine);
    if (!lib.db) {
        state.SkipWithError(qPrintable(lib.error));
        return;
    }
    Database& db = *lib.db;
    std::mt19937 rng(5);
    const QDate today = QDate::currentDate();
    for (auto _ : state) {
        const QString reader = number(static_cast<qint64>(rng() % lib.readers) + 1, lib.readerWidth);
        const QString book = number(static_cast<qint64>(rng() % lib.books) + 1, lib.bookWidth);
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
