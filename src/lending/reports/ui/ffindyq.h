/*
 * Declares the overdue-loan window. Unlike the other windows, its statement() takes no dialect,
 * only the chosen kind and today's date from the base class, and its big view gets the shared
 * empty-name title.
 */
#pragma once

#include "lending/reports/ui/searchwindow.h"

namespace lendora::reports {

// "逾期未还查询": open loans due before today.
class fFindYQ : public SearchWindow {
    Q_OBJECT
public:
    explicit fFindYQ(const Services& services, QWidget* parent = nullptr);

    DocumentKind kind() const;

protected:
    SearchStatement statement() const override { return overdueSearch(kind(), today()); }
    SearchTexts texts() const override { return overdueSearchTexts(); }
    QString bigViewTitle() const override { return reports::bigViewTitle({}); }
    void clearCriteria() override;

private:
    QButtonGroup* m_kind = nullptr;
};

} // namespace lendora::reports
