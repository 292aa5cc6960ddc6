#pragma once

#include "cataloguing/marc/marcconst.h"

#include <QByteArray>
#include <QString>

namespace catalix::marc {

class TMarc;

// Walks a file of ISO 2709 records held in memory and gives one record text at a time. Records end at
// the record terminator (the last one may lack it); line breaks, blanks and NUL bytes between records
// are skipped. A file that starts with a UTF-16 byte order mark, or whose second byte is NUL, is read
// as UTF-16LE; otherwise each record is decoded on its own: as UTF-8 when its bytes are valid UTF-8,
// else as GBK when the GBK text converts back to as many bytes (so that the leader's offsets still
// fit), else as UTF-8 with the broken sequences replaced.
class TIsoReader {
public:
    explicit TIsoReader(QByteArrayView bytes);
    // Decodes every record with the named codec instead (any name QStringDecoder knows, e.g.
    // "windows-1251"); false when the name is unknown.
    bool setEncoding(const QString& name);

    // False at the end of the bytes. `unit` receives the unit natural to the decoding, to be used as
    // the record's MarcCode when its leader matches none.
    bool next(QString* record, TMarcCode* unit);
    // Byte offset of the record last returned.
    qsizetype offset() const { return m_recordOffset; }

private:
    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
    qsizetype m_recordOffset = 0;
    bool m_utf16 = false;
    QByteArray m_encoding;
};

// The record in the line form yaz-marcdump prints by default: the leader, then one line per field,
// "tag content" for a control field and "tag ind1ind2 $a value $b value" for a data field, then an
// empty line. Each line ends with "\n".
QString DumpRecordLines(const TMarc& marc);

} // namespace catalix::marc
