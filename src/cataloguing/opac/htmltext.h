#pragma once

#include <QString>
#include <QStringView>

namespace catalix::opac {

// Text rules shared by the tokenizer, the tree builder and the queries. Characters above U+00FF are never
// separators or quotes; case changes touch ASCII letters only, so results never depend on the locale.

// Blank, tab, line feed and carriage return: what separates the pieces of a tag.
constexpr bool IsHtmlSeparator(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Position of the first `c` at or after `from`, or -1. Short stretches (most texts and attribute values of
// a page) are scanned here, which beats a library call; longer ones go to Qt's vectorised search.
inline qsizetype FindHtmlChar(QStringView text, char16_t c, qsizetype from = 0) {
    const qsizetype size = text.size();
    const QChar* data = text.data();
    const qsizetype shortEnd = from + 32 < size ? from + 32 : size;
    for (qsizetype i = from; i < shortEnd; ++i) {
        if (data[i].unicode() == c) {
            return i;
        }
    }
    return shortEnd < size ? text.indexOf(QChar(c), shortEnd) : -1;
}

// The text without leading and trailing characters up to U+0020 (blanks and control characters).
QStringView TrimHtmlView(QStringView text);

// ASCII letters upper-cased, everything else kept.
QString AsciiUpper(QStringView text);
bool EqualsAsciiCaseInsensitive(QStringView text, QLatin1StringView upperCaseWord);

// Replaces character references: "&#x41;" and "&#65;" by their character (only the lower 16 bits of a
// larger code are kept; an unreadable hexadecimal number gives "!", an unreadable decimal one U+0000), and
// the 252 names of HTML 4.01 after lower-casing the reference (so "&Dagger;" gives U+2020). A reference runs
// from "&" to the first ";" within the next 1000 characters; anything else stays as written, and the
// scan goes on after each replacement, so "&amp;lt;" gives "&lt;".
QString DecodeCharacterReferences(QStringView text);
// Appends the decoded text to `out` when decoding changes it and returns true; otherwise leaves `out`
// as it was and returns false.
bool AppendDecodedCharacterReferences(QStringView text, QString& out);

// Looks up a named reference written with its ampersand and semicolon, exactly (case matters).
// Returns false when the name is not one of the 252.
bool LookupNamedReference(QStringView reference, char16_t* character);
qsizetype NamedReferenceCount();

// Cuts a text into pieces at separators. A double or single quote opens a stretch that only the same
// quote closes, and separators inside it do not cut; quotes stay in the pieces; empty pieces are skipped.
class QuotedSplitter {
public:
    explicit QuotedSplitter(QStringView text)
        : m_text(text) {}

    // Returns false when no piece is left.
    bool next(QStringView* piece);
    // What has not been cut yet.
    QStringView rest() const { return m_text.mid(m_pos); }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
};

// One attribute piece ("name", "name=", "name=value", "name=\"value\""), not yet decoded. A piece without
// "=" or whose only "=" is its last character is a name (the whole piece, trimmed) with an empty value;
// otherwise the name is the trimmed text before the first "=" and the value the trimmed text after it,
// without one leading and one trailing double quote (single quotes stay).
struct RawAttribute {
    QStringView name;
    QStringView value;
};
RawAttribute SplitAttributePiece(QStringView piece);

} // namespace catalix::opac
