#pragma once

class QObject;

namespace catalix::marc {

class TMarc;

// What a record needs of the grid view that shows it as a table (one row for the leader, then one per
// field: display name, tag, indicators, content with "$" for the subfield delimiter). The view lives
// with the windows; the record only holds this link, which it forgets when the view's object is
// destroyed.
class TMarcGrid {
public:
    virtual ~TMarcGrid() = default;

    // The object whose destruction unlinks the view from the record.
    virtual QObject* GridObject() = 0;
    // Sets columns, header texts, widths and behaviour; called once when the view is attached.
    virtual void FormatGrid() = 0;
    // Refills the rows from the record's leader and fields.
    virtual void FillGrid(TMarc& marc) = 0;
    // Makes tag, indicator and content cells of control-field rows read-only, the others editable.
    virtual void SetGridDsp(const TMarc& marc) = 0;
    // Sorts the field rows on their tags, the leader row staying first.
    virtual void SortGridRows() = 0;
    // Rows below the header: 0 when the view shows no record.
    virtual int GridRowCount() const = 0;
    // Replaces the record's leader and field list by what the rows hold.
    virtual void GridToFields(TMarc& marc) const = 0;
};

} // namespace catalix::marc
