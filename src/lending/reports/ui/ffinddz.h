#pragma once

#include "lending/reports/ui/searchwindow.h"

class QIdentityProxyModel;

namespace lendora::reports {

// "查找读者资料", with the chosen reader's current loans in a second list.
class fFindDZ : public SearchWindow {
    Q_OBJECT
public:
    // `departments` and `readerTypes` fill the two lists (the desk's dictionaries).
    fFindDZ(const Services& services, const QStringList& departments, const QStringList& readerTypes,
            QWidget* parent = nullptr);

    ReaderCriteria criteriaNow() const;
    // A click on a reader row: highlights it and lists the reader's current loans.
    void chooseRow(int sourceRow);
    // A double click: the row's columns as a notice.
    void showRowDetails(int sourceRow);

    QTableView* loansList() const { return m_loans; }
    QPushButton* loansViewButton() const { return m_loansView; }
    int highlightedRow() const;

protected:
    SearchStatement statement() const override { return readerSearch(dialect(), criteriaNow()); }
    SearchTexts texts() const override { return readerSearchTexts(); }
    QString bigViewTitle() const override { return QStringLiteral("读者查询结果"); }
    bool bigViewSubtotals() const override { return true; }
    void clearCriteria() override;
    void listChanged() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Highlight;

    QLineEdit* m_number = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_note = nullptr;
    QComboBox* m_department = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_sex = nullptr;
    QComboBox* m_status = nullptr;
    SortBox m_sort;
    Highlight* m_highlight = nullptr;
    QTableView* m_loans = nullptr;
    db::RecordListModel* m_loansModel = nullptr;
    QPushButton* m_loansView = nullptr;
    SearchStatement m_loansStatement;
};

} // namespace lendora::reports
