#include "cataloguing/opac/htmlparser.h"

#include "cataloguing/opac/htmltext.h"
#include "cataloguing/opac/htmltokenizer.h"
#include "cataloguing/opac/stringdictionary.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace catalix::opac {

namespace {

// Tag ids below FirstTagId name the elements that are not tags.
enum : std::int32_t { RootId, TextId, CommentId, DoctypeId, ScriptId, StyleId, FirstTagId };

struct KnownTag {
    QString name;
    bool isVoid;
};

// The names every page uses, so most tags need no string of their own. The void ones can take no child:
// an open one is closed as soon as the next element looks for its parent.
const std::vector<KnownTag>& knownTags() {
    static const std::vector<KnownTag> tags = [] {
        std::vector<KnownTag> list = {
            {QStringLiteral("#root"), false},    {QStringLiteral("#text"), false},
            {QStringLiteral("#comment"), false}, {QStringLiteral("#doctype"), false},
            {QStringLiteral("#script"), false},  {QStringLiteral("#style"), false},
        };
        for (const QString& name :
             {QStringLiteral("META"), QStringLiteral("LINK"), QStringLiteral("BASE"), QStringLiteral("FRAME"),
              QStringLiteral("IMG"), QStringLiteral("BR"), QStringLiteral("WBR"), QStringLiteral("EMBED"),
              QStringLiteral("HR"), QStringLiteral("INPUT"), QStringLiteral("KEYGEN"), QStringLiteral("COL"),
              QStringLiteral("COMMAND"), QStringLiteral("DEVICE")}) {
            list.push_back({name, true});
        }
        for (const QString& name :
             {QStringLiteral("HTML"),     QStringLiteral("HEAD"),   QStringLiteral("BODY"),    QStringLiteral("TITLE"),
              QStringLiteral("SCRIPT"),   QStringLiteral("STYLE"),  QStringLiteral("DIV"),     QStringLiteral("SPAN"),
              QStringLiteral("P"),        QStringLiteral("A"),      QStringLiteral("TABLE"),   QStringLiteral("TBODY"),
              QStringLiteral("THEAD"),    QStringLiteral("TR"),     QStringLiteral("TD"),      QStringLiteral("TH"),
              QStringLiteral("FORM"),     QStringLiteral("SELECT"), QStringLiteral("OPTION"),  QStringLiteral("UL"),
              QStringLiteral("OL"),       QStringLiteral("LI"),     QStringLiteral("B"),       QStringLiteral("I"),
              QStringLiteral("FONT"),     QStringLiteral("CENTER"), QStringLiteral("NOBR"),    QStringLiteral("LABEL"),
              QStringLiteral("H1"),       QStringLiteral("H2"),     QStringLiteral("H3"),      QStringLiteral("STRONG"),
              QStringLiteral("NOSCRIPT"), QStringLiteral("IFRAME"), QStringLiteral("TEXTAREA")}) {
            list.push_back({name, false});
        }
        return list;
    }();
    return tags;
}

using TagIdMap = std::unordered_map<std::u16string_view, std::int32_t>;

std::u16string_view key(QStringView text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

const TagIdMap& knownTagIds() {
    static const TagIdMap ids = [] {
        TagIdMap map;
        const auto& tags = knownTags();
        for (std::size_t i = FirstTagId; i < tags.size(); ++i) {
            map.emplace(key(tags[i].name), static_cast<std::int32_t>(i));
        }
        return map;
    }();
    return ids;
}

constexpr qsizetype AttributeBuckets = 32;

} // namespace

struct HtmlAttribute {
    QStringView name;
    QStringView value;
};

// A parsed page. Elements hand out references that share ownership of the whole document, so views into
// the page text and into the decoded texts stay valid as long as any element is held.
struct HtmlDocument : std::enable_shared_from_this<HtmlDocument> {
    explicit HtmlDocument(const QString& html)
        : source(html) {}

    const QString source;
    std::vector<THtmlElement> elements; // [0] is the root; creation order is page order
    std::vector<THtmlElement> closeTags;
    std::vector<qsizetype> children; // child indexes grouped by parent, in page order
    std::vector<HtmlAttribute> attributes;
    std::deque<QString> decodedTexts; // never modified once added, so views into them stay valid
    std::vector<QString> tagNames;    // by tag id
};

// Builds the tree in one pass. The open elements always form a stack (a closing tag closes the match and
// everything after it), so finding a parent or a match never looks past the open ones, and a closing tag
// whose name has no open element is dropped without a search: the time stays linear in the page.
class HtmlTreeBuilder {
public:
    explicit HtmlTreeBuilder(HtmlDocument& document)
        : m_document(document) {
        const auto& known = knownTags();
        m_document.tagNames.reserve(known.size() + 8);
        for (const KnownTag& tag : known) {
            m_document.tagNames.push_back(tag.name);
            m_isVoid.push_back(tag.isVoid);
        }
        m_openCount.assign(known.size(), 0);
    }

    void run() {
        const QStringView page(m_document.source);
        m_document.elements.reserve(static_cast<std::size_t>(page.size() / 40 + 16));
        m_document.attributes.reserve(static_cast<std::size_t>(page.size() / 40 + 16));
        THtmlElement& root = newElement(RootId, {});
        root.m_sourceLine = 0;
        root.m_sourceCol = 0;
        m_open.push_back(0);

        HtmlTokenizer tokenizer(page);
        HtmlToken token;
        while (tokenizer.next(&token)) {
            switch (token.kind) {
            case HtmlTokenKind::Text:
                addLeaf(TextId, token, decoded(token.text));
                break;
            case HtmlTokenKind::Comment:
                addLeaf(CommentId, token, decoded(token.text));
                break;
            case HtmlTokenKind::Script:
                addLeaf(ScriptId, token, decoded(token.text));
                break;
            case HtmlTokenKind::Style:
                addLeaf(StyleId, token, decoded(token.text));
                break;
            case HtmlTokenKind::Doctype:
                addLeaf(DoctypeId, token, doctypeContent(token.text));
                break;
            case HtmlTokenKind::Tag:
                addTag(token);
                break;
            }
        }
        m_document.elements[0].m_closed = true;
        linkChildren();
    }

private:
    THtmlElement& newElement(std::int32_t tagId, const HtmlToken& token) {
        THtmlElement& element = m_document.elements.emplace_back();
        fill(element, static_cast<qsizetype>(m_document.elements.size()) - 1, tagId, token);
        return element;
    }

    void fill(THtmlElement& element, qsizetype index, std::int32_t tagId, const HtmlToken& token) {
        element.m_document = &m_document;
        element.m_index = index;
        element.m_tagId = tagId;
        element.m_orignal = token.text;
        element.m_sourceLine = token.line;
        element.m_sourceCol = token.column;
        element.m_firstAttribute = static_cast<qsizetype>(m_document.attributes.size());
    }

    // The text with its character references replaced; a view into the page when nothing changes.
    QStringView decoded(QStringView raw) {
        if (!raw.contains(u'&')) {
            return raw;
        }
        QString text = DecodeCharacterReferences(raw);
        if (text.size() == raw.size() && text == raw) {
            return raw;
        }
        return m_document.decodedTexts.emplace_back(std::move(text));
    }

    QStringView doctypeContent(QStringView token) {
        QStringView content = decoded(token);
        if (content.startsWith(u'<')) {
            content = content.mid(1);
        }
        if (content.endsWith(u'>')) {
            content.chop(1);
        }
        content = TrimHtmlView(content);
        return TrimHtmlView(content.size() > 8 ? content.mid(8) : QStringView()); // the word "!DOCTYPE"
    }

    void addLeaf(std::int32_t tagId, const HtmlToken& token, QStringView content) {
        THtmlElement& element = newElement(tagId, token);
        element.m_content = content;
        element.m_closed = true;
        attach(element.m_index);
    }

    std::int32_t tagId(QStringView rawName) {
        const QStringView name = decoded(rawName);
        m_upper.resize(name.size());
        for (qsizetype i = 0; i < name.size(); ++i) {
            const char16_t c = name[i].unicode();
            m_upper[static_cast<std::size_t>(i)] = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
        }
        const std::u16string_view upper(m_upper);
        const TagIdMap& known = knownTagIds();
        if (const auto found = known.find(upper); found != known.end()) {
            return found->second;
        }
        if (const auto found = m_tagIds.find(upper); found != m_tagIds.end()) {
            return found->second;
        }
        const auto id = static_cast<std::int32_t>(m_document.tagNames.size());
        // QString keeps its buffer when the vector moves it, so the key's view stays valid.
        const QString& stored = m_document.tagNames.emplace_back(
            QString(reinterpret_cast<const QChar*>(m_upper.data()), static_cast<qsizetype>(m_upper.size())));
        m_tagIds.emplace(key(stored), id);
        m_isVoid.push_back(false);
        m_openCount.push_back(0);
        return id;
    }

    void addAttributes(THtmlElement& element, QuotedSplitter& pieces) {
        QStringView piece;
        while (pieces.next(&piece)) {
            const RawAttribute raw = SplitAttributePiece(piece);
            m_document.attributes.push_back({decoded(raw.name), decoded(raw.value)});
            ++element.m_attributeCount;
        }
    }

    void addTag(const HtmlToken& token) {
        QuotedSplitter pieces(token.tag.inner);
        QStringView name;
        const std::int32_t id = tagId(pieces.next(&name) ? name : QStringView());
        if (token.tag.closing) {
            closeTag(id, token, pieces);
            return;
        }
        THtmlElement& element = newElement(id, token);
        addAttributes(element, pieces);
        element.m_closed = token.tag.selfClosing;
        const qsizetype index = element.m_index;
        attach(index);
        if (!token.tag.selfClosing) {
            m_open.push_back(index);
            ++m_openCount[static_cast<std::size_t>(id)];
        }
    }

    // A closing tag closes the nearest open element of its name and every element opened after it; with
    // no such element it is dropped. It never becomes a child.
    void closeTag(std::int32_t id, const HtmlToken& token, QuotedSplitter& pieces) {
        if (m_openCount[static_cast<std::size_t>(id)] == 0) {
            return;
        }
        auto& elements = m_document.elements;
        qsizetype match = -1;
        while (m_open.size() > 1) {
            const qsizetype index = m_open.back();
            m_open.pop_back();
            THtmlElement& open = elements[static_cast<std::size_t>(index)];
            open.m_closed = true;
            --m_openCount[static_cast<std::size_t>(open.m_tagId)];
            if (open.m_tagId == id) {
                match = index;
                break;
            }
        }
        THtmlElement& close = m_document.closeTags.emplace_back();
        fill(close, static_cast<qsizetype>(m_document.closeTags.size()) - 1, id, token);
        close.m_isCloseTag = true;
        close.m_closed = true;
        addAttributes(close, pieces);
        elements[static_cast<std::size_t>(match)].m_closeTag = close.m_index;
    }

    // The parent is the nearest open element; open void elements met on the way are closed and passed over.
    void attach(qsizetype index) {
        auto& elements = m_document.elements;
        while (m_open.size() > 1) {
            THtmlElement& top = elements[static_cast<std::size_t>(m_open.back())];
            if (!m_isVoid[static_cast<std::size_t>(top.m_tagId)]) {
                break;
            }
            top.m_closed = true;
            --m_openCount[static_cast<std::size_t>(top.m_tagId)];
            m_open.pop_back();
        }
        const qsizetype parent = m_open.back();
        elements[static_cast<std::size_t>(index)].m_owner = parent;
        ++elements[static_cast<std::size_t>(parent)].m_childCount;
    }

    // Children were only counted while building; now each parent gets its slice of one shared list.
    void linkChildren() {
        auto& elements = m_document.elements;
        qsizetype end = 0;
        for (THtmlElement& element : elements) {
            end += element.m_childCount;
            element.m_firstChild = end; // counts down to the slice's start below
        }
        m_document.children.resize(static_cast<std::size_t>(end));
        for (qsizetype i = static_cast<qsizetype>(elements.size()) - 1; i > 0; --i) {
            THtmlElement& parent = elements[static_cast<std::size_t>(elements[static_cast<std::size_t>(i)].m_owner)];
            m_document.children[static_cast<std::size_t>(--parent.m_firstChild)] = i;
        }
    }

    HtmlDocument& m_document;
    std::vector<qsizetype> m_open;      // indexes of the open elements, the root first
    std::vector<qsizetype> m_openCount; // open elements by tag id
    std::vector<bool> m_isVoid;         // by tag id
    TagIdMap m_tagIds;                  // names this page added to the known ones
    std::u16string m_upper;
};

// ---- THtmlElement ----------------------------------------------------------------------------------------

const THtmlElement& THtmlElement::element(qsizetype index) const {
    return m_document->elements[static_cast<std::size_t>(index)];
}

IHtmlElementPtr THtmlElement::reference(const THtmlElement& target) const {
    auto owner = std::const_pointer_cast<HtmlDocument>(m_document->shared_from_this());
    return IHtmlElementPtr(std::move(owner), const_cast<THtmlElement*>(&target));
}

IHtmlElementPtr THtmlElement::GetOwner() const {
    return m_owner < 0 ? nullptr : reference(element(m_owner));
}

QString THtmlElement::GetTagName() const {
    return m_document->tagNames[static_cast<std::size_t>(m_tagId)];
}

QString THtmlElement::GetContent() const {
    return m_content.toString();
}

QString THtmlElement::GetOrignal() const {
    return m_orignal.toString();
}

IHtmlElementPtr THtmlElement::GetChildren(qsizetype index) const {
    if (index < 0 || index >= m_childCount) {
        return nullptr;
    }
    return reference(element(m_document->children[static_cast<std::size_t>(m_firstChild + index)]));
}

IHtmlElementPtr THtmlElement::GetCloseTag() const {
    return m_closeTag < 0 ? nullptr : reference(m_document->closeTags[static_cast<std::size_t>(m_closeTag)]);
}

bool THtmlElement::IsTagElement() const {
    const QString& name = m_document->tagNames[static_cast<std::size_t>(m_tagId)];
    return !name.isEmpty() && !name.startsWith(u'#');
}

// Descendants follow their element directly in page order, so a subtree is a range of the element list.
qsizetype THtmlElement::subtreeEnd() const {
    if (m_isCloseTag) {
        return m_index;
    }
    const THtmlElement* last = this;
    while (last->m_childCount > 0) {
        last = &element(m_document->children[static_cast<std::size_t>(last->m_firstChild + last->m_childCount - 1)]);
    }
    return last->m_index + 1;
}

// Outer HTML of the elements [first, end), a run of whole subtrees: each token, and each closing tag once
// the element's last descendant is written. Iterative, so deep pages cannot exhaust the stack.
QString THtmlElement::outerHtml(qsizetype first, qsizetype end) const {
    QString html;
    std::vector<qsizetype> ancestors;
    const auto closeUpTo = [&](qsizetype owner) {
        while (!ancestors.empty() && ancestors.back() != owner) {
            const THtmlElement& open = element(ancestors.back());
            if (open.m_closeTag >= 0) {
                html.append(m_document->closeTags[static_cast<std::size_t>(open.m_closeTag)].m_orignal);
            }
            ancestors.pop_back();
        }
    };
    for (qsizetype i = first; i < end; ++i) {
        const THtmlElement& current = element(i);
        closeUpTo(current.m_owner);
        html.append(current.m_orignal);
        ancestors.push_back(i);
    }
    closeUpTo(-2);
    return html;
}

QString THtmlElement::GetInnerHtml() const {
    return m_isCloseTag ? QString() : outerHtml(m_index + 1, subtreeEnd());
}

QString THtmlElement::GetOuterHtml() const {
    return m_isCloseTag ? m_orignal.toString() : outerHtml(m_index, subtreeEnd());
}

QString THtmlElement::GetInnerText() const {
    if (m_isCloseTag) {
        return {};
    }
    const qsizetype end = subtreeEnd();
    qsizetype size = 0;
    for (qsizetype i = m_index; i < end; ++i) {
        if (element(i).m_tagId == TextId) {
            size += element(i).m_content.size();
        }
    }
    QString text;
    text.reserve(size);
    for (qsizetype i = m_index; i < end; ++i) {
        if (element(i).m_tagId == TextId) {
            text.append(element(i).m_content);
        }
    }
    return text;
}

qsizetype THtmlElement::attributeIndex(QStringView name) const {
    for (qsizetype i = m_firstAttribute + m_attributeCount - 1; i >= m_firstAttribute; --i) {
        if (m_document->attributes[static_cast<std::size_t>(i)].name == name) {
            return i;
        }
    }
    return -1;
}

QString THtmlElement::GetAttributes(QStringView name) const {
    const qsizetype index = attributeIndex(name);
    return index < 0 ? QString() : m_document->attributes[static_cast<std::size_t>(index)].value.toString();
}

bool THtmlElement::HasAttribute(QStringView attributeName) const {
    return attributeIndex(attributeName) >= 0;
}

void THtmlElement::FindElements(const TFilterElementCallBack& callBack, QStringView tagName, QStringView attributes,
                                bool onlyInTopElement) const {
    if (!callBack || m_isCloseTag) {
        return;
    }
    const QString wanted = AsciiUpper(tagName);
    const TAttributeDynArray conditions = ParseAttributeConditions(attributes);
    const auto matches = [&](const THtmlElement& child) {
        if (!wanted.isEmpty() && m_document->tagNames[static_cast<std::size_t>(child.m_tagId)] != wanted) {
            return false;
        }
        return std::all_of(conditions.cbegin(), conditions.cend(), [&](const TAttributeItem& condition) {
            const qsizetype index = child.attributeIndex(condition.Key);
            return index >= 0 && m_document->attributes[static_cast<std::size_t>(index)].value == condition.Value;
        });
    };
    // Offers the matching children of one element; false once the callback asked to stop.
    const auto offerChildren = [&](const THtmlElement& parent) {
        for (qsizetype i = 0; i < parent.m_childCount; ++i) {
            const THtmlElement& child =
                element(m_document->children[static_cast<std::size_t>(parent.m_firstChild + i)]);
            if (matches(child) && !callBack(reference(child))) {
                return false;
            }
        }
        return true;
    };
    if (!offerChildren(*this) || onlyInTopElement) {
        return;
    }
    struct Frame {
        const THtmlElement* element;
        qsizetype nextChild;
    };
    std::vector<Frame> stack{{this, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.nextChild >= frame.element->m_childCount) {
            stack.pop_back();
            continue;
        }
        const THtmlElement& child =
            element(m_document->children[static_cast<std::size_t>(frame.element->m_firstChild + frame.nextChild++)]);
        if (!offerChildren(child)) {
            return;
        }
        stack.push_back({&child, 0});
    }
}

void THtmlElement::EnumAttributeNames(const TEnumAttributeNameCallBack& callBack) const {
    if (!callBack) {
        return;
    }
    struct Entry {
        qsizetype bucket;
        qsizetype index;
    };
    std::vector<Entry> order;
    order.reserve(static_cast<std::size_t>(m_attributeCount));
    for (qsizetype i = m_firstAttribute; i < m_firstAttribute + m_attributeCount; ++i) {
        order.push_back(
            {TStringDictionary::BucketOf(m_document->attributes[static_cast<std::size_t>(i)].name, AttributeBuckets),
             i});
    }
    // A chain lists the latest Add first.
    std::sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
        return a.bucket != b.bucket ? a.bucket < b.bucket : a.index > b.index;
    });
    for (const Entry& entry : order) {
        const HtmlAttribute& attribute = m_document->attributes[static_cast<std::size_t>(entry.index)];
        if (!callBack(attribute.name.toString(), attribute.value.toString())) {
            return;
        }
    }
}

// ---- free functions --------------------------------------------------------------------------------------

QList<IHtmlElementPtr> IHtmlElement::FindElements(QStringView tagName, QStringView attributes,
                                                  bool onlyInTopElement) const {
    QList<IHtmlElementPtr> found;
    FindElements(
        [&found](const IHtmlElementPtr& element) {
            found.append(element);
            return true;
        },
        tagName, attributes, onlyInTopElement);
    return found;
}

TAttributeDynArray ParseAttributeConditions(QStringView conditions) {
    TAttributeDynArray items;
    QuotedSplitter pieces(conditions);
    QStringView piece;
    while (pieces.next(&piece)) {
        const RawAttribute raw = SplitAttributePiece(piece);
        items.append({DecodeCharacterReferences(raw.name), DecodeCharacterReferences(raw.value)});
    }
    return items;
}

IHtmlElementPtr ParseHtmlText(const QString& html) {
    auto document = std::make_shared<HtmlDocument>(html);
    HtmlTreeBuilder(*document).run();
    THtmlElement* root = &document->elements.front();
    return IHtmlElementPtr(std::move(document), root);
}

namespace {

QString cleanCell(const IHtmlElementPtr& cell) {
    QString text = cell->GetInnerText();
    text.remove(QStringLiteral("&nbsp;"));
    text.remove(u'\r');
    text.remove(u'\n');
    text.remove(QChar(u'\0'));
    text.replace(QChar(0x00A0), u' ');
    return TrimHtmlView(text).toString();
}

} // namespace

void GetHtmlTableRows(const QString& html, QStringList& rows) {
    // Whatever goes wrong (in practice only memory) ends the reading with the lines gathered so far.
    try {
        const IHtmlElementPtr root = ParseHtmlText(html);
        for (const IHtmlElementPtr& table : root->FindElements(u"table")) {
            for (const IHtmlElementPtr& body : table->FindElements(u"TBODY", {}, true)) {
                for (const IHtmlElementPtr& row : body->FindElements(u"TR", {}, true)) {
                    const QList<IHtmlElementPtr> cells = row->FindElements(u"TD", {}, true);
                    if (cells.size() >= 2) {
                        rows.append(cleanCell(cells[0]) + cleanCell(cells[1]));
                    }
                }
            }
        }
    } catch (...) {
    }
}

} // namespace catalix::opac
