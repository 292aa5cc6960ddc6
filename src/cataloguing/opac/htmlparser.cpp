#include "cataloguing/opac/htmlparser.h"

#include "cataloguing/opac/htmltext.h"
#include "cataloguing/opac/htmltokenizer.h"
#include "cataloguing/opac/stringdictionary.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <limits>
#include <mutex>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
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

// Tag names to ids: open addressing over a power-of-two table, keyed by a hash computed while the name is
// upper-cased. The known names are hashed once; each page copies that table and adds its own names.
class TagNameTable {
public:
    static std::uint32_t hashOf(std::u16string_view name) {
        std::uint32_t hash = 2166136261u;
        for (const char16_t c : name) {
            hash = (hash ^ c) * 16777619u;
        }
        return hash;
    }

    // The id of the name, or -1.
    std::int32_t find(std::u16string_view name, std::uint32_t hash, const std::vector<QString>& names) const {
        for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.id < 0) {
                return -1;
            }
            if (slot.hash == hash) {
                const QString& candidate = names[static_cast<std::size_t>(slot.id)];
                if (candidate.size() == static_cast<qsizetype>(name.size()) &&
                    std::equal(name.begin(), name.end(), reinterpret_cast<const char16_t*>(candidate.utf16()))) {
                    return slot.id;
                }
            }
        }
    }

    void insert(std::uint32_t hash, std::int32_t id) {
        if ((m_count + 1) * 2 > m_slots.size()) {
            std::vector<Slot> old(m_slots.size() * 2);
            old.swap(m_slots);
            m_mask = m_slots.size() - 1;
            m_count = 0;
            for (const Slot& slot : old) {
                if (slot.id >= 0) {
                    place(slot);
                }
            }
        }
        place({hash, id});
    }

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::int32_t id = -1;
    };

    void place(Slot slot) {
        std::size_t i = slot.hash & m_mask;
        while (m_slots[i].id >= 0) {
            i = (i + 1) & m_mask;
        }
        m_slots[i] = slot;
        ++m_count;
    }

    std::vector<Slot> m_slots = std::vector<Slot>(128);
    std::size_t m_mask = 127;
    std::size_t m_count = 0;
};

const TagNameTable& knownTagTable() {
    static const TagNameTable table = [] {
        TagNameTable names;
        const auto& tags = knownTags();
        for (std::size_t i = FirstTagId; i < tags.size(); ++i) {
            const std::u16string_view name(reinterpret_cast<const char16_t*>(tags[i].name.utf16()),
                                           static_cast<std::size_t>(tags[i].name.size()));
            names.insert(TagNameTable::hashOf(name), static_cast<std::int32_t>(i));
        }
        return names;
    }();
    return table;
}

constexpr qsizetype AttributeBuckets = 32;

} // namespace

struct HtmlAttribute {
    HtmlTextRef name;
    HtmlTextRef value;
};

// Storage blocks of parsed pages. A released page gives its blocks back here and the next page takes
// them: the catalogue client parses page after page, and memory the process already holds costs nothing
// to reuse, while fresh pages from the system cost a fault each (on a virtual machine more than parsing
// the bytes that fill them). At most KeptBytes stay here between pages.
class BlockRecycler {
public:
    static constexpr std::size_t BlockBytes = 16 * 1024;
    static constexpr std::size_t KeptBytes = 64 * 1024 * 1024;

    static void* take() {
        {
            std::lock_guard<std::mutex> lock(mutex());
            if (!spare().empty()) {
                void* block = spare().back();
                spare().pop_back();
                return block;
            }
        }
        return ::operator new(BlockBytes, std::align_val_t(alignof(std::max_align_t)));
    }

    static void give(void* block) {
        {
            std::lock_guard<std::mutex> lock(mutex());
            if (spare().size() < KeptBytes / BlockBytes) {
                spare().push_back(block);
                return;
            }
        }
        ::operator delete(block, std::align_val_t(alignof(std::max_align_t)));
    }

    static void release() {
        std::vector<void*> blocks;
        {
            std::lock_guard<std::mutex> lock(mutex());
            blocks.swap(spare());
        }
        for (void* block : blocks) {
            ::operator delete(block, std::align_val_t(alignof(std::max_align_t)));
        }
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    // Never destroyed: pages released while the program ends may still give blocks back.
    static std::vector<void*>& spare() {
        static auto* blocks = new std::vector<void*>();
        return *blocks;
    }
};

// Items in blocks: their addresses never change (references to elements are handed out), growing never
// copies nor touches the memory twice, and the blocks are recycled from page to page.
template <typename T>
class ChunkedStore {
public:
    static constexpr std::int32_t ChunkSize = std::int32_t(std::bit_floor(BlockRecycler::BlockBytes / sizeof(T)));
    static constexpr int ChunkBits = std::countr_zero(static_cast<unsigned>(ChunkSize));
    static_assert(alignof(T) <= alignof(std::max_align_t));

    ChunkedStore() = default;
    ChunkedStore(const ChunkedStore&) = delete;
    ChunkedStore& operator=(const ChunkedStore&) = delete;
    ~ChunkedStore() {
        for (std::int32_t i = 0; i < m_size; ++i) {
            (*this)[i].~T();
        }
        for (T* chunk : m_chunks) {
            BlockRecycler::give(chunk);
        }
    }

    std::int32_t size() const { return m_size; }
    T& operator[](std::int32_t index) { return m_chunks[std::size_t(index >> ChunkBits)][index & (ChunkSize - 1)]; }
    const T& operator[](std::int32_t index) const {
        return m_chunks[std::size_t(index >> ChunkBits)][index & (ChunkSize - 1)];
    }

    template <typename... Args>
    T& append(Args&&... args) {
        if ((m_size & (ChunkSize - 1)) == 0) {
            m_chunks.push_back(static_cast<T*>(BlockRecycler::take()));
        }
        T* slot = &m_chunks.back()[m_size & (ChunkSize - 1)];
        if constexpr (std::is_aggregate_v<T>) {
            ::new (static_cast<void*>(slot)) T{std::forward<Args>(args)...};
        } else {
            ::new (static_cast<void*>(slot)) T(std::forward<Args>(args)...);
        }
        ++m_size;
        return *slot;
    }

private:
    std::vector<T*> m_chunks;
    std::int32_t m_size = 0;
};
using HtmlElementStore = ChunkedStore<THtmlElement>;

// A parsed page. Elements hand out references that share ownership of the whole document, so the page
// text and everything decoded from it stay valid as long as any element is held.
struct HtmlDocument : std::enable_shared_from_this<HtmlDocument> {
    explicit HtmlDocument(const QString& html)
        : source(html) {}

    QStringView text(HtmlTextRef ref) const {
        return ref.offset >= 0 ? QStringView(source.constData() + ref.offset, ref.size)
                               : QStringView(decoded.constData() + ~ref.offset, ref.size);
    }

    const QString source;
    QString decoded;           // the texts that decoding changed, one after the other
    HtmlElementStore elements; // [0] is the root; creation order is page order
    HtmlElementStore closeTags;
    ChunkedStore<std::int32_t> children; // child indexes grouped by parent, in page order
    ChunkedStore<HtmlAttribute> attributes;
    std::vector<QString> tagNames;     // by tag id
    std::vector<qsizetype> lineStarts; // offset of the first character of each line
};

// Builds the tree in one pass. The open elements always form a stack (a closing tag closes the match and
// everything after it), so finding a parent or a match never looks past the open ones, and a closing tag
// whose name has no open element is dropped without a search: the time stays linear in the page.
class HtmlTreeBuilder {
public:
    explicit HtmlTreeBuilder(HtmlDocument& document)
        : m_document(document)
        , m_source(document.source.constData()) {
        const auto& known = knownTags();
        m_document.tagNames.reserve(known.size() + 8);
        for (const KnownTag& tag : known) {
            m_document.tagNames.push_back(tag.name);
            m_isVoid.push_back(tag.isVoid);
        }
        m_openCount.assign(known.size(), 0);
    }

    void run() {
        // Offsets are 32-bit: a longer text is read up to that limit.
        const QStringView page = QStringView(m_document.source).left(std::numeric_limits<std::int32_t>::max() - 1);
        m_document.elements.append(&m_document, 0, RootId, HtmlTextRef{}, 0);
        m_open.push_back(0);

        HtmlTokenizer tokenizer(page);
        tokenizer.recordLineStarts(&m_document.lineStarts);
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
        for (std::size_t i = 1; i < m_open.size(); ++i) {
            m_document.elements[m_open[i]].m_closeTag = THtmlElement::LeftOpen;
        }
        linkChildren();
    }

private:
    HtmlTextRef inPage(QStringView text) const {
        return {static_cast<std::int32_t>(text.data() - m_source), static_cast<std::int32_t>(text.size())};
    }

    THtmlElement& newElement(HtmlElementStore& store, std::int32_t tagId, const HtmlToken& token) {
        return store.append(&m_document, store.size(), tagId, inPage(token.text), m_document.attributes.size());
    }

    // The text with its character references replaced; the text in the page when nothing changes.
    HtmlTextRef decoded(QStringView raw) {
        if (FindHtmlChar(raw, u'&') < 0) {
            return inPage(raw);
        }
        const auto start = static_cast<std::int32_t>(m_document.decoded.size());
        if (!AppendDecodedCharacterReferences(raw, m_document.decoded)) {
            return inPage(raw);
        }
        return {~start, static_cast<std::int32_t>(m_document.decoded.size() - start)};
    }

    HtmlTextRef doctypeContent(QStringView token) {
        const HtmlTextRef whole = decoded(token);
        const QStringView text = m_document.text(whole);
        QStringView content = text;
        if (content.startsWith(u'<')) {
            content = content.mid(1);
        }
        if (content.endsWith(u'>')) {
            content.chop(1);
        }
        content = TrimHtmlView(content);
        content = TrimHtmlView(content.size() > 8 ? content.mid(8) : QStringView()); // the word "!DOCTYPE"
        const auto skipped = static_cast<std::int32_t>(content.data() - text.data());
        return {whole.offset >= 0 ? whole.offset + skipped : ~(~whole.offset + skipped),
                static_cast<std::int32_t>(content.size())};
    }

    void addLeaf(std::int32_t tagId, const HtmlToken& token, HtmlTextRef content) {
        THtmlElement& element = newElement(m_document.elements, tagId, token);
        element.m_content = content;
        attach(element);
    }

    std::int32_t tagId(QStringView rawName) {
        const QString decodedName = FindHtmlChar(rawName, u'&') >= 0 ? DecodeCharacterReferences(rawName) : QString();
        const QStringView name = decodedName.isNull() ? rawName : QStringView(decodedName);
        m_upper.resize(static_cast<std::size_t>(name.size()));
        std::uint32_t hash = 2166136261u; // TagNameTable::hashOf, computed on the way
        for (qsizetype i = 0; i < name.size(); ++i) {
            const char16_t c = name[i].unicode();
            const char16_t upper = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
            m_upper[static_cast<std::size_t>(i)] = upper;
            hash = (hash ^ upper) * 16777619u;
        }
        if (const std::int32_t id = m_tagIds.find(m_upper, hash, m_document.tagNames); id >= 0) {
            return id;
        }
        const auto id = static_cast<std::int32_t>(m_document.tagNames.size());
        m_document.tagNames.emplace_back(reinterpret_cast<const QChar*>(m_upper.data()),
                                         static_cast<qsizetype>(m_upper.size()));
        m_tagIds.insert(hash, id);
        m_isVoid.push_back(false);
        m_openCount.push_back(0);
        return id;
    }

    void addAttributes(THtmlElement& element, QuotedSplitter& pieces) {
        QStringView piece;
        while (pieces.next(&piece)) {
            const RawAttribute raw = SplitAttributePiece(piece);
            m_document.attributes.append(decoded(raw.name), decoded(raw.value));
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
        THtmlElement& element = newElement(m_document.elements, id, token);
        addAttributes(element, pieces);
        attach(element);
        if (!token.tag.selfClosing) {
            m_open.push_back(element.m_index);
            ++m_openCount[static_cast<std::size_t>(id)];
        }
    }

    // A closing tag closes the nearest open element of its name and every element opened after it; with
    // no such element it is dropped. It never becomes a child.
    void closeTag(std::int32_t id, const HtmlToken& token, QuotedSplitter& pieces) {
        if (m_openCount[static_cast<std::size_t>(id)] == 0) {
            return;
        }
        THtmlElement* match = nullptr;
        while (m_open.size() > 1) {
            THtmlElement& open = m_document.elements[m_open.back()];
            m_open.pop_back();
            --m_openCount[static_cast<std::size_t>(open.m_tagId)];
            if (open.m_tagId == id) {
                match = &open;
                break;
            }
        }
        THtmlElement& close = newElement(m_document.closeTags, id, token);
        close.m_owner = THtmlElement::CloseTagOwner;
        addAttributes(close, pieces);
        match->m_closeTag = close.m_index;
    }

    // The parent is the nearest open element; open void elements met on the way are closed and passed over.
    void attach(THtmlElement& element) {
        while (m_open.size() > 1) {
            THtmlElement& top = m_document.elements[m_open.back()];
            if (!m_isVoid[static_cast<std::size_t>(top.m_tagId)]) {
                break;
            }
            --m_openCount[static_cast<std::size_t>(top.m_tagId)];
            m_open.pop_back();
        }
        element.m_owner = m_open.back();
        ++m_document.elements[element.m_owner].m_childCount;
    }

    // Children were only counted while building; now each parent gets its slice of one shared list.
    void linkChildren() {
        HtmlElementStore& elements = m_document.elements;
        std::int32_t end = 0;
        for (std::int32_t i = 0; i < elements.size(); ++i) {
            end += elements[i].m_childCount;
            elements[i].m_firstChild = end; // counts down to the slice's start below
        }
        for (std::int32_t i = 0; i < end; ++i) {
            m_document.children.append(0);
        }
        for (std::int32_t i = elements.size() - 1; i > 0; --i) {
            THtmlElement& parent = elements[elements[i].m_owner];
            m_document.children[--parent.m_firstChild] = i;
        }
    }

    HtmlDocument& m_document;
    const QChar* m_source;
    std::vector<std::int32_t> m_open;        // indexes of the open elements, the root first
    std::vector<std::int32_t> m_openCount;   // open elements by tag id
    std::vector<bool> m_isVoid;              // by tag id
    TagNameTable m_tagIds = knownTagTable(); // the known names and those this page added
    std::u16string m_upper;
};

// ---- THtmlElement ----------------------------------------------------------------------------------------

const THtmlElement& THtmlElement::element(std::int32_t index) const {
    return m_document->elements[index];
}

const THtmlElement& THtmlElement::child(std::int32_t index) const {
    return element(m_document->children[m_firstChild + index]);
}

IHtmlElementPtr THtmlElement::reference(const THtmlElement& target) const {
    auto owner = std::const_pointer_cast<HtmlDocument>(m_document->shared_from_this());
    return IHtmlElementPtr(std::move(owner), const_cast<THtmlElement*>(&target));
}

IHtmlElementPtr THtmlElement::GetOwner() const {
    return m_owner < 0 ? nullptr : reference(element(m_owner));
}

// Lines and columns come from the offset, so elements need not carry them.
std::uint32_t THtmlElement::GetSourceLineNum() const {
    if (m_owner == NoElement) {
        return 0; // the root stands for no token
    }
    const auto& starts = m_document->lineStarts;
    return static_cast<std::uint32_t>(std::upper_bound(starts.begin(), starts.end(), m_orignal.offset) -
                                      starts.begin());
}

std::uint32_t THtmlElement::GetSourceColNum() const {
    if (m_owner == NoElement) {
        return 0;
    }
    const auto& starts = m_document->lineStarts;
    const qsizetype lineStart = *(std::upper_bound(starts.begin(), starts.end(), m_orignal.offset) - 1);
    return static_cast<std::uint32_t>(m_orignal.offset - lineStart + 1);
}

QString THtmlElement::GetTagName() const {
    return m_document->tagNames[static_cast<std::size_t>(m_tagId)];
}

QString THtmlElement::GetContent() const {
    return m_document->text(m_content).toString();
}

QString THtmlElement::GetOrignal() const {
    return m_document->text(m_orignal).toString();
}

IHtmlElementPtr THtmlElement::GetChildren(qsizetype index) const {
    if (index < 0 || index >= m_childCount) {
        return nullptr;
    }
    return reference(child(static_cast<std::int32_t>(index)));
}

IHtmlElementPtr THtmlElement::GetCloseTag() const {
    return m_closeTag < 0 ? nullptr : reference(m_document->closeTags[m_closeTag]);
}

bool THtmlElement::IsTagElement() const {
    const QString& name = m_document->tagNames[static_cast<std::size_t>(m_tagId)];
    return !name.isEmpty() && !name.startsWith(u'#');
}

// Descendants follow their element directly in page order, so a subtree is a range of the element list.
std::int32_t THtmlElement::subtreeEnd() const {
    const THtmlElement* last = this;
    while (last->m_childCount > 0) {
        last = &last->child(last->m_childCount - 1);
    }
    return last->m_index + 1;
}

// Outer HTML of the elements [first, end), a run of whole subtrees: each token, and each closing tag once
// the element's last descendant is written. Iterative, so deep pages cannot exhaust the stack.
QString THtmlElement::outerHtml(std::int32_t first, std::int32_t end) const {
    QString html;
    std::vector<std::int32_t> ancestors;
    const auto closeUpTo = [&](std::int32_t owner) {
        while (!ancestors.empty() && ancestors.back() != owner) {
            const THtmlElement& open = element(ancestors.back());
            if (open.m_closeTag >= 0) {
                html.append(m_document->text(m_document->closeTags[open.m_closeTag].m_orignal));
            }
            ancestors.pop_back();
        }
    };
    for (std::int32_t i = first; i < end; ++i) {
        const THtmlElement& current = element(i);
        closeUpTo(current.m_owner);
        html.append(m_document->text(current.m_orignal));
        ancestors.push_back(i);
    }
    closeUpTo(-2);
    return html;
}

QString THtmlElement::GetInnerHtml() const {
    return IsCloseTag() ? QString() : outerHtml(m_index + 1, subtreeEnd());
}

QString THtmlElement::GetOuterHtml() const {
    return IsCloseTag() ? GetOrignal() : outerHtml(m_index, subtreeEnd());
}

QString THtmlElement::GetInnerText() const {
    if (IsCloseTag()) {
        return {};
    }
    const std::int32_t end = subtreeEnd();
    qsizetype size = 0;
    for (std::int32_t i = m_index; i < end; ++i) {
        if (element(i).m_tagId == TextId) {
            size += element(i).m_content.size;
        }
    }
    QString text;
    text.reserve(size);
    for (std::int32_t i = m_index; i < end; ++i) {
        if (element(i).m_tagId == TextId) {
            text.append(m_document->text(element(i).m_content));
        }
    }
    return text;
}

std::int32_t THtmlElement::attributeIndex(QStringView name) const {
    for (std::int32_t i = m_firstAttribute + m_attributeCount - 1; i >= m_firstAttribute; --i) {
        if (m_document->text(m_document->attributes[i].name) == name) {
            return i;
        }
    }
    return -1;
}

QString THtmlElement::GetAttributes(QStringView name) const {
    const std::int32_t index = attributeIndex(name);
    return index < 0 ? QString() : m_document->text(m_document->attributes[index].value).toString();
}

bool THtmlElement::HasAttribute(QStringView attributeName) const {
    return attributeIndex(attributeName) >= 0;
}

void THtmlElement::FindElements(const TFilterElementCallBack& callBack, QStringView tagName, QStringView attributes,
                                bool onlyInTopElement) const {
    if (!callBack || IsCloseTag()) {
        return;
    }
    const QString wanted = AsciiUpper(tagName);
    const TAttributeDynArray conditions = ParseAttributeConditions(attributes);
    const auto matches = [&](const THtmlElement& candidate) {
        if (!wanted.isEmpty() && m_document->tagNames[static_cast<std::size_t>(candidate.m_tagId)] != wanted) {
            return false;
        }
        return std::all_of(conditions.cbegin(), conditions.cend(), [&](const TAttributeItem& condition) {
            const std::int32_t index = candidate.attributeIndex(condition.Key);
            return index >= 0 && m_document->text(m_document->attributes[index].value) == condition.Value;
        });
    };
    // Offers the matching children of one element; false once the callback asked to stop.
    const auto offerChildren = [&](const THtmlElement& parent) {
        for (std::int32_t i = 0; i < parent.m_childCount; ++i) {
            const THtmlElement& candidate = parent.child(i);
            if (matches(candidate) && !callBack(reference(candidate))) {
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
        std::int32_t nextChild;
    };
    std::vector<Frame> stack{{this, 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.nextChild >= frame.element->m_childCount) {
            stack.pop_back();
            continue;
        }
        const THtmlElement& next = frame.element->child(frame.nextChild++);
        if (!offerChildren(next)) {
            return;
        }
        stack.push_back({&next, 0});
    }
}

void THtmlElement::EnumAttributeNames(const TEnumAttributeNameCallBack& callBack) const {
    if (!callBack) {
        return;
    }
    struct Entry {
        qsizetype bucket;
        std::int32_t index;
    };
    std::vector<Entry> order;
    order.reserve(static_cast<std::size_t>(m_attributeCount));
    for (std::int32_t i = m_firstAttribute; i < m_firstAttribute + m_attributeCount; ++i) {
        const QStringView name = m_document->text(m_document->attributes[i].name);
        order.push_back({TStringDictionary::BucketOf(name, AttributeBuckets), i});
    }
    // A chain lists the latest Add first.
    std::sort(order.begin(), order.end(), [](const Entry& a, const Entry& b) {
        return a.bucket != b.bucket ? a.bucket < b.bucket : a.index > b.index;
    });
    for (const Entry& entry : order) {
        const HtmlAttribute& attribute = m_document->attributes[entry.index];
        if (!callBack(m_document->text(attribute.name).toString(), m_document->text(attribute.value).toString())) {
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

void ReleaseSpareHtmlMemory() {
    BlockRecycler::release();
}

IHtmlElementPtr ParseHtmlText(const QString& html) {
    auto document = std::make_shared<HtmlDocument>(html);
    HtmlTreeBuilder(*document).run();
    THtmlElement* root = &document->elements[0];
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
