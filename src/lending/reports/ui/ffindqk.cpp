/*
 * Builds the periodical search window from eight text boxes, a shelf-state choice, publication and
 * accession date ranges, and a sort column with its order, all collected by criteriaNow into a
 * PeriodicalCriteria. Enter in the number or title box clears the other box and searches.
 * clearCriteria resets every field, setting the dates from today().
 */
#include "lending/reports/ui/ffindqk.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>

namespace lendora::reports {

fFindQK::fFindQK(const Services& services, QWidget* parent)
    : SearchWindow(services, QStringLiteral("fFindQK"), QStringLiteral("查找期刊资料"), parent) {
    m_number = addText(0, 0, QStringLiteral("期刊编号"), QStringLiteral("txtBH"));
    m_title = addText(0, 1, QStringLiteral("期刊名称"), QStringLiteral("txtMC"));
    m_issn = addText(0, 2, QStringLiteral("标准ISSN"), QStringLiteral("txtISSN"));
    m_publisher = addText(1, 0, QStringLiteral("出版社"), QStringLiteral("txtCBS"));
    m_editor = addText(1, 1, QStringLiteral("编者信息"), QStringLiteral("txtBZ"));
    m_class = addText(1, 2, QStringLiteral("图书分类"), QStringLiteral("txtFL"));
    m_issue = addText(2, 0, QStringLiteral("刊期号"), QStringLiteral("txtKQH"));
    m_volume = addText(2, 1, QStringLiteral("总期号"), QStringLiteral("txtZQH"));
    m_state = addOptions(
        2, 2, 1, {QStringLiteral("全部"), QStringLiteral("已借出"), QStringLiteral("未借出"), QStringLiteral("已注销")},
        QStringLiteral("optZT"));
    m_published = addDateBox(3, 0, QStringLiteral("出版日期："), QStringLiteral("CB"));
    m_accessioned = addDateBox(3, 1, QStringLiteral("入库日期："), QStringLiteral("RK"));
    m_sort = addSort(4, periodicalSortColumns());
    // Number and title lookups exclude each other: Enter in one clears the other, so the search
    // uses only the box just typed in.
    connect(m_number, &QLineEdit::returnPressed, this, [this] {
        m_title->clear();
        search();
    });
    connect(m_title, &QLineEdit::returnPressed, this, [this] {
        m_number->clear();
        search();
    });
}

PeriodicalCriteria fFindQK::criteriaNow() const {
    PeriodicalCriteria c;
    c.number = m_number->text();
    c.title = m_title->text();
    c.issn = m_issn->text();
    c.publisher = m_publisher->text();
    c.editor = m_editor->text();
    c.issue = m_issue->text();
    c.volume = m_volume->text();
    c.classNumber = m_class->text();
    // The checked id is cast to ShelfState, so it relies on the button ids matching that enum's
    // values.
    c.state = static_cast<ShelfState>(m_state->checkedId());
    c.published = m_published.span();
    c.accessioned = m_accessioned.span();
    c.sortColumn = m_sort.column->currentText();
    // Order index 1 means descending; any other index sorts ascending.
    c.descending = m_sort.order->currentIndex() == 1;
    return c;
}

QString fFindQK::bigViewTitle() const {
    // The big view is titled from the title box's text, which may be empty.
    return reports::bigViewTitle(m_title->text());
}

void fFindQK::clearCriteria() {
    for (QLineEdit* e : {m_number, m_title, m_issn, m_publisher, m_editor, m_issue, m_volume, m_class}) {
        e->clear();
    }
    m_state->button(0)->setChecked(true);
    // Both date ranges are reset using today's date.
    m_published.clear(today());
    m_accessioned.clear(today());
    m_sort.clear();
}

} // namespace lendora::reports
