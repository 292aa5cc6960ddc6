/*
 * Drives the list window. It holds the open PagedResult, the title, which columns are visible and
 * the current page, fills a ListPageModel one page at a time, and keeps column widths and column
 * choices in the settings. showStatement opens a result and hands it over; rebuild then builds the
 * columns, fetches the first page, emits the saved widths and adds a subtotal. Paging and sorting
 * refill through fillPage, always followed by runSubtotal. Column widths are read from the view
 * through m_widthReader and stored under the key of the list that was shown before each change.
 */
#include "lending/reports/listsession.h"

#include "db/dberror.h"
#include "db/listfill.h"
#include "lending/reports/subtotal.h"
#include "lending/reports/tablesource.h"

namespace lendora::reports {

namespace {

// Settings sections: column widths go under System, and the ticked output columns go under
// ListOut.
const QString kSystem = QStringLiteral("System");
const QString kListOut = QStringLiteral("ListOut");

} // namespace

ListSession::ListSession(db::Database& db, db::SettingsStore& settings, shell::NoticeSink& notices, ListHost* host,
                         QObject* parent)
    : QObject(parent)
    , m_db(db)
    , m_settings(settings)
    , m_notices(notices)
    , m_host(host)
    , m_model(new ListPageModel(this)) {}

ListSession::~ListSession() = default;

bool ListSession::showStatement(const QString& statement, const QString& title, const QVariantList& params) {
    auto result = std::make_unique<PagedResult>(m_db);
    // When opening fails, the error is shown as a notice and the list already on show stays as it
    // was.
    if (const db::DbStatus s = result->open(statement, params); !s) {
        m_notices.show(db::ReportError(s.error));
        return false;
    }
    handOver(std::move(result), title);
    return true;
}

void ListSession::handOver(std::unique_ptr<PagedResult> result, const QString& title) {
    // The widths on screen belong to the list that was shown, so they are kept under its own key
    // before the new title takes over.
    storeShownWidths();
    m_result = std::move(result);
    m_title = title;
    // A new result starts with every column visible.
    m_visible = QList<bool>(m_result ? m_result->columnCount() : 0, true);
    emit titleChanged();
    rebuild();
}

QString ListSession::titleText() const {
    return m_title.isEmpty() ? QStringLiteral("列表一览") : m_title;
}

QString ListSession::countText() const {
    // Uses the raw title, so an untitled list shows only the count.
    return m_title + QStringLiteral("  总数: ") + QString::number(m_result ? m_result->rowCount() : 0);
}

QString ListSession::widthKey() const {
    // The title is the widths key; an untitled list is keyed by its statement text.
    if (!m_title.isEmpty() || !m_result) {
        return m_title;
    }
    return m_result->statement();
}

QString ListSession::reportKey() const {
    const QString statement = m_result ? m_result->statement() : QString();
    // A statement of at most 10 characters is its own key; a longer one is replaced by the title.
    return statement.size() > 10 ? m_title : statement;
}

void ListSession::setVisibility(const QList<bool>& visible) {
    const int n = m_result ? m_result->columnCount() : 0;
    // The list is cut or padded with true to the result's column count. If every column is
    // unticked, the first is kept.
    m_visible = visible.mid(0, n);
    while (m_visible.size() < n) {
        m_visible << true;
    }
    if (n > 0 && !m_visible.contains(true)) {
        m_visible[0] = true; // a list without columns cannot be read
    }
}

int ListSession::resultColumnOf(int listColumn) const {
    // -1 for the serial column or an index outside the list.
    return listColumn >= 0 && listColumn < m_listColumns.size() ? m_listColumns.at(listColumn) : -1;
}

QList<int> ListSession::shownColumns() const {
    QList<int> out;
    const int n = m_result ? m_result->columnCount() : 0;
    for (int i = 0; i < n; ++i) {
        // Columns beyond the visibility list count as shown.
        if (i >= m_visible.size() || m_visible.at(i)) {
            out << i;
        }
    }
    return out;
}

void ListSession::storeShownWidths() {
    // Widths are stored only when there is a reader, a key and more than one column on show.
    if (m_widthReader && m_model->columnCount() > 1 && !m_shownKey.isEmpty()) {
        saveWidths(m_shownKey, m_widthReader());
    }
}

void ListSession::buildColumns() {
    QStringList headers;
    QList<ColumnKind> kinds;
    m_listColumns.clear();
    // An empty result leaves the model without columns, so fillPage fetches nothing.
    if (!m_result || m_result->rowCount() == 0) {
        m_model->clear();
        return;
    }
    if (m_serial) {
        headers << QStringLiteral("序号");
        kinds << ColumnKind::Integer;
        // The serial column maps to result column -1; rowTexts fills it with the row's number.
        m_listColumns << -1;
    }
    const QList<ResultColumn>& columns = m_result->columns();
    for (int i = 0; i < columns.size(); ++i) {
        if (i < m_visible.size() && !m_visible.at(i)) {
            continue;
        }
        headers << columns.at(i).name;
        kinds << columns.at(i).kind;
        m_listColumns << i;
    }
    m_model->setColumns(headers, kinds);
}

void ListSession::rebuild() {
    if (m_host) {
        m_host->setStatusText(QStringLiteral("正在加载数据..."));
    }
    // Widths are stored while the model still has the old columns. m_shownKey is updated only
    // after the fill, so the next store uses this list's key.
    storeShownWidths();
    buildColumns();
    m_firstRow = 0;
    fillPage();
    m_shownKey = widthKey();
    emit rebuilt(m_model->columnCount() > 0 ? savedWidths(m_shownKey) : QList<int>());
    runSubtotal();
}

QStringList ListSession::rowTexts(const QVariantList& values, int serial) const {
    QStringList row;
    row.reserve(m_listColumns.size());
    const QList<ResultColumn>& columns = m_result->columns();
    for (int c : m_listColumns) {
        // fillPage passes serials from 1, so the numbering starts again on every page.
        row << (c < 0 ? QString::number(serial) : resultCellText(columns, values, c));
    }
    return row;
}

void ListSession::fillPage() {
    if (m_host) {
        m_host->setStatusText(QStringLiteral("正在加载数据..."));
        m_host->setProgress(0, m_pageSize);
    }
    QList<QStringList> rows;
    if (m_result && m_model->columnCount() > 0) {
        db::DbResult<QList<QVariantList>> fetched = m_result->fetch(m_firstRow, m_pageSize);
        if (!fetched) {
            m_notices.show(db::ReportError(fetched.error()));
        } else {
            rows.reserve(fetched.value().size());
            int serial = 1;
            for (const QVariantList& values : fetched.value()) {
                rows << rowTexts(values, serial++);
                // Progress is reported every 500 rows; serial is one ahead of the rows already
                // done.
                if (m_host && serial % 500 == 0) {
                    m_host->setProgress(serial, m_pageSize);
                }
            }
        }
    }
    m_rowsOnPage = static_cast<int>(rows.size());
    m_model->setRows(std::move(rows));
    const qint64 total = m_result ? m_result->rowCount() : 0;
    // Example: 250 rows, page size 100, first row 200: 50 rows on the page, and 250 is not below
    // 250, so there is no next page.
    m_canNext = m_firstRow + m_rowsOnPage < total;
    m_canPrevious = m_firstRow > 0;
    if (m_host) {
        m_host->setStatusText(QStringLiteral("就绪"));
        m_host->setProgress(0, -1);
    }
    emit pageChanged();
}

void ListSession::runSubtotal() {
    const QList<QStringList>& rows = m_model->rows();
    // A page whose last row already starts with the subtotal label gets a notice instead of a
    // second subtotal.
    if (!rows.isEmpty() && !rows.constLast().isEmpty() && rows.constLast().constFirst() == subtotalLabel()) {
        m_notices.show({QStringLiteral("显示列表最后一行已是小计！"), 5000, Sound::Information});
        return;
    }
    if (!m_subtotal || m_model->columnCount() == 0) {
        return;
    }
    // The subtotal is appended under the page's rows, using the column kinds.
    m_model->appendRow(subtotalRow(rows, m_model->kinds()));
    emit pageChanged();
}

void ListSession::nextPage() {
    if (!m_canNext) {
        return;
    }
    m_firstRow += m_pageSize;
    fillPage();
    runSubtotal();
}

void ListSession::previousPage() {
    // When a step back would go below row 0, the page stays and only "previous" is switched off.
    if (m_firstRow - m_pageSize >= 0) {
        m_firstRow -= m_pageSize;
        fillPage();
    } else {
        m_canPrevious = false;
        emit pageChanged();
    }
    runSubtotal();
}

void ListSession::showAll() {
    const qint64 total = m_result ? m_result->rowCount() : 0;
    // Up to MaxPageSize rows, the page size becomes the whole count (at least 1), so everything
    // shows on one page. That size stays for later fills.
    if (total > MaxPageSize) {
        m_notices.show({QStringLiteral("列表内容太多"), 2000, Sound::Warning});
        return;
    }
    m_pageSize = static_cast<int>(qMax<qint64>(1, total));
    m_firstRow = 0;
    fillPage();
    runSubtotal();
}

void ListSession::answerRowsPerPage(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok) {
        return;
    }
    if (n > MaxPageSize) {
        m_notices.show({QStringLiteral("数值太大"), 2000, Sound::Warning});
        return;
    }
    // Values of 1 or less are ignored without a notice. A larger value rebuilds from the first
    // row, which also stores the widths.
    if (n > 1) {
        m_pageSize = static_cast<int>(n);
        rebuild();
    }
}

void ListSession::sortBy(int listColumn) {
    const int column = resultColumnOf(listColumn);
    if (!m_result || column < 0) {
        return;
    }
    // Sorting the same column again while ascending turns it descending; anything else sorts
    // ascending.
    const Qt::SortOrder order = m_result->sortColumn() == column && m_result->sortOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
    m_result->setSort(column, order);
    m_firstRow = 0;
    fillPage();
    runSubtotal();
}

Notice ListSession::rowNotice(int row) const {
    if (row < 0 || row >= m_model->rowCount()) {
        return {};
    }
    QString text;
    const QStringList& cells = m_model->rows().at(row);
    // Starts at the second list column; each further column becomes a line of the form "header :
    // value".
    for (int c = 1; c < m_model->columnCount(); ++c) {
        text += QLatin1Char('\n') + m_model->headers().at(c) + QStringLiteral(" :  ") + cells.value(c);
    }
    return {text, 2000, Sound::Warning};
}

void ListSession::showRowNotice(int row) {
    const Notice n = rowNotice(row);
    if (!n.isEmpty()) {
        m_notices.show(n);
    }
}

QList<int> ListSession::savedWidths(const QString& key) const {
    QList<int> out;
    if (key.isEmpty()) {
        return out;
    }
    const QString stored = m_settings.value(kSystem, key);
    if (stored.isEmpty()) {
        return out;
    }
    for (const QString& part : stored.split(QLatin1Char(','))) {
        bool ok = false;
        const int w = part.trimmed().toInt(&ok);
        // Unreadable or negative entries become -1, so the other widths keep their positions.
        out << (ok && w >= 0 ? w : -1);
    }
    return out;
}

void ListSession::saveWidths(const QString& key, const QList<int>& widths) {
    if (key.isEmpty() || widths.isEmpty()) {
        return;
    }
    QStringList parts;
    for (int w : widths) {
        parts << QString::number(w);
    }
    m_settings.setValue(kSystem, key, parts.join(QLatin1Char(',')));
}

void ListSession::saveColumnChoice(const QList<bool>& ticked) {
    const QString key = reportKey();
    for (int i = 0; i < ticked.size(); ++i) {
        // One entry per column, keyed by reportKey followed by the column's index.
        m_settings.setValue(kListOut, key + QString::number(i),
                            ticked.at(i) ? QStringLiteral("True") : QStringLiteral("False"));
    }
}

QList<bool> ListSession::loadColumnChoice() const {
    QList<bool> out;
    const QString key = reportKey();
    const int n = m_result ? m_result->columnCount() : 0;
    for (int i = 0; i < n; ++i) {
        // A missing entry counts as ticked; any text other than "False" (in any case) counts as
        // ticked.
        out << (m_settings.value(kListOut, key + QString::number(i), QStringLiteral("True"))
                    .compare(QLatin1String("False"), Qt::CaseInsensitive) != 0);
    }
    return out;
}

} // namespace lendora::reports
