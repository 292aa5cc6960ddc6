/*
 * Declares the withdrawal window for books or periodicals: it finds records by number, ISBN or
 * title, shows one read-only with its cover, and withdraws it through the item service built from
 * the desk's database and clock.
 */
#pragma once

// fTSZX, fQKZX: the withdrawal windows.

#include "lending/catalogue/itemservice.h"
#include "lending/shell/desk.h"
#include "lending/shell/shellprompts.h"

#include <QHash>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace lendora::db {
class RecordListModel;
} // namespace lendora::db

namespace lendora::catalogue {

// The withdrawal windows fTSZX ("图书注销/剔除") and fQKZX ("期刊注销/剔除").
class WithdrawalWindow : public QWidget {
    Q_OBJECT
public:
    WithdrawalWindow(shell::Desk& desk, shell::ShellPrompts& prompts, const ItemKind& kind, QWidget* parent = nullptr);
    ~WithdrawalWindow() override;
    // A field control by the name the kind's field list gives it; null for any other name.
    QWidget* control(const QString& name) const { return m_controls.value(name); }
    QTreeView* list() const { return m_list; }
    QPushButton* withdrawButton() const { return m_withdraw; }
    void search();
    void showRow(int row);
    void withdraw();
    void cancel();

private:
    // The desk and the kind are held by reference and must outlive the window; the destructor
    // calls the desk.
    shell::Desk& m_desk;
    shell::ShellPrompts& m_prompts;
    const ItemKind& m_kind;
    ItemService m_service;
    QHash<QString, QWidget*> m_controls;
    QLineEdit* m_findNumber = nullptr;
    QLineEdit* m_findIsbn = nullptr;
    QLineEdit* m_findTitle = nullptr;
    QLabel* m_cover = nullptr;
    QPushButton* m_withdraw = nullptr;
    QTreeView* m_list = nullptr;
    db::RecordListModel* m_model = nullptr;
    // The key of the record showRow last showed; empty when none, and then withdraw does nothing.
    QString m_shown;
};

} // namespace lendora::catalogue
