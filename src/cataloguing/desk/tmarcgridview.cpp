/*
 * Shows a MARC record in a four-column table and reads it back into the record. FillGrid writes
 * the leader into row 0 and one row per field below it, turning each subfield delimiter into "$",
 * and GridToFields undoes that, rebuilding the leader and fields from the rows in table order.
 * SetGridDsp makes control-field rows read-only, and SortGridRows orders the field rows by tag
 * beneath the leader. FormatGrid sets the columns and editing behaviour once, before any filling.
 */
#include "cataloguing/desk/tmarcgridview.h"

#include "cataloguing/marc/tmarc.h"

#include <QHeaderView>

#include <algorithm>

namespace catalix::desk {

using marc::TMarc;

namespace {

// Row 0 of a filled grid holds the leader; GridToFields reads the leader only from this row.
constexpr int LeaderRow = 0;

// Keeps the item's default flags and only switches editing on or off; setItem then hands the item
// to the table, which owns it.
QTableWidgetItem* makeItem(const QString& text, bool editable) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(editable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

TMarcGridView::TMarcGridView(QWidget* parent)
    : QTableWidget(parent) {}

// Sorting stays off because row order is the record's field order, which GridToFields reads row by
// row. The content column stretches to take whatever width the fixed tag and indicator columns
// leave.
void TMarcGridView::FormatGrid() {
    setColumnCount(4);
    setRowCount(0);
    setHorizontalHeaderLabels(
        {QStringLiteral("字段名称"), QStringLiteral("字段"), QStringLiteral("指"), QStringLiteral("字段内容")});
    verticalHeader()->setVisible(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    setShowGrid(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setWordWrap(true);
    // The low minimum lets the indicator column be set as narrow as 24 pixels.
    horizontalHeader()->setMinimumSectionSize(16);
    horizontalHeader()->setSectionResizeMode(ColContent, QHeaderView::Stretch);
    setColumnWidth(ColTag, 38);
    setColumnWidth(ColIndicators, 24);
    setFont(QFont(QStringLiteral("宋体"), 12));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    setSortingEnabled(false);
}

QString TMarcGridView::cellText(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

// Reuses an existing item so its flags survive, such as a read-only control-field row set by
// SetGridDsp. A new item is editable except in the name column.
void TMarcGridView::setCellText(int row, int column, const QString& text) {
    if (QTableWidgetItem* cell = item(row, column)) {
        cell->setText(text);
    } else {
        setItem(row, column, makeItem(text, column != ColName));
    }
}

void TMarcGridView::FillGrid(TMarc& marc) {
    // Painting stays off while rows are built, and the earlier state is restored at the end, so a
    // grid its caller had already frozen stays frozen.
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    setRowCount(0);
    // Clearing first drops every item of the earlier record. There is one row per field plus the
    // leader row: 12 fields give 13 rows, with the fields in rows 1 to 12.
    setRowCount(marc.FieldsCount() + 1);
    setItem(LeaderRow, ColName, makeItem(QStringLiteral("记录头标区"), false));
    setItem(LeaderRow, ColTag, makeItem(QStringLiteral("LDR"), true));
    setItem(LeaderRow, ColIndicators, makeItem(QString(), true));
    setItem(LeaderRow, ColContent, makeItem(marc.LDR(), true));
    int row = LeaderRow + 1;
    for (const auto& field : marc.Fields()) {
        // Fills the field's Dsp, the display name written into the name column below.
        marc.SetFieldDsp(*field);
        QString content = field->Data();
        // GridToFields turns every "$" back into the delimiter.
        content.replace(marc::SubFieldDelimiter, QLatin1Char('$'));
        setItem(row, ColName, makeItem(field->Dsp, false));
        setItem(row, ColTag, makeItem(field->Name, true));
        // The two indicators share one cell, for example '1' and ' ' become "1 ", and GridToFields
        // splits them again.
        setItem(row, ColIndicators, makeItem(QString(field->Indicator1) + field->Indicator2, true));
        setItem(row, ColContent, makeItem(content, true));
        ++row;
    }
    resizeColumnToContents(ColName);
    resizeRowsToContents();
    setUpdatesEnabled(updates);
}

// Gives any missing tag, indicator or content cell an empty item, so every row has items to carry
// flags. A row is then read-only when IsCtrlField accepts its tag and editable otherwise. The name
// column is left untouched.
void TMarcGridView::SetGridDsp(const TMarc& marc) {
    for (int row = 0; row < rowCount(); ++row) {
        const bool control = marc.IsCtrlField(cellText(row, ColTag));
        for (int column = ColTag; column <= ColContent; ++column) {
            if (!item(row, column)) {
                setItem(row, column, makeItem(QString(), true));
            }
            QTableWidgetItem* cell = item(row, column);
            cell->setFlags(control ? cell->flags() & ~Qt::ItemIsEditable : cell->flags() | Qt::ItemIsEditable);
        }
    }
}

void TMarcGridView::SortGridRows() {
    // The leader row stays on top: the record takes its leader from there. Rows with equal tags keep
    // their order, so repeated fields stay as entered.
    const int first = rowCount() > 0 && cellText(LeaderRow, ColTag) == QLatin1String("LDR") ? LeaderRow + 1 : 0;
    // takeItem empties each cell and passes ownership of its item to this list until setItem gives
    // it back.
    QList<QList<QTableWidgetItem*>> rows;
    for (int row = first; row < rowCount(); ++row) {
        QList<QTableWidgetItem*> cells;
        for (int column = 0; column < columnCount(); ++column) {
            cells << takeItem(row, column);
        }
        rows << cells;
    }
    // A row without a tag item sorts as an empty tag, ahead of every tagged row.
    const auto tagOf = [](const QList<QTableWidgetItem*>& cells) {
        return cells.size() > ColTag && cells.at(ColTag) ? cells.at(ColTag)->text() : QString();
    };
    // Tags compare as strings, so "010" comes before "100".
    std::stable_sort(rows.begin(), rows.end(), [&tagOf](const auto& a, const auto& b) { return tagOf(a) < tagOf(b); });
    for (int i = 0; i < rows.size(); ++i) {
        for (int column = 0; column < rows.at(i).size(); ++column) {
            setItem(first + i, column, rows.at(i).at(column));
        }
    }
}

// The fields are emptied before the rebuild. On an empty grid the record is left with no fields
// and its leader unchanged.
void TMarcGridView::GridToFields(TMarc& marc) const {
    marc.Fields().ClearAll();
    if (rowCount() == 0) {
        return;
    }
    // Row 0 is taken as the leader without checking its tag, so the leader row must stay on top.
    marc.SetLDR(cellText(LeaderRow, ColContent));
    for (int row = LeaderRow + 1; row < rowCount(); ++row) {
        const QString tag = marc::TrimBlanks(cellText(row, ColTag));
        QString content = marc::TrimBlanks(cellText(row, ColContent));
        // Tag and content are trimmed first, so a row whose content is blanked drops out of the
        // record.
        if (tag.isEmpty() || content.isEmpty()) {
            continue;
        }
        content.replace(QLatin1Char('$'), marc::SubFieldDelimiter);
        const QString indicators = cellText(row, ColIndicators);
        // Missing indicators become blanks: a cell holding "1" gives '1' and ' '. Characters after
        // the second are ignored.
        const QChar indicator1 = indicators.size() > 0 ? indicators.at(0) : QChar(u' ');
        const QChar indicator2 = indicators.size() > 1 ? indicators.at(1) : QChar(u' ');
        marc.AddFieldByData(tag, content, indicator1, indicator2);
    }
}

} // namespace catalix::desk
