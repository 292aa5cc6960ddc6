/*
 * Builds a table frame in which TGridModel holds the rows loaded through the frame's own
 * connection, and TGridProxy sorts and filters them. The view sits between a TFilterHeader and a
 * footer strip of sum labels. The header puts a line edit under each column title; typing in it
 * sets that column's filter on the proxy and refreshes the sums. Footer labels are placed under
 * their sections again on every resize or sideways scroll. InitConnStr must succeed before
 * OpenDataSet loads anything. OpenDataSet rebuilds the filter boxes and footer only when the
 * number of columns changes.
 */
#include "cataloguing/desk/tfra_mygrid.h"

#include "core/money.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace catalix::desk {

namespace {

// Width given to every column when OpenDataSet is called with IsFitCol false.
constexpr int DesignedWidth = 100;
// The tint of every second row, as the desk has always shown it (a pale blue).
const QColor AlternateTint(0xA6, 0xCA, 0xF0);

} // namespace

TFilterHeader::TFilterHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent) {
    // Clickable titles make sectionClicked fire, which the grid turns into sorting; the sort
    // indicator itself is set by TFra_MyGrid.
    setSectionsClickable(true);
    setHighlightSections(false);
    // The filter boxes follow their sections whenever a column is resized or dragged.
    connect(this, &QHeaderView::sectionResized, this, &TFilterHeader::placeBoxes);
    connect(this, &QHeaderView::sectionMoved, this, &TFilterHeader::placeBoxes);
}

int TFilterHeader::boxHeight() const {
    // All boxes are line edits of the same kind, so the first box's hint stands for all of them;
    // with no boxes the header reserves no extra strip.
    return m_boxes.isEmpty() ? 0 : m_boxes.first()->sizeHint().height();
}

// Old boxes are deleted first. Each new box captures its index i, so its text changes reach
// filterChanged for logical column i. updateGeometries then reserves the strip for them.
void TFilterHeader::setFilterBoxes(int count) {
    qDeleteAll(m_boxes);
    m_boxes.clear();
    for (int i = 0; i < count; ++i) {
        auto* box = new QLineEdit(this);
        box->setPlaceholderText(QStringLiteral("筛选"));
        box->setClearButtonEnabled(true);
        box->setObjectName(QStringLiteral("filter%1").arg(i));
        connect(box, &QLineEdit::textChanged, this, [this, i](const QString& text) { emit filterChanged(i, text); });
        box->show();
        m_boxes << box;
    }
    updateGeometries();
}

QSize TFilterHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    if (!m_boxes.isEmpty()) {
        // Adds the box strip plus a 2-pixel gap below the plain title height; for example, a
        // 24-pixel title and 22-pixel boxes give 48.
        size.setHeight(size.height() + boxHeight() + 2);
    }
    return size;
}

void TFilterHeader::updateGeometries() {
    // The bottom viewport margin keeps the titles painted above the strip where the boxes sit, and
    // removes the strip when there are no boxes.
    setViewportMargins(0, 0, 0, m_boxes.isEmpty() ? 0 : boxHeight() + 2);
    QHeaderView::updateGeometries();
    placeBoxes();
}

void TFilterHeader::placeBoxes() {
    // Boxes start one pixel under the plain title height, inside the 2-pixel gap that sizeHint
    // adds.
    const int top = QHeaderView::sizeHint().height() + 1;
    for (int i = 0; i < m_boxes.size(); ++i) {
        // sectionViewportPosition follows sideways scrolling and moved sections, so box i stays
        // under logical column i. A hidden column hides its box.
        m_boxes.at(i)->setGeometry(sectionViewportPosition(i), top, sectionSize(i), boxHeight());
        m_boxes.at(i)->setVisible(!isSectionHidden(i));
    }
}

TFra_MyGrid::TFra_MyGrid(QWidget* parent)
    : QWidget(parent)
    , m_model(new TGridModel(this))
    , m_proxy(new TGridProxy(this))
    , m_view(new QTableView(this))
    , m_header(new TFilterHeader(m_view))
    , m_footer(new QWidget(this)) {
    // The header is swapped in before the model is set, so the view uses the filter header from
    // its first layout.
    m_proxy->setSourceModel(m_model);
    m_view->setObjectName(QStringLiteral("DBGridEh1"));
    m_view->setHorizontalHeader(m_header);
    m_view->setModel(m_proxy);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAlternatingRowColors(true);
    // A row is the font height plus 8 pixels; the footer uses the same height so its labels read
    // like one more row.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 8);
    QPalette palette = m_view->palette();
    palette.setColor(QPalette::AlternateBase, AlternateTint);
    m_view->setPalette(palette);
    QFont cells = m_view->font();
    cells.setPointSize(10);
    m_view->setFont(cells);
    QFont titles = m_header->font();
    titles.setPointSize(12);
    m_header->setFont(titles);
    QPalette titlePalette = m_header->palette();
    titlePalette.setColor(QPalette::ButtonText, Qt::blue);
    m_header->setPalette(titlePalette);

    m_footer->setObjectName(QStringLiteral("footer"));
    m_footer->setFixedHeight(m_view->fontMetrics().height() + 8);
    m_footer->setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);

    // With Ctrl held the clicked column is added as a further sort key. The indicator can show
    // only one column, so it shows the first key's column and order, or is hidden when no key is
    // left.
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int column) {
        const bool add = QApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
        m_proxy->toggleSort(column, add);
        const auto& keys = m_proxy->sortKeys();
        m_header->setSortIndicatorShown(!keys.isEmpty());
        if (!keys.isEmpty()) {
            m_header->setSortIndicator(keys.first().column, keys.first().order);
        }
    });
    // Sums are asked of the proxy, so they are recomputed whenever a filter changes the visible
    // rows.
    connect(m_header, &TFilterHeader::filterChanged, this, [this](int column, const QString& text) {
        m_proxy->setColumnFilter(column, text);
        updateSums();
    });
    // The values sent come from the current row, not from the double-clicked index, and nothing is
    // sent when no row is selected.
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex&) {
        if (m_view->selectionModel()->hasSelection()) {
            emit rowActivated(currentRow());
        }
    });
    connect(m_header, &QHeaderView::sectionResized, this, &TFra_MyGrid::placeFooter);
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TFra_MyGrid::placeFooter);

    auto* copy = new QAction(QStringLiteral("复制"), m_view);
    copy->setShortcut(QKeySequence::Copy);
    // WidgetShortcut limits Ctrl+C and Ctrl+A to the table having focus, so the filter boxes keep
    // their own copy and select-all; both actions also form the table's context menu.
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &TFra_MyGrid::copySelection);
    auto* all = new QAction(QStringLiteral("全选"), m_view);
    all->setShortcut(QKeySequence::SelectAll);
    all->setShortcutContext(Qt::WidgetShortcut);
    connect(all, &QAction::triggered, m_view, &QTableView::selectAll);
    m_view->addAction(copy);
    m_view->addAction(all);
    m_view->setContextMenuPolicy(Qt::ActionsContextMenu);
}

TFra_MyGrid::~TFra_MyGrid() {
    m_model->clear();
}

bool TFra_MyGrid::InitConnStr(const lendora::db::ConnectionConfig& config) {
    // The rows and the old connection are dropped before opening. On failure m_connection stays
    // null, and OpenDataSet then clears the grid and returns a Connection error.
    m_model->clear();
    m_connection.reset();
    auto opened = lendora::db::Database::open(config);
    if (!opened) {
        return false;
    }
    m_connection = opened.take();
    return true;
}

lendora::db::DbStatus TFra_MyGrid::OpenDataSet(const QString& mysql, const QVariantList& params, bool IsFitCol) {
    if (!m_connection) {
        m_model->clear();
        return {lendora::db::DbError::make(lendora::db::DbError::Connection, QStringLiteral("no connection"))};
    }
    // A change in column count is taken as a new layout: filters, sort keys, filter boxes and
    // footer labels are rebuilt. With the same count, the old filters and sort keys are kept even
    // if the columns now mean something else.
    const int oldColumns = m_model->columnCount();
    // The status is returned to the caller, and the grid is refreshed the same way whether or not
    // the load succeeded.
    const lendora::db::DbStatus status = m_model->load(*m_connection, mysql, params);
    if (m_model->columnCount() != oldColumns) {
        m_proxy->clearFilters();
        m_proxy->setSortKeys({});
        m_header->setSortIndicatorShown(false);
        m_header->setFilterBoxes(m_model->columnCount());
        rebuildFooter();
    } else {
        // Filters and sort keys typed before stay in force over the new rows.
        m_proxy->invalidate();
    }
    if (IsFitCol) {
        // Stretch fits all columns to the grid's width; Interactive lets the user drag widths that
        // start at DesignedWidth.
        m_header->setSectionResizeMode(QHeaderView::Stretch);
    } else {
        m_header->setSectionResizeMode(QHeaderView::Interactive);
        for (int c = 0; c < m_model->columnCount(); ++c) {
            m_view->setColumnWidth(c, DesignedWidth);
        }
    }
    updateSums();
    placeFooter();
    return status;
}

QVariantHash TFra_MyGrid::currentRow() const {
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid()) {
        return {};
    }
    // The current index belongs to the proxy, so it is mapped back to the source row; otherwise a
    // sorted or filtered grid would return the wrong row.
    return m_model->row(m_proxy->mapToSource(current).row());
}

QString TFra_MyGrid::selectedText() const {
    QList<int> rows;
    // Selected rows are proxy rows. Sorting them makes the copied text follow the on-screen order
    // top to bottom, under a title line taken from the model.
    for (const QModelIndex& index : m_view->selectionModel()->selectedRows()) {
        rows << index.row();
    }
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    lines << m_model->columns().join(u'\t');
    for (int row : rows) {
        QStringList cells;
        for (int c = 0; c < m_proxy->columnCount(); ++c) {
            cells << m_proxy->index(row, c).data(Qt::DisplayRole).toString();
        }
        lines << cells.join(u'\t');
    }
    return lines.join(u'\n');
}

void TFra_MyGrid::copySelection() const {
    if (m_view->selectionModel()->hasSelection()) {
        QApplication::clipboard()->setText(selectedText());
    }
}

QString TFra_MyGrid::footerText(int column) const {
    // An index outside the footer's labels gives empty text.
    return column >= 0 && column < m_sums.size() ? m_sums.at(column)->text() : QString();
}

void TFra_MyGrid::rebuildFooter() {
    qDeleteAll(m_sums);
    m_sums.clear();
    // One label is created per model column, matching the indexes that updateSums and placeFooter
    // use.
    for (int c = 0; c < m_model->columnCount(); ++c) {
        auto* label = new QLabel(m_footer);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setObjectName(QStringLiteral("sum%1").arg(c));
        label->show();
        m_sums << label;
    }
}

void TFra_MyGrid::updateSums() {
    for (int c = 0; c < m_sums.size(); ++c) {
        const QVariant sum = m_proxy->columnSum(c);
        // A null sum marks a column without a sum; its label is left blank.
        if (sum.isNull()) {
            m_sums.at(c)->clear();
            continue;
        }
        const lendora::Money money = sum.value<lendora::Money>();
        // Amount columns show money text. Other columns show the sum's units divided by
        // Money::Scale, as a plain number.
        m_sums.at(c)->setText(m_model->isAmount(c) ? money.toString()
                                                   : QString::number(money.units() / lendora::Money::Scale));
    }
    placeFooter();
}

void TFra_MyGrid::placeFooter() {
    // The footer spans the whole view, so labels are shifted right by the frame and, when visible,
    // the row header; this lines them up with the cells above.
    const int left =
        m_view->frameWidth() + (m_view->verticalHeader()->isVisible() ? m_view->verticalHeader()->width() : 0);
    for (int c = 0; c < m_sums.size(); ++c) {
        // Each label is 4 pixels narrower than its section, which keeps right-aligned sums off the
        // column border.
        m_sums.at(c)->setGeometry(left + m_header->sectionViewportPosition(c), 0, m_header->sectionSize(c) - 4,
                                  m_footer->height());
        m_sums.at(c)->setVisible(!m_header->isSectionHidden(c));
    }
}

} // namespace catalix::desk
