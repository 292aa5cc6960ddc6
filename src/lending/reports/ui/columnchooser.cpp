/*
 * A dialog for the list window that lets the user tick which result columns show and whether the
 * first column shows serial numbers. It makes one checkable row for each column of the session's
 * current result and takes its first ticks from the session's visibility. output() writes the
 * ticks and the serial box back to the session and then rebuilds the list. "保存 &S" and "获取 &G"
 * pass the ticks to and from the session's stored column choice, and "确定 &O" is output() followed
 * by closing.
 */
#include "lending/reports/ui/columnchooser.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace lendora::reports {

ColumnChooser::ColumnChooser(ListSession& session, QWidget* parent)
    : QDialog(parent)
    , m_session(session) {
    setObjectName(QStringLiteral("fToList"));
    setWindowTitle(QStringLiteral("输出列表项"));
    m_columns = new QListWidget(this);
    m_columns->setObjectName(QStringLiteral("lstColumns"));
    // With no result yet the list stays empty, so ticks() returns an empty list and setTicks()
    // changes nothing.
    if (const PagedResult* r = session.result()) {
        for (const ResultColumn& c : r->columns()) {
            auto* item = new QListWidgetItem(c.name, m_columns);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        }
    }
    // This must come after the rows exist, because setTicks() only touches rows already in the
    // list.
    setTicks(session.visibility());
    m_serial = new QCheckBox(QStringLiteral("第1列显示序号。"), this);
    m_serial->setObjectName(QStringLiteral("cekXuHao"));
    m_serial->setChecked(session.serialNumbers());

    auto* grid = new QGridLayout;
    auto add = [&](const char* name, const QString& text, int row, int col) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        grid->addWidget(b, row, col);
        return b;
    };
    QPushButton* out = add("cmdOutput", QStringLiteral("输出 &T"), 0, 0);
    QPushButton* ok = add("cmdOK", QStringLiteral("确定 &O"), 0, 1);
    QPushButton* none = add("cmdNone", QStringLiteral("重选 &R"), 1, 0);
    QPushButton* all = add("cmdAll", QStringLiteral("全选 &A"), 1, 1);
    QPushButton* save = add("cmdSave", QStringLiteral("保存 &S"), 2, 0);
    QPushButton* get = add("cmdGet", QStringLiteral("获取 &G"), 2, 1);
    QPushButton* close = add("cmdClose", QStringLiteral("关闭 &C"), 3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_columns, 1);
    layout->addWidget(m_serial);
    layout->addLayout(grid);

    connect(out, &QPushButton::clicked, this, &ColumnChooser::output);
    // The ticks are applied before accept() closes the dialog, so the list is rebuilt even when
    // the dialog is dismissed this way.
    connect(ok, &QPushButton::clicked, this, [this] {
        output();
        accept();
    });
    // Clearing and ticking everything build a list exactly as long as the column count, so every
    // row gets an explicit state.
    connect(none, &QPushButton::clicked, this, [this] { setTicks(QList<bool>(m_columns->count(), false)); });
    connect(all, &QPushButton::clicked, this, [this] { setTicks(QList<bool>(m_columns->count(), true)); });
    connect(save, &QPushButton::clicked, this, [this] { m_session.saveColumnChoice(ticks()); });
    connect(get, &QPushButton::clicked, this, [this] { setTicks(m_session.loadColumnChoice()); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

QList<bool> ColumnChooser::ticks() const {
    QList<bool> out;
    for (int i = 0; i < m_columns->count(); ++i) {
        out << (m_columns->item(i)->checkState() == Qt::Checked);
    }
    return out;
}

void ColumnChooser::setTicks(const QList<bool>& ticks) {
    for (int i = 0; i < m_columns->count(); ++i) {
        // A missing entry counts as ticked. For example, 3 stored ticks with 5 columns leave
        // columns 3 and 4 ticked, so a short or empty stored choice never hides the extra columns.
        m_columns->item(i)->setCheckState(i >= ticks.size() || ticks.at(i) ? Qt::Checked : Qt::Unchecked);
    }
}

void ColumnChooser::output() {
    m_session.setVisibility(ticks());
    m_session.setSerialNumbers(m_serial->isChecked());
    m_session.rebuild();
}

} // namespace lendora::reports
