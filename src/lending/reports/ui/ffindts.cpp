/*
 * Builds the book search window, laid out like the periodical one but with ISBN, author, binding,
 * and a classification name and number. The classification can be typed or filled by the
 * ClassPicker given to the constructor, and without a picker its button is disabled. criteriaNow
 * gathers every field into a BookCriteria, and statement() passes it with the dialect to
 * bookSearch. Enter in the number or title box clears the other box before searching.
 */
#include "lending/reports/ui/ffindts.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace lendora::reports {

fFindTS::fFindTS(const Services& services, ClassPicker picker, QWidget* parent)
    : SearchWindow(services, QStringLiteral("fFindTS"), QStringLiteral("查找书籍资料"), parent)
    , m_picker(std::move(picker)) {
    m_number = addText(0, 0, QStringLiteral("书籍编号"), QStringLiteral("txtBH"));
    m_title = addText(0, 1, QStringLiteral("书籍名称"), QStringLiteral("txtMC"));
    m_isbn = addText(0, 2, QStringLiteral("标准ISBN"), QStringLiteral("txtISBN"));
    m_publisher = addText(1, 0, QStringLiteral("出版社"), QStringLiteral("txtCBS"));
    m_author = addText(1, 1, QStringLiteral("作者信息"), QStringLiteral("txtZZ"));
    m_binding = new QComboBox(this);
    m_binding->setObjectName(QStringLiteral("CboBM"));
    m_binding->setEditable(true);
    // The empty first entry leaves the binding blank, and because the list is editable, other
    // bindings can be typed.
    m_binding->addItems({QString(), QStringLiteral("平装"), QStringLiteral("精装")});
    criteria()->addWidget(new QLabel(QStringLiteral("印刷版面"), this), 1, 4, Qt::AlignRight);
    criteria()->addWidget(m_binding, 1, 5);

    m_className = new QLineEdit(this);
    m_className->setObjectName(QStringLiteral("txtFL"));
    auto* pick = new QPushButton(QStringLiteral(".."), this);
    pick->setObjectName(QStringLiteral("cmdFL"));
    // The width fits three dots plus 16 pixels of padding.
    pick->setFixedWidth(pick->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 16);
    // An empty std::function converts to false, so the button is disabled when no picker was
    // supplied.
    pick->setEnabled(static_cast<bool>(m_picker));
    auto* classLine = new QHBoxLayout;
    classLine->addWidget(m_className);
    classLine->addWidget(pick);
    criteria()->addWidget(new QLabel(QStringLiteral("图书分类"), this), 2, 0, Qt::AlignRight);
    criteria()->addLayout(classLine, 2, 1);
    m_classNumber = addText(2, 1, QStringLiteral("分类号："), QStringLiteral("txtFLH"));
    m_state = addOptions(
        2, 2, 1, {QStringLiteral("全部"), QStringLiteral("已借出"), QStringLiteral("未借出"), QStringLiteral("已注销")},
        QStringLiteral("optZT"));
    m_published = addDateBox(3, 0, QStringLiteral("出版日期："), QStringLiteral("CB"));
    m_accessioned = addDateBox(3, 1, QStringLiteral("入库日期："), QStringLiteral("RK"));
    m_sort = addSort(4, bookSortColumns());

    connect(pick, &QPushButton::clicked, this, &fFindTS::pickClass);
    // Enter in one lookup box clears the other, so only that box drives the search.
    connect(m_number, &QLineEdit::returnPressed, this, [this] {
        m_title->clear();
        search();
    });
    connect(m_title, &QLineEdit::returnPressed, this, [this] {
        m_number->clear();
        search();
    });
}

BookCriteria fFindTS::criteriaNow() const {
    BookCriteria c;
    c.number = m_number->text();
    c.title = m_title->text();
    c.isbn = m_isbn->text();
    c.publisher = m_publisher->text();
    c.author = m_author->text();
    c.binding = m_binding->currentText();
    c.className = m_className->text();
    c.classNumber = m_classNumber->text();
    // The checked id is cast to ShelfState, which relies on the button ids matching that enum.
    c.state = static_cast<ShelfState>(m_state->checkedId());
    c.published = m_published.span();
    c.accessioned = m_accessioned.span();
    c.sortColumn = m_sort.column->currentText();
    // Order index 1 means descending; any other index sorts ascending.
    c.descending = m_sort.order->currentIndex() == 1;
    return c;
}

SearchStatement fFindTS::statement() const {
    return bookSearch(dialect(), criteriaNow());
}

QString fFindTS::bigViewTitle() const {
    // The big view is titled from the title box's text, which may be empty.
    return reports::bigViewTitle(m_title->text());
}

void fFindTS::clearCriteria() {
    for (QLineEdit* e : {m_number, m_title, m_isbn, m_publisher, m_author, m_className, m_classNumber}) {
        e->clear();
    }
    m_binding->setCurrentIndex(0);
    m_state->button(0)->setChecked(true);
    m_published.clear(today());
    m_accessioned.clear(today());
    m_sort.clear();
}

void fFindTS::pickClass() {
    QString number;
    QString name;
    // The picker writes the number and name only when a class was chosen. On cancel, or with no
    // picker, both boxes keep their text.
    if (m_picker && m_picker(this, QStringLiteral("书籍查询"), &number, &name)) {
        m_className->setText(name);
        m_classNumber->setText(number);
    }
}

} // namespace lendora::reports
