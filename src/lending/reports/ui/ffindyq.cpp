/*
 * Builds the overdue-loan window with a single kind choice of all, books or periodicals. kind()
 * casts the checked id to DocumentKind, and clearCriteria returns the choice to 全部逾期.
 */
#include "lending/reports/ui/ffindyq.h"

#include <QAbstractButton>
#include <QButtonGroup>

namespace lendora::reports {

fFindYQ::fFindYQ(const Services& services, QWidget* parent)
    : SearchWindow(services, QStringLiteral("fFindYQ"), QStringLiteral("逾期未还查询"), parent) {
    m_kind = addOptions(0, 0, 3, {QStringLiteral("全部逾期"), QStringLiteral("逾期书籍"), QStringLiteral("逾期期刊")},
                        QStringLiteral("optLX"));
}

DocumentKind fFindYQ::kind() const {
    return static_cast<DocumentKind>(m_kind->checkedId());
}

void fFindYQ::clearCriteria() {
    m_kind->button(0)->setChecked(true);
}

} // namespace lendora::reports
