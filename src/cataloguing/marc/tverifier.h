#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace catalix::marc {

// One subfield of a field definition.
struct TSubVerifier {
    QString Name; // the code
    QString Dsp;
    bool IsNeed = false;
    bool IsRepeat = false;
};

// One field definition, one line of a definition table.
struct TVerifier {
    QString Name;        // the tag ("LDR" for the leader)
    QString ChineseName; // short name
    QString Dsp;         // long name
    QString Indicator1;  // allowed first indicators: empty = none allowed, "_" = blank only
    QString Indicator2;
    bool IsNeed = false;
    bool IsRepeat = false;
    QList<TSubVerifier> SubVerifiers;
    int SubVerifiersCount() const { return static_cast<int>(SubVerifiers.size()); }
};

using TVerifiers = QList<TVerifier>;

// One verification message: the tag it concerns and the text.
struct TMarcError {
    QString Name;
    QString Error;
    friend bool operator==(const TMarcError&, const TMarcError&) = default;
};

using TMarcErrors = QList<TMarcError>;

// Parses one line of a definition table: tag, short name, long name, the mandatory and repeatable
// digits, the two indicator texts, then subfield entries (code, two digits, name), each entry ended
// by a comma. Missing entries give empty texts; every text keeps at most 255 GBK bytes.
TVerifier ParseVerifierLine(const QString& line);

// Parses a whole table: GBK text, one definition per line (CRLF or LF), empty lines skipped.
TVerifiers ParseVerifiers(const QByteArray& gbkText);

// The two tables the program carries, loaded from its resources on first use and kept for the whole
// process. Safe to call from any thread.
const TVerifiers& CnMarcVerifiers();
const TVerifiers& UsMarcVerifiers();

// Cuts a text to at most 255 bytes of its GBK form, at a character boundary.
QString ShortString(const QString& text);

} // namespace catalix::marc
