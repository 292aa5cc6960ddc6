#pragma once

#include "cataloguing/marc/tmarcgrid.h"

#include <QTableWidget>

namespace catalix::desk {

// A MARC record shown as a table: the first row holds the leader, every further row one field with
// its display name, tag, the two indicators and the content, where "$" stands for the subfield
// delimiter. Attach it to a record with TMarc::SetAdvGrid; the record refills it after every read.
class TMarcGridView : public QTableWidget, public marc::TMarcGrid {
    Q_OBJECT

public:
    enum Column { ColName = 0, ColTag = 1, ColIndicators = 2, ColContent = 3 };

    explicit TMarcGridView(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TMarcGridView)

    QObject* GridObject() override { return this; }
    void FormatGrid() override;
    void FillGrid(marc::TMarc& marc) override;
    void SetGridDsp(const marc::TMarc& marc) override;
    void SortGridRows() override;
    int GridRowCount() const override { return rowCount(); }
    void GridToFields(marc::TMarc& marc) const override;

    // Text of a cell; empty for a cell without an item.
    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString& text);
};

} // namespace catalix::desk
