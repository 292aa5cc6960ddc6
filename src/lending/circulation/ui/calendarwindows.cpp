/*
 * Three circulation windows, each built on its own service. fCalendar edits the opening calendar
 * and rereads it from the service after every change, so the month view, weekly boxes and closure
 * list always show what is stored. fExtend moves the due dates of open loans in a date range and
 * keeps a history of runs; its run button is enabled only by a preview that would move something,
 * and any change to the request disables it again. fNotices builds the overdue slips for a day;
 * printing, PDF and the list all use the HTML and day kept by the last make, and changing the day
 * disables them until the next make.
 */
#include "lending/circulation/ui/calendarwindows.h"

#include "lending/circulation/circulation.h"
#include "lending/circulation/noticepdf.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace lendora::circulation {

namespace {

// All three windows share this date box so dates are shown and typed as yyyy-MM-dd, with a popup
// calendar.
QDateEdit* dateBox(const QString& name, const QDate& day, QWidget* parent) {
    auto* box = new QDateEdit(day, parent);
    box->setObjectName(name);
    box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    box->setCalendarPopup(true);
    return box;
}

QPushButton* button(const QString& name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

// The distinct values of a reader column, for the filters; "全部" first.
void fillChoices(db::Database& db, QComboBox* box, const QString& sql) {
    // The 全部 entry carries an empty string as its data; the extension request passes that on, and
    // the run history shows an empty filter as 全部.
    box->addItem(QStringLiteral("全部"), QString());
    db::Query q(db, sql);
    // On a failed query the box offers only 全部 and no error is shown.
    if (!q.exec()) {
        return;
    }
    while (q.next()) {
        const QString value = q.value(0).toString().trimmed();
        // Values that are blank after trimming are skipped, and findData drops repeats, so "一班"
        // and "一班 " give one entry.
        if (!value.isEmpty() && box->findData(value) < 0) {
            box->addItem(value, value);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------

fCalendar::fCalendar(db::Database& db, const Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_service(db) {
    setObjectName(QStringLiteral("fCalendar"));
    setWindowTitle(QStringLiteral("开馆日历"));
    auto* layout = new QHBoxLayout(this);

    auto* left = new QVBoxLayout;
    m_month = new QCalendarWidget(this);
    m_month->setObjectName(QStringLiteral("calMonth"));
    m_month->setFirstDayOfWeek(Qt::Monday);
    m_month->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_month->setGridVisible(true);
    // The month view opens on the clock's today, not the system date.
    m_month->setSelectedDate(clock.today());
    m_month->setMinimumSize(420, 300);
    left->addWidget(new QLabel(QStringLiteral("单击日期可在开馆与闭馆之间切换（红色为闭馆日）："), this));
    left->addWidget(m_month, 1);

    auto* weekly = new QGroupBox(QStringLiteral("每周闭馆日"), this);
    auto* weeklyLayout = new QHBoxLayout(weekly);
    // Box d sits at index d - 1 of m_weekly; reload and saveRules both index it that way.
    for (int d = 1; d <= 7; ++d) {
        auto* box = new QCheckBox(QStringLiteral("星期") + weekdayName(d), weekly);
        box->setObjectName(QStringLiteral("cekWeek%1").arg(d));
        weeklyLayout->addWidget(box);
        m_weekly << box;
    }
    left->addWidget(weekly);

    auto* rules = new QGroupBox(QStringLiteral("规则"), this);
    auto* rulesLayout = new QFormLayout(rules);
    m_dueRule = new QComboBox(rules);
    m_dueRule->setObjectName(QStringLiteral("cboDueRule"));
    // The item order is the mapping: index 0 means move to the next open day, index 1 means keep
    // the date. reload and saveRules translate by index.
    m_dueRule->addItems({QStringLiteral("顺延到下一个开馆日"), QStringLiteral("保持原应还日期")});
    m_fineDays = new QComboBox(rules);
    m_fineDays->setObjectName(QStringLiteral("cboFineDays"));
    // Index 0 counts only open days and index 1 counts calendar days, translated the same way.
    m_fineDays->addItems({QStringLiteral("只计开馆日"), QStringLiteral("按日历天数计")});
    rulesLayout->addRow(QStringLiteral("应还日期遇闭馆日："), m_dueRule);
    rulesLayout->addRow(QStringLiteral("超期天数："), m_fineDays);
    auto* saveRules = button(QStringLiteral("cmdSaveRules"), QStringLiteral("保存规则"), rules);
    rulesLayout->addRow(QString(), saveRules);
    left->addWidget(rules);
    layout->addLayout(left, 3);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("闭馆日期（节假日、寒暑假）："), this));
    m_ranges = new QTreeWidget(this);
    m_ranges->setObjectName(QStringLiteral("lstRanges"));
    m_ranges->setRootIsDecorated(false);
    m_ranges->setHeaderLabels(
        {QStringLiteral("名称"), QStringLiteral("开始日期"), QStringLiteral("结束日期"), QStringLiteral("天数")});
    m_ranges->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    right->addWidget(m_ranges, 1);
    auto* form = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("txtName"));
    m_name->setMaxLength(100);
    m_name->setPlaceholderText(QStringLiteral("如：寒假、国庆节"));
    m_from = dateBox(QStringLiteral("dtpFrom"), clock.today(), this);
    m_to = dateBox(QStringLiteral("dtpTo"), clock.today(), this);
    form->addRow(QStringLiteral("名称："), m_name);
    form->addRow(QStringLiteral("开始日期："), m_from);
    form->addRow(QStringLiteral("结束日期："), m_to);
    right->addLayout(form);
    auto* actions = new QHBoxLayout;
    auto* close = button(QStringLiteral("cmdClose"), QStringLiteral("设为闭馆"), this);
    auto* open = button(QStringLiteral("cmdOpen"), QStringLiteral("设为开馆"), this);
    auto* remove = button(QStringLiteral("cmdDel"), QStringLiteral("删除选定"), this);
    auto* exit = button(QStringLiteral("cmdExit"), QStringLiteral("退出"), this);
    for (QPushButton* b : {close, open, remove, exit}) {
        actions->addWidget(b);
    }
    right->addLayout(actions);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setWordWrap(true);
    right->addWidget(m_status);
    layout->addLayout(right, 2);

    connect(m_month, &QCalendarWidget::clicked, this, &fCalendar::toggleDay);
    // Day formats are set only around the month shown, so turning the page needs a repaint.
    connect(m_month, &QCalendarWidget::currentPageChanged, this, [this] { paintMonth(); });
    connect(saveRules, &QPushButton::clicked, this, &fCalendar::saveRules);
    connect(close, &QPushButton::clicked, this, &fCalendar::closeRange);
    connect(open, &QPushButton::clicked, this, &fCalendar::openRange);
    connect(remove, &QPushButton::clicked, this, &fCalendar::removeSelected);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    // Called last because reload writes to every widget built above.
    reload();
}

void fCalendar::reload() {
    db::DbResult<Calendar> loaded = m_service.load();
    // On a load failure the previous calendar and widgets stay as they were; only the status shows
    // the error.
    if (!loaded) {
        m_status->setText(loaded.error().description);
        return;
    }
    m_calendar = loaded.take();
    for (int d = 1; d <= 7; ++d) {
        m_weekly.at(d - 1)->setChecked(m_calendar.weeklyClosed().contains(d));
    }
    m_dueRule->setCurrentIndex(m_calendar.dueRule() == DueOnClosedDay::Keep ? 1 : 0);
    m_fineDays->setCurrentIndex(m_calendar.fineDays() == FineDays::CalendarDays ? 1 : 0);
    m_ranges->clear();
    for (const ClosedSpan& s : m_calendar.closures()) {
        auto* item =
            new QTreeWidgetItem(QStringList{s.name.isEmpty() ? QStringLiteral("闭馆") : s.name, formatDate(s.first),
                                            formatDate(s.last), QString::number(s.first.daysTo(s.last) + 1)});
        // The closure id is kept in the row so removeSelected can name it to the service.
        item->setData(0, Qt::UserRole, s.id);
        m_ranges->addTopLevelItem(item);
    }
    paintMonth();
}

void fCalendar::paintMonth() {
    // Every format is cleared first; otherwise a day that was reopened would keep its red.
    m_month->setDateTextFormat(QDate(), QTextCharFormat()); // clears every day's format
    const QDate first(m_month->yearShown(), m_month->monthShown(), 1);
    QTextCharFormat closed;
    closed.setBackground(QColor(0xf4, 0xc2, 0xc2));
    closed.setForeground(QColor(0xa0, 0x00, 0x00));
    QTextCharFormat opened;
    opened.setBackground(QColor(0xc8, 0xe6, 0xc9));
    // The weeks around the month the view also shows.
    for (QDate d = first.addDays(-7); d < first.addMonths(1).addDays(14); d = d.addDays(1)) {
        // Closed days get red with the reason as a tooltip. Open days listed in openedDays get
        // green. Days open under the ordinary rules keep no format.
        if (!m_calendar.isOpen(d)) {
            QTextCharFormat f = closed;
            f.setToolTip(m_calendar.closedReason(d));
            m_month->setDateTextFormat(d, f);
        } else if (m_calendar.openedDays().contains(d)) {
            QTextCharFormat f = opened;
            f.setToolTip(QStringLiteral("调休开馆"));
            m_month->setDateTextFormat(d, f);
        }
    }
}

void fCalendar::report(const CalendarService::Change& change) {
    // The calendar is reloaded whether or not the change succeeded, so the widgets go back to the
    // stored state after a refusal too.
    m_status->setText(change ? QStringLiteral("已保存。") : change.error);
    reload();
}

void fCalendar::toggleDay(const QDate& day) {
    // Read before the toggle because reload inside report replaces m_calendar with the new state.
    const bool wasOpen = m_calendar.isOpen(day);
    const CalendarService::Change change = m_service.toggle(day);
    report(change);
    if (change) {
        // On success this message replaces the 已保存 that report just set.
        m_status->setText(QStringLiteral("%1 已设为%2。")
                              .arg(formatDate(day), wasOpen ? QStringLiteral("闭馆") : QStringLiteral("开馆")));
    }
}

void fCalendar::saveRules() {
    QSet<int> weekly;
    for (int d = 1; d <= 7; ++d) {
        if (m_weekly.at(d - 1)->isChecked()) {
            weekly.insert(d);
        }
    }
    // The weekly closures are saved first. The rules are written only if that succeeded, and the
    // first error is what is reported.
    CalendarService::Change change = m_service.setWeeklyClosed(weekly);
    if (change) {
        change =
            m_service.setRules(m_dueRule->currentIndex() == 1 ? DueOnClosedDay::Keep : DueOnClosedDay::MoveToOpenDay,
                               m_fineDays->currentIndex() == 1 ? FineDays::CalendarDays : FineDays::OpenDays);
    }
    report(change);
}

void fCalendar::closeRange() {
    // The dates go to the service as the boxes hold them, with the name as typed.
    report(m_service.close(m_from->date(), m_to->date(), m_name->text()));
}

void fCalendar::openRange() {
    report(m_service.open(m_from->date(), m_to->date()));
}

void fCalendar::removeSelected() {
    QTreeWidgetItem* item = m_ranges->currentItem();
    // Without a selection nothing is sent to the service and the calendar is not reloaded.
    if (!item) {
        m_status->setText(QStringLiteral("请先选择要删除的闭馆日期！"));
        return;
    }
    report(m_service.removeClosure(item->data(0, Qt::UserRole).toLongLong()));
}

// ---------------------------------------------------------------------------------------------

fExtend::fExtend(db::Database& db, const Clock& clock, std::function<QString()> operatorName, ShowList showList,
                 QWidget* parent)
    : QWidget(parent)
    , m_db(db)
    , m_service(db, clock)
    , m_operatorName(std::move(operatorName))
    , m_showList(std::move(showList)) {
    setObjectName(QStringLiteral("fExtend"));
    setWindowTitle(QStringLiteral("假期顺延"));
    setMinimumSize(760, 520);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("把应还日期在以下范围内的未归还书刊顺延"), this);
    auto* form = new QFormLayout(group);
    // Default request: loans due from today to a month ahead move to two months ahead.
    const QDate today = clock.today();
    m_dueFrom = dateBox(QStringLiteral("dtpDueFrom"), today, group);
    m_dueTo = dateBox(QStringLiteral("dtpDueTo"), today.addMonths(1), group);
    m_newDue = dateBox(QStringLiteral("dtpNewDue"), today.addMonths(2), group);
    m_type = new QComboBox(group);
    m_type->setObjectName(QStringLiteral("cboType"));
    fillChoices(db, m_type, QStringLiteral("SELECT 类型名称 FROM 读者类型 ORDER BY 类型名称"));
    m_department = new QComboBox(group);
    m_department->setObjectName(QStringLiteral("cboDepartment"));
    fillChoices(db, m_department,
                QStringLiteral("SELECT DISTINCT 部门 FROM 读者资料 WHERE 部门 IS NOT NULL ORDER BY 部门"));
    form->addRow(QStringLiteral("应还日期从："), m_dueFrom);
    form->addRow(QStringLiteral("到："), m_dueTo);
    form->addRow(QStringLiteral("顺延后的应还日期："), m_newDue);
    form->addRow(QStringLiteral("读者类型："), m_type);
    form->addRow(QStringLiteral("部门（班级）："), m_department);
    layout->addWidget(group);

    auto* actions = new QHBoxLayout;
    auto* preview = button(QStringLiteral("cmdPreview"), QStringLiteral("预览"), this);
    m_extend = button(QStringLiteral("cmdExtend"), QStringLiteral("顺延"), this);
    // Disabled until a preview shows that the request would move at least one loan.
    m_extend->setEnabled(false);
    actions->addWidget(preview);
    actions->addWidget(m_extend);
    actions->addStretch(1);
    layout->addLayout(actions);
    m_summary = new QLabel(QStringLiteral("先预览，确认后再顺延。"), this);
    m_summary->setObjectName(QStringLiteral("lblSummary"));
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);

    layout->addWidget(new QLabel(QStringLiteral("顺延记录："), this));
    m_runs = new QTreeWidget(this);
    m_runs->setObjectName(QStringLiteral("lstRuns"));
    m_runs->setRootIsDecorated(false);
    m_runs->setHeaderLabels({QStringLiteral("时间"), QStringLiteral("操作员"), QStringLiteral("原应还日期"),
                             QStringLiteral("新应还日期"), QStringLiteral("读者类型"), QStringLiteral("部门"),
                             QStringLiteral("书籍"), QStringLiteral("期刊")});
    m_runs->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(m_runs, 1);
    auto* bottom = new QHBoxLayout;
    auto* list = button(QStringLiteral("cmdList"), QStringLiteral("明细列表/打印"), this);
    auto* exit = button(QStringLiteral("cmdExit"), QStringLiteral("退出"), this);
    bottom->addStretch(1);
    bottom->addWidget(list);
    bottom->addWidget(exit);
    layout->addLayout(bottom);

    connect(preview, &QPushButton::clicked, this, &fExtend::preview);
    connect(m_extend, &QPushButton::clicked, this, &fExtend::extend);
    connect(list, &QPushButton::clicked, this, &fExtend::listSelectedRun);
    connect(m_runs, &QTreeWidget::itemDoubleClicked, this, &fExtend::listSelectedRun);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    // A changed request needs a new preview before it is run.
    for (QDateEdit* box : {m_dueFrom, m_dueTo, m_newDue}) {
        connect(box, &QDateEdit::dateChanged, this, [this] { m_extend->setEnabled(false); });
    }
    for (QComboBox* box : {m_type, m_department}) {
        connect(box, &QComboBox::currentIndexChanged, this, [this] { m_extend->setEnabled(false); });
    }
    reloadRuns();
}

ExtensionRequest fExtend::request() const {
    // An empty data value (the 全部 entry) is passed as the filter for reader type or department.
    return {m_dueFrom->date(), m_dueTo->date(), m_newDue->date(), m_type->currentData().toString(),
            m_department->currentData().toString()};
}

void fExtend::preview() {
    const ExtensionOutcome o = m_service.preview(request());
    m_summary->setText(o ? o.summary : o.error);
    // Enabled only when the preview succeeded and would move at least one loan.
    m_extend->setEnabled(o && o.moved() > 0);
}

void fExtend::extend() {
    // Without an operator-name callback, the run is recorded with an empty operator.
    const ExtensionOutcome o = m_service.extend(request(), m_operatorName ? m_operatorName() : QString());
    m_summary->setText(o ? o.summary : o.error);
    // Disabled after every run, so repeating a request needs a fresh preview.
    m_extend->setEnabled(false);
    reloadRuns();
    // After a run that moved loans, the history's top row is selected so 明细列表 can be used straight
    // away.
    if (o && o.moved() > 0 && m_runs->topLevelItemCount() > 0) {
        m_runs->setCurrentItem(m_runs->topLevelItem(0));
    }
}

void fExtend::reloadRuns() {
    m_runs->clear();
    db::DbResult<QList<ExtensionRun>> runs = m_service.runs();
    if (!runs) {
        // On a failure the history stays empty and the error replaces the summary.
        m_summary->setText(runs.error().description);
        return;
    }
    for (const ExtensionRun& r : runs.value()) {
        auto* item = new QTreeWidgetItem(
            QStringList{r.doneAt.toString(QStringLiteral("yyyy-MM-dd hh:mm")), r.operatorName,
                        formatDate(r.request.dueFrom) + QStringLiteral(" 至 ") + formatDate(r.request.dueTo),
                        formatDate(r.request.newDue),
                        r.request.readerType.isEmpty() ? QStringLiteral("全部") : r.request.readerType,
                        r.request.department.isEmpty() ? QStringLiteral("全部") : r.request.department,
                        QString::number(r.books), QString::number(r.periodicals)});
        // The run's key is kept in the row; listSelectedRun binds it into the loans statement.
        item->setData(0, Qt::UserRole, r.key);
        m_runs->addTopLevelItem(item);
    }
}

void fExtend::listSelectedRun() {
    QTreeWidgetItem* item = m_runs->currentItem();
    if (!item) {
        m_summary->setText(QStringLiteral("请先选择一次顺延记录！"));
        return;
    }
    if (m_showList) {
        // The list window runs the service's statement with the run's key as its only bind value;
        // the title carries the run's time from column 0.
        m_showList(DueExtensionService::loansStatement(), QStringLiteral("假期顺延明细 ") + item->text(0),
                   {item->data(0, Qt::UserRole)});
    }
}

// ---------------------------------------------------------------------------------------------

fNotices::fNotices(db::Database& db, const Clock& clock, ShowList showList, QWidget* parent)
    : QWidget(parent)
    , m_service(db)
    , m_showList(std::move(showList)) {
    setObjectName(QStringLiteral("fNotices"));
    setWindowTitle(QStringLiteral("催还单"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_day = dateBox(QStringLiteral("dtpDay"), clock.today(), this);
    auto* make = button(QStringLiteral("cmdMake"), QStringLiteral("生成"), this);
    top->addWidget(new QLabel(QStringLiteral("截至日期："), this));
    top->addWidget(m_day);
    top->addWidget(make);
    top->addStretch(1);
    layout->addLayout(top);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("lblSummary"));
    layout->addWidget(m_summary);
    m_preview = new QTextBrowser(this);
    m_preview->setObjectName(QStringLiteral("txtPreview"));
    m_preview->setMinimumSize(640, 420);
    layout->addWidget(m_preview, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* preview = button(QStringLiteral("cmdPreview"), QStringLiteral("打印预览"), this);
    auto* print = button(QStringLiteral("cmdPrint"), QStringLiteral("打印"), this);
    auto* pdf = button(QStringLiteral("cmdPdf"), QStringLiteral("输出PDF"), this);
    auto* list = button(QStringLiteral("cmdList"), QStringLiteral("列表"), this);
    auto* exit = button(QStringLiteral("cmdExit"), QStringLiteral("退出"), this);
    // Kept together so make can enable them, and a day change can disable them, as one group.
    m_outputs = {preview, print, pdf, list};
    for (QPushButton* b : {preview, print, pdf, list, exit}) {
        bottom->addWidget(b);
    }
    layout->addLayout(bottom);
    for (QPushButton* b : std::as_const(m_outputs)) {
        b->setEnabled(false);
    }
    connect(make, &QPushButton::clicked, this, &fNotices::make);
    connect(preview, &QPushButton::clicked, this, &fNotices::printPreview);
    connect(print, &QPushButton::clicked, this, &fNotices::print);
    connect(pdf, &QPushButton::clicked, this, &fNotices::savePdf);
    connect(list, &QPushButton::clicked, this, &fNotices::showInList);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    // A changed day disables every output, so none can print slips for a day other than m_madeFor.
    connect(m_day, &QDateEdit::dateChanged, this, [this] {
        for (QPushButton* b : std::as_const(m_outputs)) {
            b->setEnabled(false);
        }
    });
}

void fNotices::make() {
    const QDate day = m_day->date();
    // Replaces any notices kept before for this day, so the list window matches these slips.
    db::DbResult<QList<ReaderNotice>> notices = m_service.collectAndKeep(day);
    if (!notices) {
        m_summary->setText(notices.error().description);
        return;
    }
    // Totals the items over all readers: three readers with 2, 1 and 4 items give 读者3人，书刊7册.
    qsizetype items = 0;
    for (const ReaderNotice& n : notices.value()) {
        items += n.items.size();
    }
    // Every output uses m_madeFor and m_html, which change only here.
    m_madeFor = day;
    m_html = noticesHtml(notices.value(), day);
    m_preview->setHtml(m_html);
    m_summary->setText(QStringLiteral("截至%1逾期未还：读者%2人，书刊%3册。")
                           .arg(formatDate(day))
                           .arg(notices.value().size())
                           .arg(items));
    for (QPushButton* b : std::as_const(m_outputs)) {
        b->setEnabled(true);
    }
}

void fNotices::printPreview() {
    QPrinter printer;
    QPrintPreviewDialog dialog(&printer, this);
    // Each paint request lays out a fresh document from m_html, so the preview matches what print
    // and PDF produce.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) {
        QTextDocument document;
        layOutNotices(document, m_html);
        document.print(p);
    });
    dialog.exec();
}

void fNotices::print() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    // A cancelled dialog prints nothing.
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    QTextDocument document;
    layOutNotices(document, m_html);
    document.print(&printer);
}

void fNotices::savePdf() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("输出PDF"),
                                                      QStringLiteral("催还单%1.pdf").arg(formatDate(m_madeFor)),
                                                      QStringLiteral("PDF文件 (*.pdf)"));
    // A cancelled save dialog leaves the summary unchanged.
    if (path.isEmpty()) {
        return;
    }
    QString error;
    // The status shows the path written, or the error that writeNoticesPdf filled in.
    m_summary->setText(writeNoticesPdf(m_html, QStringLiteral("催还单"), path, &error)
                           ? QStringLiteral("已输出到%1。").arg(path)
                           : error);
}

void fNotices::showInList() {
    if (m_showList) {
        m_showList(OverdueNoticeService::listStatement(), QStringLiteral("催还单 ") + formatDate(m_madeFor),
                   {m_madeFor, m_madeFor.addDays(1)});
    }
}

} // namespace lendora::circulation
