/*
 * Shows the rows of one SQL statement in a read-only table with single-row selection. open runs
 * the statement through runQueryStatement, fills a RecordListModel with its headers and display
 * strings, and hands the window to the main window when the owner is one.
 */
#include "lending/shell/sqlresultwindow.h"

#include "db/listfill.h"
#include "lending/shell/desk.h"
#include "lending/shell/mdimain.h"
#include "lending/shell/sqlstatements.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lendora::shell {

SqlResultWindow::SqlResultWindow(QWidget* parent)
    : QWidget(parent) {
    setObjectName(u"frmSqlList"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_model = new db::RecordListModel(this);
    m_table = new QTableView(this);
    m_table->setObjectName(u"Lvw"_s);
    m_table->setModel(m_model);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setAlternatingRowColors(true);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->setToolTip(u"提示:单击右键功能选择"_s);
    layout->addWidget(m_table);
    resize(640, 360);
}

SqlResultWindow* SqlResultWindow::open(Desk& desk, QWidget* owner, const QString& sql, const QString& title,
                                       const QVariantList& params) {
    // Without a database there is nothing to run, and null comes back without any notice.
    if (desk.database() == nullptr) {
        return nullptr;
    }
    db::DbResult<SqlRows> rows = runQueryStatement(*desk.database(), sql, params);
    if (!rows) {
        desk.notify(db::ReportError(rows.error()));
        return nullptr;
    }
    auto* window = new SqlResultWindow;
    window->setWindowTitle(title);
    window->m_model->setHeaders(rows.value().headers);
    window->m_model->appendRows(rows.take().rows);
    // Columns are fitted after the rows are in, so widths follow the longest cell as well as the
    // header.
    window->m_table->resizeColumnsToContents();
    // When the owner is not the MDI main window, the window stays without a parent and the caller
    // must place and own it.
    if (auto* main = qobject_cast<MDIMain*>(owner)) {
        main->addChildWindow(window);
        main->setActiveList(window->m_table);
    }
    return window;
}

} // namespace lendora::shell
