#pragma once

// The reading of an .xls workbook (BIFF5, Excel 95, or BIFF8, Excel 97 to 2003) for lendora-xlsread:
// the compound file around the workbook stream, its records and the cells of one worksheet, written
// as the answer lending/maintenance/xlsanswer.h describes.
#include <QByteArray>
#include <QString>

namespace lendora::maintenance::xlsread {

// Reads the workbook at `path`: its sheet names and, for a sheet index of 0 or more, the cells of
// that worksheet. The answer goes to *answer only when the whole of it could be made; the result is
// an xlsanswer::ExitCode (Ok, or why the file cannot be read).
int readWorkbook(const QString& path, long sheet, QByteArray* answer);

} // namespace lendora::maintenance::xlsread
