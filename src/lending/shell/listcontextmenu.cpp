/*
 * Builds the list context menu and applies each entry to whatever list m_activeList returns when
 * the entry fires. Colour, font and multiple selection change the list widget directly, the four
 * view entries go through setListViewMode, and the output entries only pass a key to openEntry.
 * popupFor sets the check marks from the list before the menu opens.
 */
#include "lending/shell/listcontextmenu.h"

#include "lending/shell/listviewmode.h"

#include <QAbstractItemView>
#include <QActionGroup>
#include <QColorDialog>
#include <QFontDialog>

using namespace Qt::StringLiterals;

namespace lendora::shell {

ListContextMenu::ListContextMenu(std::function<QAbstractItemView*()> activeList,
                                 std::function<void(const QString&)> openEntry, QWidget* parent)
    : QMenu(parent)
    , m_activeList(std::move(activeList)) {
    setObjectName(u"mnuList"_s);
    // Every entry gets an object name so that it can be found by name.
    const auto add = [this](const QString& name, const QString& caption) {
        QAction* action = addAction(caption);
        action->setObjectName(name);
        return action;
    };
    connect(add(u"mnuForeColor"_s, u"前景色 &F"_s), &QAction::triggered, this, [this] { colour(false); });
    connect(add(u"mnuBackColor"_s, u"背景色 &B"_s), &QAction::triggered, this, [this] { colour(true); });
    connect(add(u"mnuFont"_s, u"字体 &N"_s), &QAction::triggered, this, &ListContextMenu::font);
    addSeparator();
    // The group makes the four view entries exclusive.
    m_views = new QActionGroup(this);
    // A view entry's position here is the ListViewMode value that view() passes on and that
    // popupFor uses as an index, so this order must follow that enum.
    const QStringList views{u"大图标 &G"_s, u"小图标 &S"_s, u"列表 &L"_s, u"报表 &R"_s};
    const QStringList viewNames{u"mnuIcon"_s, u"mnuSmallIcon"_s, u"mnuListView"_s, u"mnuReport"_s};
    for (int i = 0; i < views.size(); ++i) {
        QAction* action = add(viewNames.at(i), views.at(i));
        action->setCheckable(true);
        m_views->addAction(action);
        connect(action, &QAction::triggered, this, [this, i] { view(i); });
    }
    // The report entry is ticked until popupFor reads a list.
    m_views->actions().constLast()->setChecked(true);
    addSeparator();
    m_multiSelect = add(u"mnuMultiSelect"_s, u"多行选择(&M)"_s);
    m_multiSelect->setCheckable(true);
    connect(m_multiSelect, &QAction::toggled, this, &ListContextMenu::multiSelect);
    addSeparator();
    const QList<std::pair<QString, QString>> outputs{{u"mnuPreview"_s, u"预览 &V"_s},
                                                     {u"mnuPrint"_s, u"打印 &P"_s},
                                                     {u"mnuExport"_s, u"输出 &O"_s},
                                                     {u"mnuLabels"_s, u"打印标签 &L"_s}};
    // outputKeys pairs with outputs by index.
    const QStringList outputKeys{u"list.preview"_s, u"list.print"_s, u"list.export"_s, u"list.labels"_s};
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        // openEntry and the key are copied into each lambda, so the entries keep working after the
        // constructor returns.
        connect(add(outputs.at(i).first, outputs.at(i).second), &QAction::triggered, this,
                [openEntry, key = outputKeys.at(i)] { openEntry(key); });
    }
}

void ListContextMenu::popupFor(QAbstractItemView* list, const QPoint& pos) {
    // Extended and multi selection both count as multiple selection.
    const bool multi = list->selectionMode() == QAbstractItemView::ExtendedSelection ||
                       list->selectionMode() == QAbstractItemView::MultiSelection;
    // Blocking stops setChecked from firing toggled, which would otherwise set the selection mode
    // of the active list and turn a MultiSelection list into ExtendedSelection.
    const QSignalBlocker block(m_multiSelect);
    m_multiSelect->setChecked(multi);
    m_views->actions().at(static_cast<int>(listViewMode(list)))->setChecked(true);
    // pos is in viewport coordinates, so it is mapped through the viewport rather than the list.
    popup(list->viewport()->mapToGlobal(pos));
}

void ListContextMenu::colour(bool background) {
    QAbstractItemView* list = m_activeList();
    if (list == nullptr) {
        return;
    }
    QPalette palette = list->palette();
    // Base is the background that item views paint and Text their foreground.
    const QPalette::ColorRole role = background ? QPalette::Base : QPalette::Text;
    const QColor chosen = QColorDialog::getColor(palette.color(role), parentWidget());
    // A cancelled dialog returns an invalid colour, which leaves the palette unchanged.
    if (chosen.isValid()) {
        palette.setColor(role, chosen);
        list->setPalette(palette);
    }
}

void ListContextMenu::font() {
    QAbstractItemView* list = m_activeList();
    if (list == nullptr) {
        return;
    }
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, list->font(), parentWidget());
    // ok is false when the dialog is cancelled, which keeps the font.
    if (ok) {
        list->setFont(chosen);
    }
}

void ListContextMenu::view(int mode) {
    // A null active list makes setListViewMode return false, and the result is ignored.
    setListViewMode(m_activeList(), static_cast<ListViewMode>(mode));
}

void ListContextMenu::multiSelect(bool on) {
    if (QAbstractItemView* list = m_activeList()) {
        // Turning it off always gives SingleSelection, whatever mode the list had before it was
        // turned on.
        list->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    }
}

} // namespace lendora::shell
