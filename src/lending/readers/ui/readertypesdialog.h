// ReaderTypesDialog is the form fDZFL.
#pragma once

#include "lending/readers/readertypeservice.h"
#include "lending/shell/desk.h"

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace lendora::db {
class RecordListModel;
}
namespace lendora::shell {
class ShellPrompts;
}

namespace lendora::readers {

// Shows a statement's rows in the desk's list window (ShowSqlList).
using ListShower = std::function<void(const QString& sql, const QString& title, const QVariantList& params)>;

// 读者分类: the reader types, each with its lending rules.
class ReaderTypesDialog : public QDialog {
    Q_OBJECT
public:
    // showList may be empty; the list button then only closes the dialog.
    ReaderTypesDialog(shell::Desk& desk, shell::ShellPrompts& prompts, ListShower showList, QWidget* parent = nullptr);
    ~ReaderTypesDialog() override;

    // The mode set by setMode; it is reset to 0 whenever a close or Escape is allowed.
    int mode() const { return m_mode; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Overridden so that Escape passes through the same add-in-progress confirmation as
    // closeEvent.
    void reject() override;

private:
    void setMode(int mode); // 0 browse, 1 adding, 2 editing
    void fillList();
    void showForm(const ReaderTypeForm& form);
    ReaderTypeForm form() const;
    void rowClicked();
    void addClicked();
    void editClicked();
    void deleteClicked();
    void present(const Outcome& outcome);
    // True unless an add is in progress and the user declines to cancel it.
    bool mayClose();

    shell::Desk& m_desk;
    shell::ShellPrompts& m_prompts;
    ListShower m_showList;
    // Built from the desk's database and its card validity years.
    ReaderTypeService m_service;
    int m_mode = 0;

    QLineEdit* txtMingCheng = nullptr;
    // Books' six values at indexes 0–5 and journals' at 6–11, in the order of the captions.
    std::array<QLineEdit*, 12> m_values{};
    QLineEdit* TxtJSZXQ = nullptr;
    QCheckBox* Check1 = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdEdit = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdList = nullptr;
    QPushButton* cmdClose = nullptr;
    QTreeView* Lvw = nullptr;
    db::RecordListModel* m_model = nullptr;
};

} // namespace lendora::readers
