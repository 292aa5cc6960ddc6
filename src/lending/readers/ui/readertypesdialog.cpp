/*
 * Edits the reader types table: each type has a name, a card validity in years, an unlimited flag,
 * and six lending values each for books and journals, shown above a list of all types. setMode
 * switches between browsing (0), adding (1) and editing (2). The add and edit buttons double as
 * confirm buttons, and addClicked and editClicked read their captions to choose between starting
 * an action and saving it. Loading, saving and deleting go through ReaderTypeService, and present
 * shows the returned Outcome and moves the focus to the field it names. After each successful save
 * or delete, the desk's 读者类型 lookup is reloaded and the list refilled.
 */
#include "lending/readers/ui/readertypesdialog.h"

#include "db/listfill.h"
#include "lending/readers/ui/readerwidgets.h"
#include "lending/shell/shellprompts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace lendora::readers {

namespace {

// The button captions double as state: addClicked and editClicked compare the current text against
// these constants, so a caption change here must stay identical wherever it is compared.
const QString kAdd = u"增加 &A"_s;
const QString kEdit = u"修改 &E"_s;
const QString kConfirm = u"确定 &O"_s;

} // namespace

ReaderTypesDialog::ReaderTypesDialog(shell::Desk& desk, shell::ShellPrompts& prompts, ListShower showList,
                                     QWidget* parent)
    : QDialog(parent)
    , m_desk(desk)
    , m_prompts(prompts)
    , m_showList(std::move(showList))
    , m_service(*desk.database(), desk.cardValidityYears()) {
    setObjectName(u"fDZFL"_s);
    setWindowTitle(u"读者分类"_s);

    // Name box: enabled only while adding, so an existing type's name is never changed by an edit.
    txtMingCheng = new QLineEdit(this);
    txtMingCheng->setObjectName(u"txtMingCheng"_s);
    TxtJSZXQ = new QLineEdit(this);
    TxtJSZXQ->setObjectName(u"TxtJSZXQ"_s);
    Check1 = new QCheckBox(u"无任何限制"_s, this);
    Check1->setObjectName(u"Check1"_s);

    const QStringList captions{u"借出册数："_s, u"借出天数："_s, u"续借次数："_s,
                               u"续借天数："_s, u"每日租金："_s, u"超期每日罚款："_s};
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(u"读者分类名称："_s, this), 0, 0);
    fields->addWidget(txtMingCheng, 0, 1);
    auto* validity = new QHBoxLayout;
    validity->addWidget(new QLabel(u"借书证有效期:"_s, this));
    validity->addWidget(TxtJSZXQ);
    validity->addWidget(new QLabel(u"年"_s, this));
    fields->addLayout(validity, 0, 2, 1, 2);
    fields->addWidget(Check1, 0, 4);
    // Builds two groups of six boxes, books first. Box i of group kind goes to m_values[kind * 6 +
    // i]; for example, journals' third value (kind 1, i 2) is index 8, named txtQK3.
    for (int kind = 0; kind < 2; ++kind) {
        auto* group = new QGroupBox(kind == 0 ? u"书籍"_s : u"期刊"_s, this);
        auto* grid = new QGridLayout(group);
        for (int i = 0; i < 6; ++i) {
            auto* box = new QLineEdit(group);
            box->setObjectName((kind == 0 ? u"txtSJ%1"_s : u"txtQK%1"_s).arg(i + 1));
            box->setAlignment(Qt::AlignRight);
            m_values[static_cast<size_t>(kind * 6 + i)] = box;
            // Two label/box pairs per row: i / 2 picks the row and (i % 2) * 2 the label column,
            // so i = 3 lands on row 1, with the label in column 2 and the box in column 3.
            grid->addWidget(new QLabel((kind == 0 ? u"书籍"_s : u"期刊"_s) + captions[i], group), i / 2, (i % 2) * 2);
            grid->addWidget(box, i / 2, (i % 2) * 2 + 1);
        }
        // The books group spans columns 0–2 and the journals group starts at column 3 with a span
        // of 2, both on row 1 below the name row.
        fields->addWidget(group, 1, kind * 3, 1, kind == 0 ? 3 : 2);
    }

    m_model = new db::RecordListModel(this);
    Lvw = new QTreeView(this);
    Lvw->setObjectName(u"Lvw"_s);
    Lvw->setRootIsDecorated(false);
    Lvw->setSelectionBehavior(QAbstractItemView::SelectRows);
    Lvw->setSelectionMode(QAbstractItemView::SingleSelection);
    Lvw->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Lvw->setModel(m_model);

    const auto button = [this](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        // Auto-default is turned off, so Enter in a text box does not press whichever button last
        // had focus.
        b->setAutoDefault(false);
        return b;
    };
    cmdAdd = button(u"cmdAdd"_s, kAdd);
    cmdEdit = button(u"cmdEdit"_s, kEdit);
    cmdDelete = button(u"cmdDelete"_s, u"删除 &D"_s);
    cmdList = button(u"cmdList"_s, u"列表 &L"_s);
    cmdClose = button(u"cmdClose"_s, u"关闭 &C"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {cmdAdd, cmdEdit, cmdDelete, cmdList, cmdClose}) {
        buttons->addWidget(b);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->addWidget(Lvw, 1);
    resize(820, 520);

    connect(cmdAdd, &QPushButton::clicked, this, &ReaderTypesDialog::addClicked);
    connect(cmdEdit, &QPushButton::clicked, this, &ReaderTypesDialog::editClicked);
    connect(cmdDelete, &QPushButton::clicked, this, &ReaderTypesDialog::deleteClicked);
    connect(cmdClose, &QPushButton::clicked, this, &ReaderTypesDialog::close);
    // Shared by the list button and a double click. It may refuse while an add is in progress.
    // Setting m_mode to 0 before close() keeps closeEvent's mayClose from asking the same question
    // again.
    const auto list = [this] {
        if (!mayClose()) {
            return;
        }
        m_mode = 0;
        close();
        // An empty shower just closes the dialog without showing any list.
        if (m_showList) {
            m_showList(ReaderTypeService::listSql(), u"读者类型"_s, {});
        }
    };
    connect(cmdList, &QPushButton::clicked, this, list);
    connect(Lvw, &QTreeView::doubleClicked, this, list);
    connect(Lvw, &QTreeView::clicked, this, &ReaderTypesDialog::rowClicked);

    // Paired with windowClosed in the destructor, so the desk's count of open windows stays
    // balanced.
    m_desk.windowOpened();
    // Starts with the service's default values in the form, the list filled, and the inputs
    // read-only.
    showForm(m_service.defaults());
    fillList();
    setMode(0);
}

ReaderTypesDialog::~ReaderTypesDialog() {
    m_desk.windowClosed();
}

void ReaderTypesDialog::setMode(int mode) {
    m_mode = mode;
    cmdAdd->setEnabled(mode != 2);
    cmdAdd->setText(mode == 1 ? kConfirm : kAdd);
    cmdEdit->setEnabled(mode == 2);
    cmdEdit->setText(mode == 2 ? kConfirm : kEdit);
    // Delete is always disabled here; only rowClicked enables it, after a type has loaded.
    cmdDelete->setEnabled(false);
    const bool editable = mode != 0;
    txtMingCheng->setEnabled(mode == 1);
    // Values, validity and the flag are editable while adding or editing; the name, only while
    // adding.
    for (QLineEdit* box : m_values) {
        box->setEnabled(editable);
    }
    TxtJSZXQ->setEnabled(editable);
    Check1->setEnabled(editable);
}

void ReaderTypesDialog::fillList() {
    db::FillListView(*m_desk.database(), ReaderTypeService::listSql(), {}, m_model);
    // Column widths are refitted after every refill, because the contents may have changed.
    for (int c = 0; c < m_model->columnCount(); ++c) {
        Lvw->resizeColumnToContents(c);
    }
}

void ReaderTypesDialog::showForm(const ReaderTypeForm& f) {
    txtMingCheng->setText(f.name);
    // m_values and ReaderTypeForm::values share one index order: books' six captions, then
    // journals' six.
    for (size_t i = 0; i < m_values.size(); ++i) {
        m_values[i]->setText(f.values[i]);
    }
    TxtJSZXQ->setText(f.validity);
    Check1->setChecked(f.unlimited);
}

ReaderTypeForm ReaderTypesDialog::form() const {
    ReaderTypeForm f;
    f.name = txtMingCheng->text();
    for (size_t i = 0; i < m_values.size(); ++i) {
        f.values[i] = m_values[i]->text();
    }
    f.validity = TxtJSZXQ->text();
    f.unlimited = Check1->isChecked();
    return f;
}

// A click loads the type named in the row's first column. A database error is reported, while a
// missing row only disables edit and delete. A successful load drops any add or edit in progress,
// with no question, and shows the loaded values.
void ReaderTypesDialog::rowClicked() {
    const QModelIndexList rows = Lvw->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        cmdEdit->setEnabled(false);
        cmdDelete->setEnabled(false);
        return;
    }
    auto loaded = m_service.load(m_model->row(rows.first().row()).value(0));
    if (!loaded.ok() || !loaded.value()) {
        cmdEdit->setEnabled(false);
        cmdDelete->setEnabled(false);
        if (!loaded.ok()) {
            m_desk.notify(db::ReportError(loaded.error()));
        }
        return;
    }
    setMode(0);
    showForm(*loaded.value());
    cmdEdit->setEnabled(true);
    cmdDelete->setEnabled(true);
}

void ReaderTypesDialog::addClicked() {
    // The kAdd caption means browsing: the form is reset to defaults and add mode begins. Any
    // other caption means confirming the add.
    if (cmdAdd->text() == kAdd) {
        showForm(m_service.defaults());
        setMode(1);
        txtMingCheng->setFocus();
        return;
    }
    const Outcome out = m_service.add(form());
    present(out);
    // A failed add stays in add mode with the typed values, so the user can correct them.
    if (out.saved) {
        if (m_desk.lookups()) {
            m_desk.lookups()->reload(u"读者类型"_s);
        }
        fillList();
        setMode(0);
    }
}

void ReaderTypesDialog::editClicked() {
    // The kEdit caption means starting an edit. The selected type is loaded again rather than
    // trusting the form, and failures return silently, with the form left unchanged.
    if (cmdEdit->text() == kEdit) {
        const QModelIndexList rows = Lvw->selectionModel()->selectedRows();
        if (rows.isEmpty()) {
            return;
        }
        auto loaded = m_service.load(m_model->row(rows.first().row()).value(0));
        if (!loaded.ok() || !loaded.value()) {
            return;
        }
        showForm(*loaded.value());
        setMode(2);
        // Focus goes to the first value box because the name box stays disabled in edit mode.
        m_values[0]->setFocus();
        return;
    }
    const Outcome out = m_service.edit(form());
    present(out);
    if (out.saved) {
        if (m_desk.lookups()) {
            m_desk.lookups()->reload(u"读者类型"_s);
        }
        fillList();
        setMode(0);
    }
}

void ReaderTypesDialog::deleteClicked() {
    const QModelIndexList rows = Lvw->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return;
    }
    // The delete confirmation and the service both use the name in the row's first column.
    const QString name = m_model->row(rows.first().row()).value(0);
    if (!m_prompts.askYesNo(this, u"真的删除 '"_s + name + u"'吗?"_s)) {
        return;
    }
    const Outcome out = m_service.remove(name);
    present(out);
    // Only a completed delete resets the form to defaults. Either way, edit and delete are
    // disabled until another row is clicked.
    if (out.saved) {
        if (m_desk.lookups()) {
            m_desk.lookups()->reload(u"读者类型"_s);
        }
        showForm(m_service.defaults());
        fillList();
    }
    cmdEdit->setEnabled(false);
    cmdDelete->setEnabled(false);
}

void ReaderTypesDialog::present(const Outcome& out) {
    // Maps the service's field identifiers to the boxes that receive focus; TypeFirstCount goes to
    // books' loan count, m_values[0].
    presentOutcome(
        out, this, m_desk.notices(), m_prompts,
        {{Field::TypeName, txtMingCheng}, {Field::TypeValidity, TxtJSZXQ}, {Field::TypeFirstCount, m_values[0]}});
}

bool ReaderTypesDialog::mayClose() {
    // Only an add in progress needs a confirmation; browsing and editing close without asking.
    return m_mode != 1 || m_prompts.askYesNo(this, u"取消增加吗？"_s);
}

void ReaderTypesDialog::closeEvent(QCloseEvent* event) {
    if (!mayClose()) {
        event->ignore();
        return;
    }
    // Resetting the mode means a later reopen or close does not ask about an add that has been
    // abandoned.
    m_mode = 0;
    QDialog::closeEvent(event);
}

void ReaderTypesDialog::reject() {
    // Escape closes like the 关闭 button, with the same question while adding.
    if (mayClose()) {
        m_mode = 0;
        QDialog::reject();
    }
}

} // namespace lendora::readers
