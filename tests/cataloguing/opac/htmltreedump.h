#pragma once

#include "cataloguing/opac/htmlparser.h"

#include <QStringList>

// Compact text form of a parsed page, one expression per child of the root, separated by blanks:
//   "text"                 a #text element (\n, \r, \t, \" and \\ escaped)
//   #comment"..."          likewise #script, #style, #doctype (content shown)
//   TAG[name="value" ...]  a tag with its attributes in EnumAttributeNames order (no brackets without any)
//   TAG(child child)       its children
//   TAG/                   a closing tag was matched to it
//   <>                     a tag whose name is empty
namespace htmltest {

inline QString quoted(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        default:
            out += c;
        }
    }
    return out + QLatin1Char('"');
}

inline QString dumpElement(const catalix::opac::IHtmlElementPtr& element);

inline QString dumpChildren(const catalix::opac::IHtmlElementPtr& element) {
    QStringList parts;
    for (qsizetype i = 0; i < element->GetChildrenCount(); ++i) {
        parts << dumpElement(element->GetChildren(i));
    }
    return parts.join(QLatin1Char(' '));
}

inline QString dumpElement(const catalix::opac::IHtmlElementPtr& element) {
    const QString tag = element->GetTagName();
    if (tag == QLatin1String("#text")) {
        return quoted(element->GetContent());
    }
    if (tag.startsWith(QLatin1Char('#'))) {
        return tag + quoted(element->GetContent());
    }
    QString out = tag.isEmpty() ? QStringLiteral("<>") : tag;
    QStringList attributes;
    element->EnumAttributeNames([&attributes](const QString& name, const QString& value) {
        attributes << name + QLatin1Char('=') + quoted(value);
        return true;
    });
    if (!attributes.isEmpty()) {
        out += QLatin1Char('[') + attributes.join(QLatin1Char(' ')) + QLatin1Char(']');
    }
    if (element->GetChildrenCount() > 0) {
        out += QLatin1Char('(') + dumpChildren(element) + QLatin1Char(')');
    }
    if (element->GetCloseTag()) {
        out += QLatin1Char('/');
    }
    return out;
}

// The page's tree in compact form (the root's children).
inline QString dumpTree(const QString& html) {
    return dumpChildren(catalix::opac::ParseHtmlText(html));
}

} // namespace htmltest
