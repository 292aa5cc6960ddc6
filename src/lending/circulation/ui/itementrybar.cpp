/*
 * Builds the row that collects item numbers in the circulation windows: a number box with its
 * hint, a kind selector, then whatever buttons the window appends. Windows reach the number box
 * and kind through accessors and connect their own signals.
 */
#include "lending/circulation/ui/itementrybar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace lendora::circulation {

ItemEntryBar::ItemEntryBar(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("itemEntry"));
    m_layout = new QHBoxLayout(this);
    // Laid out as a row of the surrounding box, not as a box of its own.
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(new QLabel(QStringLiteral("书籍/期刊编号："), this));
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("TxtFindBH"));
    // Stays disabled until the window shows a reader; the lending window enables it after a
    // successful lookup.
    m_number->setEnabled(false);
    m_layout->addWidget(m_number);
    m_layout->addWidget(new QLabel(QStringLiteral("(扫描条码或者手工输出后回车）"), this));
    m_layout->addSpacing(16);
    m_layout->addWidget(new QLabel(QStringLiteral("借阅类型："), this));
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("CboLX"));
    m_kind->addItems({QStringLiteral("书籍"), QStringLiteral("期刊")});
    m_layout->addWidget(m_kind);
    m_layout->addStretch(1);
    setTabOrder(m_number, m_kind);
}

ItemKind ItemEntryBar::kind() const {
    // Maps the shown caption back to a kind, so the captions added below must be ones kindFromName
    // knows.
    return kindFromName(m_kind->currentText());
}

void ItemEntryBar::addButton(QPushButton* button) {
    // Reparents the button into the bar; it lands after the stretch, so buttons line up at the
    // right in the order added.
    button->setParent(this);
    m_layout->addWidget(button);
}

} // namespace lendora::circulation
