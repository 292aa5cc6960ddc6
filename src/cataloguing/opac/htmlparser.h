#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>

namespace catalix::opac {

// The forgiving reader of the web catalogue's pages. It cuts a page into tokens, builds the element tree
// in one pass without any validation, and walks it for elements by tag name and attribute values. It
// never reports an error and never rejects a page: every text gives a tree, and text that fits no rule
// becomes text elements.

class IHtmlElement;
// A reference to an element keeps the whole parsed page alive, so an element taken out of the tree stays
// valid (owner included) after the root is released.
using IHtmlElementPtr = std::shared_ptr<IHtmlElement>;

// Called for each element found; returning false ends the walk.
using TFilterElementCallBack = std::function<bool(const IHtmlElementPtr& element)>;
// Called for each attribute; returning false ends the enumeration.
using TEnumAttributeNameCallBack = std::function<bool(const QString& attributeName, const QString& attributeValue)>;

// One attribute condition of a query.
struct TAttributeItem {
    QString Key;
    QString Value;
    friend bool operator==(const TAttributeItem&, const TAttributeItem&) = default;
};
using TAttributeDynArray = QList<TAttributeItem>;

// Attribute conditions written as in a tag ("class=a id=\"b c\""): split at blanks outside quotes, each
// piece read as an attribute of a tag and decoded.
TAttributeDynArray ParseAttributeConditions(QStringView conditions);

class IHtmlElement {
public:
    virtual ~IHtmlElement() = default;

    // The parent; null for the root and for closing tags.
    virtual IHtmlElementPtr GetOwner() const = 0;
    // Upper case for tags; "#root", "#text", "#comment", "#doctype", "#script" or "#style" otherwise.
    virtual QString GetTagName() const = 0;
    // Decoded text of a text, comment, script, style or doctype element; empty for tags.
    virtual QString GetContent() const = 0;
    // The token exactly as it stood in the page (empty for the root).
    virtual QString GetOrignal() const = 0;
    virtual qsizetype GetChildrenCount() const = 0;
    // Null when the index is outside the children.
    virtual IHtmlElementPtr GetChildren(qsizetype index) const = 0;
    // The closing tag that ended this element, or null.
    virtual IHtmlElementPtr GetCloseTag() const = 0;
    // The outer HTML of every child, concatenated.
    virtual QString GetInnerHtml() const = 0;
    // The token, the outer HTML of every child, then the closing tag when there is one.
    virtual QString GetOuterHtml() const = 0;
    // The contents of all "#text" elements in and under this one, in page order, without separators.
    virtual QString GetInnerText() const = 0;
    // The value of the attribute (name compared exactly; a repeated attribute gives its last value), empty
    // when absent.
    virtual QString GetAttributes(QStringView name) const = 0;
    // Where the token starts, both from 1 (0 for the root).
    virtual std::uint32_t GetSourceLineNum() const = 0;
    virtual std::uint32_t GetSourceColNum() const = 0;
    virtual bool HasAttribute(QStringView attributeName) const = 0;
    // Walks the descendants: the direct children that match are offered to the callback in order, then
    // (unless onlyInTopElement) the same walk is made on each child in order. The element itself is never
    // tested. A child matches when tagName is empty or equals its tag name once upper-cased, and it has
    // every attribute of `attributes` with exactly that value. The walk ends when the callback returns false.
    virtual void FindElements(const TFilterElementCallBack& callBack, QStringView tagName, QStringView attributes,
                              bool onlyInTopElement) const = 0;
    // Calls the callback with each attribute's name and value, bucket by bucket of a 32-bucket
    // TStringDictionary (repeated names included, the later first), until it returns false.
    virtual void EnumAttributeNames(const TEnumAttributeNameCallBack& callBack) const = 0;

    // FindElements gathering every match.
    QList<IHtmlElementPtr> FindElements(QStringView tagName, QStringView attributes = {},
                                        bool onlyInTopElement = false) const;
};

struct HtmlDocument;
class HtmlTreeBuilder;

// Where a text of the page lies: in the page itself, or (negative offset, ~offset) among the texts that
// decoding changed. Offsets are 32-bit: of a longer page only the first 2^31 - 2 UTF-16 units are read.
struct HtmlTextRef {
    std::int32_t offset = 0;
    std::int32_t size = 0;
};

class THtmlElement final : public IHtmlElement {
public:
    // Made by the parser only.
    THtmlElement(const HtmlDocument* document, std::int32_t index, std::int32_t tagId, HtmlTextRef orignal,
                 std::int32_t firstAttribute)
        : m_document(document)
        , m_index(index)
        , m_tagId(tagId)
        , m_firstAttribute(firstAttribute)
        , m_orignal(orignal) {}

    IHtmlElementPtr GetOwner() const override;
    QString GetTagName() const override;
    QString GetContent() const override;
    QString GetOrignal() const override;
    qsizetype GetChildrenCount() const override { return m_childCount; }
    IHtmlElementPtr GetChildren(qsizetype index) const override;
    IHtmlElementPtr GetCloseTag() const override;
    QString GetInnerHtml() const override;
    QString GetOuterHtml() const override;
    QString GetInnerText() const override;
    QString GetAttributes(QStringView name) const override;
    std::uint32_t GetSourceLineNum() const override;
    std::uint32_t GetSourceColNum() const override;
    bool HasAttribute(QStringView attributeName) const override;
    void FindElements(const TFilterElementCallBack& callBack, QStringView tagName, QStringView attributes,
                      bool onlyInTopElement) const override;
    using IHtmlElement::FindElements;
    void EnumAttributeNames(const TEnumAttributeNameCallBack& callBack) const override;

    // The tag name is not empty and does not begin with "#".
    bool IsTagElement() const;
    // The element can take no more children (every element is closed once the page is read, except tags
    // left open by the page itself).
    bool IsClosed() const { return m_closeTag != LeftOpen; }
    bool IsCloseTag() const { return m_owner == CloseTagOwner; }

private:
    friend class HtmlTreeBuilder;

    static constexpr std::int32_t NoElement = -1;
    static constexpr std::int32_t CloseTagOwner = -2; // m_owner of a closing tag: it is nobody's child
    static constexpr std::int32_t LeftOpen = -2;      // m_closeTag of a tag the page never closed

    const THtmlElement& element(std::int32_t index) const;
    const THtmlElement& child(std::int32_t index) const;
    IHtmlElementPtr reference(const THtmlElement& target) const;
    std::int32_t subtreeEnd() const;
    QString outerHtml(std::int32_t first, std::int32_t end) const;
    std::int32_t attributeIndex(QStringView name) const;

    // 64 bytes: a page has about one element for every 45 bytes of text.
    const HtmlDocument* m_document;
    std::int32_t m_index;                // in the document's elements, or in its closing tags
    std::int32_t m_tagId;                // into the document's tag names
    std::int32_t m_owner = NoElement;    // index of the parent; CloseTagOwner for a closing tag
    std::int32_t m_closeTag = NoElement; // index among the closing tags; LeftOpen when the page ended first
    std::int32_t m_firstChild = 0;       // in the document's child list
    std::int32_t m_childCount = 0;
    std::int32_t m_firstAttribute; // in the document's attribute list
    std::int32_t m_attributeCount = 0;
    HtmlTextRef m_orignal; // also gives the position, through the document's line starts
    HtmlTextRef m_content;
};

// Parses a page; returns the root ("#root"). Never fails.
IHtmlElementPtr ParseHtmlText(const QString& html);

// A released page leaves its storage for the next page to parse (up to 64 MB); this gives that storage
// back to the heap, for a program going idle or a measurement of what one page takes.
void ReleaseSpareHtmlMemory();

// Appends to `rows` one line per table row of the page: under every TABLE (in FindElements order), each
// direct TBODY child, each of its direct TR children with at least two direct TD children gives the inner
// text of the first cell followed by that of the second, each without "&nbsp;", carriage returns, line
// feeds and U+0000, with U+00A0 made a blank, and trimmed. A table without TBODY gives nothing.
void GetHtmlTableRows(const QString& html, QStringList& rows);

} // namespace catalix::opac
