/*
 * Builds the fixed tables behind the main window's menus and tool bar, and gives lookups and
 * status-bar texts over them. Each table is built on its first call into a function-local static
 * and handed out by reference, so the references and entry pointers given out stay valid until the
 * program ends. Each entry row gives, in order, its key, the menu title it sits under, an optional
 * submenu caption, its caption, a shortcut, another text shared by related entries, whether it
 * opens modally, and a help text.
 */
#include "lending/shell/menutable.h"

using namespace Qt::StringLiterals;

namespace lendora::shell {

namespace {

// Called only once, from mainMenuEntries's static initializer. The eight title strings are
// repeated literally in mainMenuTitles rather than shared, so a title changed here must be changed
// there too for the two lists to agree.
QList<MenuEntry> buildEntries() {
    const QString system = u"系统维护(S)"_s;
    const QString dictionary = u"数据字典(&Z)"_s;
    const QString basic = u"基础资料(&E)"_s;
    const QString daily = u"日常操作(&T)"_s;
    const QString live = u"实时数据(&J)"_s;
    const QString search = u"查询统计(&V)"_s;
    const QString window = u"窗口(&W)"_s;
    const QString help = u"帮助(&H)"_s;
    // The submenu caption is used only by the two SQL entries; every other row leaves that field
    // empty, so it sits directly in its title's menu.
    const QString sql = u"SQL语句"_s;
    // Named flags let each row's modal column read as a word instead of a bare true or false.
    constexpr bool modal = true;
    constexpr bool modeless = false;

    // clang-format off
    return {
        {u"maintenance.backup"_s,   system, {},  u"数据备份(&B)"_s,        {},         u"数据备份"_s, modal,    u"备份本地数据库文件"_s},
        {u"password"_s,             system, {},  u"更换密码"_s,            {},         {},            modal,    u"更换当前操作员的密码"_s},
        {u"operators.rights"_s,     system, {},  u"操作员权限设置(&Y)"_s,  {},         u"权限设置"_s, modal,    u"增加、删除操作员，设置操作员权限"_s},
        {u"operators.switch"_s,     system, {},  u"更换操作员(&C)"_s,      {},         {},            modal,    u"不退出系统更换操作员，或锁定系统"_s},
        {u"options"_s,              system, {},  u"系统参数设置(&S)"_s,    u"Ctrl+S"_s, u"参数设置"_s, modal,    u"备份、背景图片、借书证有效期和编号设置"_s},
        {u"maintenance.data"_s,     system, {},  u"数据维护"_s,            {},         u"参数设置"_s, modal,    u"恢复、修复和清理数据"_s},
        {u"sql.update"_s,           system, sql, u"批量更新或删除"_s,      {},         u"参数设置"_s, modal,    u"执行一条更新或删除的SQL语句"_s},
        {u"sql.query"_s,            system, sql, u"批量查询"_s,            {},         u"参数设置"_s, modeless, u"执行一条查询的SQL语句并列出结果"_s},
        {u"exit"_s,                 system, {},  u"退出系统(&X)"_s,        {},         {},            modeless, u"退出本系统"_s},

        {u"dictionary.classes"_s,     dictionary, {}, u"图书分类(&F)"_s, u"Ctrl+F"_s, u"数据字典"_s, modeless, {}},
        {u"dictionary.readerTypes"_s, dictionary, {}, u"读者分类(&F)"_s, {},         u"数据字典"_s, modal,    {}},
        {u"dictionary.locations"_s,   dictionary, {}, u"存放位置(&L)"_s, {},         u"数据字典"_s, modal,    {}},
        {u"dictionary.sites"_s,       dictionary, {}, u"馆藏地"_s,       {},         u"数据字典"_s, modal,    {}},
        {u"dictionary.publishers"_s,  dictionary, {}, u"出版社"_s,       {},         u"数据字典"_s, modal,    {}},
        {u"dictionary.departments"_s, dictionary, {}, u"部门设置"_s,     {},         u"数据字典"_s, modal,    {}},
        {u"dictionary.languages"_s,   dictionary, {}, u"语种设置"_s,     {},         u"数据字典"_s, modal,    {}},
        {u"dictionary.secrecy"_s,     dictionary, {}, u"密级"_s,         {},         u"数据字典"_s, modal,    {}},
        {u"dictionary.formats"_s,     dictionary, {}, u"印刷版面"_s,     {},         u"数据字典"_s, modal,    {}},
        {u"dictionary.regions"_s,     dictionary, {}, u"区域类型"_s,     {},         u"数据字典"_s, modal,    {}},

        {u"catalogue.books"_s,                basic, {}, u"书籍资料管理(&A)"_s,     u"Ctrl+A"_s, u"书籍管理"_s, modeless, {}},
        {u"catalogue.bookWithdrawal"_s,       basic, {}, u"书籍注销"_s,             {},          u"书籍注销"_s, modeless, {}},
        {u"catalogue.periodicals"_s,          basic, {}, u"期刊资料管理"_s,         {},          u"期刊管理"_s, modeless, {}},
        {u"catalogue.periodicalWithdrawal"_s, basic, {}, u"期刊注销"_s,             {},          u"期刊注销"_s, modeless, {}},
        {u"readers.records"_s,                basic, {}, u"读者资料管理(&J)"_s,     u"Ctrl+J"_s, u"读者管理"_s, modeless, {}},
        {u"readers.cardLoss"_s,               basic, {}, u"借书证挂失与注销(&S)"_s, {},          u"挂失解挂"_s, modeless, {}},
        {u"maintenance.import"_s,             basic, {}, u"从Excel中导入资料(I)"_s, {},          u"数据字典"_s, modeless, {}},

        {u"circulation.borrow"_s, daily, {}, u"书籍期刊借阅"_s,  {}, u"借阅权限"_s, modeless, {}},
        {u"circulation.renew"_s,  daily, {}, u"书籍期刊续借"_s,  {}, u"续借权限"_s, modeless, {}},
        {u"circulation.return"_s, daily, {}, u"书籍期刊归还"_s,  {}, u"归还权限"_s, modeless, {}},
        {u"readers.deposit"_s,    daily, {}, u"读者充值"_s,      {}, u"读者充值"_s, modeless, {}},
        {u"readers.refund"_s,     daily, {}, u"读者退款/扣款"_s, {}, u"读者退款"_s, modeless, {}},
        {u"readers.fine"_s,       daily, {}, u"罚款操作"_s,      {}, u"丢失罚款"_s, modeless, {}},
        {u"circulation.calendar"_s, daily, {}, u"开馆日历"_s,  {}, u"参数设置"_s, modeless, u"闭馆日、寒暑假，以及应还日期和超期天数的规则"_s},
        {u"circulation.extend"_s,   daily, {}, u"假期顺延"_s,  {}, u"参数设置"_s, modeless, u"把应还日期在假期内的借阅统一顺延"_s},

        {u"today.loans"_s,      live, {}, u"今日借出书刊"_s, {}, u"查询权限"_s, modeless, {}},
        {u"today.returns"_s,    live, {}, u"今日归还书刊"_s, {}, u"查询权限"_s, modeless, {}},
        {u"today.accessions"_s, live, {}, u"今日入库书刊"_s, {}, u"查询权限"_s, modeless, {}},
        {u"today.readers"_s,    live, {}, u"今日新增读者"_s, {}, u"查询权限"_s, modeless, {}},
        {u"month.loans"_s,      live, {}, u"本月借出书刊"_s, {}, u"查询权限"_s, modeless, {}},
        {u"month.returns"_s,    live, {}, u"本月归还书刊"_s, {}, u"查询权限"_s, modeless, {}},
        {u"month.accessions"_s, live, {}, u"本月入库书刊"_s, {}, u"查询权限"_s, modeless, {}},
        {u"month.readers"_s,    live, {}, u"本月新增读者"_s, {}, u"查询权限"_s, modeless, {}},
        {u"today.ledger"_s,     live, {}, u"今日财务流水"_s, {}, u"财务查询"_s, modeless, {}},
        {u"month.ledger"_s,     live, {}, u"本月财务流水"_s, {}, u"财务查询"_s, modeless, {}},

        {u"search.books"_s,       search, {}, u"书籍资料查询"_s,     {}, u"查询权限"_s, modeless, {}},
        {u"search.periodicals"_s, search, {}, u"期刊资料查询"_s,     {}, u"查询权限"_s, modeless, {}},
        {u"search.readers"_s,     search, {}, u"读者资料查询"_s,     {}, u"查询权限"_s, modeless, {}},
        {u"search.overdue"_s,     search, {}, u"逾期未还查询"_s,     {}, u"查询权限"_s, modeless, {}},
        {u"circulation.notices"_s, search, {}, u"催还单"_s,          {}, u"查询权限"_s, modeless, u"按部门和读者打印逾期未还书刊的催还单"_s},
        {u"search.loans"_s,       search, {}, u"借阅记录查询(&R)"_s, {}, u"查询权限"_s, modeless, {}},
        {u"statistics.loans"_s,   search, {}, u"租借统计(&T)"_s,     {}, u"统计权限"_s, modeless, {}},
        {u"statistics.classes"_s, search, {}, u"图书分类统计(&F)"_s, {}, u"统计权限"_s, modeless, {}},
        {u"search.ledger"_s,      search, {}, u"财务查询"_s,         {}, u"财务查询"_s, modeless, {}},
        {u"print.labels"_s,       search, {}, u"条码标签打印(&B)"_s, {}, u"报表打印"_s, modeless, u"打印书籍条码、书标和读者证"_s},

        {u"window.cascade"_s,        window, {}, u"重叠(&C)"_s,     {}, {}, modeless, u"重叠排列窗口"_s},
        {u"window.tileHorizontal"_s, window, {}, u"水平排列(&H)"_s, {}, {}, modeless, u"水平排列窗口"_s},
        {u"window.tileVertical"_s,   window, {}, u"垂直排列(&V)"_s, {}, {}, modeless, u"垂直排列窗口"_s},
        {u"window.arrangeIcons"_s,   window, {}, u"排列图标(&A)"_s, {}, {}, modeless, u"排列最小化的窗口"_s},

        {u"help.search"_s,  help, {}, u"搜索帮助在(&S)..."_s, {}, {}, modeless, {}},
        {u"help.about"_s,   help, {}, u"关于系统(&A)..."_s,   {}, {}, modal,    u"关于此系统"_s},
        {u"help.upgrade"_s, help, {}, u"在线升级"_s,          {}, {}, modeless, u"检查网络并了解升级"_s},
    };
    // clang-format on
}

} // namespace

// A function-local static is initialized once, safely even if several threads call it at the same
// time (C++11), and lives until exit. That is what lets findMenuEntry return plain pointers into
// it.
const QList<MenuEntry>& mainMenuEntries() {
    static const QList<MenuEntry> entries = buildEntries();
    return entries;
}

// The menu titles in menu-bar order, from system maintenance to help. They are the same strings
// buildEntries puts in each row's title field.
const QStringList& mainMenuTitles() {
    static const QStringList titles{u"系统维护(S)"_s,  u"数据字典(&Z)"_s, u"基础资料(&E)"_s, u"日常操作(&T)"_s,
                                    u"实时数据(&J)"_s, u"查询统计(&V)"_s, u"窗口(&W)"_s,     u"帮助(&H)"_s};
    return titles;
}

// Walks the entries in table order and returns the first one whose key equals `key`, compared
// exactly and case-sensitively, or null when none does. An empty key gives null, since every row
// has a key. The search is linear, which is cheap for a table of about sixty rows.
const MenuEntry* findMenuEntry(const QString& key) {
    for (const MenuEntry& entry : mainMenuEntries()) {
        if (entry.key == key) {
            return &entry;
        }
    }
    return nullptr;
}

// Each button gives a caption, the key of the menu entry it triggers (every key here appears in
// buildEntries), and a number that stays the same across neighbouring buttons and runs from 0 to 4
// in order.
const QList<ToolButton>& toolBarButtons() {
    // clang-format off
    static const QList<ToolButton> buttons{
        {u"系统设置"_s, u"options"_s,            0},
        {u"图书借阅"_s, u"circulation.borrow"_s, 1},
        {u"图书续借"_s, u"circulation.renew"_s,  1},
        {u"图书归还"_s, u"circulation.return"_s, 1},
        {u"书籍管理"_s, u"catalogue.books"_s,    2},
        {u"期刊管理"_s, u"catalogue.periodicals"_s, 2},
        {u"读者管理"_s, u"readers.records"_s,    2},
        {u"读者充值"_s, u"readers.deposit"_s,    3},
        {u"读者挂失"_s, u"readers.cardLoss"_s,   3},
        {u"逾期查询"_s, u"search.overdue"_s,     3},
        {u"借阅排行"_s, u"statistics.loans"_s,   3},
        {u"退出系统"_s, u"exit"_s,               4},
    };
    // clang-format on
    return buttons;
}

// Gives the status-bar text for a menu entry: its help text when it has one, else its caption with
// the mnemonic marks removed. " (无效)" is added when the entry is disabled. For example, caption
// "数据备份(&B)" with an empty help gives "数据备份(B)", or "数据备份(B) (无效)" when disabled.
QString menuHelpText(const QString& caption, const QString& help, bool enabled) {
    QString text = help;
    if (text.isEmpty()) {
        text = caption;
        // "&&" stands for a literal ampersand; a single one only marks the mnemonic.
        text.replace(u"&&"_s, QString(QChar(0xE000)));
        text.remove(u'&');
        text.replace(QChar(0xE000), u'&');
    }
    // The suffix applies whether the text came from the help text or from the caption.
    if (!enabled) {
        text += u" (无效)"_s;
    }
    return text;
}

// The idle status text, which is also shown again when a followed list filler has finished.
QString readyText() {
    return u"就绪"_s;
}

// The notice shown when an entry has no registered window, for example when openWindow is asked
// for a key that has no opener.
QString laterVersionText() {
    return u"此功能将在以后的版本中提供！"_s;
}

} // namespace lendora::shell
