/*
 * Declares the fee-ledger search window. Its statement() hands the dialect and the current
 * criteria to ledgerSearch, and its big view shows subtotals under the title 费用记录.
 */
#pragma once

#include "lending/reports/ui/searchwindow.h"

namespace lendora::reports {

// "账务记录查询": the fee ledger.
class fFindFY : public SearchWindow {
    Q_OBJECT
public:
    explicit fFindFY(const Services& services, QWidget* parent = nullptr);

    LedgerCriteria criteriaNow() const;

protected:
    SearchStatement statement() const override { return ledgerSearch(dialect(), criteriaNow()); }
    SearchTexts texts() const override { return ledgerSearchTexts(); }
    QString bigViewTitle() const override { return QStringLiteral("费用记录"); }
    bool bigViewSubtotals() const override { return true; }
    void clearCriteria() override;

private:
    QLineEdit* m_reader = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_item = nullptr;
    // Fee-date range, whose span() feeds the criteria.
    DateBox m_date;
};

} // namespace lendora::reports
