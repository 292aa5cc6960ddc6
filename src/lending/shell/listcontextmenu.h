// ListContextMenu is the desk's list menu mnuList.
#pragma once

#include <QMenu>

#include <functional>

class QAbstractItemView;
class QActionGroup;

namespace lendora::shell {

// The context menu of the desk's lists: fore and back colour, font, the four views, multiple
// selection, and the list's preview, print, export and labels. It acts on the active list, which the
// main window keeps; a right click on a list makes that list the active one and opens the menu.
class ListContextMenu : public QMenu {
    Q_OBJECT
public:
    // `activeList` names the list the entries act on (null: none); `openEntry` opens the registered
    // window of a list entry ("list.preview", "list.print", "list.export", "list.labels").
    ListContextMenu(std::function<QAbstractItemView*()> activeList, std::function<void(const QString&)> openEntry,
                    QWidget* parent);

    // Ticks the view and the multiple selection `list` has now and opens at `pos` of its viewport.
    void popupFor(QAbstractItemView* list, const QPoint& pos);

private:
    void colour(bool background);
    void font();
    void view(int mode);
    void multiSelect(bool on);

    std::function<QAbstractItemView*()> m_activeList;
    QActionGroup* m_views = nullptr;
    QAction* m_multiSelect = nullptr;
};

} // namespace lendora::shell
