/*
 * Checks the help file given by the build as LENDORA_HELP_FILE, through HelpBook and
 * HelpSearchDialog. The first test checks that the file loads with titled, non-empty topics. The
 * second checks that keyword search orders and counts its hits as expected. The last checks that
 * the dialog's topic list and page follow the keyword as it changes.
 */
#include "lending/shell/helpbook.h"
#include "lending/shell/helpsearchdialog.h"
#include "support/grab.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTextBrowser>

using namespace lendora::shell;

namespace {
const QString kHelp = QStringLiteral(LENDORA_HELP_FILE);
}

class TestHelp : public QObject {
    Q_OBJECT

private slots:
    void shippedHelpHasItsTopics() {
        const HelpBook book = HelpBook::fromFile(kHelp);
        QVERIFY(book.topics().size() >= 8);
        QCOMPARE(book.topics().first().id, QStringLiteral("login"));
        for (const HelpBook::Topic& t : book.topics()) {
            QVERIFY2(!t.title.isEmpty() && !t.text.isEmpty(), qPrintable(t.id));
            // Topic text must contain no '<', so each page is plain text rather than markup.
            QVERIFY(!t.text.contains(QLatin1Char('<')));
        }
    }

    void keywordSearch_data() {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("firstTopic");
        QTest::addColumn<int>("found");
        // clang-format off
        QTest::newRow("heading first")       << QStringLiteral("续借")     << QStringLiteral("renew")  << -1;
        QTest::newRow("only in the text")    << QStringLiteral("超期罚款") << QStringLiteral("return") << -1;
        QTest::newRow("case does not matter")<< QStringLiteral("lendorabackup") << QStringLiteral("backup") << 1;
        QTest::newRow("nothing")             << QStringLiteral("火星")     << QString()                << 0;
        // clang-format on
    }
    void keywordSearch() {
        QFETCH(QString, keyword);
        QFETCH(QString, firstTopic);
        QFETCH(int, found);
        const HelpBook book = HelpBook::fromFile(kHelp);
        const QList<int> hits = book.search(keyword);
        if (found >= 0) {
            QCOMPARE(hits.size(), found);
        }
        if (!firstTopic.isEmpty()) {
            QVERIFY(!hits.isEmpty());
            QCOMPARE(book.topics().at(hits.first()).id, firstTopic);
        }
        // An empty keyword matches every topic, whatever the row.
        QCOMPARE(book.search(QString()).size(), book.topics().size());
    }

    void windowFollowsTheKeyword() {
        HelpSearchDialog window(HelpBook::fromFile(kHelp));
        window.show();
        auto* keyword = window.findChild<QLineEdit*>(QStringLiteral("txtKeyword"));
        auto* topics = window.findChild<QListWidget*>(QStringLiteral("lstTopics"));
        auto* page = window.findChild<QTextBrowser*>(QStringLiteral("txtPage"));
        keyword->setText(QStringLiteral("备份")); // as typed through an input method
        // Setting the text alone, with no key events or button press, must refresh the list and
        // the page.
        QVERIFY(topics->count() >= 1);
        QCOMPARE(topics->item(0)->text(), QStringLiteral("数据备份"));
        // The page follows the keyword without a click, so the first hit's text is already shown.
        QVERIFY(page->toPlainText().contains(QStringLiteral("LendoraBackUp")));
        QVERIFY(lendora::test::grabForReview(&window, QStringLiteral("fHelp")));
    }
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
