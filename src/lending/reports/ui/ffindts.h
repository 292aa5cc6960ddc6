#pragma once

#include "lending/reports/ui/searchwindow.h"

#include <functional>

namespace lendora::reports {

// The classification picker: shows the class tree for the window tagged `tag` and, when a class
// was chosen, writes its number and name and returns true.
using ClassPicker = std::function<bool(QWidget* parent, const QString& tag, QString* number, QString* name)>;

// "查找书籍资料".
class fFindTS : public SearchWindow {
    Q_OBJECT
public:
    fFindTS(const Services& services, ClassPicker picker, QWidget* parent = nullptr);

    BookCriteria criteriaNow() const;

protected:
    SearchStatement statement() const override;
    SearchTexts texts() const override { return bookSearchTexts(); }
    QString bigViewTitle() const override;
    void clearCriteria() override;

private:
    void pickClass();

    ClassPicker m_picker;
    QLineEdit* m_number = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_isbn = nullptr;
    QLineEdit* m_publisher = nullptr;
    QLineEdit* m_author = nullptr;
    QComboBox* m_binding = nullptr;
    QLineEdit* m_className = nullptr;
    QLineEdit* m_classNumber = nullptr;
    QButtonGroup* m_state = nullptr;
    DateBox m_published;
    DateBox m_accessioned;
    SortBox m_sort;
};

} // namespace lendora::reports
