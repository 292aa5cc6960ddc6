// libFuzzer entry for the HTML parser: no input may crash it, hang it or break the tree's invariants.
#include "cataloguing/opac/htmlparser.h"
#include "cataloguing/opac/htmltext.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace catalix::opac;

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Every child points back to its parent, and the root's outer HTML is never longer than the page.
void checkTree(const IHtmlElementPtr& element, qsizetype depthBudget) {
    if (depthBudget == 0) {
        return;
    }
    for (qsizetype i = 0; i < element->GetChildrenCount(); ++i) {
        const IHtmlElementPtr child = element->GetChildren(i);
        check(child != nullptr);
        check(child->GetOwner().get() == element.get());
        check(child->GetSourceLineNum() >= 1 && child->GetSourceColNum() >= 1);
        checkTree(child, depthBudget - 1);
    }
    check(element->GetChildren(element->GetChildrenCount()) == nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the reading: UTF-8 like the catalogue's pages, or raw UTF-16 code units, which
    // reaches lone surrogates and characters no UTF-8 decoder would give.
    const std::uint8_t mode = data[0];
    ++data;
    --size;
    QString page;
    if (mode & 1) {
        page.resize(static_cast<qsizetype>(size / 2));
        std::memcpy(page.data(), data, static_cast<std::size_t>(page.size()) * 2);
    } else {
        page = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    }

    const IHtmlElementPtr root = ParseHtmlText(page);
    check(root->GetTagName() == QLatin1String("#root"));
    check(root->GetOuterHtml().size() <= page.size());
    check(root->GetInnerText().size() <= page.size());
    checkTree(root, 64);

    // Queries built from the page itself.
    const QString query = page.left(24);
    qsizetype found = 0;
    root->FindElements(
        [&found](const IHtmlElementPtr& element) {
            element->EnumAttributeNames([](const QString&, const QString&) { return true; });
            (void)element->GetInnerHtml();
            return ++found < 64;
        },
        (mode & 2) ? QStringView() : QStringView(query).left(3), (mode & 4) ? QStringView(query) : QStringView(),
        (mode & 8) != 0);

    QStringList rows;
    GetHtmlTableRows(page, rows);
    (void)DecodeCharacterReferences(page);
    return 0;
}
