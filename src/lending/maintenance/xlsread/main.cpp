// lendora-xlsread: reads one .xls workbook through FreeXL and writes what it holds to standard output
// in the form lending/maintenance/xlsanswer.h describes. The desks run it as a child process so that a
// damaged file which faults inside FreeXL ends this program, not the desk.
//
//   lendora-xlsread <file>            the sheet names
//   lendora-xlsread <file> <index>    the sheet names and the cells of that worksheet
#include "lending/maintenance/xlsanswer.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>

#include <freexl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;

// Under the sanitizers of the test builds: a child that ends at once leaves what FreeXL allocated,
// and a leak report would turn a good answer into a failed exit.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace {

// The shared strings of a BIFF8 workbook stream: every string's characters, formatting runs and
// extension lie within the SST record and its CONTINUE records. `records` are the data of those
// records in order.
bool sharedStringsFit(const QList<QByteArrayView>& records) {
    qsizetype record = 0;
    qsizetype at = 8; // past the two counts
    if (records.isEmpty() || records.first().size() < 8) {
        return records.isEmpty();
    }
    const auto left = [&] {
        return records.at(record).size() - at;
    };
    // Moves to the next CONTINUE record when the current one is used up.
    const auto advance = [&] {
        while (record < records.size() && at >= records.at(record).size()) {
            ++record;
            at = 0;
        }
        return record < records.size();
    };
    const auto u8 = [&](quint32* value) {
        if (!advance()) {
            return false;
        }
        *value = quint8(records.at(record)[at++]);
        return true;
    };
    const auto skip = [&](qint64 count) {
        while (count > 0) {
            if (!advance()) {
                return false;
            }
            const qint64 step = std::min<qint64>(count, left());
            at += step;
            count -= step;
        }
        return true;
    };
    const quint32 unique = quint32(quint8(records.first()[4])) | quint32(quint8(records.first()[5])) << 8 |
                           quint32(quint8(records.first()[6])) << 16 | quint32(quint8(records.first()[7])) << 24;
    for (quint32 i = 0; i < unique && advance(); ++i) {
        quint32 b0 = 0, b1 = 0, flags = 0;
        if (!u8(&b0) || !u8(&b1) || !u8(&flags)) {
            return false;
        }
        qint64 characters = b0 | b1 << 8;
        qint64 runs = 0;
        qint64 extension = 0;
        if (flags & 0x08) {
            quint32 r0 = 0, r1 = 0;
            if (!u8(&r0) || !u8(&r1)) {
                return false;
            }
            runs = r0 | r1 << 8;
        }
        if (flags & 0x04) {
            quint32 e[4] = {};
            for (quint32& byte : e) {
                if (!u8(&byte)) {
                    return false;
                }
            }
            extension = qint64(e[0] | e[1] << 8 | e[2] << 16) | qint64(e[3]) << 24;
        }
        // The characters may break into a CONTINUE record, which then starts with its own flags.
        bool wide = flags & 0x01;
        while (characters > 0) {
            if (!advance()) {
                return false;
            }
            const qint64 fit = std::min<qint64>(characters, wide ? left() / 2 : left());
            at += fit * (wide ? 2 : 1);
            characters -= fit;
            if (characters > 0) {
                if (fit == 0 && left() > 0) {
                    return false; // half a wide character at a record's end
                }
                ++record;
                at = 0;
                quint32 again = 0;
                if (!u8(&again)) {
                    return false;
                }
                wide = again & 0x01;
            }
        }
        if (!skip(runs * 4) || !skip(extension)) {
            return false;
        }
    }
    return true;
}

// FreeXL 1.0.6 trusts the lengths a damaged .xls states: it converts the name of a compound-file
// directory entry with the length the entry gives (from a 64-byte field), and copies shared strings
// with the lengths they give, reading past its buffers either way. Such a workbook is damaged anyway,
// so it is refused before FreeXL sees it. Only the header's FAT sectors are followed, and a workbook
// stream kept in the mini stream is left to FreeXL's own checks.
bool freexlCanReadSafely(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return true; // FreeXL reports the file itself
    }
    const QByteArray bytes = file.readAll();
    const auto u16 = [&bytes](qsizetype at) {
        return at >= 0 && at + 2 <= bytes.size() ? quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8) : quint16(0);
    };
    const auto u32 = [&](qsizetype at) {
        return quint32(u16(at)) | quint32(u16(at + 2)) << 16;
    };
    if (bytes.size() < 512) {
        return true;
    }
    const int shift = u16(0x1E);
    if (shift != 9 && shift != 12) {
        return true;
    }
    const qsizetype sectorSize = qsizetype(1) << shift;
    const auto sectorOffset = [&](quint32 sector) {
        return qsizetype(sector + 1) * sectorSize;
    };
    // The FAT, as far as the header's own list of FAT sectors reaches.
    QList<quint32> fat;
    const quint32 fatSectors = std::min<quint32>(u32(0x2C), 109);
    for (quint32 i = 0; i < fatSectors; ++i) {
        const quint32 sector = u32(0x4C + 4 * i);
        const qsizetype at = sectorOffset(sector);
        if (sector >= 0xFFFFFFFA || at + sectorSize > bytes.size()) {
            break;
        }
        for (qsizetype j = 0; j < sectorSize; j += 4) {
            fat.append(u32(at + j));
        }
    }
    // A chain's sectors in order; every sector at most once, so a chain that loops ends. A sector
    // outside the file breaks the chain (FreeXL would read whatever its buffer held before).
    bool broken = false;
    const auto chain = [&](quint32 sector) {
        QList<qsizetype> offsets;
        for (qsizetype steps = 0; sector < 0xFFFFFFFA && steps <= fat.size(); ++steps) {
            const qsizetype at = sectorOffset(sector);
            if (at + sectorSize > bytes.size()) {
                broken = true;
                break;
            }
            offsets.append(at);
            if (sector >= fat.size()) {
                break;
            }
            sector = fat.at(sector);
        }
        return offsets;
    };
    const QList<qsizetype> directory = chain(u32(0x30));
    if (broken || directory.isEmpty()) {
        return false;
    }
    quint32 streamStart = 0xFFFFFFFE;
    quint32 streamSize = 0;
    for (const qsizetype at : directory) {
        for (qsizetype entry = at; entry < at + sectorSize; entry += 128) {
            // An entry in use holds a name of at least its terminator; FreeXL takes one unit off the
            // length, so an empty name in use wraps round to 65535 units.
            const quint16 nameLength = u16(entry + 0x40);
            if (nameLength > 64 || (quint8(bytes[entry + 0x42]) != 0 && nameLength < 2)) {
                return false;
            }
            const QString name = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + entry),
                                                    std::max(0, nameLength / 2 - 1));
            if (quint8(bytes[entry + 0x42]) == 2 && (name == u"Workbook" || name == u"Book")) {
                streamStart = u32(entry + 0x74);
                streamSize = u32(entry + 0x78);
            }
        }
    }
    if (streamStart >= 0xFFFFFFFA || streamSize < u32(0x38)) {
        return true;
    }
    QByteArray stream;
    for (const qsizetype at : chain(streamStart)) {
        stream.append(bytes.constData() + at, sectorSize);
    }
    if (broken) {
        return false;
    }
    stream.truncate(std::min<qsizetype>(stream.size(), streamSize));
    // The records; the shared strings are checked as one table with their CONTINUE records, the
    // other texts FreeXL copies (number formats, sheet names, text cells) each within its record.
    QList<QByteArrayView> strings;
    bool inStrings = false;
    bool biff8 = true;
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const quint16 type = quint16(quint8(stream[at]) | quint8(stream[at + 1]) << 8);
        const quint16 length = quint16(quint8(stream[at + 2]) | quint8(stream[at + 3]) << 8);
        const QByteArrayView data =
            QByteArrayView(stream).sliced(at + 4, std::min<qsizetype>(length, stream.size() - at - 4));
        const auto byteAt = [&data](qsizetype i) {
            return i < data.size() ? quint8(data[i]) : quint8(0);
        };
        // A text of `count` characters whose flags byte (BIFF8) or first character is at `from`.
        const auto textFits = [&](qsizetype count, qsizetype from) {
            if (!biff8) {
                return from + count <= data.size();
            }
            return from + 1 + count * ((byteAt(from) & 0x01) ? 2 : 1) <= data.size();
        };
        if (length > 8224) {
            return false; // longer than any BIFF record may be
        }
        // FreeXL reads the fixed part of these records without looking at their length.
        static const QHash<quint16, int> fixedPart = {
            {0x0809, 4}, {0x0200, 10}, {0x0208, 16}, {0x00FD, 10}, {0x0203, 14}, {0x027E, 10}, {0x00BD, 6},
            {0x0205, 8}, {0x0006, 20}, {0x00E0, 16}, {0x0022, 2},  {0x0042, 2},  {0x00FC, 8},  {0x0085, 8},
            {0x041E, 5}, {0x0204, 9},  {0x003C, 0},  {0x0031, 14}, {0x0201, 6},
        };
        if (const auto it = fixedPart.constFind(type); it != fixedPart.cend() && length < *it) {
            return false;
        }
        if (type == 0x0200 && biff8 && length < 14) {
            return false; // BIFF8 dimensions count rows in four bytes
        }
        if (type == 0x0809 && data.size() >= 2) {
            biff8 = (byteAt(0) | byteAt(1) << 8) == 0x0600;
        } else if (type == 0x041E) {
            if (!(biff8 ? textFits(byteAt(2) | byteAt(3) << 8, 4) : textFits(byteAt(2), 3))) {
                return false;
            }
        } else if (type == 0x0085 && !textFits(byteAt(6), 7)) {
            return false;
        } else if (type == 0x0204 && !textFits(byteAt(6) | byteAt(7) << 8, 8)) {
            return false;
        }
        if (type == 0x00FC) {
            if (!sharedStringsFit(strings)) {
                return false;
            }
            strings = {data};
            inStrings = true;
        } else if (type == 0x003C && inStrings) {
            strings.append(data);
        } else {
            inStrings = false;
        }
        at += 4 + length;
    }
    return sharedStringsFit(strings);
}

class Writer {
public:
    explicit Writer(std::FILE* out)
        : m_out(out) {}
    void bytes(const void* data, std::size_t size) {
        if (size > 0 && std::fwrite(data, 1, size, m_out) != size) {
            m_failed = true;
        }
    }
    void u8(quint8 value) { bytes(&value, 1); }
    void u16(quint16 value) {
        const unsigned char b[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
        bytes(b, 2);
    }
    void u32(quint32 value) {
        unsigned char b[4];
        for (int i = 0; i < 4; ++i) {
            b[i] = static_cast<unsigned char>(value >> (8 * i));
        }
        bytes(b, 4);
    }
    void u64(quint64 value) {
        u32(static_cast<quint32>(value));
        u32(static_cast<quint32>(value >> 32));
    }
    void text(const char* utf8) {
        const std::size_t size = utf8 != nullptr ? std::strlen(utf8) : 0;
        u32(static_cast<quint32>(size));
        bytes(utf8, size);
    }
    bool failed() const { return m_failed || std::fflush(m_out) != 0; }

private:
    std::FILE* m_out;
    bool m_failed = false;
};

int run(const char* path, long sheet) {
    using namespace lendora::maintenance::xlsanswer;
    if (!freexlCanReadSafely(QFile::decodeName(path))) {
        return Unreadable;
    }
    const void* handle = nullptr;
    if (freexl_open(path, &handle) != FREEXL_OK) {
        return Unreadable;
    }
    unsigned int count = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
        return DirectoryUnreadable;
    }
    QList<const char*> names;
    for (unsigned int i = 0; i < count; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name) != FREEXL_OK) {
            return DirectoryUnreadable;
        }
        names << name;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (sheet >= 0 && (sheet >= static_cast<long>(count) ||
                       freexl_select_active_worksheet(handle, static_cast<unsigned short>(sheet)) != FREEXL_OK ||
                       freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)) {
        return NoSuchSheet;
    }
    // Nothing is written before every cell has been read, so a refusal half-way leaves no answer.
    QByteArray cells;
    for (unsigned int r = 0; sheet >= 0 && r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) {
                return SheetUnreadable;
            }
            const auto append = [&cells](quint64 value, int size) {
                for (int i = 0; i < size; ++i) {
                    cells.append(static_cast<char>(value >> (8 * i)));
                }
            };
            switch (cell.type) {
            case FREEXL_CELL_INT:
                cells.append(static_cast<char>(Int));
                append(static_cast<quint32>(cell.value.int_value), 4);
                break;
            case FREEXL_CELL_DOUBLE: {
                quint64 bits = 0;
                std::memcpy(&bits, &cell.value.double_value, sizeof bits);
                cells.append(static_cast<char>(Double));
                append(bits, 8);
                break;
            }
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME: {
                const std::size_t size = cell.value.text_value != nullptr ? std::strlen(cell.value.text_value) : 0;
                cells.append(static_cast<char>(Text));
                append(size, 4);
                cells.append(cell.value.text_value, static_cast<qsizetype>(size));
                break;
            }
            default:
                cells.append(static_cast<char>(Empty));
                break;
            }
        }
    }
    Writer out(stdout);
    out.bytes(kMagic, 4);
    out.u32(count);
    for (const char* name : names) {
        out.text(name);
    }
    out.u8(sheet >= 0 ? 1 : 0);
    if (sheet >= 0) {
        out.u32(rows);
        out.u16(columns);
        out.bytes(cells.constData(), static_cast<std::size_t>(cells.size()));
    }
    out.bytes(kEnd, 4);
    const bool failed = out.failed();
    freexl_close(handle);
    return failed ? Usage : Ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: lendora-xlsread <file.xls> [sheet index]\n", stderr);
        return lendora::maintenance::xlsanswer::Usage;
    }
    long sheet = -1;
    if (argc == 3) {
        char* end = nullptr;
        sheet = std::strtol(argv[2], &end, 10);
        if (end == argv[2] || *end != '\0' || sheet < 0 || sheet > 65535) {
            return lendora::maintenance::xlsanswer::Usage;
        }
    }
    return run(argv[1], sheet);
}
