/*
 * Checks the main window's menu table against a list kept here by hand. Each row of kRows names a
 * menu and a caption; the test finds that entry in mainMenuEntries() and compares its shortcut,
 * right and modality, then requires findMenuEntry(key) to give back the same entry.
 * everyEntryIsListed ties the table's size to kRows, requires unique keys, and fixes the menu
 * titles and their order. toolBar links each tool bar button to a menu entry through its key, and
 * menuHelp checks the status text built from a caption, a help text and an enabled flag.
 */
#include "lending/shell/menutable.h"

#include <QSet>
#include <QTest>

using namespace lendora::shell;
using namespace Qt::StringLiterals;

// The main window's menus as the operator knows them: caption, shortcut, right and modality of
// every entry, and the tool bar.
class tst_MenuTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entries_data();
    void entries();
    void everyEntryIsListed();
    void toolBar();
    void menuHelp_data();
    void menuHelp();
};

namespace {

// One expected menu entry, as UTF-8 literals. An empty shortcut or right is compared as an empty
// QString, so an entry without a shortcut or a right must hold an empty string.
struct Row {
    const char* menu;
    const char* caption;
    const char* shortcut;
    const char* right;
    bool modal;
};

// clang-format off
const Row kRows[] = {
    {"系统维护(S)", "数据备份(&B)", "", "数据备份", true},
    {"系统维护(S)", "更换密码", "", "", true},
    {"系统维护(S)", "操作员权限设置(&Y)", "", "权限设置", true},
    {"系统维护(S)", "更换操作员(&C)", "", "", true},
    {"系统维护(S)", "系统参数设置(&S)", "Ctrl+S", "参数设置", true},
    {"系统维护(S)", "数据维护", "", "参数设置", true},
    {"系统维护(S)", "批量更新或删除", "", "参数设置", true},
    {"系统维护(S)", "批量查询", "", "参数设置", false},
    {"系统维护(S)", "退出系统(&X)", "", "", false},
    {"数据字典(&Z)", "图书分类(&F)", "Ctrl+F", "数据字典", false},
    {"数据字典(&Z)", "读者分类(&F)", "", "数据字典", true},
    {"数据字典(&Z)", "存放位置(&L)", "", "数据字典", true},
    {"数据字典(&Z)", "馆藏地", "", "数据字典", true},
    {"数据字典(&Z)", "出版社", "", "数据字典", true},
    {"数据字典(&Z)", "部门设置", "", "数据字典", true},
    {"数据字典(&Z)", "语种设置", "", "数据字典", true},
    {"数据字典(&Z)", "密级", "", "数据字典", true},
    {"数据字典(&Z)", "印刷版面", "", "数据字典", true},
    {"数据字典(&Z)", "区域类型", "", "数据字典", true},
    {"基础资料(&E)", "书籍资料管理(&A)", "Ctrl+A", "书籍管理", false},
    {"基础资料(&E)", "书籍注销", "", "书籍注销", false},
    {"基础资料(&E)", "期刊资料管理", "", "期刊管理", false},
    {"基础资料(&E)", "期刊注销", "", "期刊注销", false},
    {"基础资料(&E)", "读者资料管理(&J)", "Ctrl+J", "读者管理", false},
    {"基础资料(&E)", "借书证挂失与注销(&S)", "", "挂失解挂", false},
    {"基础资料(&E)", "从Excel中导入资料(I)", "", "数据字典", false},
    {"日常操作(&T)", "书籍期刊借阅", "", "借阅权限", false},
    {"日常操作(&T)", "书籍期刊续借", "", "续借权限", false},
    {"日常操作(&T)", "书籍期刊归还", "", "归还权限", false},
    {"日常操作(&T)", "读者充值", "", "读者充值", false},
    {"日常操作(&T)", "读者退款/扣款", "", "读者退款", false},
    {"日常操作(&T)", "罚款操作", "", "丢失罚款", false},
    {"日常操作(&T)", "开馆日历", "", "参数设置", false},
    {"日常操作(&T)", "假期顺延", "", "参数设置", false},
    {"实时数据(&J)", "今日借出书刊", "", "查询权限", false},
    {"实时数据(&J)", "今日归还书刊", "", "查询权限", false},
    {"实时数据(&J)", "今日入库书刊", "", "查询权限", false},
    {"实时数据(&J)", "今日新增读者", "", "查询权限", false},
    {"实时数据(&J)", "本月借出书刊", "", "查询权限", false},
    {"实时数据(&J)", "本月归还书刊", "", "查询权限", false},
    {"实时数据(&J)", "本月入库书刊", "", "查询权限", false},
    {"实时数据(&J)", "本月新增读者", "", "查询权限", false},
    {"实时数据(&J)", "今日财务流水", "", "财务查询", false},
    {"实时数据(&J)", "本月财务流水", "", "财务查询", false},
    {"查询统计(&V)", "书籍资料查询", "", "查询权限", false},
    {"查询统计(&V)", "期刊资料查询", "", "查询权限", false},
    {"查询统计(&V)", "读者资料查询", "", "查询权限", false},
    {"查询统计(&V)", "逾期未还查询", "", "查询权限", false},
    {"查询统计(&V)", "催还单", "", "查询权限", false},
    {"查询统计(&V)", "借阅记录查询(&R)", "", "查询权限", false},
    {"查询统计(&V)", "租借统计(&T)", "", "统计权限", false},
    {"查询统计(&V)", "图书分类统计(&F)", "", "统计权限", false},
    {"查询统计(&V)", "财务查询", "", "财务查询", false},
    {"查询统计(&V)", "条码标签打印(&B)", "", "报表打印", false},
    {"窗口(&W)", "重叠(&C)", "", "", false},
    {"窗口(&W)", "水平排列(&H)", "", "", false},
    {"窗口(&W)", "垂直排列(&V)", "", "", false},
    {"窗口(&W)", "排列图标(&A)", "", "", false},
    {"帮助(&H)", "搜索帮助在(&S)...", "", "", false},
    {"帮助(&H)", "关于系统(&A)...", "", "", true},
    {"帮助(&H)", "在线升级", "", "", false},
};
// clang-format on

const MenuEntry* entryOf(const QString& menu, const QString& caption) {
    // Searches linearly on menu and caption together. It returns the address of the element inside
    // the table that mainMenuEntries() hands out, and entries() compares that address with
    // findMenuEntry's result, so both must point into the same storage.
    for (const MenuEntry& e : mainMenuEntries()) {
        if (e.menu == menu && e.caption == caption) {
            return &e;
        }
    }
    // No entry with this menu and caption; entries() checks for this before it reads any field.
    return nullptr;
}

} // namespace

void tst_MenuTable::entries_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("modal");
    // The row name is built from the menu and the caption, so a failing row names its entry.
    for (const Row& r : kRows) {
        QTest::addRow("%s %s", r.menu, r.caption)
            << QString::fromUtf8(r.menu) << QString::fromUtf8(r.caption) << QString::fromUtf8(r.shortcut)
            << QString::fromUtf8(r.right) << r.modal;
    }
}

void tst_MenuTable::entries() {
    QFETCH(QString, menu);
    QFETCH(QString, caption);
    QFETCH(QString, shortcut);
    QFETCH(QString, right);
    QFETCH(bool, modal);
    const MenuEntry* entry = entryOf(menu, caption);
    QVERIFY(entry != nullptr);
    QCOMPARE(entry->shortcut, shortcut);
    QCOMPARE(entry->right, right);
    QCOMPARE(entry->modal, modal);
    // Comparing pointers, not fields, proves that lookup by key and lookup by caption reach the
    // very same entry.
    QCOMPARE(findMenuEntry(entry->key), entry);
}

void tst_MenuTable::everyEntryIsListed() {
    // entries() finds every row of kRows in the table, so equal counts leave no unlisted entry in
    // the table.
    QCOMPARE(mainMenuEntries().size(), qsizetype(std::size(kRows)));
    QSet<QString> keys;
    for (const MenuEntry& e : mainMenuEntries()) {
        // QVERIFY2 prints the key that came twice.
        QVERIFY2(!keys.contains(e.key), qPrintable(e.key));
        keys.insert(e.key);
        // An entry whose menu is not among the titles would have no menu to appear in.
        QVERIFY(mainMenuTitles().contains(e.menu));
    }
    // The list order is the order of the menus on the bar.
    QCOMPARE(mainMenuTitles(), (QStringList{u"系统维护(S)"_s, u"数据字典(&Z)"_s, u"基础资料(&E)"_s, u"日常操作(&T)"_s,
                                            u"实时数据(&J)"_s, u"查询统计(&V)"_s, u"窗口(&W)"_s, u"帮助(&H)"_s}));
    // Both keys must exist, because the result is dereferenced without a null check, and both
    // entries must sit in the same submenu.
    QCOMPARE(findMenuEntry(u"sql.update"_s)->submenu, u"SQL语句"_s);
    QCOMPARE(findMenuEntry(u"sql.query"_s)->submenu, u"SQL语句"_s);
}

void tst_MenuTable::toolBar() {
    // Each button does what its menu entry does, so it tests the same right.
    const QList<QPair<QString, QString>> expected{
        {u"系统设置"_s, u"系统参数设置(&S)"_s},     {u"图书借阅"_s, u"书籍期刊借阅"_s},
        {u"图书续借"_s, u"书籍期刊续借"_s},         {u"图书归还"_s, u"书籍期刊归还"_s},
        {u"书籍管理"_s, u"书籍资料管理(&A)"_s},     {u"期刊管理"_s, u"期刊资料管理"_s},
        {u"读者管理"_s, u"读者资料管理(&J)"_s},     {u"读者充值"_s, u"读者充值"_s},
        {u"读者挂失"_s, u"借书证挂失与注销(&S)"_s}, {u"逾期查询"_s, u"逾期未还查询"_s},
        {u"借阅排行"_s, u"租借统计(&T)"_s},         {u"退出系统"_s, u"退出系统(&X)"_s},
    };
    // The counts are compared first so that at(i) below stays in range.
    QCOMPARE(toolBarButtons().size(), expected.size());
    QSet<int> groups;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const ToolButton& button = toolBarButtons().at(i);
        QCOMPARE(button.caption, expected.at(i).first);
        QVERIFY(findMenuEntry(button.key) != nullptr);
        // The button shares the entry's key, so it tests the same right as the menu entry named
        // here.
        QCOMPARE(findMenuEntry(button.key)->caption, expected.at(i).second);
        groups.insert(button.group);
    }
    // The twelve buttons carry exactly five distinct group values; which buttons share a group is
    // not fixed here.
    QCOMPARE(groups.size(), 5);
}

void tst_MenuTable::menuHelp_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("help");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("text");
    // A non-empty help text is shown as it is, and the caption is not used.
    QTest::newRow("help text") << u"数据备份(&B)"_s << u"备份"_s << true << u"备份"_s;
    // Without help, the caption is shown with the & mark removed: "数据备份(&B)" gives "数据备份(B)".
    QTest::newRow("caption without mark") << u"数据备份(&B)"_s << QString() << true << u"数据备份(B)"_s;
    // A disabled entry gets " (无效)" appended after its caption has lost its mark.
    QTest::newRow("disabled") << u"前景色 &F"_s << QString() << false << u"前景色 F (无效)"_s;
    // A doubled && stands for one literal ampersand and is not taken as a mark.
    QTest::newRow("literal ampersand") << u"A&&B"_s << QString() << true << u"A&B"_s;
}

void tst_MenuTable::menuHelp() {
    QFETCH(QString, caption);
    QFETCH(QString, help);
    QFETCH(bool, enabled);
    QFETCH(QString, text);
    QCOMPARE(menuHelpText(caption, help, enabled), text);
}

// Runs without a widget application, because only tables and strings are checked.
QTEST_GUILESS_MAIN(tst_MenuTable)
#include "tst_menutable.moc"
