#pragma once

#include <QChar>
#include <QStringList>

namespace catalix::marc {

// MARC dialect of a record: decides which tags are control fields and which definition table applies.
enum TMarcCategory { mcUnKnown, mcCNMarc, mcUSMarc };

// Unit in which the lengths and offsets of an ISO 2709 record are counted. TcAnsi counts bytes of
// code page 936 (GBK) on every platform, never the machine's locale. TcMarc8 has no conversion and
// is treated as TcUnicode.
enum TMarcCode { TcAnsi, TcUnicode, TcUtf8, TcMarc8 };

// Document kind kept with a record (Chinese book, Chinese periodical, Western book, Western
// periodical, automatic). Nothing reads it back; it travels with the record.
enum TNewWxlx { NwCnBook, NwCnMag, NwUsBook, NwUsMag, NwAuto };

using TStrArr = QStringList;

inline constexpr QChar SubFieldDelimiter{0x1F};
inline constexpr QChar FieldTerminator{0x1E};
inline constexpr QChar RecordTerminator{0x1D};

inline constexpr int LeaderLength = 24;
inline constexpr int DirectoryEntryLength = 12;
inline constexpr int MaxFieldLength = 9999;
inline constexpr int MaxRecordLength = 99999;

// Leaders given to a new record; only positions 6-12 and 18-24 survive writing.
inline constexpr char16_t CnMarcLeaderTemplate[] = u"00423nam0 2200229   450 ";
inline constexpr char16_t UsMarcLeaderTemplate[] = u"00357cam  2200205 a 4500";

} // namespace catalix::marc
