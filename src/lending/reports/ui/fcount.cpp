#include "lending/reports/ui/fcount.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lendora::reports {

StatisticsWindow::StatisticsWindow(const Services& services, const QString& objectName, const QString& caption,
                                   bool withAll, QWidget* parent)
    : QWidget(parent)
    , m_services(services) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    auto* frame = new QGroupBox(QStringLiteral("日期范围"), this);
    auto* grid = new QGridLayout(frame);
    m_options = new QButtonGroup(this);
    QStringList names{QStringLiteral("自定义"), QStringLiteral("本月"), QStringLiteral("本季"), QStringLiteral("本年")};
    if (withAll) {
        names << QStringLiteral("全部");
    }
    auto* options = new QHBoxLayout;
    for (int i = 0; i < names.size(); ++i) {
        auto* option = new QRadioButton(names.at(i), frame);
        option->setObjectName(QStringLiteral("opt") + QString::number(i));
        m_options->addButton(option, i);
        options->addWidget(option);
    }
    grid->addLayout(options, 0, 0, 1, 4);
    const auto picker = [frame](const QString& name) {
        auto* edit = new QDateTimeEdit(frame);
        edit->setObjectName(name);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        edit->setCalendarPopup(true);
        return edit;
    };
    m_start = picker(QStringLiteral("dtpStart"));
    m_end = picker(QStringLiteral("dtpEnd"));
    grid->addWidget(new QLabel(QStringLiteral("开始:"), frame), 1, 0, Qt::AlignRight);
    grid->addWidget(m_start, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("结束:"), frame), 1, 2, Qt::AlignRight);
    grid->addWidget(m_end, 1, 3);
    layout->addWidget(frame);
    m_extras = new QVBoxLayout;
    layout->addLayout(m_extras);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* run = new QPushButton(QStringLiteral("统计 &C"), this);
    run->setObjectName(QStringLiteral("cmdCount"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    buttons->addWidget(run);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    layout->addStretch();

    const QDateTime now = services.clock.now();
    m_start->setDateTime(QDateTime(now.date(), QTime(0, 0)));
    m_end->setDateTime(QDateTime(now.date(), QTime(now.time().hour(), now.time().minute())));
    m_options->button(0)->setChecked(true);

    connect(m_options, &QButtonGroup::idClicked, this, [this](int id) { chooseRange(static_cast<RangeOption>(id)); });
    for (QDateTimeEdit* edit : {m_start, m_end}) {
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this] {
            if (!m_setting) {
                m_options->button(0)->setChecked(true);
            }
        });
    }
    connect(run, &QPushButton::clicked, this, [this] { count(); });
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
}

StatisticsWindow::~StatisticsWindow() = default;

void StatisticsWindow::chooseRange(RangeOption option) {
    m_options->button(static_cast<int>(option))->setChecked(true);
    if (option == RangeOption::Custom) {
        return;
    }
    const StatisticsRange r = statisticsRange(option, m_services.clock.now());
    m_setting = true;
    m_start->setDateTime(r.start);
    m_end->setDateTime(r.end);
    m_setting = false;
}

StatisticsRange StatisticsWindow::range() const {
    return {m_start->dateTime(), m_end->dateTime()};
}

bool StatisticsWindow::count() {
    db::DbResult<StatisticsReport> report = [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        db::DbResult<StatisticsReport> r = compute();
        QApplication::restoreOverrideCursor();
        return r;
    }();
    if (!report) {
        m_services.notices.show(db::ReportError(report.error()));
        return false;
    }
    return m_services.lists.printReport(report.value());
}

fCount::fCount(const Services& services, QWidget* parent)
    : StatisticsWindow(services, QStringLiteral("fCount"), QStringLiteral("借阅统计报表"), false, parent) {}

db::DbResult<StatisticsReport> fCount::compute() {
    return loanStatistics(services().db, range(), services().operatorName, services().clock.today());
}

fCountFLTJ::fCountFLTJ(const Services& services, QWidget* parent)
    : StatisticsWindow(services, QStringLiteral("fCountFLTJ"), QStringLiteral("图书分类统计"), true, parent) {
    m_names = new QCheckBox(QStringLiteral("显示中文分类名称（将占用大量的报表空间）"), this);
    m_names->setObjectName(QStringLiteral("chkMC"));
    extras()->addWidget(m_names);
}

db::DbResult<StatisticsReport> fCountFLTJ::compute() {
    return classStatistics(services().db, range(), m_names->isChecked(), services().operatorName,
                           services().clock.today());
}

} // namespace lendora::reports
