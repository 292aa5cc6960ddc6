/*
 * Builds the list window: a shadowed title, a count line, a read-only table on the ListSession's
 * model and a row of buttons. The output buttons only emit signals for the owner to act on;
 * paging, showing all, rows per page, choosing columns, sorting and double-clicking a row go
 * straight to the session. The session's signals refresh the labels, the paging buttons and, after
 * a rebuild, the column widths; the session in turn reads the current widths back through
 * setWidthReader. Closing resets the session and only hides the window or its MDI frame. Window
 * activation, focus on the table and the frame turning active each emit activated, so the host
 * knows which list is current.
 */
#include "lending/reports/ui/listwindow.h"

#include "lending/reports/ui/columnchooser.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace lendora::reports {

ListWindow::ListWindow(ListSession& session, ReportPrompts& prompts, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_prompts(prompts) {
    setObjectName(QStringLiteral("fPView"));
    setWindowTitle(QStringLiteral("列表查看"));
    resize(900, 600);

    // Two overlaid labels give the title its shadow.
    auto* titleBox = new QWidget(this);
    auto* titleGrid = new QGridLayout(titleBox);
    titleGrid->setContentsMargins(0, 0, 0, 0);
    m_titleShadow = new QLabel(titleBox);
    m_titleShadow->setObjectName(QStringLiteral("lblTitle1"));
    m_title = new QLabel(titleBox);
    m_title->setObjectName(QStringLiteral("lblTitle2"));
    QFont tf = font();
    tf.setPointSizeF(tf.pointSizeF() * 1.6);
    tf.setBold(true);
    // Both labels get the same font and centring so their texts overlap exactly; the opposite
    // paddings below then shift them apart diagonally.
    for (QLabel* l : {m_titleShadow, m_title}) {
        l->setFont(tf);
        l->setAlignment(Qt::AlignCenter);
    }
    m_titleShadow->setStyleSheet(QStringLiteral("color: #b0b0b0; padding: 2px 0 0 2px;"));
    m_title->setStyleSheet(QStringLiteral("color: #1c3f94; padding: 0 2px 2px 0;"));
    titleGrid->addWidget(m_titleShadow, 0, 0);
    // The same grid cell holds both labels; the title is added second, so it is painted over its
    // shadow.
    titleGrid->addWidget(m_title, 0, 0);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblCount"));

    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("Lvw"));
    m_list->setModel(session.model());
    m_list->setToolTip(QStringLiteral("提示:单击右键功能选择"));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Only one whole row at a time can be selected from the mouse.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setAlternatingRowColors(true);
    m_list->verticalHeader()->setVisible(false);
    // Rows are the font's height plus 6 pixels, so they follow the font size.
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 6);
    m_list->horizontalHeader()->setSectionsClickable(true);
    m_list->horizontalHeader()->setHighlightSections(false);
    // Watched only for FocusIn, which marks this list as the active one for the host.
    m_list->installEventFilter(this);

    auto* buttons = new QHBoxLayout;
    // autoDefault is off so Enter never presses a button; the object name is what button() looks
    // up.
    auto add = [&](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* preview = add("cmdPreview", QStringLiteral("预览 &V"));
    QPushButton* print = add("cmdPrint", QStringLiteral("打印 &P"));
    QPushButton* printAll = add("cmdPrintAll", QStringLiteral("打印全部 &A"));
    QPushButton* selected = add("cmdSelected", QStringLiteral("所选 &S"));
    QPushButton* output = add("cmdOutput", QStringLiteral("输出 &O"));
    output->setToolTip(QStringLiteral("导出到Excel等文件"));
    buttons->addSpacing(12);
    m_next = add("cmdNext", QStringLiteral("下一页 &N"));
    m_previous = add("cmdPrevious", QStringLiteral("上一页 &O"));
    QPushButton* all = add("cmdAll", QStringLiteral("全部 &L"));
    QPushButton* rows = add("cmdRows", QStringLiteral("行数 &R"));
    QPushButton* items = add("cmdItems", QStringLiteral("列表项 &I"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titleBox);
    layout->addWidget(m_count);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    connect(preview, &QPushButton::clicked, this, &ListWindow::previewRequested);
    connect(print, &QPushButton::clicked, this, &ListWindow::printRequested);
    connect(printAll, &QPushButton::clicked, this, &ListWindow::printAllRequested);
    connect(selected, &QPushButton::clicked, this, &ListWindow::selectedRequested);
    connect(output, &QPushButton::clicked, this, &ListWindow::outputRequested);
    // Another page starts at its first row, whatever the last one was scrolled to.
    connect(m_next, &QPushButton::clicked, this, [this] {
        m_session.nextPage();
        m_list->scrollToTop();
    });
    connect(m_previous, &QPushButton::clicked, this, [this] {
        m_session.previousPage();
        m_list->scrollToTop();
    });
    connect(all, &QPushButton::clicked, this, [this] { m_session.showAll(); });
    connect(rows, &QPushButton::clicked, this, &ListWindow::askRows);
    connect(items, &QPushButton::clicked, this, &ListWindow::openChooser);
    // The indicator is shown only if the session's result reports a sort column after sortBy; a
    // rebuild hides it again.
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        m_session.sortBy(section);
        if (const PagedResult* r = m_session.result(); r && r->sortColumn() >= 0) {
            m_list->horizontalHeader()->setSortIndicatorShown(true);
            m_list->horizontalHeader()->setSortIndicator(section, r->sortOrder());
        }
    });
    connect(m_list, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { m_session.showRowNotice(index.row()); });

    connect(&m_session, &ListSession::titleChanged, this, &ListWindow::updateLabels);
    connect(&m_session, &ListSession::pageChanged, this, &ListWindow::updateButtons);
    // On a rebuild the widths come from the session first, then the labels, and then activated, so
    // the host sees the new title.
    connect(&m_session, &ListSession::rebuilt, this, [this](const QList<int>& widths) {
        m_list->horizontalHeader()->setSortIndicatorShown(false);
        applyWidths(widths);
        updateLabels();
        announceActive();
    });
    // Lets the session read the widths the operator has dragged, for it to keep.
    m_session.setWidthReader([this] { return currentWidths(); });
    updateLabels();
    updateButtons();
}

QPushButton* ListWindow::button(const QString& objectName) const {
    // Null when no child button carries that object name.
    return findChild<QPushButton*>(objectName);
}

void ListWindow::updateLabels() {
    m_title->setText(m_session.titleText());
    m_titleShadow->setText(m_session.titleText());
    m_count->setText(m_session.countText());
}

void ListWindow::updateButtons() {
    m_next->setEnabled(m_session.canNext());
    m_previous->setEnabled(m_session.canPrevious());
}

// A positive width in `widths` is applied as it is; any other column is sized to its contents plus
// 16 and clamped to 60–320: 30 gives 60, 100 gives 116, 400 gives 320.
void ListWindow::applyWidths(const QList<int>& widths) {
    QHeaderView* h = m_list->horizontalHeader();
    for (int c = 0; c < h->count(); ++c) {
        if (c < widths.size() && widths.at(c) > 0) {
            h->resizeSection(c, widths.at(c));
        } else {
            // No remembered width: as wide as the title and the first rows, within reason.
            m_list->resizeColumnToContents(c);
            h->resizeSection(c, qBound(60, h->sectionSize(c) + 16, 320));
        }
    }
}

QList<int> ListWindow::currentWidths() const {
    QList<int> out;
    const QHeaderView* h = m_list->horizontalHeader();
    for (int c = 0; c < h->count(); ++c) {
        out << h->sectionSize(c);
    }
    return out;
}

// The current page size is proposed; a dismissed prompt gives no answer and changes nothing, and
// the text is handed to the session as typed.
void ListWindow::askRows() {
    const std::optional<QString> answer =
        m_prompts.askText(this, QStringLiteral("请输入列表数目:"), QString::number(m_session.pageSize()));
    if (answer) {
        m_session.answerRowsPerPage(*answer);
    }
}

void ListWindow::openChooser() {
    // Modal: the chooser works on the session and returns when it is closed.
    ColumnChooser chooser(m_session, this);
    chooser.exec();
}

void ListWindow::announceActive() {
    emit activated(m_list, m_session.title());
}

void ListWindow::closeEvent(QCloseEvent* event) {
    // The one list window is kept for the next caller: closing hides it.
    event->ignore();
    // The session is reset before hiding; ShowSqlList shows the frame again for the next
    // statement.
    m_session.resetOnHide();
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        frame->hide();
    } else {
        hide();
    }
}

bool ListWindow::event(QEvent* event) {
    // Seen when this widget is a top-level window; inside an MDI frame the watch set up in
    // showEvent does the same job.
    if (event->type() == QEvent::WindowActivate) {
        announceActive();
    }
    return QWidget::event(event);
}

void ListWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The frame exists only once the host has added the window, so the watch is set up on showing,
    // and m_watchingFrame connects it just once across repeated shows.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()); frame && !m_watchingFrame) {
        m_watchingFrame = true;
        connect(frame, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates, Qt::WindowStates now) {
            if (now & Qt::WindowActive) {
                announceActive();
            }
        });
    }
}

bool ListWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::FocusIn) {
        announceActive();
    }
    // The event always goes on; the filter only observes.
    return QWidget::eventFilter(watched, event);
}

} // namespace lendora::reports
