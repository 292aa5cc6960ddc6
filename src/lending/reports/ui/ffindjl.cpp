/*
 * Builds the loan-record search window from item and reader number and name boxes, a document-kind
 * choice, returned and not-returned checkboxes, and lent and returned date ranges, which
 * criteriaNow reads into a LoanCriteria. The two state boxes exclude each other, and the
 * returned-date range can be used only while 已归还 is ticked.
 */
#include "lending/reports/ui/ffindjl.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>

namespace lendora::reports {

fFindJL::fFindJL(const Services& services, QWidget* parent)
    : SearchWindow(services, QStringLiteral("fFindJL"), QStringLiteral("借阅记录查询"), parent) {
    m_item = addText(0, 0, QStringLiteral("书籍/期刊编号:"), QStringLiteral("txtBH"));
    m_title = addText(0, 1, QStringLiteral("书籍/期刊名称:"), QStringLiteral("txtMC"));
    m_reader = addText(1, 0, QStringLiteral("读者编号:"), QStringLiteral("txtDZBH"));
    m_name = addText(1, 1, QStringLiteral("读者姓名:"), QStringLiteral("txtDZXM"));
    m_kind = addOptions(0, 2, 1, {QStringLiteral("全部"), QStringLiteral("书籍"), QStringLiteral("期刊")},
                        QStringLiteral("optLX"));
    m_returned = new QCheckBox(QStringLiteral("已归还"), this);
    m_returned->setObjectName(QStringLiteral("chkYGH"));
    m_notReturned = new QCheckBox(QStringLiteral("未归还"), this);
    m_notReturned->setObjectName(QStringLiteral("chkWGH"));
    auto* states = new QHBoxLayout;
    states->addWidget(m_returned);
    states->addWidget(m_notReturned);
    states->addStretch();
    criteria()->addLayout(states, 1, 4, 1, 2);
    m_lent = addDateBox(2, 0, QStringLiteral("借出日期"), QStringLiteral("JC"));
    m_returnedOn = addDateBox(2, 1, QStringLiteral("归还日期:"), QStringLiteral("GH"));
    // It starts disabled because 已归还 starts unticked; the toggled handler below enables it.
    m_returnedOn.box->setEnabled(false);

    QCheckBox* returnRange = m_returnedOn.box;
    // Unticking 已归还 also unticks the return-date range, so that range is not left ticked while it
    // is disabled.
    connect(m_returned, &QCheckBox::toggled, this, [this, returnRange](bool on) {
        if (on) {
            m_notReturned->setChecked(false);
        } else {
            returnRange->setChecked(false);
        }
        returnRange->setEnabled(on);
    });
    // Ticking one state box unticks the other. Both may be off, and criteriaNow then passes two
    // false flags.
    connect(m_notReturned, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            m_returned->setChecked(false);
        }
    });
    // Enter in the item-number box runs the search at once.
    connect(m_item, &QLineEdit::returnPressed, this, [this] { search(); });
}

LoanCriteria fFindJL::criteriaNow() const {
    LoanCriteria c;
    c.itemNumber = m_item->text();
    c.title = m_title->text();
    c.readerNumber = m_reader->text();
    c.readerName = m_name->text();
    // The checked button id is cast straight to DocumentKind, so it relies on the ids given by
    // addOptions matching that enum's values.
    c.kind = static_cast<DocumentKind>(m_kind->checkedId());
    c.returned = m_returned->isChecked();
    c.notReturned = m_notReturned->isChecked();
    c.lent = m_lent.span();
    c.returnedOn = m_returnedOn.span();
    return c;
}

void fFindJL::clearCriteria() {
    m_kind->button(0)->setChecked(true);
}

} // namespace lendora::reports
