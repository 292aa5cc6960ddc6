#pragma once

// What lendora-xlsread, the child program that reads .xls files, answers on its standard output, and
// how the desk decodes it. Reading a damaged file is risky work, so it never runs inside a desk:
// whatever goes wrong there ends only the child.
//
// The answer, all numbers little-endian, texts as a 32-bit byte count and UTF-8:
//   "LXR2", sheet count (u32), the sheet names,
//   0 (nothing more) or 1 and one worksheet: the date system (u8, 1 for 1904), the cell count (u32),
//   then every cell that holds a value, by row and then column, each once: row (u32, from 0), column
//   (u16, from 0), a type byte and its value (Number: IEEE 754 bits as u64 and the kind of its number
//   format, numberformat.h; Text and Error: text; Boolean: u8 0 or 1),
//   "END1" and nothing after it.
// When the child cannot read the file it writes nothing and ends with one of the exit codes below.
#include "lending/maintenance/workbook.h"

#include <QByteArrayView>
#include <QList>
#include <QStringList>

namespace lendora::maintenance::xlsanswer {

inline constexpr char kMagic[] = "LXR2";
inline constexpr char kEnd[] = "END1";

enum CellType : quint8 { Empty = 0, Number = 2, Text = 3, Boolean = 4, Error = 5 };

enum ExitCode : int {
    Ok = 0,
    Usage = 1,
    Unreadable = 2,          // not a workbook the child can read
    DirectoryUnreadable = 3, // the sheet list cannot be read
    NoSuchSheet = 4,
    SheetUnreadable = 5,
    Encrypted = 6, // the workbook is protected by a password
};

struct Answer {
    QStringList sheets;
    bool hasSheet = false;
    // The worksheet's rows that hold a cell, in order, each as long as its last cell reaches; values
    // as text in the form asked for.
    QList<SheetRow> rows;
};

// Decodes a complete answer; false for anything malformed, truncated or with bytes after its end.
bool decode(QByteArrayView bytes, Answer* answer, CellValues values = CellValues::Import);

} // namespace lendora::maintenance::xlsanswer
