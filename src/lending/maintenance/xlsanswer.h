#pragma once

// What lendora-xlsread, the child program that reads .xls files through FreeXL, answers on its
// standard output, and how the desk decodes it. FreeXL trusts lengths stated in a damaged file and
// can fault inside freexl_open however carefully the file is checked first, so it never runs inside
// a desk: a fault there ends only the child.
//
// The answer, all numbers little-endian, texts as a 32-bit byte count and UTF-8:
//   "LXR1", sheet count (u32), the sheet names,
//   0 (nothing more) or 1 and one worksheet: rows (u32), columns (u16), then row by row every cell as
//   a type byte and its value (Empty: nothing; Int: i32; Double: IEEE 754 bits as u64; Text: text),
//   "END1" and nothing after it.
// When the child cannot read the file it writes nothing and ends with one of the exit codes below.
#include "lending/maintenance/workbook.h"

#include <QByteArrayView>
#include <QList>
#include <QStringList>

namespace lendora::maintenance::xlsanswer {

inline constexpr char kMagic[] = "LXR1";
inline constexpr char kEnd[] = "END1";

enum CellType : quint8 { Empty = 0, Int = 1, Double = 2, Text = 3 };

enum ExitCode : int {
    Ok = 0,
    Usage = 1,
    Unreadable = 2,          // not a workbook FreeXL can (safely) open
    DirectoryUnreadable = 3, // the sheet list cannot be read
    NoSuchSheet = 4,
    SheetUnreadable = 5,
};

struct Answer {
    QStringList sheets;
    bool hasSheet = false;
    QStringList header;   // the first row, unnamed columns named as the import expects
    QList<SheetRow> rows; // the rows under it
};

// Decodes a complete answer; false for anything malformed, truncated or with bytes after its end.
bool decode(QByteArrayView bytes, Answer* answer);

} // namespace lendora::maintenance::xlsanswer
