/*
 * Declares the loan-record search window. Its statement() passes the dialect and the current
 * criteria to loanSearch, and its big view uses the shared title built from an empty name.
 */
#pragma once

#include "lending/reports/ui/searchwindow.h"

namespace lendora::reports {

// "借阅记录查询": book and periodical loans with their readers.
class fFindJL : public SearchWindow {
    Q_OBJECT
public:
    explicit fFindJL(const Services& services, QWidget* parent = nullptr);

    LoanCriteria criteriaNow() const;

protected:
    SearchStatement statement() const override { return loanSearch(dialect(), criteriaNow()); }
    SearchTexts texts() const override { return loanSearchTexts(); }
    QString bigViewTitle() const override { return reports::bigViewTitle({}); }
    void clearCriteria() override;

private:
    QLineEdit* m_item = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_reader = nullptr;
    QLineEdit* m_name = nullptr;
    QButtonGroup* m_kind = nullptr;
    QCheckBox* m_returned = nullptr;
    QCheckBox* m_notReturned = nullptr;
    DateBox m_lent;
    // Return-date range, enabled only while 已归还 is ticked.
    DateBox m_returnedOn;
};

} // namespace lendora::reports
