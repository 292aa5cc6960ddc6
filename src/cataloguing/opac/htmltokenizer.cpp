#include "cataloguing/opac/htmltokenizer.h"

#include "cataloguing/opac/htmltext.h"

#include <algorithm>

namespace catalix::opac {

using namespace Qt::Literals::StringLiterals;

HtmlTagShape AnalyseHtmlTag(QStringView token) {
    HtmlTagShape shape;
    QStringView inner = token;
    if (inner.startsWith(u'<')) {
        inner = inner.mid(1);
    }
    if (inner.endsWith(u'>')) {
        inner.chop(1);
    }
    if (inner.startsWith(u'/')) {
        shape.closing = true;
        inner = inner.mid(1);
    }
    if (inner.endsWith(u'/')) {
        shape.selfClosing = true;
        inner.chop(1);
    }
    shape.inner = inner;
    return shape;
}

HtmlTokenizer::HtmlTokenizer(QStringView text)
    : m_text(text)
    , m_size(text.size()) {}

void HtmlTokenizer::recordLineStarts(std::vector<qsizetype>* starts) {
    m_lineStarts = starts;
    if (m_lineStarts && m_pos == 0) {
        m_lineStarts->push_back(0);
    }
}

bool HtmlTokenizer::next(HtmlToken* token) {
    m_token = token;
    m_emitted = false;
    while (!m_emitted) {
        switch (m_state) {
        case State::Data:
            if (m_pos >= m_size) {
                return false;
            }
            stateData();
            break;
        case State::TagOpen:
            stateTagOpen();
            break;
        case State::MarkupDeclarationOpen:
            stateMarkupDeclarationOpen();
            break;
        case State::Comment:
            stateComment();
            break;
        case State::BracketComment:
            stateBracketComment();
            break;
        case State::Doctype:
            stateDoctype();
            break;
        case State::BogusComment:
            stateBogusComment();
            break;
        case State::ProcessingInstruction:
            stateProcessingInstruction();
            break;
        case State::Tag:
            stateTag();
            break;
        case State::Text:
            stateText();
            break;
        case State::ScriptData:
            stateScriptData();
            break;
        case State::ScriptDoubleQuoted:
            stateScriptQuoted(u'"');
            break;
        case State::ScriptSingleQuoted:
            stateScriptQuoted(u'\'');
            break;
        case State::ScriptBlockComment:
            stateScriptBlockComment();
            break;
        case State::ScriptLineComment:
            stateScriptLineComment();
            break;
        case State::StyleData:
            stateStyleData();
            break;
        }
    }
    return true;
}

// Between tokens: "<" starts some kind of markup, any other character starts a text.
void HtmlTokenizer::stateData() {
    m_tokenStart = m_pos;
    m_state = at(m_pos) == u'<' ? State::TagOpen : State::Text;
}

// After "<": "<!" is a declaration or a comment, "<?" a processing instruction, anything else a tag
// (even "<" alone at the end of the text, or "<" before a blank).
void HtmlTokenizer::stateTagOpen() {
    switch (at(m_pos + 1)) {
    case u'!':
        m_state = State::MarkupDeclarationOpen;
        break;
    case u'?':
        m_state = State::ProcessingInstruction;
        break;
    default:
        m_state = State::Tag;
        break;
    }
}

// After "<!": "-" opens a comment, "[" a bracketed section, the word DOCTYPE in any case a doctype;
// anything else is read as a comment up to the next ">".
void HtmlTokenizer::stateMarkupDeclarationOpen() {
    const qsizetype next = m_pos + 2;
    if (hasAt(next, u'-')) {
        m_state = State::Comment;
    } else if (hasAt(next, u'[')) {
        m_state = State::BracketComment;
    } else if (wordAt(next, "DOCTYPE"_L1)) {
        m_state = State::Doctype;
    } else {
        m_state = State::BogusComment;
    }
}

// "<!-": up to and including the next ">" that follows two "-" (those of "<!--" count, so "<!-->" is a
// whole comment).
void HtmlTokenizer::stateComment() {
    emitToken(HtmlTokenKind::Comment, endAfter(u"-->", m_tokenStart + 2));
}

// "<![": up to and including the next "]]>".
void HtmlTokenizer::stateBracketComment() {
    emitToken(HtmlTokenKind::Comment, endAfter(u"]]>", m_tokenStart + 3));
}

// "<!DOCTYPE": up to and including the next ">".
void HtmlTokenizer::stateDoctype() {
    emitToken(HtmlTokenKind::Doctype, endAfter(u">", m_tokenStart + 2));
}

// "<!" followed by anything else: a comment up to and including the next ">".
void HtmlTokenizer::stateBogusComment() {
    emitToken(HtmlTokenKind::Comment, endAfter(u">", m_tokenStart + 2));
}

// "<?": a comment up to and including the next "?>".
void HtmlTokenizer::stateProcessingInstruction() {
    emitToken(HtmlTokenKind::Comment, endAfter(u"?>", m_tokenStart + 2));
}

// "<" and anything else: a tag up to and including the next ">", quotes or not. An opening SCRIPT or
// STYLE tag switches to the raw text that follows it.
void HtmlTokenizer::stateTag() {
    const qsizetype end = endAfter(u">", m_tokenStart + 1);
    const HtmlTagShape shape = AnalyseHtmlTag(m_text.mid(m_tokenStart, end - m_tokenStart));
    emitToken(HtmlTokenKind::Tag, end);
    m_token->tag = shape;
    if (shape.closing || shape.selfClosing) {
        return;
    }
    QuotedSplitter splitter(shape.inner);
    QStringView name;
    if (!splitter.next(&name)) {
        return;
    }
    const QString decoded = FindHtmlChar(name, u'&') >= 0 ? DecodeCharacterReferences(name) : QString();
    const QStringView tagName = decoded.isNull() ? name : QStringView(decoded);
    if (EqualsAsciiCaseInsensitive(tagName, "SCRIPT"_L1)) {
        m_state = State::ScriptData;
        m_tokenStart = m_pos;
    } else if (EqualsAsciiCaseInsensitive(tagName, "STYLE"_L1)) {
        m_state = State::StyleData;
        m_tokenStart = m_pos;
    }
}

// Any character but "<": a text up to, not including, the next "<".
void HtmlTokenizer::stateText() {
    const qsizetype next = FindHtmlChar(m_text, u'<', m_pos + 1);
    emitToken(HtmlTokenKind::Text, next < 0 ? m_size : next);
}

// Script body: ends before "</script" (any case, the word ended by a separator, "/" or ">"). Strings and
// comments are passed over whole, so a closing tag written inside them does not end the script.
void HtmlTokenizer::stateScriptData() {
    const QChar* text = m_text.data();
    while (m_pos < m_size) {
        const char16_t c = text[m_pos].unicode();
        if (c == u'"') {
            ++m_pos;
            m_state = State::ScriptDoubleQuoted;
            return;
        }
        if (c == u'\'') {
            ++m_pos;
            m_state = State::ScriptSingleQuoted;
            return;
        }
        if (c == u'/') {
            if (hasAt(m_pos + 1, u'*')) {
                m_pos += 2;
                m_state = State::ScriptBlockComment;
                return;
            }
            if (hasAt(m_pos + 1, u'/')) {
                m_pos += 2;
                m_state = State::ScriptLineComment;
                return;
            }
        } else if (c == u'<' && hasAt(m_pos + 1, u'/') && wordAt(m_pos + 2, "SCRIPT"_L1)) {
            emitRawText(HtmlTokenKind::Script, m_pos);
            return;
        }
        ++m_pos;
    }
    emitRawText(HtmlTokenKind::Script, m_size);
}

// A string in a script: up to the same quote; a backslash takes the next character with it.
void HtmlTokenizer::stateScriptQuoted(char16_t quote) {
    const QChar* text = m_text.data();
    while (m_pos < m_size) {
        const char16_t c = text[m_pos].unicode();
        if (c == u'\\') {
            m_pos += 2;
            continue;
        }
        ++m_pos;
        if (c == quote) {
            break;
        }
    }
    if (m_pos > m_size) {
        m_pos = m_size;
    }
    m_state = State::ScriptData;
}

// "/*" in a script: up to and including the next "*/".
void HtmlTokenizer::stateScriptBlockComment() {
    const qsizetype close = m_text.indexOf(u"*/", m_pos);
    m_pos = close < 0 ? m_size : close + 2;
    m_state = State::ScriptData;
}

// "//" in a script: up to the end of the line.
void HtmlTokenizer::stateScriptLineComment() {
    const QChar* text = m_text.data();
    while (m_pos < m_size && text[m_pos] != u'\n' && text[m_pos] != u'\r') {
        ++m_pos;
    }
    m_state = State::ScriptData;
}

// Style body: ends before "</style" (any case, the word ended as for scripts); nothing inside is special.
void HtmlTokenizer::stateStyleData() {
    emitRawText(HtmlTokenKind::Style, findClosingTag(m_pos, "STYLE"_L1));
}

bool HtmlTokenizer::wordAt(qsizetype pos, QLatin1StringView upperCaseWord) const {
    const qsizetype end = pos + upperCaseWord.size();
    if (end >= m_size) {
        return false; // the word must be followed by its terminator
    }
    if (!EqualsAsciiCaseInsensitive(m_text.mid(pos, upperCaseWord.size()), upperCaseWord)) {
        return false;
    }
    const char16_t after = m_text[end].unicode();
    return IsHtmlSeparator(after) || after == u'/' || after == u'>';
}

qsizetype HtmlTokenizer::endAfter(QStringView closer, qsizetype from) const {
    if (from >= m_size) {
        return m_size;
    }
    // A single character is searched for directly, which is much faster than a string search.
    const qsizetype found =
        closer.size() == 1 ? FindHtmlChar(m_text, closer.front().unicode(), from) : m_text.indexOf(closer, from);
    return found < 0 ? m_size : found + closer.size();
}

qsizetype HtmlTokenizer::findClosingTag(qsizetype from, QLatin1StringView upperCaseWord) const {
    while (from < m_size) {
        const qsizetype open = FindHtmlChar(m_text, u'<', from);
        if (open < 0) {
            break;
        }
        if (hasAt(open + 1, u'/') && wordAt(open + 2, upperCaseWord)) {
            return open;
        }
        from = open + 1;
    }
    return m_size;
}

void HtmlTokenizer::emitToken(HtmlTokenKind kind, qsizetype end) {
    HtmlToken& token = *m_token;
    token.kind = kind;
    token.text = m_text.mid(m_tokenStart, end - m_tokenStart);
    token.line = m_line;
    token.column = static_cast<std::uint32_t>(m_tokenStart - m_lineStart + 1);
    token.tag = {};
    // Counting vectorises; only a token with line feeds needs the last one found.
    const auto lineFeeds = std::count(token.text.begin(), token.text.end(), QChar(u'\n'));
    if (lineFeeds > 0) {
        m_line += static_cast<std::uint32_t>(lineFeeds);
        m_lineStart = m_tokenStart + token.text.lastIndexOf(u'\n') + 1;
        if (m_lineStarts) {
            for (qsizetype i = 0; i < token.text.size(); ++i) {
                if (token.text[i] == u'\n') {
                    m_lineStarts->push_back(m_tokenStart + i + 1);
                }
            }
        }
    }
    m_pos = end;
    m_state = State::Data;
    m_emitted = true;
}

void HtmlTokenizer::emitRawText(HtmlTokenKind kind, qsizetype end) {
    if (end > m_tokenStart) {
        emitToken(kind, end);
        return;
    }
    m_pos = end;
    m_state = State::Data;
}

} // namespace catalix::opac
