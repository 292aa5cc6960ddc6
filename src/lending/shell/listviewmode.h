#pragma once

class QAbstractItemView;

namespace lendora::shell {

// The four views of the list context menu: "大图标 &G", "小图标 &S", "列表 &L", "报表 &R".
enum class ListViewMode { Icons = 0, SmallIcons = 1, List = 2, Report = 3 };

// Shows `list` in `mode`. A list view changes its own view mode. A table shows its rows as an icon
// grid or as a compact list (the first column's text of each row) in a companion list put in its
// place, over the same model and the same selection, forwarding clicks, double clicks and the
// context menu to the table, so that the window's own actions keep working; Report brings the
// table back. Returns false when `list` is null.
bool setListViewMode(QAbstractItemView* list, ListViewMode mode);

// The mode `list` shows now (Report for a table without a companion on screen).
ListViewMode listViewMode(const QAbstractItemView* list);

} // namespace lendora::shell
