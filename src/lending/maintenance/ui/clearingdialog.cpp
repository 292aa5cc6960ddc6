/*
 * Builds the clearing window as a grid with one button per clear target, each wired to clear().
 * clear() asks a first question, refuses while any other data window is open, asks a second
 * question and then runs the clearing under a wait cursor. The window counts itself on the desk
 * from construction to destruction, which is why clear() subtracts one from the desk's count.
 */
#include "lending/maintenance/ui/clearingdialog.h"

#include "lending/maintenance/ui/maintenanceprompts.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lendora::maintenance {

ClearingDialog::ClearingDialog(shell::Desk& desk, MaintenancePrompts& prompts, QWidget* parent)
    : QDialog(parent)
    , m_desk(desk)
    , m_prompts(prompts) {
    setObjectName(u"fClearData"_s);
    setWindowTitle(u"数据维护"_s);
    m_desk.windowOpened();

    auto* box = new QGroupBox(u"清空数据"_s);
    auto* grid = new QGridLayout(box);
    const QList<ClearTarget> targets = clearTargets();
    for (qsizetype i = 0; i < targets.size(); ++i) {
        const ClearTarget target = targets.at(i);
        auto* button = new QPushButton(clearCaption(target));
        button->setObjectName(u"cmdClear"_s + QString::number(i));
        button->setAutoDefault(false);
        button->setMinimumHeight(32);
        if (target == ClearTarget::All) {
            // Buttons fill two columns: index i goes to row i / 2 and column i % 2, so index 5
            // lands in row 2, column 1. The All target takes both columns of its row instead.
            grid->addWidget(button, static_cast<int>(i / 2), 0, 1, 2);
        } else {
            grid->addWidget(button, static_cast<int>(i / 2), static_cast<int>(i % 2));
        }
        connect(button, &QPushButton::clicked, this, [this, target] { clear(target); });
    }
    auto* hint = new QLabel(u"清空数据前请备份数据。清空的数据不能恢复！"_s);
    hint->setStyleSheet(u"color: red;"_s);
    auto* close = new QPushButton(u"关闭 &C"_s);
    close->setObjectName(u"cmdClose"_s);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(hint);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
}

ClearingDialog::~ClearingDialog() {
    // Pairs with windowOpened in the constructor, so the desk's count of open data windows drops
    // when the dialog goes.
    m_desk.windowClosed();
}

std::optional<ClearOutcome> ClearingDialog::clear(ClearTarget target) {
    using Icon = MaintenancePrompts::Icon;
    if (!m_prompts.askYesNo(this, clearFirstQuestion(target), Icon::Warning, true)) {
        return std::nullopt;
    }
    db::Database* db = m_desk.database();
    if (db == nullptr) {
        return std::nullopt;
    }
    // This window is a data window too: only the others count.
    const int others = m_desk.OpenWindowCount() - 1;
    // With other windows open, clearData gets their count and its message is shown as a warning.
    // The refused outcome is returned rather than nullopt, so a caller can tell a refusal from a
    // No.
    if (others > 0) {
        const ClearOutcome refused = clearData(*db, target, others);
        m_prompts.inform(this, refused.message, Icon::Warning);
        return refused;
    }
    if (!m_prompts.askYesNo(this, clearSecondQuestion(), Icon::Question, true)) {
        return std::nullopt;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ClearOutcome done = clearData(*db, target, 0);
    QApplication::restoreOverrideCursor();
    // A failed clearing shows no box; its notice, when it has one, goes to the desk instead.
    if (done.cleared) {
        m_prompts.inform(this, done.message, Icon::Information);
    } else if (!done.notice.isEmpty()) {
        m_desk.notify(done.notice);
    }
    return done;
}

} // namespace lendora::maintenance
