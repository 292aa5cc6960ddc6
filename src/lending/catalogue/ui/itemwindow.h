#pragma once

// fTSGL, fQKGL: the record windows.

#include "lending/catalogue/itemservice.h"
#include "lending/catalogue/ui/dictionarywindows.h"
#include "lending/shell/desk.h"
#include "lending/shell/shellprompts.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace lendora::db {
class ListFiller;
class RecordListModel;
} // namespace lendora::db

namespace lendora::catalogue {

// Opens the class picker for `purpose` ("书籍", "期刊", "书籍查询"); `picked` gets name and number.
using ClassPickerOpener =
    std::function<void(QWidget* caller, const QString& purpose, std::function<void(const QString&, const QString&)>)>;

// The record windows fTSGL ("图书管理") and fQKGL ("期刊管理"): list, search, one record with its
// cover, add (books: several rows at once), edit with renumbering, delete.
class ItemWindow : public QWidget {
    Q_OBJECT
public:
    ItemWindow(shell::Desk& desk, shell::ShellPrompts& prompts, const ItemKind& kind, ListShower showList,
               ClassPickerOpener pickClass, QWidget* parent = nullptr);
    ~ItemWindow() override;

    // A control by its name (txtBH, CboZT, ...).
    QWidget* control(const QString& name) const { return m_controls.value(name); }
    QTreeView* list() const { return m_list; }
    int mode() const { return m_mode; }
    ItemService& service() { return m_service; }

    void search();
    void runOpeningList();
    void addPressed();
    void editPressed();
    void deletePressed();
    void cancel();
    void generateNumber();
    void chooseCover(const QString& path);
    void clearCover();
    void showRow(int row);
    void setClass(const QString& name, const QString& number);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    void setMode(int mode);
    void clearFields(); // as 增加 clears them
    void blankFields(); // no record shown
    void fill(const QVariantHash& record);
    // The controls' values by column. `editing`: a column shown as Null and still empty is an
    // invalid QVariant, which the edit leaves as stored.
    QVariantHash values(bool editing = false) const;
    void refreshLists(const QString& table);
    void proposeSequence();
    void rebuildCallNumber();
    void fillList(const BoundSql& sql, bool sayNotFound);
    void showOutcome(const ItemOutcome& outcome);
    QString fieldText(const ItemField& field) const;
    void setFieldText(const ItemField& field, const QString& text);
    ItemSearch searchBoxes() const;
    RowOption rowOption() const;
    db::SequenceMode sequenceMode() const;

    shell::Desk& m_desk;
    shell::ShellPrompts& m_prompts;
    const ItemKind& m_kind;
    ItemService m_service;
    ListShower m_showList;
    ClassPickerOpener m_pickClass;
    QHash<QString, QWidget*> m_controls;
    QLineEdit* m_findNumber = nullptr;
    QLineEdit* m_findIsbn = nullptr;
    QLineEdit* m_findTitle = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_chooseCover = nullptr;
    QPushButton* m_clearCover = nullptr;
    QLabel* m_cover = nullptr;
    QList<QRadioButton*> m_rowOptions;
    QList<QRadioButton*> m_sequenceOptions;
    QLineEdit* m_copies = nullptr;
    QLineEdit* m_volumes = nullptr;
    QLineEdit* m_unit = nullptr;
    QTreeView* m_list = nullptr;
    db::RecordListModel* m_model = nullptr;
    db::ListFiller* m_filler = nullptr;
    int m_mode = 0;
    bool m_filling = false;
    QString m_coverPath;
    QString m_oldNumber;
    QVariantHash m_shown;        // the record as shown when 修改 was first pressed
    QSet<QString> m_nullColumns; // columns of the record shown that are Null
    qint64 m_taken = 0;
};

} // namespace lendora::catalogue
