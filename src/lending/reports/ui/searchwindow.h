#pragma once

#include "core/clock.h"
#include "core/noticesink.h"
#include "db/database.h"
#include "db/listfill.h"
#include "lending/reports/searchservice.h"
#include "lending/reports/ui/searchlists.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QVBoxLayout;

namespace lendora::reports {

// What every search window shares: the criteria area on top, the buttons "开始查找(&F)",
// "清空(&L)", "大窗视图(&V)", "关  闭(&C)", the hint, and the window's own list (sorted by a click on
// a column title, ascending and descending in turn). A search shows up to 1000 rows itself and
// sends a larger result to the list window; 大窗视图 shows the last result there again.
class SearchWindow : public QWidget {
    Q_OBJECT
public:
    struct Services {
        db::Database& db;
        const Clock& clock;
        shell::NoticeSink& notices;
        SearchLists& lists;
    };

    ~SearchWindow() override;
    Q_DISABLE_COPY_MOVE(SearchWindow)

    // "开始查找(&F)". Returns what the search found (Failed leaves the list as it was).
    SearchOutcome::Kind search();
    // "清空(&L)".
    void clear();
    // "大窗视图(&V)": the last search's statement in the list window under the big-view title.
    void showBigView();

    QTableView* list() const { return m_list; }
    db::RecordListModel* listModel() const { return m_model; }
    QPushButton* findButton() const { return m_find; }
    QPushButton* bigViewButton() const { return m_bigView; }
    const SearchStatement& lastStatement() const { return m_last; }

protected:
    SearchWindow(const Services& services, const QString& objectName, const QString& caption, QWidget* parent);

    // The criteria as they stand now.
    virtual SearchStatement statement() const = 0;
    virtual SearchTexts texts() const = 0;
    virtual QString bigViewTitle() const = 0;
    virtual bool bigViewSubtotals() const { return false; }
    // Empties the window's own criteria.
    virtual void clearCriteria() = 0;
    // After the list was filled or emptied.
    virtual void listChanged() {}

    // The grid the criteria go in, above the buttons.
    QGridLayout* criteria() const { return m_criteria; }
    QVBoxLayout* body() const { return m_body; }
    // Helpers for the criteria grid: a label and its box at (row, column pair).
    QLineEdit* addText(int row, int column, const QString& label, const QString& name);
    // A ticked box with its two pickers (enabled only while ticked); the end picker starts today.
    struct DateBox {
        QCheckBox* box = nullptr;
        QDateEdit* from = nullptr;
        QDateEdit* to = nullptr;
        DateSpan span() const;
        void clear(const QDate& today);
    };
    DateBox addDateBox(int row, int column, const QString& label, const QString& name);
    // Options in a row: the first is ticked; returns the group (ids in order from 0).
    QButtonGroup* addOptions(int row, int column, int span, const QStringList& options, const QString& name);
    // "排序按：" (empty choice first, then `columns`) and "顺序按：" ("升序", "降序").
    struct SortBox {
        QComboBox* column = nullptr;
        QComboBox* order = nullptr;
        void clear();
    };
    SortBox addSort(int row, const QStringList& columns);
    QDate today() const { return m_services.clock.today(); }
    const db::Dialect& dialect() const { return m_services.db.dialect(); }
    const Services& services() const { return m_services; }
    // The source row of a list index (the list is sorted through a proxy).
    int sourceRow(const QModelIndex& index) const;
    QSortFilterProxyModel* sortModel() const { return m_sorted; }
    void setListModel(QAbstractItemModel* model); // a proxy over listModel(), e.g. for highlighting

private:
    Services m_services;
    QVBoxLayout* m_body = nullptr;
    QGridLayout* m_criteria = nullptr;
    QPushButton* m_find = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_bigView = nullptr;
    QPushButton* m_close = nullptr;
    QTableView* m_list = nullptr;
    db::RecordListModel* m_model = nullptr;
    QSortFilterProxyModel* m_sorted = nullptr;
    SearchStatement m_last;
};

// Fills a desk list from a search's rows.
void fillList(db::RecordListModel* model, const SearchOutcome& outcome);

} // namespace lendora::reports
