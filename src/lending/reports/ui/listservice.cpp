#include "lending/reports/ui/listservice.h"

#include "lending/reports/ui/fpview.h"
#include "lending/reports/ui/frsprv.h"

#include <QApplication>
#include <QTableView>

namespace lendora::reports {

namespace {

// The hourglass while a statement runs.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    Q_DISABLE_COPY_MOVE(WaitCursor)
};

} // namespace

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
    for (const QPointer<fRsPrv>& preview : std::as_const(m_previews)) {
        delete preview.data();
    }
    delete m_window.data();
}

fPView* ListService::listWindow() {
    if (m_window) {
        return m_window;
    }
    m_window = new fPView(m_session, m_prompts);
    connect(m_window, &fPView::activated, this,
            [this](QAbstractItemView* list, const QString& title) { m_host.setActiveList(list, title); });
    connect(m_window, &fPView::previewRequested, this, [this] { previewList(m_window->list(), m_session.title()); });
    connect(m_window, &fPView::printRequested, this, [this] { printList(m_window->list(), m_session.title()); });
    connect(m_window, &fPView::selectedRequested, this, [this] {
        m_output.setOperatorName(m_host.operatorName());
        m_output.printSelected(m_window->list(), m_session.title(), m_window);
    });
    connect(m_window, &fPView::outputRequested, this, [this] { exportList(m_window->list(), m_session.title()); });
    connect(m_window, &fPView::printAllRequested, this, [this] { printAll(); });
    m_host.addSubWindow(m_window);
    m_windowFrame = m_window->parentWidget();
    return m_window;
}

QWidget* ListService::ShowSqlList(const QString& statement, const QString& title, const QVariantList& params) {
    fPView* window = listWindow();
    {
        WaitCursor wait;
        if (!m_session.showStatement(statement, title, params)) {
            m_host.setStatusText(QStringLiteral("就绪"));
            m_host.setProgress(0, -1);
            return nullptr;
        }
    }
    if (m_windowFrame) {
        m_windowFrame->show();
    }
    window->show();
    window->raise();
    window->list()->setFocus();
    window->announceActive();
    return window;
}

bool ListService::previewList(QAbstractItemView* list, const QString& title) {
    m_output.setOperatorName(m_host.operatorName());
    return m_output.previewList(list, title, list ? list->window() : nullptr);
}

bool ListService::printList(QAbstractItemView* list, const QString& title) {
    m_output.setOperatorName(m_host.operatorName());
    return m_output.printList(list, title, list ? list->window() : nullptr);
}

bool ListService::exportList(QAbstractItemView* list, const QString& title) {
    m_output.setOperatorName(m_host.operatorName());
    return m_output.exportList(list, title, list ? list->window() : nullptr);
}

bool ListService::printReport(const QString& title, const QStringList& captions, const QStringList& cells) {
    return m_output.printReport(title, captions, cells);
}

fRsPrv* ListService::printAll() {
    const PagedResult* shown = m_session.result();
    if (!shown || shown->rowCount() == 0) {
        m_notices.show({QStringLiteral("没有打印内容!"), 2000, Sound::Warning});
        return nullptr;
    }
    // The preview reads its own pages; the list keeps its place.
    auto result = std::make_unique<PagedResult>(m_db);
    if (const db::DbStatus s = result->open(shown->statement(), shown->params()); !s) {
        m_notices.show(db::ReportError(s.error));
        return nullptr;
    }
    result->setSort(shown->sortColumn(), shown->sortOrder());
    auto* preview = new fRsPrv(m_settings, m_notices, m_prompts);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    if (!preview->open(std::move(result), m_session.title(), m_session.subtotals())) {
        delete preview;
        return nullptr;
    }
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
