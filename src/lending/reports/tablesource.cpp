/*
 * Adapts four kinds of row holders to the TableSource interface that the exporters and the printer
 * read: a Qt item model, a streamed statement result, the list window's paged result with serial
 * numbers and a totals row, and cells held in memory. Each source fixes its columns and their
 * kinds when it is built, then hands out rows as display texts through forEachRow, which stops as
 * soon as the callback returns false. Where no header states a kind, inferKind reads it from the
 * texts. Only ListResultSource fetches by pages, reports progress and remembers a cancel.
 */
#include "lending/reports/tablesource.h"

#include "db/listfill.h"
#include "lending/reports/listpagemodel.h"
#include "lending/reports/subtotal.h"

#include <QAbstractItemModel>
#include <QRegularExpression>

#include <vector>

namespace lendora::reports {

// A kind holds only if every non-empty trimmed cell matches it, and Integer is tried before
// Number, then Date. Example: "12" and "3.5" give Number, while "007" and "12" give Text because
// the integer pattern forbids a leading zero. A 16-digit whole number also reads as Text, since
// both patterns allow at most 15 digits before the point.
ColumnKind inferKind(const QStringList& cells) {
    static const QRegularExpression integer(QStringLiteral("^-?(0|[1-9][0-9]{0,14})$"));
    static const QRegularExpression decimal(QStringLiteral("^-?(0|[1-9][0-9]{0,14})\\.[0-9]{1,4}$"));
    static const QRegularExpression date(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}( [0-9]{2}:[0-9]{2}(:[0-9]{2})?)?$"));
    bool any = false;
    bool allInteger = true;
    bool allNumber = true;
    bool allDate = true;
    for (const QString& raw : cells) {
        const QString c = raw.trimmed();
        if (c.isEmpty()) {
            continue;
        }
        any = true;
        const bool isInt = integer.match(c).hasMatch();
        allInteger = allInteger && isInt;
        allNumber = allNumber && (isInt || decimal.match(c).hasMatch());
        allDate = allDate && date.match(c).hasMatch();
    }
    if (!any) {
        return ColumnKind::Text;
    }
    if (allInteger) {
        return ColumnKind::Integer;
    }
    if (allNumber) {
        return ColumnKind::Number;
    }
    return allDate ? ColumnKind::Date : ColumnKind::Text;
}

// m_allRows is read from m_rows after the move, which works because m_rows is declared before it.
// An empty row list therefore means every model row. A null model gives no columns and a rowCount
// of 0, so rowAt is never reached.
ModelTableSource::ModelTableSource(const QAbstractItemModel* model, QList<int> rows)
    : m_model(model)
    , m_rows(std::move(rows))
    , m_allRows(m_rows.isEmpty()) {
    if (!m_model) {
        return;
    }
    const int n = m_model->columnCount();
    for (int c = 0; c < n; ++c) {
        ExportColumn col;
        col.title = m_model->headerData(c, Qt::Horizontal).toString();
        // A kind named in the header wins. Otherwise the kind is inferred from every row that will
        // be exported, so each column reads all of its cells once.
        const QVariant kind = m_model->headerData(c, Qt::Horizontal, ListPageModel::ColumnKindRole);
        if (kind.isValid()) {
            col.kind = kindFromName(kind.toString());
        } else {
            QStringList cells;
            const int rowsToRead = m_allRows ? m_model->rowCount() : static_cast<int>(m_rows.size());
            for (int r = 0; r < rowsToRead; ++r) {
                cells << m_model->index(m_allRows ? r : m_rows.at(r), c).data().toString();
            }
            col.kind = inferKind(cells);
        }
        m_columns << col;
    }
}

qint64 ModelTableSource::rowCount() const {
    if (!m_model) {
        return 0;
    }
    return m_allRows ? m_model->rowCount() : m_rows.size();
}

// Reads only the columns found at construction, taking each cell's display text.
QStringList ModelTableSource::rowAt(int row) const {
    QStringList out;
    for (int c = 0; c < m_columns.size(); ++c) {
        out << m_model->index(row, c).data().toString();
    }
    return out;
}

// The i-th exported row is either model row i or the i-th listed row. The status is always
// success, because the model cannot fail.
db::DbStatus ModelTableSource::forEachRow(const std::function<bool(const QStringList&)>& row) const {
    const qint64 n = rowCount();
    for (qint64 i = 0; i < n; ++i) {
        if (!row(rowAt(m_allRows ? static_cast<int>(i) : m_rows.at(i)))) {
            break;
        }
    }
    return {};
}

ResultTableSource::ResultTableSource(const PagedResult& result)
    : m_result(result) {}

QList<ExportColumn> ResultTableSource::columns() const {
    QList<ExportColumn> out;
    for (const ResultColumn& c : m_result.columns()) {
        out << ExportColumn{c.name, c.kind};
    }
    return out;
}

// One ColumnText per result column, keyed by name, is built before streaming and reused for every
// row. A value past the named columns goes through an unnamed one. The status is whatever
// m_result.forEach returns.
db::DbStatus ResultTableSource::forEachRow(const std::function<bool(const QStringList&)>& row) const {
    const QList<ResultColumn> cols = m_result.columns();
    std::vector<ColumnText> texters;
    for (const ResultColumn& c : cols) {
        texters.emplace_back(c.name);
    }
    ColumnText unnamed{QString()};
    return m_result.forEach([&](const QVariantList& values) {
        QStringList texts;
        texts.reserve(values.size());
        for (qsizetype i = 0; i < values.size(); ++i) {
            texts << (i < qsizetype(texters.size()) ? texters[size_t(i)] : unnamed).text(values.at(i));
        }
        return row(texts);
    });
}

// Example: with columns "附件路径" and bytes, a path of C:\docs\a.pdf has its backslashes turned into
// slashes and shows a.pdf. A null bytes cell shows empty, and a column past the row's values reads
// as a null QVariant.
QString resultCellText(const QList<ResultColumn>& columns, const QVariantList& values, int column) {
    const QVariant v = column < values.size() ? values.at(column) : QVariant();
    if (column > 0 && column < columns.size() && columns.at(column).kind == ColumnKind::Blob &&
        (columns.at(column - 1).name == QLatin1String("附件路径") ||
         columns.at(column - 1).name == QLatin1String("项目"))) {
        QString path = values.value(column - 1).toString();
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return v.isNull() ? QString() : path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    }
    return db::displayText(v, column < columns.size() ? columns.at(column).name : QString());
}

// An empty column option means every result column, and pageRows is raised to at least 1 so each
// fetch moves on. Indices outside the result are dropped here and again in forEachRow, which keeps
// the two aligned. Example: columns {2, 9} on five result columns with serial numbers give 序号 and
// column 2.
ListResultSource::ListResultSource(const PagedResult& result, Options options, Progress progress)
    : m_result(result)
    , m_options(std::move(options))
    , m_progress(std::move(progress)) {
    if (m_options.columns.isEmpty()) {
        for (int c = 0; c < m_result.columnCount(); ++c) {
            m_options.columns << c;
        }
    }
    m_options.pageRows = qMax(1, m_options.pageRows);
    if (m_options.serialNumbers) {
        m_columns << ExportColumn{QStringLiteral("序号"), ColumnKind::Integer};
    }
    const QList<ResultColumn>& all = m_result.columns();
    for (int c : std::as_const(m_options.columns)) {
        if (c >= 0 && c < all.size()) {
            m_columns << ExportColumn{all.at(c).name, all.at(c).kind};
        }
    }
}

qint64 ListResultSource::rowCount() const {
    const qint64 rows = m_result.rowCount();
    // The totals row is counted only when forEachRow would write it.
    return rows + (m_options.totals && rows > 0 && !m_columns.isEmpty() ? 1 : 0);
}

db::DbStatus ListResultSource::forEachRow(const std::function<bool(const QStringList&)>& row) const {
    // Reset on every pass, since a source may be read more than once. It is mutable so this const
    // pass can set it.
    m_cancelled = false;
    const QList<ResultColumn>& all = m_result.columns();
    const qint64 total = m_result.rowCount();
    QList<Money> sums(m_columns.size());
    std::vector<ColumnText> texters;
    for (const ResultColumn& c : all) {
        texters.emplace_back(c.name);
    }
    qint64 done = 0;
    while (done < total) {
        // Each page starts at the number of rows already written. A failed fetch ends the pass
        // with its error and no totals row.
        const db::DbResult<QList<QVariantList>> page = m_result.fetch(done, m_options.pageRows);
        if (!page) {
            return {page.error()};
        }
        if (page.value().isEmpty()) {
            break; // rows went away since the count; what there is was written
        }
        for (const QVariantList& values : page.value()) {
            ++done;
            QStringList texts;
            texts.reserve(m_columns.size());
            if (m_options.serialNumbers) {
                // done has just been incremented, so numbering starts at 1 and carries across
                // pages.
                texts << QString::number(done);
            }
            for (int c : std::as_const(m_options.columns)) {
                if (c >= 0 && c < all.size()) {
                    // The file-name column reads its neighbour; every other cell is its column's text.
                    const bool fileName = c > 0 && all.at(c).kind == ColumnKind::Blob;
                    texts << (fileName || c >= values.size() ? resultCellText(all, values, c)
                                                             : texters[size_t(c)].text(values.at(c)));
                }
            }
            if (m_options.totals) {
                // Sums are kept by position in the output row, which matches m_columns. Position 0
                // is skipped because the label replaces it in the totals row, and text that
                // numericCell cannot read adds nothing.
                for (qsizetype i = 1; i < texts.size(); ++i) {
                    if (isNumericKind(m_columns.at(i).kind)) {
                        if (const std::optional<Money> v = numericCell(texts.at(i))) {
                            sums[i] += *v;
                        }
                    }
                }
            }
            // A callback that stops ends the pass here, with no totals row and without counting as
            // a cancel.
            if (!row(texts)) {
                return {};
            }
        }
        // A cancel takes effect only at a page boundary and leaves out the totals row.
        if (m_progress && !m_progress(done, total)) {
            m_cancelled = true;
            return {};
        }
    }
    if (m_options.totals && done > 0 && !m_columns.isEmpty()) {
        QStringList last;
        for (qsizetype i = 0; i < m_columns.size(); ++i) {
            if (i == 0) {
                last << totalLabel();
            } else {
                last << (isNumericKind(m_columns.at(i).kind) ? formatSubtotal(sums.at(i)) : QString());
            }
        }
        row(last);
    }
    return {};
}

MemoryTableSource::MemoryTableSource(QList<ExportColumn> columns, QList<QStringList> rows)
    : m_columns(std::move(columns))
    , m_rows(std::move(rows)) {}

// Cells fill rows of captions.size() at a time, and the last row is padded with blanks. Example:
// three captions and seven cells give cells 0-2, cells 3-5, and cell 6 plus two blanks. With no
// captions the width is 1, so each cell becomes its own row and there are no columns.
MemoryTableSource MemoryTableSource::fromCells(const QStringList& captions, const QStringList& cells) {
    QList<QStringList> rows;
    const qsizetype width = qMax<qsizetype>(1, captions.size());
    for (qsizetype i = 0; i < cells.size(); i += width) {
        QStringList r = cells.mid(i, width);
        while (r.size() < width) {
            r << QString();
        }
        rows << r;
    }
    QList<ExportColumn> columns;
    for (qsizetype c = 0; c < captions.size(); ++c) {
        QStringList column;
        for (const QStringList& r : rows) {
            column << r.at(c);
        }
        columns << ExportColumn{captions.at(c), inferKind(column)};
    }
    return MemoryTableSource(columns, rows);
}

db::DbStatus MemoryTableSource::forEachRow(const std::function<bool(const QStringList&)>& row) const {
    for (const QStringList& r : m_rows) {
        if (!row(r)) {
            break;
        }
    }
    return {};
}

} // namespace lendora::reports
