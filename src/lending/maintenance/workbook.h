#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace lendora::maintenance {

// How cell values come out as text.
enum class CellValues {
    // As the import reads them: numbers as a spreadsheet shows them in a general cell (whole numbers
    // as written, others to 15 significant digits), booleans "True"/"False".
    Import,
    // Numbers in their shortest exact form, booleans "TRUE"/"FALSE"; what `lendoractl sheet dump`
    // prints and scripts compare.
    Exact,
};

// One data row of a worksheet: its row number in the worksheet (counted from 1) and its cells in the
// order of the header's columns, as text. Numbers come as written ("123", "12.5"); a number in a
// date or time format as "yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss" or, under one day, "hh:mm:ss"; in an
// elapsed-time format ([h]:mm:ss) as hours:mm:ss with the days in the hours; yes/no cells as
// "True"/"False"; error cells as their text ("#N/A"); empty cells as empty text.
struct SheetRow {
    int sheetRow = 0;
    QStringList cells;
};

// Reads the rows of one worksheet front to back. The first row that holds a value names the columns
// (an unnamed column is "F" + its position, as the spreadsheet drivers call it); every further row
// up to the last used one is a data row, blank ones included. A worksheet with no value at all has
// no columns and no rows.
class SheetCursor {
public:
    virtual ~SheetCursor() = default;
    Q_DISABLE_COPY_MOVE(SheetCursor)

    const QStringList& columns() const { return m_columns; }
    // The position of a column in the rows, or -1. Names match exactly, as the import reads them.
    int columnIndex(const QString& name) const { return static_cast<int>(m_columns.indexOf(name)); }
    // The number of data rows (the used rows under the header).
    int rowCount() const { return m_rowCount; }
    // The next row; false at the end, or when the worksheet could not be read further (error()).
    virtual bool next(SheetRow& row) = 0;
    const QString& error() const { return m_error; }

protected:
    SheetCursor() = default;
    QStringList m_columns;
    int m_rowCount = 0;
    QString m_error;
};

// A workbook opened for reading: .xlsx (Office Open XML) or .xls (BIFF, Excel 95 to 2003). Which
// one is decided by the file's first bytes, not its name. Damaged or foreign files give an error,
// never a crash.
class Workbook {
public:
    virtual ~Workbook() = default;
    Q_DISABLE_COPY_MOVE(Workbook)

    // Null with *error set when the file cannot be read as a workbook.
    static std::unique_ptr<Workbook> open(const QString& path, QString* error);

    const QString& path() const { return m_path; }
    const QStringList& sheetNames() const { return m_sheets; }
    // The rows of a worksheet from the start; null with *error set when it cannot be read.
    std::unique_ptr<SheetCursor> openSheet(const QString& name, QString* error) { return open(name, false, error); }
    // Every row of a worksheet that holds a value, nothing taken as a header: each row's cells at
    // their columns from the first, as far as its last value reaches, values in CellValues::Exact
    // form. columns() is empty. Null with *error set when the worksheet cannot be read.
    std::unique_ptr<SheetCursor> openCells(const QString& name, QString* error) { return open(name, true, error); }

protected:
    Workbook() = default;
    virtual std::unique_ptr<SheetCursor> open(const QString& name, bool cells, QString* error) = 0;
    QString m_path;
    QStringList m_sheets;
};

// Writes a small .xlsx workbook: one worksheet per entry, text cells (a cell whose text is a plain
// whole or decimal number is written as a number). For the templates, tests and benchmarks.
struct SheetData {
    QString name;
    QList<QStringList> rows; // the header first
};
bool writeWorkbook(const QString& path, const QList<SheetData>& sheets, QString* error);

} // namespace lendora::maintenance
