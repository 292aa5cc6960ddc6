#pragma once

#include "lending/catalogue/dictionaries.h"
#include "lending/shell/desk.h"
#include "lending/shell/shellprompts.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace lendora::catalogue {

// Closes the window `widget` stands for: its child-window frame, the dialog a modal entry runs it
// in, or the widget itself. False when it refused (e.g. "取消增加吗？" answered No).
bool closeWindowFrame(QWidget* widget);

// Shows a statement's rows in the desk's list window (MDIMain::showSqlList).
using ListShower = std::function<void(const QString& sql, const QString& title)>;

// One of the six one-column lists (fGCD, fYuZhong, fBuMen, fYSBM, fMiJi, fQYLX).
class SimpleDictionaryWindow : public QWidget {
    Q_OBJECT
public:
    SimpleDictionaryWindow(shell::Desk& desk, shell::ShellPrompts& prompts, const SimpleDictionary& dictionary,
                           QWidget* parent = nullptr);
    ~SimpleDictionaryWindow() override;
    QListWidget* list() const { return m_list; }
    void addEntry();
    void deleteEntry();

private:
    void reload();
    shell::Desk& m_desk;
    shell::ShellPrompts& m_prompts;
    const SimpleDictionary& m_dictionary;
    DictionaryService m_service;
    QListWidget* m_list = nullptr;
    QPushButton* m_delete = nullptr;
};

// The shelf and publisher lists (fCFDD, fCBS): a list with add, edit and delete.
class KeyedDictionaryWindow : public QWidget {
    Q_OBJECT
public:
    KeyedDictionaryWindow(shell::Desk& desk, shell::ShellPrompts& prompts, const KeyedDictionary& dictionary,
                          ListShower showList, QWidget* parent = nullptr);
    ~KeyedDictionaryWindow() override;
    QTreeWidget* list() const { return m_list; }
    QWidget* field(int index) const { return m_fields.value(index); }
    QPushButton* addButton() const { return m_add; }
    QPushButton* editButton() const { return m_edit; }
    void add();
    void edit();
    void remove();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool mayClose();
    void setMode(int mode);
    void reload();
    void reloadShared();
    void showRow();
    QStringList values() const;
    void setValues(const QStringList& values);
    shell::Desk& m_desk;
    shell::ShellPrompts& m_prompts;
    const KeyedDictionary& m_dictionary;
    DictionaryService m_service;
    ListShower m_showList;
    QTreeWidget* m_list = nullptr;
    QList<QWidget*> m_fields;
    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    int m_mode = 0;
    QWidget* m_watchedDialog = nullptr;
};

} // namespace lendora::catalogue
