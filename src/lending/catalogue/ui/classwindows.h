#pragma once

#include "lending/catalogue/classtree.h"
#include "lending/shell/desk.h"
#include "lending/shell/shellprompts.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace lendora::catalogue {

// The class last clicked in either class tree, shared by the maintenance window, the picker and
// the entry dialog for as long as the desk runs.
struct SelectedClass {
    QString name;
    qint64 id = 0; // 0: the root, or nothing clicked yet
    QString number;
    qint64 parent = 0;
};
SelectedClass& selectedClass();

// The tree of 图书分类 as both windows show it: the root "图书分类" (key S0) and a node "S" + ID per
// class, with the pictures 1 collapsed, 2 expanded, 3 without children.
class ClassTreeWidget : public QWidget {
    Q_OBJECT
public:
    explicit ClassTreeWidget(QWidget* parent = nullptr);
    // Fills the tree; the rows whose parent is missing are left out and returned.
    QList<ClassRow> load(const ClassTree& tree);
    QTreeWidget* tree() const { return m_tree; }
    QTreeWidgetItem* itemFor(qint64 id) const;
    QTreeWidgetItem* addNode(const ClassRow& row);
    void updateNode(const ClassRow& row);
    void removeNode(qint64 id);
    const ClassRow* rowOf(QTreeWidgetItem* item) const;

Q_SIGNALS:
    void classClicked(const SelectedClass& selected);

private:
    void setPicture(QTreeWidgetItem* item);
    QTreeWidget* m_tree = nullptr;
    QHash<qint64, ClassRow> m_rows;
};

// The entry dialog FTSnewFL: "分类号：" and "分类名称：". Its caption tells add from rename.
class FTSnewFL : public QDialog {
    Q_OBJECT
public:
    enum class Purpose { SameLevel, Child, Rename };
    FTSnewFL(ClassTreeService& service, shell::NoticeSink& notices, Purpose purpose, qint64 parent,
             QWidget* parentWidget = nullptr);
    QLineEdit* numberBox() const { return m_number; }
    QLineEdit* nameBox() const { return m_name; }
    // The class stored by 确定.
    const ClassRow& stored() const { return m_stored; }
    void confirm();

private:
    ClassTreeService& m_service;
    shell::NoticeSink& m_notices;
    Purpose m_purpose;
    qint64 m_parent;
    QLineEdit* m_number = nullptr;
    QLineEdit* m_name = nullptr;
    ClassRow m_stored;
};

// The maintenance window FTSFL ("中图分类").
class FTSFL : public QWidget {
    Q_OBJECT
public:
    FTSFL(shell::Desk& desk, shell::ShellPrompts& prompts, QWidget* parent = nullptr);
    ~FTSFL() override;
    ClassTreeWidget* treeWidget() const { return m_tree; }
    void reload();
    void addSameLevel();
    void addChild();
    void renameCurrent();
    void deleteCurrent();
    void cleanUp();

private:
    void runEntry(FTSnewFL::Purpose purpose, qint64 parent);
    shell::Desk& m_desk;
    shell::ShellPrompts& m_prompts;
    ClassTreeService m_service;
    ClassTreeWidget* m_tree = nullptr;
};

// The picker FTSFLXZ ("中图分类"): "选定" hands the selected class's name and number to its caller.
class FTSFLXZ : public QWidget {
    Q_OBJECT
public:
    using Picked = std::function<void(const QString& name, const QString& number)>;
    FTSFLXZ(shell::Desk& desk, shell::ShellPrompts& prompts, const QString& purpose, Picked picked,
            QWidget* parent = nullptr);
    ClassTreeWidget* treeWidget() const { return m_tree; }
    QString purpose() const;
    void choose();

private:
    shell::Desk& m_desk;
    Picked m_picked;
    ClassTreeWidget* m_tree = nullptr;
    QLabel* m_purpose = nullptr;
};

} // namespace lendora::catalogue
