/*
 * Builds the shared search window: a criteria grid, a button row and a sortable table fed from a
 * record model through a sort proxy. search() asks the subclass for its statement and texts and
 * runs them against the database under a wait cursor. It then updates the list, the big-view
 * button and the last statement according to the outcome kind. The big-view button replays the
 * last statement in the shared list window, and clear() resets criteria, list and last statement
 * together. The add helpers place labelled inputs in column pairs of the criteria grid.
 */
#include "lending/reports/ui/searchwindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

namespace lendora::reports {

namespace {

// Pushes the wait cursor on construction and pops it on destruction, so the cursor is restored on
// every way out of the scope, exceptions included.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    Q_DISABLE_COPY_MOVE(WaitCursor)
};

} // namespace

// Clears before setting headers and rows, so nothing from an earlier result stays mixed in with
// the new one.
void fillList(db::RecordListModel* model, const SearchOutcome& outcome) {
    model->clear();
    model->setHeaders(outcome.headers);
    model->appendRows(outcome.rows);
}

SearchWindow::SearchWindow(const Services& services, const QString& objectName, const QString& caption, QWidget* parent)
    : QWidget(parent)
    , m_services(services) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose);

    m_body = new QVBoxLayout(this);
    m_criteria = new QGridLayout;
    m_criteria->setHorizontalSpacing(6);
    m_body->addLayout(m_criteria);

    auto* buttons = new QHBoxLayout;
    m_find = new QPushButton(QStringLiteral("开始查找(&F)"), this);
    m_find->setObjectName(QStringLiteral("cmdFind"));
    m_clear = new QPushButton(QStringLiteral("清空(&L)"), this);
    m_clear->setObjectName(QStringLiteral("cmdClear"));
    m_bigView = new QPushButton(QStringLiteral("大窗视图(&V)"), this);
    m_bigView->setObjectName(QStringLiteral("cmdView"));
    // Stays disabled until a search yields a statement that can be replayed.
    m_bigView->setEnabled(false);
    m_close = new QPushButton(QStringLiteral("关  闭(&C)"), this);
    m_close->setObjectName(QStringLiteral("cmdClose"));
    auto* hint =
        new QLabel(QStringLiteral("   提示:当找到的记录数超过1000条时，系统将自动打开大窗口以方便查看。"), this);
    buttons->addWidget(hint, 1);
    for (QPushButton* b : {m_find, m_clear, m_bigView, m_close}) {
        buttons->addWidget(b);
    }
    m_body->addLayout(buttons);

    m_model = new db::RecordListModel(this);
    m_sorted = new QSortFilterProxyModel(this);
    m_sorted->setSourceModel(m_model);
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("Lv"));
    m_list->setModel(m_sorted);
    m_list->setSortingEnabled(true);
    // Column -1 means no sort column, so rows first appear in the order the query returned them
    // until a header is clicked.
    m_list->sortByColumn(-1, Qt::AscendingOrder);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_body->addWidget(m_list, 1);
    // The list keeps a margin above the window's bottom edge.
    m_body->addSpacing(20);

    connect(m_find, &QPushButton::clicked, this, [this] { search(); });
    connect(m_clear, &QPushButton::clicked, this, &SearchWindow::clear);
    connect(m_bigView, &QPushButton::clicked, this, &SearchWindow::showBigView);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
}

SearchWindow::~SearchWindow() = default;

void SearchWindow::setListModel(QAbstractItemModel* model) {
    // Only the proxy's source changes; search() still fills m_model, so the given model has to sit
    // over it for results to show.
    m_sorted->setSourceModel(model);
}

int SearchWindow::sourceRow(const QModelIndex& index) const {
    // Maps through the sort proxy; an invalid index gives -1. Example: with the list sorted
    // descending, view row 0 may be model row 41.
    return index.isValid() ? m_sorted->mapToSource(index).row() : -1;
}

SearchOutcome::Kind SearchWindow::search() {
    // The statement is taken before the query runs, so m_last records exactly what was searched
    // even if the criteria change afterwards.
    const SearchStatement s = statement();
    SearchOutcome outcome;
    {
        // The inner scope limits the wait cursor to the query itself, so the notices below appear
        // with the normal cursor.
        WaitCursor wait;
        outcome = runSearch(m_services.db, s, texts());
    }
    switch (outcome.kind) {
    // A failure touches nothing else: m_last, the list and the big-view button keep their previous
    // state.
    case SearchOutcome::Kind::Failed:
        m_services.notices.show(outcome.notice);
        break;
    case SearchOutcome::Kind::NotFound:
        // NotFound still counts as a search: m_last takes the statement, the list empties and big
        // view is disabled.
        m_last = s;
        m_model->clear();
        m_bigView->setEnabled(false);
        listChanged();
        m_services.notices.show(outcome.notice);
        break;
    case SearchOutcome::Kind::Rows:
        m_last = s;
        fillList(m_model, outcome);
        m_list->resizeColumnsToContents();
        m_bigView->setEnabled(true);
        listChanged();
        break;
    case SearchOutcome::Kind::Overflow:
        // The window's own list keeps what it showed before.
        m_last = s;
        m_bigView->setEnabled(true);
        // The return value is not used; big view is enabled anyway so the list window can be
        // reopened from m_last.
        m_services.lists.showList(s, texts().overflowTitle, texts().overflowSubtotals);
        break;
    }
    return outcome.kind;
}

void SearchWindow::clear() {
    clearCriteria();
    m_model->clear();
    m_bigView->setEnabled(false);
    m_last = {};
    listChanged();
}

void SearchWindow::showBigView() {
    // There is nothing to replay before the first search that set m_last, or after clear().
    if (m_last.isEmpty()) {
        return;
    }
    // The button stays disabled after a replay until a later search that finds rows enables it
    // again.
    m_bigView->setEnabled(false);
    m_services.lists.showList(m_last, bigViewTitle(), bigViewSubtotals());
}

QLineEdit* SearchWindow::addText(int row, int column, const QString& label, const QString& name) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    auto* caption = new QLabel(label, this);
    // The buddy lets the label's mnemonic move focus to the edit.
    caption->setBuddy(edit);
    // Each logical column takes two grid columns, the label at column*2 and the input at
    // column*2+1. Example: column 1 puts the label in grid column 2 and the edit in grid column 3.
    m_criteria->addWidget(caption, row, column * 2, Qt::AlignRight);
    m_criteria->addWidget(edit, row, column * 2 + 1);
    return edit;
}

DateSpan SearchWindow::DateBox::span() const {
    // The tick state travels with the dates, so callers can tell an unticked range from a chosen
    // one.
    return {box->isChecked(), from->date(), to->date()};
}

void SearchWindow::DateBox::clear(const QDate& day) {
    box->setChecked(false);
    from->setDate(day);
    to->setDate(day);
}

SearchWindow::DateBox SearchWindow::addDateBox(int row, int column, const QString& label, const QString& name) {
    DateBox d;
    d.box = new QCheckBox(label, this);
    d.box->setObjectName(QStringLiteral("chk") + name);
    auto* pickers = new QHBoxLayout;
    // Each picker starts at today and stays disabled until the box is ticked. Its minimum width
    // fits a full date text plus 40 pixels.
    const auto picker = [this, &pickers](const QString& objectName) {
        auto* edit = new QDateEdit(today(), this);
        edit->setObjectName(objectName);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 40);
        edit->setEnabled(false);
        pickers->addWidget(edit);
        return edit;
    };
    d.from = picker(QStringLiteral("dtp") + name + QStringLiteral("1"));
    pickers->addWidget(new QLabel(QStringLiteral("至"), this));
    d.to = picker(QStringLiteral("dtp") + name + QStringLiteral("2"));
    QDateEdit* from = d.from;
    QDateEdit* to = d.to;
    // Only the two edit pointers are captured, not the DateBox value being returned.
    connect(d.box, &QCheckBox::toggled, this, [from, to](bool on) {
        from->setEnabled(on);
        to->setEnabled(on);
    });
    m_criteria->addWidget(d.box, row, column * 2, Qt::AlignRight);
    m_criteria->addLayout(pickers, row, column * 2 + 1);
    return d;
}

QButtonGroup* SearchWindow::addOptions(int row, int column, int span, const QStringList& options, const QString& name) {
    auto* group = new QButtonGroup(this);
    auto* line = new QHBoxLayout;
    // Button ids equal their position, so checkedId() gives the chosen option's index; only the
    // first starts checked.
    for (int i = 0; i < options.size(); ++i) {
        auto* option = new QRadioButton(options.at(i), this);
        option->setObjectName(name + QString::number(i));
        option->setChecked(i == 0);
        group->addButton(option, i);
        line->addWidget(option);
    }
    line->addStretch();
    // The row starts at the label column of the given pair and covers `span` column pairs.
    m_criteria->addLayout(line, row, column * 2, 1, span * 2);
    return group;
}

SearchWindow::SortBox SearchWindow::addSort(int row, const QStringList& columns) {
    SortBox s;
    s.column = new QComboBox(this);
    s.column->setObjectName(QStringLiteral("CboPX"));
    // An empty first item stands for "no sort column", and SortBox::clear() returns to it.
    s.column->addItem(QString());
    s.column->addItems(columns);
    s.order = new QComboBox(this);
    s.order->setObjectName(QStringLiteral("CboSX"));
    s.order->addItems({QStringLiteral("升序"), QStringLiteral("降序")});
    m_criteria->addWidget(new QLabel(QStringLiteral("排序按："), this), row, 0, Qt::AlignRight);
    m_criteria->addWidget(s.column, row, 1);
    m_criteria->addWidget(new QLabel(QStringLiteral("顺序按："), this), row, 2, Qt::AlignRight);
    m_criteria->addWidget(s.order, row, 3);
    return s;
}

void SearchWindow::SortBox::clear() {
    column->setCurrentIndex(0);
    order->setCurrentIndex(0);
}

} // namespace lendora::reports
