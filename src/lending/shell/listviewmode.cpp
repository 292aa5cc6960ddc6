/*
 * Gives item views the four views of the list menu. A QListView switches its own view mode. Any
 * other view, such as a table, gets a companion QListView: a sibling that shares the table's model
 * and selection model and takes the table's place for icons, small icons and list, then gives it
 * back for report. The companion is found again through the kTable property, keeps its mode in the
 * "listViewMode" property, and is deleted when the table is destroyed. listViewMode reads back
 * what setListViewMode set.
 */
#include "lending/shell/listviewmode.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLayout>
#include <QListView>
#include <QStyle>
#include <QStyledItemDelegate>

namespace lendora::shell {

namespace {

// The companion names its table by this property; it is only ever compared, never followed.
constexpr const char* kTable = "listViewTable";

// Rows without pictures of their own get the document picture, so that an icon view reads as one.
class RowIconDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // HasDecoration is added along with the icon so that the style draws it.
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->icon.isNull()) {
            option->icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
            option->features |= QStyleOptionViewItem::HasDecoration;
        }
    }
};

QListView* companionOf(const QAbstractItemView* list) {
    // Only direct children of the list's parent are searched, which is where makeCompanion creates
    // the companion; a list without a parent yields none.
    const QWidget* parent = list->parentWidget();
    if (parent == nullptr) {
        return nullptr;
    }
    const auto* self = static_cast<const QObject*>(list);
    for (QListView* view : parent->findChildren<QListView*>(Qt::FindDirectChildrenOnly)) {
        if (view->property(kTable).value<QObject*>() == self) {
            return view;
        }
    }
    return nullptr;
}

// Puts `shown` where `hidden` is in its window's layouts (or over it when it is in none).
void swapInPlace(QWidget* hidden, QWidget* shown) {
    QWidget* parent = hidden->parentWidget();
    if (shown->parentWidget() != parent) {
        shown->setParent(parent);
    }
    // replaceWidget also searches nested layouts and hands back the item that held hidden, which
    // the caller deletes; when hidden is in no layout, shown takes its geometry instead.
    QLayoutItem* replaced = parent && parent->layout() ? parent->layout()->replaceWidget(hidden, shown) : nullptr;
    if (replaced) {
        delete replaced;
    } else {
        shown->setGeometry(hidden->geometry());
    }
    hidden->hide();
    shown->show();
}

QListView* makeCompanion(QAbstractItemView* table) {
    auto* view = new QListView(table->parentWidget());
    // The companion's name is the table's plus "Icons", e.g. "grdList" becomes "grdListIcons".
    view->setObjectName(table->objectName() + QStringLiteral("Icons"));
    view->setItemDelegate(new RowIconDelegate(view));
    view->setSelectionMode(table->selectionMode());
    view->setSelectionBehavior(table->selectionBehavior());
    // The companion never edits; editing is only possible in the report view.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setResizeMode(QListView::Adjust);
    view->setUniformItemSizes(true);
    view->setToolTip(table->toolTip());
    view->setContextMenuPolicy(table->contextMenuPolicy());
    // The table's listeners hear the companion's gestures as the table's own.
    QObject::connect(view, &QAbstractItemView::clicked, table, &QAbstractItemView::clicked);
    QObject::connect(view, &QAbstractItemView::doubleClicked, table, &QAbstractItemView::doubleClicked);
    QObject::connect(view, &QAbstractItemView::activated, table, &QAbstractItemView::activated);
    QObject::connect(view, &QWidget::customContextMenuRequested, table, &QWidget::customContextMenuRequested);
    // The companion is deleted once the table is destroyed.
    QObject::connect(table, &QObject::destroyed, view, &QObject::deleteLater);
    view->setProperty(kTable, QVariant::fromValue<QObject*>(table));
    return view;
}

} // namespace

bool setListViewMode(QAbstractItemView* list, ListViewMode mode) {
    if (list == nullptr) {
        return false;
    }
    // A list view switches itself: Icons is icon mode at 32 pixels, SmallIcons icon mode at 16,
    // and List and Report are both list mode at 16.
    if (auto* own = qobject_cast<QListView*>(list)) {
        own->setViewMode(mode == ListViewMode::Icons || mode == ListViewMode::SmallIcons ? QListView::IconMode
                                                                                         : QListView::ListMode);
        own->setIconSize(mode == ListViewMode::Icons ? QSize(32, 32) : QSize(16, 16));
        return true;
    }
    QListView* companion = companionOf(list);
    // Report only swaps the table back when its companion is showing; without a companion the
    // table is already in place.
    if (mode == ListViewMode::Report) {
        if (companion && companion->isVisible()) {
            swapInPlace(companion, list);
            list->setFocus();
        }
        return true;
    }
    if (companion == nullptr) {
        companion = makeCompanion(list);
    }
    // The table may have been given another model since; the companion follows it.
    if (companion->model() != list->model()) {
        companion->setModel(list->model());
    }
    // The model is set first because Qt refuses a selection model that works on a different model;
    // once it is shared, a row selected in either view is selected in both.
    if (companion->selectionModel() != list->selectionModel()) {
        companion->setSelectionModel(list->selectionModel());
    }
    // Font, palette and selection mode are copied on every call, so changes made to the table
    // since the last call appear in the companion.
    companion->setFont(list->font());
    companion->setPalette(list->palette());
    companion->setSelectionMode(list->selectionMode());
    if (mode == ListViewMode::Icons) {
        companion->setViewMode(QListView::IconMode);
        companion->setFlow(QListView::LeftToRight);
        companion->setWrapping(true);
        companion->setIconSize(QSize(32, 32));
        // A 112×72 grid leaves room for a 32-pixel icon with a wrapped caption below it.
        companion->setGridSize(QSize(112, 72));
        companion->setWordWrap(true);
    } else {
        // Small icons flow across, the list down the columns, both with the small picture.
        companion->setViewMode(QListView::ListMode);
        // An empty size clears the grid that icon mode left.
        companion->setGridSize(QSize());
        companion->setWordWrap(false);
        companion->setIconSize(QSize(16, 16));
        // With wrapping on, LeftToRight fills rows for small icons, and TopToBottom fills columns
        // for the list.
        companion->setFlow(mode == ListViewMode::SmallIcons ? QListView::LeftToRight : QListView::TopToBottom);
        companion->setWrapping(true);
    }
    // Stored because listViewMode reads the mode from this property rather than from the
    // companion's settings.
    companion->setProperty("listViewMode", static_cast<int>(mode));
    // When switching between the three companion views the companion is already showing, so
    // nothing is swapped.
    if (!companion->isVisible()) {
        swapInPlace(list, companion);
    }
    return true;
}

ListViewMode listViewMode(const QAbstractItemView* list) {
    if (list == nullptr) {
        return ListViewMode::Report;
    }
    if (const auto* own = qobject_cast<const QListView*>(list)) {
        if (own->viewMode() == QListView::IconMode) {
            // Icons wider than 16 pixels read as Icons, e.g. 32; 16 reads as SmallIcons. List mode
            // reads as List even after Report was asked for, because both get the same settings.
            return own->iconSize().width() > 16 ? ListViewMode::Icons : ListViewMode::SmallIcons;
        }
        return ListViewMode::List;
    }
    const QListView* companion = companionOf(list);
    // A hidden companion means the table itself is showing, which is the report view.
    if (companion == nullptr || companion->isHidden()) {
        return ListViewMode::Report;
    }
    return static_cast<ListViewMode>(companion->property("listViewMode").toInt());
}

} // namespace lendora::shell
