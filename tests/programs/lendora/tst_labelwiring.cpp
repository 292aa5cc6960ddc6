// 打印标签 from a list's context menu in the desk as the program wires it: the list's numbers reach
// the label window; an operator without 报表打印, or a list without numbers, is told why.
#include "lending/reports/ui/labelwindow.h"
#include "lending/shell/cmsg.h"
#include "lending/shell/mdimain.h"
#include "lending/shell/shellfixture.h"
#include "programs/lendora/deskwiring.h"
#include "programs/lendora/quietprompts.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTest>

using namespace lendora;
using namespace lendora::shell;
using namespace Qt::StringLiterals;

class tst_LabelWiring : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void labelsOfAListsRows();
};

void tst_LabelWiring::labelsOfAListsRows() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    // Four books TS00001 to TS00004: arg(i, 5, 10, '0') pads to five digits, so 3 becomes 00003.
    for (int i = 1; i <= 4; ++i) {
        QVERIFY(f.db()
                    .exec(u"INSERT INTO 书籍资料 (书籍编号, 书籍名称, 馆藏总量, 馆内剩余, 在馆状态, 是否注销) "
                          "VALUES (?, ?, 1, 1, '在馆', ?)"_s,
                          {u"TS%1"_s.arg(i, 5, 10, QLatin1Char('0')), u"书%1"_s.arg(i), false})
                    .ok());
    }
    cMsg messages;
    // Zero timing and a player that finds no output keep notices from waiting or sounding.
    messages.setTiming({0, 0});
    messages.player().setOutputCheck([] { return false; });
    test::QuietPrompts prompts;
    // QuietPrompts answers every question with no and every input box with nothing.
    MDIMain main(f.desk(), messages, prompts);
    messages.setMainWindow(&main);
    programs::wireDesk(main);
    main.resize(1100, 720);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    f.logIn(u"001"_s);
    // The action is found by object name on the list menu.
    QAction* labels = main.listMenu()->findChild<QAction*>(u"mnuLabels"_s);
    QVERIFY(labels != nullptr);

    // A list without numbers.
    QVERIFY(main.showSqlList(u"SELECT 书籍名称 FROM 书籍资料"_s, u"书名"_s, {}) != nullptr);
    labels->trigger();
    QCOMPARE(f.notices().last().text, u"这个列表中没有书籍编号或读者编号"_s);
    QVERIFY(main.findChild<reports::LabelWindow*>() == nullptr);

    // A search result's rows become the labels.
    QWidget* list = main.showSqlList(u"SELECT 书籍编号, 书籍名称 FROM 书籍资料 WHERE 书籍编号 <> ? ORDER BY 书籍编号"_s,
                                     u"查询结果"_s, {u"TS00002"_s});
    QVERIFY(list != nullptr);
    labels->trigger();
    auto* window = main.findChild<reports::LabelWindow*>();
    QVERIFY(window != nullptr);
    QCOMPARE(window->request().numbers, (QStringList{u"TS00001"_s, u"TS00003"_s, u"TS00004"_s}));
    QVERIFY2(window->findChild<QLabel*>(u"lblStatus"_s)->text().startsWith(u"共 3 个标签"_s),
             qPrintable(window->findChild<QLabel*>(u"lblStatus"_s)->text()));
    window->close();

    // Without the right the window does not open.
    QVERIFY(f.db().exec(u"UPDATE sysuser SET 报表打印 = ?"_s, {false}).ok());
    f.logIn(u"001"_s);
    QVERIFY(main.showSqlList(u"SELECT 书籍编号 FROM 书籍资料"_s, u"查询结果"_s, {}) != nullptr);
    // The window closed above may linger until it is deleted, so the check waits for it to go.
    QTRY_VERIFY(main.findChild<reports::LabelWindow*>() == nullptr);
    labels->trigger();
    QCOMPARE(f.notices().last().text, u"对不起，您无'报表打印'权限!请通过管理员为您设置该权限!"_s);
    QVERIFY(main.findChild<reports::LabelWindow*>() == nullptr);
    f.desk().setClosing(true);
    main.close();
}

QTEST_MAIN(tst_LabelWiring)
#include "tst_labelwiring.moc"
