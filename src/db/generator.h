#pragma once

#include "db/database.h"

#include <functional>

namespace lendora::db {

// A synthetic library for benchmarks and load tests: books with one copy each, readers, closed loans
// spread over the past years and open loans that keep every copy count consistent.
struct GeneratorOptions {
    qint64 books = 1000;
    qint64 readers = 200;
    qint64 loans = 5000;
    double openLoanShare = 0.02; // open loans as a share of the books, at most one per book
    quint32 seed = 20261212;
    QDate today = QDate::currentDate();
};

struct GeneratorResult {
    qint64 books = 0;
    qint64 readers = 0;
    qint64 loans = 0;
    qint64 openLoans = 0;
};

// Inserts in one transaction per table in large batches; progress(done, total) after each batch.
DbResult<GeneratorResult> generateLibrary(Database& db, const GeneratorOptions& options,
                                          const std::function<void(qint64, qint64)>& progress = {});

} // namespace lendora::db
