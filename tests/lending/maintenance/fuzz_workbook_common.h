#pragma once

// What the workbook fuzzers do with a file once it is on disk: open it the way the import does and
// read every worksheet to its end, as the import and as the dump read it. Reading may refuse, never
// crash; rows are capped so that a sheet claiming a million blank rows does not look like a hang.
#include "lending/maintenance/workbook.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

namespace fuzzworkbook {

inline const QTemporaryDir& scratch() {
    static const QTemporaryDir dir;
    return dir;
}

inline void readAll(const QString& path) {
    using namespace lendora::maintenance;
    QString error;
    const std::unique_ptr<Workbook> book = Workbook::open(path, &error);
    if (!book) {
        if (error.isEmpty()) {
            std::abort(); // a refusal always says why
        }
        return;
    }
    for (const QString& name : book->sheetNames()) {
        QString sheetError;
        const std::unique_ptr<SheetCursor> cursor = book->openSheet(name, &sheetError);
        if (!cursor) {
            if (sheetError.isEmpty()) {
                std::abort();
            }
            continue;
        }
        SheetRow row;
        for (int i = 0; i < 20000 && cursor->next(row); ++i) {
            if (row.cells.size() != cursor->columns().size()) {
                std::abort(); // every row is cut or padded to the header
            }
            (void)cursor->columnIndex(row.cells.value(0));
        }
        // The dump's reading: rows in order, each ending in a value.
        const std::unique_ptr<SheetCursor> cells = book->openCells(name, &sheetError);
        int last = 0;
        for (int i = 0; cells && i < 20000 && cells->next(row); ++i) {
            if (row.sheetRow <= last || row.cells.isEmpty() || row.cells.constLast().isEmpty()) {
                std::abort();
            }
            last = row.sheetRow;
        }
    }
}

inline void writeFile(const QString& path, const char* data, qsizetype size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::abort();
    }
    file.write(data, size);
}

} // namespace fuzzworkbook
