#include "cataloguing/opac/htmlparser.h"
#include "cataloguing/opac/nlcpages.h"
#include "fakes/fakecataloguepages.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using catalix::opac::DisplayLines;
using catalix::opac::DisplayToMarc;
using catalix::opac::GetHtmlTableRows;
using catalix::opac::RecordTargets;
namespace pages = lendora::fakes::pages;

namespace {

const QString Origin = u"http://127.0.0.1:80"_s;
const QString Session = u"S-1"_s;

QString hitList(const QString& counts) {
    return u"<div id=hitnum>记录 1 - 10 %1</div><div class=itemtitle><a href=%2/F/%3?func=full-set-set&amp;"
           "set_number=000001&amp;set_entry=000001&amp;format=999>x</a></div>"_s.arg(counts, Origin, Session);
}

QString nested(int depth, const QString& open, const QString& inner) {
    return open.repeated(depth) + inner;
}

} // namespace

// Pages the catalogue client may be sent that no catalogue would write: each reads to something
// bounded and never crashes; a record display damaged around its rows still gives its rows, and one
// buried under 100000 levels of tables gives none rather than a text that grows with the square of
// the depth.
class TestOpacBadPages : public QObject {
    Q_OBJECT

private slots:
    void hitCounts_data();
    void hitCounts();
    void damagedDisplays_data();
    void damagedDisplays();
};

void TestOpacBadPages::hitCounts_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("targets");

    // clang-format off
    QTest::newRow("25 of at most 1000")               << hitList(u"of 25 (最大显示记录 1000 条)"_s)         << 25;
    QTest::newRow("more hits than shown")             << hitList(u"of 5000 (最大显示记录 1000 条)"_s)       << 1000;
    // A page that states no readable limit is held to the catalogue's own: a hostile count must not
    // become millions of requests (or one allocation of gigabytes).
    QTest::newRow("two billion, limit unreadable")    << hitList(u"of 2000000000 (最大显示记录 many 条)"_s) << 1000;
    QTest::newRow("two billion, limit two billion")   << hitList(u"of 2000000000 (最大显示记录 2000000000 条)"_s) << 1000;
    QTest::newRow("negative count")                   << hitList(u"of -5 (最大显示记录 1000 条)"_s)         << 0;
    QTest::newRow("count past int")                   << hitList(u"of 99999999999 (最大显示记录 1000 条)"_s) << 0;
    QTest::newRow("marker without count")             << hitList(u"最大显示记录"_s)                          << 0;
    // clang-format on
}

void TestOpacBadPages::hitCounts() {
    QFETCH(QString, page);
    QFETCH(int, targets);
    const QStringList found = RecordTargets(page, Session);
    QCOMPARE(found.size(), targets);
    for (const QString& target : found) {
        QVERIFY2(target.startsWith(u"/F/"_s + Session + u"?func=full-set-set_body&set_number=000001"_s),
                 qPrintable(target));
    }
}

void TestOpacBadPages::damagedDisplays_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("lines");   // rows GetHtmlTableRows reads from the display
    QTest::addColumn<bool>("record"); // whether it still converts to a record

    const QString good = pages::marcDisplayPage(pages::sampleRecordRows());
    const int all = static_cast<int>(pages::sampleRecordRows().size());
    QString withNul = good;
    withNul.insert(withNul.indexOf(u"诗情"_s), QChar(0));
    // clang-format off
    QTest::newRow("the catalogue's display")   << good                                                     << all << true;
    QTest::newRow("empty")                     << QString()                                                << 0   << false;
    QTest::newRow("NUL in a value")            << withNul                                                  << all << true;
    QTest::newRow("comment opened twice")      << u"<!-- "_s + good                                       << all << true;
    QTest::newRow("never-closed script first") << u"<script>"_s + good                                     << 0   << false;
    QTest::newRow("cut in the middle of a tag") << good.left(good.indexOf(u"690"_s) + 2) + u"<td cl"_s     << all - 7 << true;
    QTest::newRow("100000 unclosed rows")      << nested(100000, u"<tr><td>"_s, u"x"_s)                    << 0   << false;
    QTest::newRow("100000 nested tables")      << nested(100000, u"<table><tbody><tr><td>1<td>"_s, good)   << 0 << false;
    QTest::newRow("attribute of 1 MB")         << u"<tr a=\""_s + QString(1 << 20, u'x') + u"\"><td>LDR<td>y</tr>"_s + good << all << true;
    QTest::newRow("attribute never closed")    << good + u"<tr a=\""_s + QString(1 << 16, u'x')           << all << true;
    // clang-format on
}

void TestOpacBadPages::damagedDisplays() {
    QFETCH(QString, page);
    QFETCH(int, lines);
    QFETCH(bool, record);
    const QStringList rows = DisplayLines(page);
    QCOMPARE(rows.size(), lines);
    for (const QString& row : rows) {
        QVERIFY(!row.contains(QChar(0)));
    }
    QCOMPARE(!DisplayToMarc(rows).isEmpty(), record);
}

QTEST_GUILESS_MAIN(TestOpacBadPages)
#include "tst_opac_badpages.moc"
