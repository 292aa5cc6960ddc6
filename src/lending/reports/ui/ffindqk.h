/*
 * Declares the periodical search window. statement() turns the dialect and the current criteria
 * into a periodicalSearch, while the title and the clearing are defined in the source file.
 */
#pragma once

#include "lending/reports/ui/searchwindow.h"

namespace lendora::reports {

// "查找期刊资料".
class fFindQK : public SearchWindow {
    Q_OBJECT
public:
    explicit fFindQK(const Services& services, QWidget* parent = nullptr);

    PeriodicalCriteria criteriaNow() const;

protected:
    SearchStatement statement() const override { return periodicalSearch(dialect(), criteriaNow()); }
    SearchTexts texts() const override { return periodicalSearchTexts(); }
    QString bigViewTitle() const override;
    void clearCriteria() override;

private:
    QLineEdit* m_number = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_issn = nullptr;
    QLineEdit* m_publisher = nullptr;
    QLineEdit* m_editor = nullptr;
    QLineEdit* m_issue = nullptr;
    QLineEdit* m_volume = nullptr;
    QLineEdit* m_class = nullptr;
    QButtonGroup* m_state = nullptr;
    DateBox m_published;
    DateBox m_accessioned;
    // Sort column and order combos read by criteriaNow; order index 1 means descending.
    SortBox m_sort;
};

} // namespace lendora::reports
