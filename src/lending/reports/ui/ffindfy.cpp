/*
 * Builds the fee-ledger search window from reader number and name boxes, an editable fee-item list
 * and a fee-date range. criteriaNow gathers them into a LedgerCriteria for the base class's
 * search, and clearCriteria resets the reader number and the item list.
 */
#include "lending/reports/ui/ffindfy.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace lendora::reports {

fFindFY::fFindFY(const Services& services, QWidget* parent)
    : SearchWindow(services, QStringLiteral("fFindFY"), QStringLiteral("账务记录查询"), parent) {
    m_reader = addText(0, 0, QStringLiteral("读者编号:"), QStringLiteral("txtDZBH"));
    m_name = addText(0, 1, QStringLiteral("读者姓名:"), QStringLiteral("txtDZXM"));
    m_item = new QComboBox(this);
    m_item->setObjectName(QStringLiteral("CboXM"));
    m_item->setEditable(true);
    // The leading empty entry lets the item be left blank, and because the list is editable, items
    // not listed can still be typed.
    m_item->addItems({QString(), QStringLiteral("租金"), QStringLiteral("超期罚款"), QStringLiteral("充值"),
                      QStringLiteral("退款"), QStringLiteral("丢失罚款"), QStringLiteral("损坏罚款")});
    criteria()->addWidget(new QLabel(QStringLiteral("费用名称:"), this), 0, 4, Qt::AlignRight);
    criteria()->addWidget(m_item, 0, 5);
    m_date = addDateBox(1, 0, QStringLiteral("费用日期"), QStringLiteral("RQ"));
}

LedgerCriteria fFindFY::criteriaNow() const {
    return {m_reader->text(), m_name->text(), m_item->currentText(), m_date.span()};
}

void fFindFY::clearCriteria() {
    m_reader->clear();
    m_item->setCurrentIndex(0);
    // If the index was already 0, text typed into the editable box would stay, so the edit text is
    // blanked as well.
    m_item->setEditText(QString());
}

} // namespace lendora::reports
