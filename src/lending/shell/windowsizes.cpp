#include "lending/shell/windowsizes.h"

#include "db/settings.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTreeView>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lendora::shell {

namespace {

const QString kSection = u"Windows"_s;

QHeaderView* columnHeader(const QAbstractItemView* view) {
    if (const auto* table = qobject_cast<const QTableView*>(view)) {
        return table->horizontalHeader();
    }
    if (const auto* tree = qobject_cast<const QTreeView*>(view)) {
        return tree->header();
    }
    return nullptr;
}

// The width the columns want: the last one stretched to the view may hide that it wants more.
int columnsWidth(const QHeaderView* header) {
    int width = 0;
    const int last = header->logicalIndex(header->count() - 1);
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i)) {
            continue;
        }
        const int size = header->sectionSize(i);
        width += i == last && header->stretchLastSection() ? std::max(size, header->sectionSizeHint(i)) : size;
    }
    return width;
}

int rowHeight(const QAbstractItemView* view) {
    const int measured = view->model() != nullptr && view->model()->rowCount() > 0 ? view->sizeHintForRow(0) : 0;
    return measured > 0 ? measured : view->fontMetrics().height() + 8;
}

} // namespace

std::optional<QSize> WindowSizes::remembered(const QString& window) const {
    const QStringList parts = m_settings.value(kSection, window).split(u'x');
    if (parts.size() != 2) {
        return std::nullopt;
    }
    bool wide = false;
    bool high = false;
    const QSize size(parts.at(0).toInt(&wide), parts.at(1).toInt(&high));
    if (!wide || !high || size.width() < 80 || size.height() < 60) {
        return std::nullopt;
    }
    return size;
}

void WindowSizes::remember(const QString& window, const QSize& size) {
    if (window.isEmpty() || !size.isValid()) {
        return;
    }
    m_settings.setValue(kSection, window, u"%1x%2"_s.arg(size.width()).arg(size.height()));
}

QString WindowSizes::nameOf(const QWidget* window) {
    return window->objectName().isEmpty() ? QString::fromLatin1(window->metaObject()->className())
                                          : window->objectName();
}

QSize listShortfall(const QWidget* window, int rows) {
    int wider = 0;
    int higher = 0;
    const int scrollBar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (const QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        // Pop-up lists of combo boxes and completers are not part of the window's face.
        if (!view->isVisibleTo(window)) {
            continue;
        }
        const int frame = 2 * view->frameWidth();
        int headerHeight = 0;
        if (const QHeaderView* header = columnHeader(view); header != nullptr && !header->isHidden()) {
            wider = std::max(wider, columnsWidth(header) + frame + scrollBar - view->width());
            headerHeight = header->sizeHint().height();
        }
        // Lists stacked one above the other each need their rows; side by side they would count
        // twice, which the fit to the area then takes back.
        higher += std::max(0, headerHeight + rows * rowHeight(view) + frame - view->height());
    }
    return {std::max(0, wider), higher};
}

} // namespace lendora::shell
