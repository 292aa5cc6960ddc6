#include "lending/maintenance/xlsread/biffreader.h"

// The file is read record by record rather than through FreeXL: FreeXL returns nothing for
// formula cells (a computed 书籍编号 or 价格 would vanish), numbers for error cells, and drops the
// time or the days of some date formats. Every length the file states is checked against the bytes
// that are really there before it is used.

#include "lending/maintenance/numberformat.h"
#include "lending/maintenance/xlsanswer.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

using namespace Qt::StringLiterals;

namespace lendora::maintenance::xlsread {

namespace {

// Larger than any .xls a spreadsheet program writes (they stop well below 256 MB); a bigger file is
// refused rather than read into memory.
constexpr qint64 kMaxFileBytes = qint64(512) * 1024 * 1024;

quint16 u16At(QByteArrayView bytes, qsizetype at) {
    return at >= 0 && at + 2 <= bytes.size() ? quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8) : quint16(0);
}

quint32 u32At(QByteArrayView bytes, qsizetype at) {
    return quint32(u16At(bytes, at)) | quint32(u16At(bytes, at + 2)) << 16;
}

// ---- the compound file around the workbook stream ----

class CompoundFile {
public:
    explicit CompoundFile(QByteArray bytes)
        : m_bytes(std::move(bytes)) {}

    // The workbook stream ("Workbook" in BIFF8, "Book" in BIFF5); false when the file is no
    // compound file or the stream cannot be followed.
    bool workbookStream(QByteArray* stream) {
        if (m_bytes.size() < 512 || !m_bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
            return false;
        }
        const int shift = u16At(m_bytes, 0x1E);
        if (shift != 9 && shift != 12) {
            return false;
        }
        m_sectorSize = qsizetype(1) << shift;
        const int miniShift = u16At(m_bytes, 0x20);
        m_miniSize = miniShift >= 4 && miniShift < shift ? qsizetype(1) << miniShift : 64;
        if (!loadFat()) {
            return false;
        }
        QByteArray directory;
        if (!readChain(u32At(m_bytes, 0x30), &directory)) {
            return false;
        }
        quint32 rootStart = kEnd;
        quint32 rootSize = 0;
        quint32 start = kEnd;
        quint32 size = 0;
        int rank = 0; // "Workbook" wins over "Book"
        for (qsizetype entry = 0; entry + 128 <= directory.size(); entry += 128) {
            const quint16 nameBytes = u16At(directory, entry + 0x40);
            const quint8 type = quint8(directory[entry + 0x42]);
            if (nameBytes < 2 || nameBytes > 64 || nameBytes % 2 != 0) {
                continue;
            }
            QString name;
            for (qsizetype i = 0; i + 2 < nameBytes; i += 2) {
                name += QChar(char16_t(u16At(directory, entry + i)));
            }
            if (type == 5) {
                rootStart = u32At(directory, entry + 0x74);
                rootSize = u32At(directory, entry + 0x78);
            } else if (type == 2) {
                const int r = name.compare(u"Workbook"_s, Qt::CaseInsensitive) == 0 ? 2
                              : name.compare(u"Book"_s, Qt::CaseInsensitive) == 0   ? 1
                                                                                    : 0;
                if (r > rank) {
                    rank = r;
                    start = u32At(directory, entry + 0x74);
                    size = u32At(directory, entry + 0x78);
                }
            }
        }
        if (rank == 0 || size > m_bytes.size()) {
            return false;
        }
        const quint32 cutoff = u32At(m_bytes, 0x38);
        QByteArray data;
        if (size < cutoff) {
            // Small streams live in the mini stream, in sectors of their own numbered by the mini FAT.
            QByteArray miniStream;
            QByteArray miniFatBytes;
            if (!readChain(rootStart, &miniStream) || !readChain(u32At(m_bytes, 0x3C), &miniFatBytes)) {
                return false;
            }
            miniStream.truncate(std::min<qsizetype>(miniStream.size(), rootSize));
            QList<quint32> miniFat;
            for (qsizetype i = 0; i + 4 <= miniFatBytes.size(); i += 4) {
                miniFat << u32At(miniFatBytes, i);
            }
            std::vector<bool> seen(static_cast<std::size_t>(miniFat.size()));
            for (quint32 sector = start; sector < kSpecial && data.size() < size;) {
                const qsizetype at = qsizetype(sector) * m_miniSize;
                if (sector >= miniFat.size() || seen[sector] || at + m_miniSize > miniStream.size()) {
                    return false;
                }
                seen[sector] = true;
                data.append(miniStream.constData() + at, m_miniSize);
                sector = miniFat.at(sector);
            }
        } else if (!readChain(start, &data)) {
            return false;
        }
        if (data.size() < size) {
            return false;
        }
        data.truncate(size);
        *stream = std::move(data);
        return true;
    }

private:
    static constexpr quint32 kEnd = 0xFFFFFFFE;
    static constexpr quint32 kSpecial = 0xFFFFFFFA; // this and above: free, end of chain, FAT sectors

    qsizetype offsetOf(quint32 sector) const { return (qsizetype(sector) + 1) * m_sectorSize; }
    bool inFile(quint32 sector) const { return sector < kSpecial && offsetOf(sector) + m_sectorSize <= m_bytes.size(); }

    // The FAT from the sectors the header lists and those of the DIFAT chain after it.
    bool loadFat() {
        QList<quint32> fatSectors;
        const quint32 declared = u32At(m_bytes, 0x2C);
        if (declared > m_bytes.size() / m_sectorSize) {
            return false; // more FAT sectors than the file has sectors
        }
        for (quint32 i = 0; i < 109 && i < declared; ++i) {
            fatSectors << u32At(m_bytes, 0x4C + 4 * i);
        }
        quint32 difat = u32At(m_bytes, 0x44);
        const qsizetype perSector = m_sectorSize / 4 - 1;
        for (qsizetype steps = 0; difat < kSpecial && fatSectors.size() < declared; ++steps) {
            if (!inFile(difat) || steps > m_bytes.size() / m_sectorSize) {
                return false;
            }
            const qsizetype at = offsetOf(difat);
            for (qsizetype i = 0; i < perSector && fatSectors.size() < declared; ++i) {
                fatSectors << u32At(m_bytes, at + 4 * i);
            }
            difat = u32At(m_bytes, at + 4 * perSector);
        }
        for (const quint32 sector : fatSectors) {
            if (!inFile(sector)) {
                return false;
            }
            const qsizetype at = offsetOf(sector);
            for (qsizetype j = 0; j < m_sectorSize; j += 4) {
                m_fat << u32At(m_bytes, at + j);
            }
        }
        return !m_fat.isEmpty();
    }

    // A chain's sectors in order. A chain that comes back to a sector loops, and one leaving the file
    // is cut: both are damage, not data (and a loop would otherwise grow the stream without end).
    bool readChain(quint32 sector, QByteArray* out) const {
        std::vector<bool> seen(static_cast<std::size_t>(m_fat.size()));
        while (sector < kSpecial) {
            if (!inFile(sector) || sector >= m_fat.size() || seen[sector]) {
                return false;
            }
            seen[sector] = true;
            out->append(m_bytes.constData() + offsetOf(sector), m_sectorSize);
            sector = m_fat.at(sector);
        }
        return true;
    }

    QByteArray m_bytes;
    qsizetype m_sectorSize = 512;
    qsizetype m_miniSize = 64;
    QList<quint32> m_fat;
};

// ---- records ----

struct Record {
    quint16 type = 0;
    QByteArrayView data;
    qsizetype offset = 0; // of its header in the stream
};

class RecordReader {
public:
    RecordReader(QByteArrayView stream, qsizetype at)
        : m_stream(stream)
        , m_at(at) {}
    // The next record; false at the end of the stream. A record whose stated length runs past the
    // stream's end is cut to what is there.
    bool next(Record* record) {
        if (m_at < 0 || m_at + 4 > m_stream.size()) {
            return false;
        }
        record->offset = m_at;
        record->type = u16At(m_stream, m_at);
        const qsizetype length = std::min<qsizetype>(u16At(m_stream, m_at + 2), m_stream.size() - m_at - 4);
        record->data = m_stream.sliced(m_at + 4, length);
        m_at += 4 + length;
        return true;
    }
    // The data of the record after the current one when it is of `type`, and moves past it.
    bool nextIf(quint16 type, Record* record) {
        const qsizetype at = m_at;
        if (next(record) && record->type == type) {
            return true;
        }
        m_at = at;
        return false;
    }

private:
    QByteArrayView m_stream;
    qsizetype m_at = 0;
};

enum : quint16 {
    BOF = 0x0809,
    BOF2 = 0x0009,
    BOF3 = 0x0209,
    BOF4 = 0x0409,
    EndOfFile = 0x000A,
    FILEPASS = 0x002F,
    CODEPAGE = 0x0042,
    DATEMODE = 0x0022,
    FORMAT = 0x041E,
    XF = 0x00E0,
    BOUNDSHEET = 0x0085,
    SST = 0x00FC,
    CONTINUE = 0x003C,
    NUMBER = 0x0203,
    RK = 0x027E,
    MULRK = 0x00BD,
    LABELSST = 0x00FD,
    LABEL = 0x0204,
    RSTRING = 0x00D6,
    BOOLERR = 0x0205,
    FORMULA = 0x0006,
    STRING = 0x0207,
};

// Reads the pieces of a BIFF8 text that may go on in CONTINUE records: a CONTINUE that breaks the
// characters starts with a new flags byte saying whether the rest is one or two bytes a character.
class PieceReader {
public:
    explicit PieceReader(QList<QByteArrayView> pieces)
        : m_pieces(std::move(pieces)) {}

    bool atEnd() {
        advance();
        return m_piece >= m_pieces.size();
    }
    bool u8(quint32* value) {
        if (!advance()) {
            return false;
        }
        *value = quint8(m_pieces.at(m_piece)[m_at++]);
        return true;
    }
    bool u16(quint32* value) {
        quint32 a = 0, b = 0;
        if (!u8(&a) || !u8(&b)) {
            return false;
        }
        *value = a | b << 8;
        return true;
    }
    bool u32(quint32* value) {
        quint32 a = 0, b = 0;
        if (!u16(&a) || !u16(&b)) {
            return false;
        }
        *value = a | b << 16;
        return true;
    }
    bool skip(qint64 count) {
        while (count > 0) {
            if (!advance()) {
                return false;
            }
            const qint64 step = std::min<qint64>(count, left());
            m_at += step;
            count -= step;
        }
        return true;
    }
    // An XLUnicodeRichExtendedString (the shared strings and, without runs, text cells of BIFF8).
    bool unicodeString(quint32 characters, QString* text) {
        quint32 flags = 0;
        quint32 runs = 0;
        quint32 extension = 0;
        if (!u8(&flags) || ((flags & 0x08) != 0 && !u16(&runs)) || ((flags & 0x04) != 0 && !u32(&extension))) {
            return false;
        }
        bool wide = (flags & 0x01) != 0;
        text->clear();
        text->reserve(characters);
        // A text whose characters start in the next record finds its flags byte there again.
        while (characters > 0) {
            if (m_piece >= m_pieces.size()) {
                return false;
            }
            const QByteArrayView piece = m_pieces.at(m_piece);
            const qsizetype fit = std::min<qsizetype>(characters, wide ? left() / 2 : left());
            for (qsizetype i = 0; i < fit; ++i) {
                *text += QChar(wide ? char16_t(u16At(piece, m_at + 2 * i)) : char16_t(quint8(piece[m_at + i])));
            }
            m_at += fit * (wide ? 2 : 1);
            characters -= static_cast<quint32>(fit);
            if (characters > 0) {
                if (fit == 0 && left() > 0) {
                    return false; // half a wide character at a record's end
                }
                ++m_piece;
                m_at = 0;
                quint32 again = 0;
                if (!u8(&again)) {
                    return false;
                }
                wide = (again & 0x01) != 0;
            }
        }
        return skip(qint64(runs) * 4) && skip(extension);
    }

private:
    qsizetype left() const { return m_pieces.at(m_piece).size() - m_at; }
    bool advance() {
        while (m_piece < m_pieces.size() && m_at >= m_pieces.at(m_piece).size()) {
            ++m_piece;
            m_at = 0;
        }
        return m_piece < m_pieces.size();
    }

    QList<QByteArrayView> m_pieces;
    qsizetype m_piece = 0;
    qsizetype m_at = 0;
};

// One cell as the answer carries it.
struct Cell {
    quint8 type = xlsanswer::Empty;
    quint8 kind = numberformat::Plain;
    double number = 0;
    QString text;
};

struct Sheet {
    QString name;
    qsizetype offset = 0;
};

class Biff {
public:
    // Reads the workbook globals: version, code page, date system, formats, sheets, shared strings.
    int readGlobals(QByteArrayView stream) {
        m_stream = stream;
        RecordReader records(stream, 0);
        Record r;
        if (!records.next(&r) || r.type != BOF || r.data.size() < 4) {
            return xlsanswer::Unreadable; // BIFF2 to BIFF4 (Excel 2 to 4) and foreign streams
        }
        // The version of the globals is the workbook's; sheet BOFs of some writers claim another.
        m_biff8 = u16At(r.data, 0) == 0x0600;
        QList<QByteArrayView> sst;
        bool inSst = false;
        while (records.next(&r) && r.type != EndOfFile) {
            inSst = inSst && r.type == CONTINUE;
            switch (r.type) {
            case FILEPASS:
                return xlsanswer::Encrypted;
            case CODEPAGE:
                m_codepage = u16At(r.data, 0);
                break;
            case DATEMODE:
                m_date1904 = u16At(r.data, 0) == 1;
                break;
            case FORMAT: {
                QString code;
                if (m_biff8) {
                    PieceReader reader({r.data.sliced(std::min<qsizetype>(4, r.data.size()))});
                    reader.unicodeString(u16At(r.data, 2), &code);
                } else if (r.data.size() >= 3) {
                    code = bytesText(r.data.sliced(3, std::min<qsizetype>(quint8(r.data[2]), r.data.size() - 3)));
                }
                m_formats.insert(u16At(r.data, 0), code);
                break;
            }
            case XF:
                m_xfFormats << u16At(r.data, 2);
                break;
            case BOUNDSHEET:
                // Worksheets only: chart and macro sheets hold no cells to import.
                if (r.data.size() >= 7 && (quint8(r.data[5]) & 0x0F) == 0) {
                    QString name;
                    if (m_biff8) {
                        PieceReader reader({r.data.sliced(7)});
                        reader.unicodeString(quint8(r.data[6]), &name);
                    } else {
                        name = bytesText(r.data.sliced(7, std::min<qsizetype>(quint8(r.data[6]), r.data.size() - 7)));
                    }
                    m_sheets << Sheet{name, static_cast<qsizetype>(u32At(r.data, 0))};
                }
                break;
            case SST:
                sst = {r.data.sliced(std::min<qsizetype>(8, r.data.size()))};
                inSst = true;
                break;
            case CONTINUE:
                if (inSst) {
                    sst << r.data;
                }
                break;
            default:
                break;
            }
        }
        readSharedStrings(sst);
        return xlsanswer::Ok;
    }

    const QList<Sheet>& sheets() const { return m_sheets; }
    bool date1904() const { return m_date1904; }

    // The cells of one worksheet, by row and column.
    std::map<quint32, Cell> readSheet(qsizetype offset) const {
        std::map<quint32, Cell> cells;
        RecordReader records(m_stream, offset);
        Record r;
        if (!records.next(&r) || r.type != BOF) {
            return cells;
        }
        int depth = 1; // charts inside a worksheet bring BOF ... EOF of their own
        const auto put = [&cells](quint32 row, quint32 column, Cell cell) {
            if (row < 65536 && column < 256 && cell.type != xlsanswer::Empty) {
                cells[row << 16 | column] = std::move(cell);
            }
        };
        while (depth > 0 && records.next(&r)) {
            const QByteArrayView d = r.data;
            const quint32 row = u16At(d, 0);
            quint32 column = u16At(d, 2);
            switch (r.type) {
            case BOF:
            case BOF2:
            case BOF3:
            case BOF4:
                ++depth;
                break;
            case EndOfFile:
                --depth;
                break;
            case NUMBER:
                if (depth == 1 && d.size() >= 14) {
                    double value = 0;
                    std::memcpy(&value, d.data() + 6, sizeof value);
                    put(row, column, number(value, u16At(d, 4)));
                }
                break;
            case RK:
                if (depth == 1 && d.size() >= 10) {
                    put(row, column, number(rkValue(u32At(d, 6)), u16At(d, 4)));
                }
                break;
            case MULRK:
                for (qsizetype at = 4; depth == 1 && at + 6 + 2 <= d.size(); at += 6) {
                    put(row, column++, number(rkValue(u32At(d, at + 2)), u16At(d, at)));
                }
                break;
            case LABELSST:
                if (depth == 1 && d.size() >= 10) {
                    const quint32 index = u32At(d, 6);
                    if (index < quint32(m_strings.size())) {
                        put(row, column, text(m_strings.at(index)));
                    }
                }
                break;
            case LABEL:
            case RSTRING:
                if (depth == 1 && d.size() >= 8) {
                    put(row, column, text(cellText(d.sliced(6))));
                }
                break;
            case BOOLERR:
                if (depth == 1 && d.size() >= 8) {
                    put(row, column, quint8(d[7]) != 0 ? error(quint8(d[6])) : boolean(quint8(d[6]) != 0));
                }
                break;
            case FORMULA:
                if (depth == 1 && d.size() >= 14) {
                    put(row, column, formulaResult(d, records));
                }
                break;
            default:
                break;
            }
        }
        return cells;
    }

private:
    static Cell text(QString value) {
        Cell cell;
        cell.type = value.isEmpty() ? xlsanswer::Empty : xlsanswer::Text;
        cell.text = std::move(value);
        return cell;
    }
    static Cell boolean(bool value) {
        Cell cell;
        cell.type = xlsanswer::Boolean;
        cell.number = value ? 1 : 0;
        return cell;
    }
    static Cell error(quint8 code) {
        static const QHash<quint8, QString> names{
            {0x00, u"#NULL!"_s}, {0x07, u"#DIV/0!"_s}, {0x0F, u"#VALUE!"_s}, {0x17, u"#REF!"_s},
            {0x1D, u"#NAME?"_s}, {0x24, u"#NUM!"_s},   {0x2A, u"#N/A"_s},    {0x2B, u"#GETTING_DATA"_s},
        };
        Cell cell;
        cell.type = xlsanswer::Error;
        cell.text = names.value(code, u"#VALUE!"_s);
        return cell;
    }
    Cell number(double value, quint16 xf) const {
        Cell cell;
        cell.type = xlsanswer::Number;
        cell.number = value;
        const int format = xf < m_xfFormats.size() ? m_xfFormats.at(xf) : 0;
        cell.kind = numberformat::kindOf(format, m_formats.value(format));
        return cell;
    }

    static double rkValue(quint32 rk) {
        double value = 0;
        if ((rk & 0x02) != 0) {
            value = static_cast<double>(static_cast<qint32>(rk) >> 2);
        } else {
            const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
            std::memcpy(&value, &bits, sizeof value);
        }
        return (rk & 0x01) != 0 ? value / 100 : value;
    }

    // The cached result of a formula: a number, or (marked by 0xFFFF in its last two bytes) a text
    // in the STRING record that follows, a boolean, an error or an empty text.
    Cell formulaResult(QByteArrayView d, RecordReader& records) const {
        const QByteArrayView result = d.sliced(6, 8);
        if (u16At(result, 6) != 0xFFFF) {
            double value = 0;
            std::memcpy(&value, result.data(), sizeof value);
            return number(value, u16At(d, 4));
        }
        switch (quint8(result[0])) {
        case 0: {
            // Shared and array formulas put their own records between the formula and its text.
            Record r;
            while (records.nextIf(0x04BC, &r) || records.nextIf(0x0221, &r) || records.nextIf(0x0236, &r)) {
            }
            if (!records.nextIf(STRING, &r)) {
                return {};
            }
            if (!m_biff8) {
                return text(bytesText(
                    r.data.sliced(std::min<qsizetype>(2, r.data.size()),
                                  std::min<qsizetype>(u16At(r.data, 0), std::max<qsizetype>(0, r.data.size() - 2)))));
            }
            QList<QByteArrayView> pieces{r.data.sliced(std::min<qsizetype>(2, r.data.size()))};
            Record more;
            while (records.nextIf(CONTINUE, &more)) {
                pieces << more.data;
            }
            QString value;
            PieceReader reader(pieces);
            reader.unicodeString(u16At(r.data, 0), &value);
            return text(value);
        }
        case 1:
            return boolean(quint8(result[2]) != 0);
        case 2:
            return error(quint8(result[2]));
        default:
            return {};
        }
    }

    // The text of a LABEL or RSTRING record from its length on.
    QString cellText(QByteArrayView d) const {
        const quint16 characters = u16At(d, 0);
        if (m_biff8) {
            QString value;
            PieceReader reader({d.sliced(std::min<qsizetype>(2, d.size()))});
            reader.unicodeString(characters, &value);
            return value;
        }
        return bytesText(d.sliced(std::min<qsizetype>(2, d.size()),
                                  std::min<qsizetype>(characters, std::max<qsizetype>(0, d.size() - 2))));
    }

    // BIFF5 texts are bytes in the workbook's code page.
    QString bytesText(QByteArrayView bytes) const {
        static const QHash<quint16, const char*> names{
            {437, "IBM437"},         {850, "IBM850"},        {852, "IBM852"},        {866, "IBM866"},
            {874, "windows-874"},    {932, "Shift_JIS"},     {936, "GBK"},           {949, "windows-949"},
            {950, "Big5"},           {1250, "windows-1250"}, {1251, "windows-1251"}, {1252, "windows-1252"},
            {1253, "windows-1253"},  {1254, "windows-1254"}, {1255, "windows-1255"}, {1256, "windows-1256"},
            {1257, "windows-1257"},  {1258, "windows-1258"}, {10000, "macintosh"},   {32768, "macintosh"},
            {32769, "windows-1252"},
        };
        if (m_codepage == 1200) {
            return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
        }
        if (m_codepage == 65001) {
            return QString::fromUtf8(bytes);
        }
        QStringDecoder decoder(names.value(m_codepage, "windows-1252"));
        if (!decoder.isValid()) {
            return QString::fromLatin1(bytes);
        }
        return decoder.decode(bytes);
    }

    void readSharedStrings(const QList<QByteArrayView>& pieces) {
        if (pieces.isEmpty()) {
            return;
        }
        PieceReader reader(pieces);
        QString value;
        quint32 characters = 0;
        // The count the record states is not trusted: the strings end where the records end.
        while (!reader.atEnd() && reader.u16(&characters) && reader.unicodeString(characters, &value)) {
            m_strings << value;
        }
    }

    QByteArrayView m_stream;
    bool m_biff8 = true;
    bool m_date1904 = false;
    quint16 m_codepage = 1252;
    QHash<int, QString> m_formats;
    QList<quint16> m_xfFormats;
    QList<Sheet> m_sheets;
    QStringList m_strings;
};

class Writer {
public:
    void bytes(const void* data, std::size_t size) { m_out.append(static_cast<const char*>(data), qsizetype(size)); }
    void u8(quint8 value) { m_out.append(static_cast<char>(value)); }
    void u16(quint16 value) {
        u8(static_cast<quint8>(value));
        u8(static_cast<quint8>(value >> 8));
    }
    void u32(quint32 value) {
        u16(static_cast<quint16>(value));
        u16(static_cast<quint16>(value >> 16));
    }
    void u64(quint64 value) {
        u32(static_cast<quint32>(value));
        u32(static_cast<quint32>(value >> 32));
    }
    void text(const QString& value) {
        const QByteArray utf8 = value.toUtf8();
        u32(static_cast<quint32>(utf8.size()));
        bytes(utf8.constData(), std::size_t(utf8.size()));
    }
    const QByteArray& bytes() const { return m_out; }

private:
    QByteArray m_out;
};

} // namespace

int readWorkbook(const QString& path, long sheet, QByteArray* answer) {
    using namespace lendora::maintenance::xlsanswer;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes) {
        return Unreadable;
    }
    CompoundFile compound(file.readAll());
    QByteArray stream;
    if (!compound.workbookStream(&stream)) {
        return Unreadable;
    }
    Biff biff;
    if (const int code = biff.readGlobals(stream); code != Ok) {
        return code;
    }
    if (sheet >= biff.sheets().size()) {
        return NoSuchSheet;
    }
    Writer out;
    out.bytes(kMagic, 4);
    out.u32(static_cast<quint32>(biff.sheets().size()));
    for (const Sheet& s : biff.sheets()) {
        out.text(s.name);
    }
    out.u8(sheet >= 0 ? 1 : 0);
    if (sheet >= 0) {
        const std::map<quint32, Cell> cells = biff.readSheet(biff.sheets().at(sheet).offset);
        out.u8(biff.date1904() ? 1 : 0);
        out.u32(static_cast<quint32>(cells.size()));
        for (const auto& [at, cell] : cells) {
            out.u32(at >> 16);
            out.u16(static_cast<quint16>(at & 0xFFFF));
            out.u8(cell.type);
            switch (cell.type) {
            case Number: {
                quint64 bits = 0;
                std::memcpy(&bits, &cell.number, sizeof bits);
                out.u64(bits);
                out.u8(cell.kind);
                break;
            }
            case Boolean:
                out.u8(cell.number != 0 ? 1 : 0);
                break;
            default:
                out.text(cell.text);
                break;
            }
        }
    }
    out.bytes(kEnd, 4);
    *answer = out.bytes();
    return Ok;
}

} // namespace lendora::maintenance::xlsread
