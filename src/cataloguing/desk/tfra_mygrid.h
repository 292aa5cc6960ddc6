#pragma once

#include "cataloguing/desk/gridmodel.h"
#include "db/database.h"

#include <QHeaderView>
#include <QList>
#include <QTableView>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;

namespace catalix::desk {

// Column titles with a filter box under each title; a click on a title sorts, Ctrl+click adds the
// column as a further sort key.
class TFilterHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit TFilterHeader(QWidget* parent = nullptr);

    void setFilterBoxes(int count);
    QLineEdit* filterBox(int column) const { return m_boxes.value(column); }
    QSize sizeHint() const override;

signals:
    void filterChanged(int column, const QString& text);

protected:
    void updateGeometries() override;

private:
    void placeBoxes();
    int boxHeight() const;

    QList<QLineEdit*> m_boxes;
};

// The grid of today's entries: rows of one statement, loaded whole through the frame's own
// connection, sorted and filtered locally, with a footer of sums for the numeric columns, alternate
// rows tinted, whole rows selected, Ctrl+C copying the selected rows as tab-separated text.
class TFra_MyGrid : public QWidget {
    Q_OBJECT

public:
    explicit TFra_MyGrid(QWidget* parent = nullptr);
    ~TFra_MyGrid() override;

    // Opens the frame's own connection to the database the configuration names; false when it
    // cannot be opened (the grid then stays empty).
    bool InitConnStr(const lendora::db::ConnectionConfig& config);
    // Loads the statement's rows and formats the grid; column widths fitted to the grid when
    // IsFitCol, else the designed 100 pixels each. The error when the statement fails.
    lendora::db::DbStatus OpenDataSet(const QString& mysql, const QVariantList& params, bool IsFitCol);

    TGridModel* model() const { return m_model; }
    TGridProxy* proxy() const { return m_proxy; }
    QTableView* DBGridEh1() const { return m_view; }
    TFilterHeader* header() const { return m_header; }

    // The current row as column → value; empty when no row is selected.
    QVariantHash currentRow() const;
    // The selected rows as text, titles first, tab between columns.
    QString selectedText() const;
    void copySelection() const;
    // The footer's text under a column (empty for columns without a sum).
    QString footerText(int column) const;

signals:
    // A double click on a row, with that row's values.
    void rowActivated(const QVariantHash& row);

private:
    void rebuildFooter();
    void updateSums();
    void placeFooter();

    std::unique_ptr<lendora::db::Database> m_connection; // ADOConnection1
    TGridModel* m_model;
    TGridProxy* m_proxy;
    QTableView* m_view;
    TFilterHeader* m_header;
    QWidget* m_footer;
    QList<QLabel*> m_sums;
};

} // namespace catalix::desk
