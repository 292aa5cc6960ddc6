#pragma once

#include <QStringView>

#include <cstdint>
#include <vector>

namespace catalix::opac {

enum class HtmlTokenKind : std::uint8_t { Text, Comment, Doctype, Tag, Script, Style };

// The parts of a tag token: the text between "<" and ">" without the "/" that marks a closing tag and
// without the "/" that marks a tag closed at once.
struct HtmlTagShape {
    QStringView inner;
    bool closing = false;     // "</...>"
    bool selfClosing = false; // "<.../>"
};

// Cuts one leading "<" and one trailing ">", then the closing and self-closing slashes.
HtmlTagShape AnalyseHtmlTag(QStringView token);

struct HtmlToken {
    HtmlTokenKind kind = HtmlTokenKind::Text;
    QStringView text;       // exactly as it stands in the page
    std::uint32_t line = 1; // where the token starts, from 1
    std::uint32_t column = 1;
    HtmlTagShape tag; // for Tag tokens
};

// Cuts a page into tokens. Never fails: every character of the text belongs to exactly one token, except
// the empty body of a script or style element, which gives no token. A token that is not closed before
// the end of the text ends there.
//
// Positions: each character passed moves the column by one; a line feed moves the line by one and sets
// the column to 1 (UTF-16 code units are counted, so a character outside the BMP counts twice).
class HtmlTokenizer {
public:
    // The text must outlive the tokenizer and the tokens.
    explicit HtmlTokenizer(QStringView text);

    // Fills *token with the next token; returns false at the end of the text.
    bool next(HtmlToken* token);
    // From now on, appends to *starts the offset of the first character of every line the tokens reach
    // (starting with 0 for the first line when nothing has been read yet).
    void recordLineStarts(std::vector<qsizetype>* starts);

private:
    enum class State : std::uint8_t {
        Data,
        TagOpen,
        MarkupDeclarationOpen,
        Comment,
        BracketComment,
        Doctype,
        BogusComment,
        ProcessingInstruction,
        Tag,
        Text,
        ScriptData,
        ScriptDoubleQuoted,
        ScriptSingleQuoted,
        ScriptBlockComment,
        ScriptLineComment,
        StyleData,
    };

    void stateData();
    void stateTagOpen();
    void stateMarkupDeclarationOpen();
    void stateComment();
    void stateBracketComment();
    void stateDoctype();
    void stateBogusComment();
    void stateProcessingInstruction();
    void stateTag();
    void stateText();
    void stateScriptData();
    void stateScriptQuoted(char16_t quote);
    void stateScriptBlockComment();
    void stateScriptLineComment();
    void stateStyleData();

    char16_t at(qsizetype pos) const { return pos < m_size ? m_text[pos].unicode() : u'\0'; }
    bool hasAt(qsizetype pos, char16_t c) const { return pos < m_size && m_text[pos].unicode() == c; }
    // Whether the word stands at pos (ASCII case ignored) and ends at a separator, "/" or ">".
    bool wordAt(qsizetype pos, QLatin1StringView upperCaseWord) const;
    // Position just after the first occurrence of `closer` whose first character is at `from` or later;
    // the end of the text when there is none.
    qsizetype endAfter(QStringView closer, qsizetype from) const;
    // Position of the next "</" + word (a closing script or style tag) at or after from; the end when none.
    qsizetype findClosingTag(qsizetype from, QLatin1StringView upperCaseWord) const;
    void emitToken(HtmlTokenKind kind, qsizetype end);
    void emitRawText(HtmlTokenKind kind, qsizetype end);

    QStringView m_text;
    qsizetype m_size = 0;
    qsizetype m_pos = 0;        // the cursor
    qsizetype m_tokenStart = 0; // start of the token being cut (of a script or style body in their states)
    qsizetype m_lineStart = 0;  // offset of the first character of the current line
    std::uint32_t m_line = 1;
    State m_state = State::Data;
    HtmlToken* m_token = nullptr;
    std::vector<qsizetype>* m_lineStarts = nullptr;
    bool m_emitted = false;
};

} // namespace catalix::opac
