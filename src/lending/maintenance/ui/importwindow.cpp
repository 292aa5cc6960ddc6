/*
 * Lays out the Excel import window and drives it through a fixed order. Opening a workbook reads
 * its first sheet, whose header names fill the source list, and a chosen target table fills the
 * target list. The rows can then be previewed, and runImport reads the sheet again and hands it to
 * importSheet with the number widths from the desk's options. During the import every control is
 * disabled and a wait cursor is pushed, while WindowImportPrompts answers the import's questions
 * with boxes and shows its progress on the blue label. The window counts as an open data window
 * from construction to destruction.
 */
#include "lending/maintenance/ui/importwindow.h"

#include "db/dberror.h"
#include "db/schema.h"
#include "lending/maintenance/ui/maintenanceprompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lendora::maintenance {

namespace {

// The window's answers to the import: boxes for the questions, the blue label for the progress.
class WindowImportPrompts final : public ImportPrompts {
public:
    // The timer starts here, so the first progress text is painted only after 150 ms, unless it is
    // already the last row.
    WindowImportPrompts(QWidget* owner, MaintenancePrompts& prompts, QLabel* label)
        : m_owner(owner)
        , m_prompts(prompts)
        , m_label(label) {
        m_shown.start();
    }
    bool warnDuplicate(const QString& text) override {
        // The import runs under the wait cursor pushed by setBusy. changeOverrideCursor swaps the
        // top of the cursor stack instead of pushing, so the box gets an arrow and the single
        // restore in setBusy(false) still balances.
        QApplication::changeOverrideCursor(Qt::ArrowCursor);
        const bool ok = m_prompts.askOkCancel(m_owner, text);
        QApplication::changeOverrideCursor(Qt::WaitCursor);
        return ok;
    }
    void progress(const QString& text, int imported, int total) override {
        // The label follows every row; painting it is what costs, so the screen catches up a few
        // times a second and at the end.
        if (m_shown.elapsed() >= 150 || imported == total) {
            m_label->setText(text);
            // Only painting and other non-input events are processed; clicks and keys wait until
            // the import returns.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            m_shown.restart();
        }
        // The latest text is kept even when it is not painted, so confirm can put up the final
        // count that the 150 ms throttle may have skipped.
        m_lastText = text;
    }
    bool confirm(const QString& text) override {
        m_label->setText(m_lastText);
        QApplication::changeOverrideCursor(Qt::ArrowCursor);
        // Yes is the default button here, unlike the other Yes/No questions of these windows,
        // which make No the default.
        const bool yes = m_prompts.askYesNo(m_owner, text, MaintenancePrompts::Icon::Question, false);
        QApplication::changeOverrideCursor(Qt::WaitCursor);
        return yes;
    }

private:
    QWidget* m_owner;
    MaintenancePrompts& m_prompts;
    QLabel* m_label;
    QElapsedTimer m_shown;
    QString m_lastText;
};

// Every button of the window is made here: named for lookup by object name and kept from becoming
// the default button.
QPushButton* button(const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

ImportWindow::ImportWindow(shell::Desk& desk, MaintenancePrompts& prompts, QWidget* parent)
    : QWidget(parent)
    , m_desk(desk)
    , m_prompts(prompts) {
    setObjectName(u"fdatein"_s);
    setWindowTitle(u"从EXCEL导入数据"_s);
    // Paired with windowClosed in the destructor; while this window is open, ClearingDialog counts
    // it and refuses to clear.
    m_desk.windowOpened();

    CmdOPenFile = button(u"CmdOPenFile"_s, u"打开EXCEL文件"_s);
    TxtPath = new QLabel;
    TxtPath->setObjectName(u"TxtPath"_s);
    TxtPath->setFrameShape(QFrame::StyledPanel);
    TxtPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    TxtPath->setMinimumWidth(360);
    CboGZB = new QComboBox;
    CboGZB->setObjectName(u"CboGZB"_s);
    CboGZB->setEditable(true);
    CboGZB->setMinimumWidth(160);
    cbombb = new QComboBox;
    cbombb->setObjectName(u"cbombb"_s);
    cbombb->setEditable(true);
    cbombb->addItems(importTargetNames());
    // Both combos are editable. cbombb starts with no selection, and since it is connected only
    // further down, setting the index here does not call chooseTarget.
    cbombb->setCurrentIndex(-1);
    cbombb->setMinimumWidth(160);

    auto* top = new QGridLayout;
    top->addWidget(CmdOPenFile, 0, 0);
    top->addWidget(TxtPath, 0, 1, 1, 3);
    top->addWidget(new QLabel(u"Excel工作表"_s), 1, 0);
    top->addWidget(CboGZB, 1, 1);
    top->addWidget(new QLabel(u"目标数据库表"_s), 1, 2);
    top->addWidget(cbombb, 1, 3);
    top->setColumnStretch(1, 1);
    top->setColumnStretch(3, 1);

    List1 = new QListWidget;
    List1->setObjectName(u"List1"_s);
    List2 = new QListWidget;
    List2->setObjectName(u"List2"_s);
    auto* fields = new QHBoxLayout;
    for (const auto& [list, caption] : {std::pair{List1, u"源字段"_s}, std::pair{List2, u"目标字段"_s}}) {
        auto* box = new QGroupBox(caption);
        auto* l = new QVBoxLayout(box);
        l->addWidget(list);
        fields->addWidget(box);
    }

    Lvw = new QTreeWidget;
    Lvw->setObjectName(u"Lvw"_s);
    Lvw->setRootIsDecorated(false);
    Lvw->setUniformRowHeights(true);
    Lvw->setAlternatingRowColors(true);
    Lvw->header()->setStretchLastSection(false);

    Label5 = new QLabel(u"导入的编号宽度以系统设置的为准,不足的以0补齐。"_s);
    Label5->setObjectName(u"Label5"_s);
    Label5->setStyleSheet(u"color: red;"_s);
    LblJS = new QLabel;
    LblJS->setObjectName(u"LblJS"_s);
    LblJS->setStyleSheet(u"color: blue;"_s);

    CmdPRV = button(u"CmdPRV"_s, u"预览EXCEL记录"_s);
    // Preview stays disabled until readSheet finds header names in a sheet.
    CmdPRV->setEnabled(false);
    CmdSave = button(u"CmdSave"_s, u"确定导入"_s);
    CmdTemplate = button(u"CmdTemplate"_s, u"保存资料模版"_s);
    CmdTemplate->setToolTip(u"把目标数据库表的空白模版保存为Excel文件"_s);
    CmdClear = button(u"CmdClear"_s, u"清空"_s);
    CmdClose = button(u"CmdClose"_s, u"取消"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CmdTemplate);
    buttons->addStretch();
    for (QPushButton* b : {CmdPRV, CmdSave, CmdClear, CmdClose}) {
        buttons->addWidget(b);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    auto* middle = new QHBoxLayout;
    auto* leftSide = new QWidget;
    leftSide->setLayout(fields);
    // The field lists are capped at 360 pixels, so the preview tree, with stretch 1, gets the rest
    // of the width.
    leftSide->setMaximumWidth(360);
    middle->addWidget(leftSide);
    middle->addWidget(Lvw, 1);
    layout->addLayout(middle, 1);
    layout->addWidget(Label5);
    layout->addWidget(LblJS);
    layout->addLayout(buttons);
    resize(900, 560);

    connect(CmdOPenFile, &QPushButton::clicked, this, &ImportWindow::openWorkbook);
    // textActivated fires only on the operator's choice, not on setCurrentIndex, which is why
    // loadWorkbook calls readSheet itself.
    connect(CboGZB, &QComboBox::textActivated, this, &ImportWindow::readSheet);
    connect(cbombb, &QComboBox::currentTextChanged, this, &ImportWindow::chooseTarget);
    connect(CmdPRV, &QPushButton::clicked, this, &ImportWindow::preview);
    connect(CmdSave, &QPushButton::clicked, this, &ImportWindow::runImport);
    connect(CmdTemplate, &QPushButton::clicked, this, &ImportWindow::saveTemplate);
    connect(CmdClear, &QPushButton::clicked, this, &ImportWindow::clearLists);
    connect(CmdClose, &QPushButton::clicked, this, &QWidget::close);
}

ImportWindow::~ImportWindow() {
    m_desk.windowClosed();
}

void ImportWindow::openWorkbook() {
    const QString path = m_prompts.chooseOpenFile(this, u"打开EXCEL文件"_s, u"资料模版 (*.xlsx *.xls);;所有文件 (*)"_s);
    if (!path.isEmpty()) {
        loadWorkbook(path);
    }
}

bool ImportWindow::loadWorkbook(const QString& path) {
    QString error;
    std::unique_ptr<Workbook> book = Workbook::open(path, &error);
    // The window is cleared before the result is checked, so a failed open leaves no sheet,
    // columns or rows from the previous workbook. m_book also becomes null, which makes preview
    // and runImport refuse.
    TxtPath->setText(QDir::toNativeSeparators(path));
    CboGZB->clear();
    List1->clear();
    Lvw->clear();
    CmdPRV->setEnabled(false);
    m_book = std::move(book);
    if (!m_book) {
        m_desk.notify(db::ReportError(db::DbError::make(db::DbError::Other, error)));
        m_desk.notify(templateFailureNotice());
        return false;
    }
    CboGZB->addItems(m_book->sheetNames());
    if (CboGZB->count() > 0) {
        CboGZB->setCurrentIndex(0);
        readSheet(CboGZB->currentText());
    }
    return true;
}

void ImportWindow::readSheet(const QString& name) {
    List1->clear();
    Lvw->clear();
    CmdPRV->setEnabled(false);
    if (!m_book) {
        return;
    }
    QString error;
    // The cursor lives only long enough to read the header names; preview and runImport open the
    // sheet again.
    std::unique_ptr<SheetCursor> sheet = m_book->openSheet(name, &error);
    if (!sheet) {
        m_desk.notify(db::ReportError(db::DbError::make(db::DbError::Other, error)));
        m_desk.notify(templateFailureNotice());
        return;
    }
    if (sheet->columns().isEmpty()) {
        // Nothing to name columns with: an empty list would look like a window that failed.
        m_desk.notify({u"工作表 "_s + name + u" 中没有任何数据。"_s, 3000, Sound::Warning});
        return;
    }
    List1->addItems(sheet->columns());
    CmdPRV->setEnabled(true);
}

void ImportWindow::chooseTarget(const QString& name) {
    List2->clear();
    // Only the tables of the library are listed: the typed text never reaches a statement.
    if (const db::Table* table = db::findTable(name.trimmed())) {
        List2->addItems(table->columnNames());
    }
}

void ImportWindow::preview() {
    if (!m_book) {
        return;
    }
    QString error;
    std::unique_ptr<SheetCursor> sheet = m_book->openSheet(CboGZB->currentText(), &error);
    if (!sheet) {
        m_desk.notify(db::ReportError(db::DbError::make(db::DbError::Other, error)));
        return;
    }
    // From 5001 rows on, the operator is asked first, with No as the default.
    if (sheet->rowCount() >= 5001 &&
        !m_prompts.askYesNo(this, u"记录数量太多，如果预览将占用大量的系统资源，需要继续预览吗?"_s,
                            MaintenancePrompts::Icon::Question, true)) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Lvw->clear();
    Lvw->setHeaderLabels(sheet->columns());
    // The items are collected first and handed to the tree in one call.
    QList<QTreeWidgetItem*> items;
    SheetRow row;
    while (sheet->next(row)) {
        items << new QTreeWidgetItem(row.cells);
    }
    Lvw->addTopLevelItems(items);
    for (int c = 0; c < Lvw->columnCount(); ++c) {
        Lvw->resizeColumnToContents(c);
        // Each column is fitted to its contents and then capped at 240 pixels, so one long cell
        // does not push the other columns out of view.
        Lvw->setColumnWidth(c, qMin(Lvw->columnWidth(c), 240));
    }
    QApplication::restoreOverrideCursor();
}

void ImportWindow::runImport() {
    // The typed or chosen name must match an import target; otherwise the operator is told and
    // sent back to the combo.
    const std::optional<ImportTarget> target = importTargetFromName(cbombb->currentText().trimmed());
    if (!target) {
        m_desk.notify(noTargetNotice());
        cbombb->setFocus();
        return;
    }
    db::Database* db = m_desk.database();
    if (!m_book || db == nullptr) {
        m_desk.notify(templateFailureNotice());
        return;
    }
    // The worksheet is read again from the start; its column list too.
    readSheet(CboGZB->currentText());
    const shell::SystemOptions& o = m_desk.options();
    // Widths come from the system options for books, periodicals and readers; the red note tells
    // the operator that shorter numbers are padded with 0 to these widths.
    const NumberWidths widths{o.books.width, o.periodicals.width, o.readers.width};
    // The prompts object lives on the stack only for the call to importSheet, and it writes to
    // LblJS.
    WindowImportPrompts prompts(this, m_prompts, LblJS);
    setBusy(true);
    // The outcome is kept for lastOutcome. Its notices reach the desk only after setBusy(false)
    // has enabled the controls and popped the wait cursor.
    m_last = importSheet(*db, *m_book, CboGZB->currentText(), *target, widths, prompts);
    setBusy(false);
    for (const Notice& notice : m_last.notices) {
        m_desk.notify(notice);
    }
}

void ImportWindow::saveTemplate() {
    const std::optional<ImportTarget> target = importTargetFromName(cbombb->currentText().trimmed());
    if (!target) {
        m_desk.notify(noTargetNotice());
        cbombb->setFocus();
        return;
    }
    const QString path = m_prompts.chooseSaveFile(this, u"保存资料模版"_s, importTargetName(*target) + u"模版.xlsx"_s,
                                                  u"资料模版 (*.xlsx)"_s);
    if (path.isEmpty()) {
        return;
    }
    QString error;
    // A failed write sends the writer's own error text to the desk as a warning; success names the
    // saved path.
    if (!writeImportTemplate(*target, path, &error)) {
        m_desk.notify({error, 3000, Sound::Warning});
        return;
    }
    m_desk.notify({u"资料模版已保存到："_s + QDir::toNativeSeparators(path), 3000, Sound::Information});
}

void ImportWindow::clearLists() {
    // Only the lists and the preview are emptied. The workbook stays open and both combos keep
    // their text, so choosing the sheet again refills the source list.
    List1->clear();
    List2->clear();
    Lvw->clear();
}

void ImportWindow::setBusy(bool busy) {
    for (QWidget* w : std::initializer_list<QWidget*>{CmdOPenFile, CboGZB, cbombb, CmdPRV, CmdSave, CmdTemplate,
                                                      CmdClear, CmdClose}) {
        w->setEnabled(!busy);
    }
    if (busy) {
        // Pushed once here and popped once below; the cursor swaps in WindowImportPrompts keep
        // that stack balanced in between.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
        // Preview is enabled again only when a workbook is open and the sheet gave header names,
        // correcting the blanket enable above.
        CmdPRV->setEnabled(m_book != nullptr && List1->count() > 0);
    }
}

} // namespace lendora::maintenance
