#pragma once

#include "cataloguing/marc/marcconst.h"

#include <QByteArray>
#include <QString>

namespace catalix::marc {

// Code page 936 (GBK) conversions, independent of the machine's locale. Characters GBK cannot hold
// become "?" on the way out, as the Windows conversion does.
QByteArray toGbk(QStringView text);
QString fromGbk(QByteArrayView bytes);
// The same, telling whether the text converts back to exactly as many bytes.
QString fromGbk(QByteArrayView bytes, bool* sameLength);

// Decoding into a caller's buffer of at least bytes.size() characters, for reading record after
// record without a string per field. Both give the number of characters written, the same as
// fromGbk(bytes) or QString::fromUtf8(bytes) would hold, or -1 when the bytes need the full
// converter (a broken, cut or unmapped sequence; for UTF-8 also a leading byte order mark) and
// nothing is promised about the buffer.
qsizetype fromGbkInto(QByteArrayView bytes, QChar* out);
qsizetype fromUtf8Into(QByteArrayView bytes, QChar* out);
// Encoding into a caller's buffer of at least 2 (GBK) or 3 (UTF-8) bytes per character: the bytes
// toGbk or QStringEncoder's UTF-8 would give. -1 when the text holds a surrogate (for UTF-8: one
// that is not half of a pair), whose bytes the full converter decides, and then nothing is
// promised about the buffer; `terminator` tells whether the text holds a field or record terminator.
qsizetype toGbkInto(QStringView text, char* out, bool* terminator);
qsizetype toUtf8Into(QStringView text, char* out, bool* terminator);

// The text in the bytes whose count the unit gives: GBK for TcAnsi, UTF-8 for TcUtf8, UTF-16 for the others.
QByteArray toUnitBytes(QStringView text, TMarcCode code);
QString fromUnitBytes(QByteArrayView bytes, TMarcCode code);

// Length of the text counted in the unit, equal to toUnitBytes(text, code).size() (UTF-16 code units
// for TcUnicode and TcMarc8) without building the bytes.
qsizetype unitLength(QStringView text, TMarcCode code);
qsizetype gbkLength(QStringView text);
qsizetype utf8Length(QStringView text);
// Both byte counts in one pass.
void byteLengths(QStringView text, qsizetype* gbk, qsizetype* utf8);
// Length in the unit, and whether the text holds a field or record terminator, in one pass.
qsizetype unitLengthAndTerminator(QStringView text, TMarcCode code, bool* terminator);

// Cuts pieces of one text by offsets counted in a unit: the data area of a record is cut into its
// fields this way. Offsets and lengths outside the text are clipped; a cut that starts or ends inside
// a multi-byte character is made on the bytes, as the record's writer would see them. Cuts in
// rising order (the usual directory) cost one pass over the text in all.
class TUnitCutter {
public:
    TUnitCutter(QStringView text, TMarcCode code);

    // `length` units from unit offset `start`; empty when either is negative or the start lies
    // at or beyond the end.
    QString cut(qsizetype start, qsizetype length) const;
    // The same as a view: into the text when the cut falls between characters, else into `storage`.
    QStringView cutView(qsizetype start, qsizetype length, QString* storage) const;
    qsizetype unitCount() const;

private:
    int units(qsizetype i) const;
    // Moves the cursor forward (or back to the start) to the first character at or past the offset.
    void seek(qsizetype unitOffset) const;

    QStringView m_text;
    TMarcCode m_code;
    bool m_plain = true; // one unit per character: cut the text itself
    mutable qsizetype m_cursorChar = 0;
    mutable qsizetype m_cursorUnit = 0;
    mutable bool m_passedEmpty = false; // a character of no bytes was passed by the last seek
    mutable QByteArray m_bytes;         // built on the first cut that needs it
};

} // namespace catalix::marc
