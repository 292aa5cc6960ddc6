#pragma once

#include "db/database.h"
#include "db/generator.h"

#include <QTemporaryDir>

#include <memory>

namespace lendora::bench {

// A generated library for the database benchmarks, on the embedded engine (a temporary file, or
// LENDORA_BENCH_DB to reuse one made by "lendoractl gen") or in a schema of its own on the server
// (LENDORA_TEST_PG_HOST/PORT/USER/DATABASE; bench/run.sh starts a throwaway one).
struct BenchLibrary {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<db::Database> db;
    qint64 books = 0;
    qint64 readers = 0;
    qint64 loans = 0;
    int bookWidth = 8;
    int readerWidth = 5;
    QString error; // why there is no database

    QString bookNumber(qint64 n) const { return QStringLiteral("%1").arg(n, bookWidth, 10, QLatin1Char('0')); }
    QString readerNumber(qint64 n) const { return QStringLiteral("%1").arg(n, readerWidth, 10, QLatin1Char('0')); }
};

// The library size from LENDORA_BENCH_BOOKS / _READERS / _LOANS (default 100000 / 20000 / 500000;
// the full figure is 1000000 / 200000 / 5000000). LENDORA_BENCH_SQLITE_SYNC sets the embedded
// engine's synchronous mode (FULL, as the desk runs, by default).
db::GeneratorOptions benchSizes();

// `schema` names the server schema (dropped and made again); `reuseFile` lets LENDORA_BENCH_DB
// stand in for a generated file.
BenchLibrary makeBenchLibrary(db::Engine engine, const QString& schema, const db::GeneratorOptions& options,
                              bool reuseFile);

} // namespace lendora::bench
