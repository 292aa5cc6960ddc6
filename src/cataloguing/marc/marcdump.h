#pragma once

#include "cataloguing/marc/marcconst.h"

#include <QByteArray>
#include <QString>

class QIODevice;

namespace catalix::marc {

class TMarc;

// Walks a file of ISO 2709 records and gives one record at a time, from bytes held in memory or
// streamed from a device (then only the record being read and one read-ahead block are held, whatever
// the file's size).
//
// Records end at the record terminator (the last one may lack it when it holds at least a whole
// leader). Before each record, bytes are passed over until five ASCII digits, the record length a
// leader starts with: line ends, NUL filler, a DOS end-of-file byte (0x1A) or any other stray bytes
// between records never become a record or shift the next one. A file that starts with a UTF-16 byte
// order mark, or whose second byte is NUL, is read as UTF-16LE; otherwise each record is decoded on
// its own (DetectRecordUnit), unless an encoding is set.
class TIsoReader {
public:
    explicit TIsoReader(QByteArrayView bytes);
    // The device must be open for reading; it is read sequentially, never sought.
    explicit TIsoReader(QIODevice* device);
    // Decodes every record with the named codec instead (any name QStringDecoder knows, e.g.
    // "windows-1251"); false when the name is unknown.
    bool setEncoding(const QString& name);

    // The next record read into `marc`: the directory's lengths and offsets are taken on the record's
    // bytes and every field is decoded on its own, so a broken byte costs only its own character.
    // False at the end of the input.
    bool next(TMarc& marc);
    // The next record as one decoded text. `unit` receives the unit natural to the decoding, to be
    // used as the record's MarcCode when its leader matches none. A record holding a broken byte
    // sequence is cut exactly only by next(TMarc&).
    bool next(QString* record, TMarcCode* unit);
    // Byte offset of the record last returned.
    qint64 offset() const { return m_recordOffset; }
    // Stray bytes passed over between records so far.
    qint64 skippedBytes() const { return m_skipped; }

private:
    // Tells a UTF-16 file by its first two bytes.
    void begin();
    bool nextBytes(QByteArrayView* record);
    bool nextUtf16(QString* record);
    // Makes at least `count` bytes from m_pos available when the input holds them.
    bool available(qsizetype count);

    QByteArrayView m_bytes; // the input, or the part of it in m_buffer
    QIODevice* m_device = nullptr;
    QByteArray m_buffer;
    bool m_atEnd = false;     // the device has given its last byte
    qint64 m_bufferStart = 0; // offset in the input of m_bytes[0]
    qsizetype m_pos = 0;
    qint64 m_recordOffset = 0;
    qint64 m_skipped = 0;
    bool m_started = false;
    bool m_utf16 = false;
    QByteArray m_encoding;
};

// The unit a record's bytes are counted and decoded in: TcAnsi (GBK) or TcUtf8. A record of ASCII
// bytes only is TcAnsi. A record is UTF-8 when its bytes are valid UTF-8, when leader/09 says so
// ("a"), or when its well-formed multi-byte sequences outnumber its faulty bytes (one bad byte in a
// UTF-8 record spoils only itself); otherwise it is GBK.
TMarcCode DetectRecordUnit(QByteArrayView record);

// The record in the line form yaz-marcdump prints by default: the leader, then one line per field,
// "tag content" for a control field and "tag ind1ind2 $a value $b value" for a data field, then an
// empty line. Each line ends with "\n".
QString DumpRecordLines(const TMarc& marc);
// The same lines appended to `out` in UTF-8, without the text in between: what a dump of a large
// file writes record after record. False, with `out` as it was, when the record holds a lone
// surrogate (then the caller's own encoder decides its bytes).
bool AppendRecordLinesUtf8(const TMarc& marc, QByteArray& out);

} // namespace catalix::marc
