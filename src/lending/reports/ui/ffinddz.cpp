/*
 * Searches for readers. The text and combo boxes are gathered by criteriaNow(), and the result
 * list is shown through a proxy that colours rows. Clicking a row loads that reader's current
 * loans into a second table. The Highlight proxy sits between the list view and the search
 * window's own model, so view indexes go through sourceRow() before use. The loans statement is
 * kept so "当前借阅大窗视图" can open the same query in a large list. listChanged() resets the highlight,
 * the loans table and that button together.
 */
#include "lending/reports/ui/ffinddz.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace lendora::reports {

// The chosen reader's row in bold red, every other row in blue.
class fFindDZ::Highlight : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    int row() const { return m_row; }
    // Both the old and the new row are repainted, so the old row loses its red bold. Out-of-range
    // rows such as the starting -1 are skipped.
    void setRow(int row) {
        const int old = m_row;
        m_row = row;
        for (int r : {old, row}) {
            if (r >= 0 && r < rowCount()) {
                Q_EMIT dataChanged(index(r, 0), index(r, columnCount() - 1));
            }
        }
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::ForegroundRole) {
            // Every row gets a colour from here, so the source model's own foreground is never
            // shown.
            return QColor(index.row() == m_row ? Qt::red : Qt::blue);
        }
        if (role == Qt::FontRole && index.row() == m_row) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    int m_row = -1;
};

fFindDZ::fFindDZ(const Services& services, const QStringList& departments, const QStringList& readerTypes,
                 QWidget* parent)
    : SearchWindow(services, QStringLiteral("fFindDZ"), QStringLiteral("查找读者资料"), parent) {
    m_number = addText(0, 0, QStringLiteral("读者编号"), QStringLiteral("txtBH"));
    m_name = addText(0, 1, QStringLiteral("姓 名 "), QStringLiteral("txtXM"));
    m_note = addText(0, 2, QStringLiteral("备注包含"), QStringLiteral("txtBZ"));
    const auto comboBox = [this](int row, int column, const QString& label, const QString& name,
                                 const QStringList& items) {
        auto* box = new QComboBox(this);
        box->setObjectName(name);
        // The empty first item means no filter on that field, and clearCriteria() returns each box
        // to it.
        box->addItem(QString());
        box->addItems(items);
        // The label goes in grid column column*2 and the box beside it, so column 2 puts the label
        // at 4 and the box at 5.
        criteria()->addWidget(new QLabel(label, this), row, column * 2, Qt::AlignRight);
        criteria()->addWidget(box, row, column * 2 + 1);
        return box;
    };
    m_department = comboBox(1, 0, QStringLiteral("部  门"), QStringLiteral("CboBM"), departments);
    m_type = comboBox(1, 1, QStringLiteral("读者类型"), QStringLiteral("CboLX"), readerTypes);
    m_sex = comboBox(1, 2, QStringLiteral("读者性别"), QStringLiteral("CboXB"),
                     {QStringLiteral("男"), QStringLiteral("女")});
    m_status = comboBox(2, 0, QStringLiteral("读者状态"), QStringLiteral("CboZT"),
                        {QStringLiteral("正常"), QStringLiteral("挂失"), QStringLiteral("注销")});
    m_sort = addSort(3, readerSortColumns());

    list()->setObjectName(QStringLiteral("Lvw"));
    m_highlight = new Highlight(this);
    m_highlight->setSourceModel(listModel());
    // The view now shows the proxy, while listModel() still gives the unwrapped rows by source
    // index.
    setListModel(m_highlight);

    auto* loansLine = new QHBoxLayout;
    loansLine->addWidget(new QLabel(QStringLiteral("在列表选中读者查看该读者当前借阅记录。"), this), 1);
    m_loansView = new QPushButton(QStringLiteral("当前借阅大窗视图(&V)"), this);
    m_loansView->setObjectName(QStringLiteral("cmdView2"));
    m_loansView->setEnabled(false);
    loansLine->addWidget(m_loansView);
    // Inserting at count() - 1 keeps the body's last item at the end, and the loans table inserted
    // the same way lands below this line.
    body()->insertLayout(body()->count() - 1, loansLine);
    m_loansModel = new db::RecordListModel(this);
    m_loans = new QTableView(this);
    m_loans->setObjectName(QStringLiteral("Lv2"));
    m_loans->setModel(m_loansModel);
    m_loans->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_loans->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_loans->verticalHeader()->hide();
    m_loans->setMaximumHeight(180);
    body()->insertWidget(body()->count() - 1, m_loans);

    connect(list(), &QTableView::clicked, this, [this](const QModelIndex& index) { chooseRow(sourceRow(index)); });
    connect(list(), &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { showRowDetails(sourceRow(index)); });
    connect(m_loansView, &QPushButton::clicked, this,
            [this] { this->services().lists.showList(m_loansStatement, QStringLiteral("当前借阅查询结果"), true); });
}

ReaderCriteria fFindDZ::criteriaNow() const {
    ReaderCriteria c;
    c.number = m_number->text();
    c.name = m_name->text();
    c.note = m_note->text();
    c.department = m_department->currentText();
    c.readerType = m_type->currentText();
    c.sex = m_sex->currentText();
    c.status = m_status->currentText();
    c.sortColumn = m_sort.column->currentText();
    // Order index 1 means descending.
    c.descending = m_sort.order->currentIndex() == 1;
    return c;
}

int fFindDZ::highlightedRow() const {
    return m_highlight->row();
}

void fFindDZ::chooseRow(int row) {
    if (row < 0 || row >= listModel()->rowCount()) {
        return;
    }
    m_highlight->setRow(row);
    // The reader is identified by column 0 of the chosen row, and the statement is kept for the
    // large-view button.
    m_loansStatement = currentLoans(listModel()->row(row).value(0));
    const SearchOutcome outcome = runSearch(services().db, m_loansStatement, {});
    if (outcome.kind == SearchOutcome::Kind::Failed) {
        services().notices.show(outcome.notice);
        return;
    }
    // Rows fill the loans table; any other outcome that did not fail empties it.
    if (outcome.kind == SearchOutcome::Kind::Rows) {
        fillList(m_loansModel, outcome);
    } else {
        m_loansModel->clear();
    }
    // The large view is enabled for any outcome other than NotFound.
    m_loansView->setEnabled(outcome.kind != SearchOutcome::Kind::NotFound);
}

void fFindDZ::showRowDetails(int row) {
    if (row < 0 || row >= listModel()->rowCount()) {
        return;
    }
    // A double click shows every header with its value for that row as a notice.
    services().notices.show(rowDetailNotice(listModel()->headers(), listModel()->row(row)));
}

void fFindDZ::clearCriteria() {
    for (QLineEdit* e : {m_number, m_name, m_note}) {
        e->clear();
    }
    for (QComboBox* b : {m_department, m_type, m_sex, m_status}) {
        b->setCurrentIndex(0);
    }
    m_sort.clear();
}

void fFindDZ::listChanged() {
    m_highlight->setRow(-1);
    m_loansModel->clear();
    m_loansView->setEnabled(false);
}

void fFindDZ::keyPressEvent(QKeyEvent* event) {
    // Return or Enter runs the search and Escape clears; every other key goes to the base window.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        search();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        clear();
        return;
    }
    SearchWindow::keyPressEvent(event);
}

} // namespace lendora::reports
