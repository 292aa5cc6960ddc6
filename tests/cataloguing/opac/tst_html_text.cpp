/*
 * Tests the text helpers under the HTML parser: decoding of character references and the table of
 * HTML 4.01 named references. It also covers the quote-aware splitter that breaks a tag's inside
 * into pieces, the split of one piece into name and value, and the chained string dictionary. Most
 * slots are data-driven: the _data slot lists inputs with expected results, and the plain slot
 * passes each row through one call. The dictionary slots build their own instance. They check key
 * order, which goes by bucket index and then newest first within a bucket.
 */
#include "cataloguing/opac/htmltext.h"
#include "cataloguing/opac/stringdictionary.h"

#include <QTest>

using namespace catalix::opac;
using namespace Qt::Literals::StringLiterals;

class TestHtmlText : public QObject {
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void namedReferenceTable();
    void split_data();
    void split();
    void attributePiece_data();
    void attributePiece();
    void dictionaryHash_data();
    void dictionaryHash();
    void dictionaryKeysOrder();
    void dictionaryOperations();
};

void TestHtmlText::decode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");

    // 999 characters, so in the next two rows the semicolon lies 1000 and then 1001 characters
    // after the &.
    const QString longTail = QString(999, QLatin1Char('x'));

    // clang-format off
    // Names (looked up after lower-casing)
    QTest::newRow("amp")                      << QStringLiteral("a&amp;b")        << QStringLiteral("a&b");
    // Decoding makes one pass: &amp; becomes &, and the lt; after it is not read again as a
    // reference.
    QTest::newRow("one pass only")            << QStringLiteral("&amp;lt;")       << QStringLiteral("&lt;");
    QTest::newRow("numeric amp, one pass")    << QStringLiteral("&#38;amp;")      << QStringLiteral("&amp;");
    QTest::newRow("nbsp")                     << QStringLiteral("a&nbsp;b")       << QStringLiteral("a\u00A0b");
    QTest::newRow("euro, last of the table")  << QStringLiteral("&euro;")         << QStringLiteral("\u20AC");
    // Names are lower-cased before lookup. So &AMP; decodes, and &Dagger; gives the lower-case
    // dagger, U+2020, not the U+2021 the table holds for Dagger.
    QTest::newRow("capitals folded")          << QStringLiteral("&AMP;&Dagger;")  << QStringLiteral("&\u2020");
    QTest::newRow("arrow folded")             << QStringLiteral("&lArr;")         << QStringLiteral("\u2190");
    QTest::newRow("rsquo of the hit list")    << QStringLiteral("l&rsquo;a")      << QStringLiteral("l\u2019a");
    // Names outside the table stay as written; &apos; is not in the HTML 4.01 table.
    QTest::newRow("unknown name kept")        << QStringLiteral("&foo;&apos;")    << QStringLiteral("&foo;&apos;");
    // Without a semicolon nothing is decoded.
    QTest::newRow("no semicolon")             << QStringLiteral("&amp &lt")       << QStringLiteral("&amp &lt");
    // Scanning goes on after a stray & that starts no known reference, so the later &amp; still
    // decodes.
    QTest::newRow("stray & before a name")    << QStringLiteral("AT&T &amp;")     << QStringLiteral("AT&T &");
    // The first & is kept as text and the second starts the reference.
    QTest::newRow("double &")                 << QStringLiteral("&&amp;")         << QStringLiteral("&&");
    QTest::newRow("& at the end")             << QStringLiteral("a&")             << QStringLiteral("a&");
    // With the semicolon 1000 characters away, the long unknown name is kept, and the &lt; after
    // it still decodes.
    QTest::newRow("semicolon within 1000")    << QStringLiteral("&") + longTail + QStringLiteral(";&lt;")
                                              << QStringLiteral("&") + longTail + QStringLiteral(";<");
    // One character more and the text is kept unchanged.
    QTest::newRow("name as text")             << QStringLiteral("&") + longTail + QStringLiteral("x;")
                                              << QStringLiteral("&") + longTail + QStringLiteral("x;");
    // Numbers
    QTest::newRow("decimal 65")               << QStringLiteral("&#65;")          << QStringLiteral("A");
    QTest::newRow("hexadecimal 41")           << QStringLiteral("&#x41;")         << QStringLiteral("A");
    QTest::newRow("hexadecimal, capital X")   << QStringLiteral("&#X4a;")         << QStringLiteral("J");
    QTest::newRow("leading zeros")            << QStringLiteral("&#0000065;")     << QStringLiteral("A");
    QTest::newRow("CJK")                      << QStringLiteral("&#x7EA2;&#27004;") << QStringLiteral("红楼");
    // Code points above FFFF keep only their low 16 bits: 0x1F600 gives U+F600, not a surrogate
    // pair.
    QTest::newRow("above FFFF: lower 16 bits") << QStringLiteral("&#x1F600;")     << QStringLiteral("\uF600");
    // &#0; gives a real U+0000; the expected string is built with replace so it holds that
    // character between a and b.
    QTest::newRow("zero")                     << QStringLiteral("a&#0;b")         << QString(QStringLiteral("a_b")).replace(QLatin1Char('_'), QChar(0));
    // Hex digits that cannot be read, or no digits at all, give '!' for each reference.
    QTest::newRow("unreadable hexadecimal")   << QStringLiteral("&#xZZ;&#x;")     << QStringLiteral("!!");
    // A decimal that cannot be read, or an empty one, gives U+0000 instead.
    QTest::newRow("unreadable decimal")       << QStringLiteral("&#1a;")          << QString(QChar(0));
    QTest::newRow("empty decimal")            << QStringLiteral("&#;")            << QString(QChar(0));
    // 2147483648 does not fit a signed 32-bit value and is treated as an unreadable decimal.
    QTest::newRow("decimal past 32 bits")     << QStringLiteral("&#2147483648;")  << QString(QChar(0));
    // 2147483647 is 0x7FFFFFFF, and its low 16 bits give U+FFFF.
    QTest::newRow("largest decimal")          << QStringLiteral("&#2147483647;")  << QStringLiteral("\uFFFF");
    // A hex value past 32 bits gives '!', as unreadable hex does, rather than keeping its low
    // bits.
    QTest::newRow("hexadecimal past 32 bits") << QStringLiteral("&#x100000041;")  << QStringLiteral("!");
    // clang-format on
}

void TestHtmlText::decode() {
    QFETCH(QString, text);
    QFETCH(QString, decoded);
    QCOMPARE(DecodeCharacterReferences(text), decoded);
}

void TestHtmlText::namedReferenceTable() {
    // The table holds 252 names. Lookup takes the whole reference, with & and ;, so a bare name
    // fails.
    QCOMPARE(NamedReferenceCount(), 252);
    char16_t c = 0;
    QVERIFY(LookupNamedReference(u"&nbsp;", &c));
    QCOMPARE(c, u'\u00A0');
    QVERIFY(LookupNamedReference(u"&Dagger;", &c)); // in the table, though the decoder never asks for it
    QCOMPARE(c, u'\u2021');
    QVERIFY(LookupNamedReference(u"&thetasym;", &c));
    QCOMPARE(c, u'\u03D1');
    QVERIFY(!LookupNamedReference(u"&apos;", &c)); // not HTML 4.01
    QVERIFY(!LookupNamedReference(u"nbsp", &c));
}

void TestHtmlText::split_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces");

    // clang-format off
    QTest::newRow("separators")           << QStringLiteral(" a\tb\r\nc  ")       << QStringList{u"a"_s, u"b"_s, u"c"_s};
    QTest::newRow("only separators")      << QStringLiteral(" \t ")              << QStringList{};
    // A quote opens a run where blanks do not split; double and single quotes both work.
    QTest::newRow("quoted blanks")        << QStringLiteral(R"(a="b c" d='e f')") << QStringList{uR"(a="b c")"_s, u"d='e f'"_s};
    // Inside a double-quoted run a single quote is an ordinary character.
    QTest::newRow("other quote inside")   << QStringLiteral("a=\"it\'s x\" b") << QStringList{u"a=\"it\'s x\""_s, u"b"_s};
    // An unclosed quote runs to the end of the text.
    QTest::newRow("unclosed quote")       << QStringLiteral(R"(a="b c d)")       << QStringList{uR"(a="b c d)"_s};
    // A quote in the middle of a piece still protects the blank after it. The piece ends at the
    // first blank after the closing quote.
    QTest::newRow("quote mid-piece")      << QStringLiteral(R"(a=b"c d"e f)")    << QStringList{uR"(a=b"c d"e)"_s, u"f"_s};
    // U+00A0 and U+3000 are not separators.
    QTest::newRow("no-break space stays") << QStringLiteral("a\u00A0b\u3000c")   << QStringList{u"a\u00A0b\u3000c"_s};
    // clang-format on
}

void TestHtmlText::split() {
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    QStringList found;
    // Pieces come out as QStringView values, so each is turned into a QString before it is stored.
    QuotedSplitter splitter(text);
    QStringView piece;
    while (splitter.next(&piece)) {
        found << piece.toString();
    }
    QCOMPARE(found, pieces);
}

void TestHtmlText::attributePiece_data() {
    QTest::addColumn<QString>("piece");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    // clang-format off
    QTest::newRow("name only")             << u"checked"_s      << u"checked"_s << QString();
    // An = at the end stays in the name; the tree tests show the same for a valueless attribute.
    QTest::newRow("= last: part of name")  << u"href="_s        << u"href="_s   << QString();
    QTest::newRow("plain value")           << u"a=b"_s          << u"a"_s       << u"b"_s;
    // Double quotes are stripped, one from each end, while single quotes are kept.
    QTest::newRow("double quotes stripped") << uR"(a="b c")"_s  << u"a"_s       << u"b c"_s;
    QTest::newRow("single quotes kept")    << u"a='b c'"_s      << u"a"_s       << u"'b c'"_s;
    QTest::newRow("one quote each end")    << uR"(a=""b"")"_s   << u"a"_s       << uR"("b")"_s;
    // A lone leading double quote is still removed.
    QTest::newRow("lone leading quote")    << uR"(a="b)"_s      << u"a"_s       << u"b"_s;
    QTest::newRow("empty quoted")          << uR"(a="")"_s      << u"a"_s       << QString();
    // Only the first = splits; the rest belongs to the value.
    QTest::newRow("first = splits")        << u"a=b=c"_s        << u"a"_s       << u"b=c"_s;
    QTest::newRow("empty name")            << u"=x"_s           << QString()     << u"x"_s;
    // The value is trimmed of the control character and the blank before b.
    QTest::newRow("trimmed")               << u"a=\x01 b"_s     << u"a"_s       << u"b"_s;
    // clang-format on
}

void TestHtmlText::attributePiece() {
    QFETCH(QString, piece);
    QFETCH(QString, name);
    QFETCH(QString, value);
    const RawAttribute attribute = SplitAttributePiece(piece);
    QCOMPARE(attribute.name.toString(), name);
    QCOMPARE(attribute.value.toString(), value);
}

void TestHtmlText::dictionaryHash_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<uint>("hash");
    QTest::addColumn<int>("bucketOf32");

    // clang-format off
    QTest::newRow("empty")                  << QString()                         << 0u          << 0;
    QTest::newRow("ab")                     << u"ab"_s                          << 0x1E6u      << 6;
    QTest::newRow("href")                   << u"href"_s                        << 0x1CD2u     << 18;
    // Hashing is case-sensitive: HREF gets another hash, yet lands in the same bucket, 18.
    QTest::newRow("HREF differs")           << u"HREF"_s                        << 0x1672u     << 18;
    QTest::newRow("Chinese")                << u"书名"_s                        << 0x16D95u    << 21;
    QTest::newRow("rotation wraps")         << u"abcdefghijklmnopq"_s           << 0x5B24F1BFu << 31;
    // Seventeen U+FFFF units hash to 0xFFFF, which falls in bucket 31.
    QTest::newRow("high units wrap around") << QString(17, QChar(0xFFFF))        << 0xFFFFu     << 31;
    // clang-format on
}

void TestHtmlText::dictionaryHash() {
    QFETCH(QString, key);
    QFETCH(uint, hash);
    QFETCH(int, bucketOf32);
    // HashOf and BucketOf are static, so they are checked without building a dictionary.
    QCOMPARE(TStringDictionary::HashOf(key), hash);
    QCOMPARE(TStringDictionary::BucketOf(key, 32), bucketOf32);
}

// Buckets from 0; within a chain the latest Add first. With 4 buckets: "id" and "d" fall in 0, "a" and
// "title" in 1, "href" and "b" in 2, "class" in 3.
void TestHtmlText::dictionaryKeysOrder() {
    TStringDictionary dictionary(4);
    for (const QString& key : {u"class"_s, u"a"_s, u"href"_s, u"title"_s, u"d"_s, u"id"_s, u"b"_s}) {
        // Each value is its key upper-cased, so a later lookup shows which item was found.
        dictionary.Add(key, key.toUpper());
    }
    // Keys come bucket by bucket, newest first in each: id was added after d, title after a, b
    // after href.
    QCOMPARE(dictionary.GetKeys(), (QStringList{u"id"_s, u"d"_s, u"title"_s, u"a"_s, u"b"_s, u"href"_s, u"class"_s}));
    // Add does not replace. A second a goes to the head of bucket 1, and lookups find it first.
    dictionary.Add(u"a"_s, u"second"_s);
    QCOMPARE(dictionary.ValueOf(u"a"), u"second"_s);
    // Both a keys now show, with title between them.
    QCOMPARE(dictionary.GetKeys().mid(2, 3), (QStringList{u"a"_s, u"title"_s, u"a"_s}));
    // Remove takes out only the newest matching item.
    QVERIFY(dictionary.Remove(u"a"));
    QCOMPARE(dictionary.ValueOf(u"a"), u"A"_s); // the earlier item shows again
    // Seven keys remain: eight after the duplicate, less the one removed.
    QCOMPARE(dictionary.Count(), 7);
}

void TestHtmlText::dictionaryOperations() {
    TStringDictionary dictionary(0); // at least one bucket
    QCOMPARE(dictionary.BucketCount(), 1);
    QVERIFY(!dictionary.ContainsKey(u"k"));
    QCOMPARE(dictionary.ValueOf(u"k"), QString());
    // Modify changes only an existing key; for a missing key it returns false and adds nothing.
    QVERIFY(!dictionary.Modify(u"k"_s, u"v"_s));
    // AddOrSetValue adds the key once and then overwrites it, so a single k remains.
    dictionary.AddOrSetValue(u"k"_s, u"v"_s);
    dictionary.AddOrSetValue(u"k"_s, u"w"_s);
    QCOMPARE(dictionary.GetKeys(), QStringList{u"k"_s});
    QCOMPARE(dictionary.ValueOf(u"k"), u"w"_s);
    QVERIFY(!dictionary.ContainsKey(u"K")); // case matters
    QVERIFY(dictionary.Modify(u"k"_s, u"x"_s));
    QCOMPARE(dictionary.ValueOf(u"k"), u"x"_s);
    QVERIFY(!dictionary.Remove(u"K"));
    QVERIFY(dictionary.Remove(u"k"));
    // A second Remove of the same key finds nothing.
    QVERIFY(!dictionary.Remove(u"k"));
    dictionary.Add(u"m"_s, u"1"_s); // reuses the freed item
    dictionary.Add(u"n"_s, u"2"_s);
    // With one bucket, keys come out newest first.
    QCOMPARE(dictionary.GetKeys(), (QStringList{u"n"_s, u"m"_s}));
    // Clear empties every bucket, so both the count and the key list are empty.
    dictionary.Clear();
    QCOMPARE(dictionary.Count(), 0);
    QVERIFY(dictionary.GetKeys().isEmpty());
}

QTEST_GUILESS_MAIN(TestHtmlText)
#include "tst_html_text.moc"
