#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace lendora::shell {

// One entry of the main window's menus. `key` names it for the window openers (see below);
// `submenu` is empty unless the entry sits in a submenu of its menu; `shortcut` is in
// QKeySequence's portable text ("Ctrl+S"); `right` is the sysuser column demandRight tests first
// (empty: none); `modal` entries open their window modally over the main window.
struct MenuEntry {
    QString key;
    QString menu;
    QString submenu;
    QString caption;
    QString shortcut;
    QString right;
    bool modal = false;
    QString help; // status bar text while highlighted; empty: the caption
};

// Keys of the entries. The shell opens these itself:
//   "maintenance.backup"    数据备份(&B): the server notice, or the auto-backup flag and then the
//                           opener of the same key (the backup window, modal)
//   "password"              更换密码
//   "operators.rights"      操作员权限设置(&Y) (PermissionDialog)
//   "operators.switch"      更换操作员(&C) (SwitchOperatorDialog)
//   "options"               系统参数设置(&S) (OptionsWindow)
//   "sql.update"            批量更新或删除
//   "sql.query"             批量查询 (its result goes to the list window opener "list.sql", see MDIMain)
//   "exit"                  退出系统(&X)
//   "window.cascade", "window.tileHorizontal", "window.tileVertical", "window.arrangeIcons"
//   "help.search", "help.about", "help.upgrade"
// The windows of the other subsystems come in through MDIMain::setOpener under these keys; an entry
// without an opener tells the operator the function comes in a later version:
//   "maintenance.backup" (the backup window), "maintenance.data" (数据维护), "maintenance.import"
//   "dictionary.classes" (图书分类), "dictionary.readerTypes", "dictionary.locations",
//   "dictionary.sites", "dictionary.publishers", "dictionary.departments", "dictionary.languages",
//   "dictionary.secrecy", "dictionary.formats", "dictionary.regions"
//   "catalogue.books", "catalogue.bookWithdrawal", "catalogue.periodicals",
//   "catalogue.periodicalWithdrawal", "readers.records", "readers.cardLoss"
//   "circulation.borrow", "circulation.renew", "circulation.return", "circulation.calendar",
//   "circulation.extend", "circulation.notices", "readers.deposit",
//   "readers.refund", "readers.fine"
//   "today.loans", "today.returns", "today.accessions", "today.readers", "month.loans",
//   "month.returns", "month.accessions", "month.readers", "today.ledger", "month.ledger"
//   "search.books", "search.periodicals", "search.readers", "search.overdue", "search.loans",
//   "statistics.loans", "statistics.classes", "search.ledger", "print.labels" (barcode labels,
//   spine labels and reader cards)
// Keys that are not menu entries:
//   "maintenance.restore", "maintenance.repair"  the login window's restore and repair choices
//   "list.preview", "list.print", "list.export"   the list context menu's print entries
//   "list.labels"                                 the list context menu's 打印标签: labels or cards
//                                                 of the list's rows
const QList<MenuEntry>& mainMenuEntries();
// The menu bar's menus, left to right.
const QStringList& mainMenuTitles();
// The entry of `key`, or null.
const MenuEntry* findMenuEntry(const QString& key);

// One button of the tool bar: its caption, the entry it stands for and its group (gaps between groups).
struct ToolButton {
    QString caption;
    QString key;
    int group = 0;
};
const QList<ToolButton>& toolBarButtons();

// The status text while a menu entry is highlighted: its help text, or its caption without the
// mnemonic marks, and " (无效)" after it when the entry is disabled.
QString menuHelpText(const QString& caption, const QString& help, bool enabled);

// The status text when no menu is open.
QString readyText();

// The notice of an entry whose window comes with a later version.
QString laterVersionText();

} // namespace lendora::shell
