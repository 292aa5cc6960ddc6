/*
 * Connects the single list window and any other list view to ListOutput, and runs the outputs of a
 * whole result and the record-set preview. ShowSqlList makes the window on first use through
 * listWindow(), runs the statement in the ListSession and shows the window. The window's buttons
 * come back here as signals, routed to previewList, printList, exportList, printSelected and
 * printAll. For the list window's own list, outputWhole reopens the shown statement into a
 * separate PagedResult with the same sort and feeds it a page at a time through a
 * ListResultSource. That source's progress callback updates the host's status, pumps events and
 * answers the cancel flag. m_outputting stops a second whole output from starting while one runs.
 */
#include "lending/reports/ui/listservice.h"

#include "lending/reports/listprinter.h"
#include "lending/reports/ui/listwindow.h"
#include "lending/reports/ui/recordsetpreview.h"

#include <QApplication>
#include <QTableView>

namespace lendora::reports {

namespace {

// The hourglass while a statement runs.
class WaitCursor {
public:
    // Restores the cursor in the destructor, so each early return inside the guarded block puts it
    // back.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    Q_DISABLE_COPY_MOVE(WaitCursor)
};

} // namespace

// m_prompts can bind to *m_ownPrompts only because m_ownPrompts is declared, and so built, first;
// m_setups likewise comes before m_output, which keeps a reference to it.
ListService::ListService(db::Database& db, db::SettingsStore& settings, shell::NoticeSink& notices, ListHost& host,
                         const QString& printSetupPath, ReportPrompts* prompts, QObject* parent)
    : QObject(parent)
    , m_db(db)
    , m_settings(settings)
    , m_notices(notices)
    , m_host(host)
    , m_ownPrompts(prompts ? nullptr : std::make_unique<ReportPrompts>())
    , m_prompts(prompts ? *prompts : *m_ownPrompts)
    , m_setups(printSetupPath)
    , m_output(m_prompts, m_setups, notices)
    , m_session(db, settings, notices, &host) {}

ListService::~ListService() {
    // Previews still open (or closed and not yet deleted) go before the settings they write to.
    for (const QPointer<RecordSetPreview>& preview : std::as_const(m_previews)) {
        // A preview closed with WA_DeleteOnClose has already deleted itself; its QPointer is then
        // null and deleting it does nothing.
        delete preview.data();
    }
    delete m_window.data();
}

// Built lazily and held in a QPointer, so a window that was deleted is made again on the next call
// with fresh connections. The frame is read after addSubWindow, because only then does the window
// have the parent the host gave it.
ListWindow* ListService::listWindow() {
    if (m_window) {
        return m_window;
    }
    m_window = new ListWindow(m_session, m_prompts);
    connect(m_window, &ListWindow::activated, this,
            [this](QAbstractItemView* list, const QString& title) { m_host.setActiveList(list, title); });
    connect(m_window, &ListWindow::previewRequested, this,
            [this] { previewList(m_window->list(), m_session.title()); });
    connect(m_window, &ListWindow::printRequested, this, [this] { printList(m_window->list(), m_session.title()); });
    connect(m_window, &ListWindow::selectedRequested, this, [this] {
        m_output.setOperatorName(m_host.operatorName());
        m_output.printSelected(m_window->list(), m_session.title(), m_window);
    });
    connect(m_window, &ListWindow::outputRequested, this, [this] { exportList(m_window->list(), m_session.title()); });
    connect(m_window, &ListWindow::printAllRequested, this, [this] { printAll(); });
    m_host.addSubWindow(m_window);
    m_windowFrame = m_window->parentWidget();
    return m_window;
}

// The wait cursor covers only the statement. On failure the status goes back to "就绪" and the
// progress bar is cleared with a maximum of -1, before null is returned.
QWidget* ListService::ShowSqlList(const QString& statement, const QString& title, const QVariantList& params) {
    ListWindow* window = listWindow();
    {
        WaitCursor wait;
        if (!m_session.showStatement(statement, title, params)) {
            m_host.setStatusText(QStringLiteral("就绪"));
            m_host.setProgress(0, -1);
            return nullptr;
        }
    }
    if (m_windowFrame) {
        // The frame is shown as well, because closeEvent hides the frame and not only the window.
        m_windowFrame->show();
    }
    window->show();
    window->raise();
    window->list()->setFocus();
    window->announceActive();
    return window;
}

bool ListService::isListWindow(const QAbstractItemView* list) const {
    // Compares by identity: only the window's own table counts, never another view of the same
    // model.
    return list && m_window && list == m_window->list();
}

bool ListService::previewList(QAbstractItemView* list, const QString& title) {
    // The operator name is read from the host on each call, so a change of operator reaches the
    // next print.
    m_output.setOperatorName(m_host.operatorName());
    if (isListWindow(list)) {
        return outputWhole(Output::Preview);
    }
    return m_output.previewList(list, title, list ? list->window() : nullptr);
}

bool ListService::printList(QAbstractItemView* list, const QString& title) {
    m_output.setOperatorName(m_host.operatorName());
    if (isListWindow(list)) {
        return outputWhole(Output::Print);
    }
    return m_output.printList(list, title, list ? list->window() : nullptr);
}

bool ListService::exportList(QAbstractItemView* list, const QString& title) {
    m_output.setOperatorName(m_host.operatorName());
    if (isListWindow(list)) {
        return outputWhole(Output::Export);
    }
    return m_output.exportList(list, title, list ? list->window() : nullptr);
}

// Refuses with a notice while a whole output is running: the progress callback pumps events, so
// the window's buttons can fire again in the meantime.
bool ListService::outputWhole(Output kind) {
    constexpr qint64 kPreviewRows = 5000;
    if (m_outputting) {
        m_notices.show({QStringLiteral("列表正在输出，请稍候"), 2000, Sound::Warning});
        return false;
    }
    ListWindow* window = m_window;
    const PagedResult* shown = m_session.result();
    // With no rows or no columns there is nothing to page through, and the view itself is handed
    // to ListOutput.
    if (!shown || shown->rowCount() == 0 || m_session.model()->columnCount() == 0) {
        // Nothing behind the list: what it shows (its titles) is all there is.
        return kind == Output::Preview ? m_output.previewList(window->list(), m_session.title(), window)
               : kind == Output::Print ? m_output.printList(window->list(), m_session.title(), window)
                                       : m_output.exportList(window->list(), m_session.title(), window);
    }
    // The output reads its own copy of the result, so the list can page (or show another result)
    // meanwhile.
    PagedResult result(m_db);
    {
        WaitCursor wait;
        if (const db::DbStatus s = result.open(shown->statement(), shown->params()); !s) {
            m_notices.show(db::ReportError(s.error));
            return false;
        }
    }
    result.setSort(shown->sortColumn(), shown->sortOrder());
    const QString title = m_session.title();
    // The check is strictly greater than kPreviewRows: 5000 rows preview at once, 5001 ask first,
    // and a "no" returns false.
    if (kind == Output::Preview && result.rowCount() > kPreviewRows &&
        !m_prompts.confirm(window, QStringLiteral("记录数量太多，如果预览将占用大量的系统资源，需要继续预览吗?"))) {
        return false;
    }
    if (kind != Output::Export) {
        // A list wider than a page prints in parts; the operator may rather leave columns out.
        const ListResultSource measure(result, {m_session.shownColumns(), m_session.serialNumbers(), false, 500});
        const int parts = ListPrinter::partsAcross(measure, QApplication::font(), true);
        if (parts > 1 && m_prompts.confirm(window, QStringLiteral("列表共%1列，一页的宽度放不下，将分%2部分打印。"
                                                                  "需要先选择打印哪些列吗?")
                                                       .arg(measure.columns().size())
                                                       .arg(parts))) {
            m_prompts.chooseColumns(window, m_session);
        }
    }

    // Set only after every prompt, so a refusal above never leaves the flag or the cancel handler
    // in place.
    m_outputting = true;
    m_cancelRequested = false;
    m_host.setCancelHandler([this] { m_cancelRequested = true; });
    const QString status = kind == Output::Export ? QStringLiteral("正在输出列表") : QStringLiteral("正在打印列表");
    m_host.setStatusText(status + QStringLiteral("..."));
    m_host.setProgress(0, result.rowCount());
    const ListResultSource source(
        result, {m_session.shownColumns(), m_session.serialNumbers(), m_session.subtotals(), 2000},
        [this, status](qint64 done, qint64 total) {
            m_host.setProgress(done, total);
            m_host.setStatusText(QStringLiteral("%1... %2/%3").arg(status).arg(done).arg(total));
            // The cancel button and the window stay alive between pages.
            QCoreApplication::processEvents();
            return !m_cancelRequested;
        });
    bool done = false;
    switch (kind) {
    case Output::Preview:
        done = m_output.previewSource(source, title, window);
        break;
    case Output::Print:
        done = m_output.printSource(source, title, window);
        break;
    case Output::Export:
        done = m_output.exportSource(source, title, window);
        break;
    }
    // Runs whatever `done` is, so the host's cancel handler, progress bar and status are reset
    // after success, failure or cancel alike.
    m_host.setCancelHandler({});
    m_host.setProgress(0, -1);
    m_host.setStatusText(QStringLiteral("就绪"));
    m_outputting = false;
    return done;
}

bool ListService::printReport(const QString& title, const QStringList& captions, const QStringList& cells,
                              const ReportLines& lines) {
    return m_output.printReport(title, captions, cells, lines);
}

RecordSetPreview* ListService::printAll() {
    // Needs at least one row; an empty list gets a notice and no preview.
    const PagedResult* shown = m_session.result();
    if (!shown || shown->rowCount() == 0) {
        m_notices.show({QStringLiteral("没有打印内容!"), 2000, Sound::Warning});
        return nullptr;
    }
    // The preview reads its own pages; the list keeps its place.
    auto result = std::make_unique<PagedResult>(m_db);
    // Like outputWhole, it opens its own copy of the statement with the same sort, so the list
    // keeps its page; unlike outputWhole it shows no wait cursor.
    if (const db::DbStatus s = result->open(shown->statement(), shown->params()); !s) {
        m_notices.show(db::ReportError(s.error));
        return nullptr;
    }
    result->setSort(shown->sortColumn(), shown->sortOrder());
    auto* preview = new RecordSetPreview(m_settings, m_notices, m_prompts);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    // A preview that fails to open is deleted here, before it is added to any window, and null is
    // returned.
    if (!preview->open(std::move(result), m_session.title(), m_session.subtotals())) {
        delete preview;
        return nullptr;
    }
    // Null entries are previews already closed and deleted; pruning them first keeps the list from
    // growing with each run.
    m_previews.removeAll(nullptr);
    m_previews << preview;
    m_host.addSubWindow(preview);
    if (QWidget* frame = preview->parentWidget()) {
        frame->showMaximized();
    } else {
        preview->showMaximized();
    }
    return preview;
}

} // namespace lendora::reports
