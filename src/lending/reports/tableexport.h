#pragma once

#include "db/database.h"
#include "lending/reports/listprinter.h"
#include "lending/reports/tablesource.h"

#include <optional>

namespace lendora::reports {

enum class ExportFormat { Xlsx, Csv, Pdf };

// "xlsx", "csv", "pdf" (any case), or the suffix of a file name.
std::optional<ExportFormat> exportFormatFromName(const QString& name);
QString exportFormatSuffix(ExportFormat format);

// The file name the save dialog proposes for a list: its title as a bare name in the folder the
// operator picks. Path separators, characters a file name cannot hold and control characters become
// "_", and the name is kept short enough for any file system; an empty title gives "列表".
QString exportFileName(const QString& title);

// The path the export writes after the save dialog: a suffix the export knows, typed by the
// operator, chooses the format and stays; any other name gets the suffix of the chosen file type,
// and so does the proposed name left as it was (its suffix was not the operator's choice).
QString exportPathWithSuffix(const QString& typed, ExportFormat chosen, const QString& proposedName = {});

// The outcome of an export. Every export writes beside the target and gives the file the target's
// name only when it is whole: a failed or cancelled export leaves an older file of that name as it
// was and no new one.
struct ExportOutcome {
    bool ok = false;
    bool cancelled = false; // the operator stopped it; no file was left behind
    QString error;          // the operator's message when not ok
    qint64 rows = 0;
    explicit operator bool() const { return ok; }
};

// A workbook with one sheet named after the title: the column titles in the first row (bold, the
// row frozen), then the rows: numbers and money as numbers ("0.00" for money), dates as dates,
// everything else as text, so codes with leading zeros stay as they are. Rows are streamed.
ExportOutcome exportXlsx(const TableSource& source, const QString& title, const QString& path);

// UTF-8 with a byte-order mark (so spreadsheet programs read the Chinese), comma-separated, CRLF,
// quoted where needed. A text cell that a spreadsheet would take for a formula ("=", "+", "@", or
// "-" not followed by a number) starts with "'".
ExportOutcome exportCsv(const TableSource& source, const QString& path);

// The printed list of ListPrinter as a PDF on A4 (across the page when the columns need it). Fonts
// are measured through the GUI application; without one (a tool started without it) the export is
// refused before any file is made.
ExportOutcome exportPdf(const TableSource& source, const ListPrintJob& job, const QString& path);

ExportOutcome exportTable(const TableSource& source, ExportFormat format, const ListPrintJob& job, const QString& path);

// The scheduled export: the whole result of a read-only statement. Anything but a single query is
// refused, and the statement runs where the engine refuses writes (a read-only transaction on the
// server, query_only on the embedded file).
ExportOutcome exportStatement(db::Database& db, const QString& statement, const QString& title, ExportFormat format,
                              const QString& path, const QString& operatorName = {});

} // namespace lendora::reports
