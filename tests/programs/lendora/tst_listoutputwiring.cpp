// The list window's output in the desk as the program wires it: the list context menu's "输出 &O"
// on a long list, the real save dialog answered, the main window's progress bar and its cancel
// button beside it.
#include "lending/shell/cmsg.h"
#include "lending/shell/mdimain.h"
#include "lending/shell/shellfixture.h"
#include "lending/shell/shellprompts.h"
#include "programs/lendora/deskwiring.h"
#include "programs/lendora/quietprompts.h"
#include "support/grab.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace lendora;
using namespace lendora::shell;
using namespace Qt::StringLiterals;

using test::QuietPrompts;

class tst_ListOutputWiring : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void outputOfALongListFromTheMenu();
};

// Runs the same output action twice: the first run is cancelled at 4000 rows, the second runs to
// the end. The checks right after each trigger() rely on it returning only once that output has
// ended, whether finished or cancelled.
void tst_ListOutputWiring::outputOfALongListFromTheMenu() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    cMsg messages;
    messages.setTiming({0, 0});
    messages.player().setOutputCheck([] { return false; });
    QuietPrompts prompts;
    MDIMain main(f.desk(), messages, prompts);
    messages.setMainWindow(&main);
    programs::wireDesk(main);
    main.resize(1100, 720);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    f.logIn(u"001"_s);

    // The recursive query yields one row per number from 1 up to the bound 12000, so the output
    // has far more rows than the list window shows.
    QWidget* window = main.showSqlList(
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) SELECT i AS 编号值 FROM n"_s,
        u"逾期清单"_s, {12000});
    QVERIFY(window != nullptr);
    auto* list = window->findChild<QTableView*>(u"Lvw"_s);
    QVERIFY(list != nullptr);
    QCOMPARE(main.activeList(), list);

    // The save dialog gets the file name typed; the cancel button is clicked once 4000 rows are out.
    QString answer;
    // The save dialog runs its own modal loop inside trigger(), so a 10 ms timer answers it from
    // outside. It does nothing while answer is empty.
    QTimer answering;
    answering.setInterval(10);
    connect(&answering, &QTimer::timeout, this, [&answer] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); dialog && !answer.isEmpty()) {
            dialog->selectFile(answer);
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog keeps accept() protected
        }
    });
    answering.start();
    bool cancelShown = false;
    bool cancelling = true;
    // Each progress step checks whether the cancel button and the bar are both visible. The window
    // is grabbed only the first time both are seen.
    connect(main.progressBar(), &QProgressBar::valueChanged, this, [&](int value) {
        auto* cancel = main.statusBar()->findChild<QToolButton*>(u"cmdCancelOutput"_s);
        const bool shown = cancel != nullptr && cancel->isVisible() && main.progressBar()->isVisible();
        if (shown && !cancelShown) {
            lendora::test::grabForReview(&main, u"list-output-progress"_s);
        }
        cancelShown = cancelShown || shown;
        // While cancelling is set, every step at or past 4000 clicks cancel again until the output
        // stops.
        if (cancelling && value >= 4000 && cancel != nullptr) {
            cancel->click();
        }
    });
    QAction* output = main.listMenu()->findChild<QAction*>(u"mnuExport"_s);

    answer = f.home() + u"/取消.csv"_s;
    output->trigger();
    QVERIFY(cancelShown);
    QCOMPARE(f.notices().last().text, u"输出已取消"_s);
    // A cancelled output leaves no file behind under the chosen name.
    QVERIFY(!QFile::exists(answer));
    QVERIFY(!main.progressBar()->isVisible());
    QVERIFY(!main.statusBar()->findChild<QToolButton*>(u"cmdCancelOutput"_s)->isVisible());

    cancelling = false;
    answer = f.home() + u"/逾期.csv"_s;
    output->trigger();
    QFile csv(answer);
    QVERIFY2(csv.open(QIODevice::ReadOnly), qPrintable(f.notices().last().text));
    // 12001 newlines means the 12000 generated rows plus one header line.
    QCOMPARE(csv.readAll().count('\n'), 12001);
    // The view itself holds only 100 rows, so the file was written from the whole query and not
    // from the view's model.
    QCOMPARE(list->model()->rowCount(), 100);
    QCOMPARE(main.statusText(), u"就绪"_s);
    answering.stop();
    f.desk().setClosing(true);
    main.close();
}

QTEST_MAIN(tst_ListOutputWiring)
#include "tst_listoutputwiring.moc"
