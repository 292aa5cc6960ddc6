/*
 * ItemWindow is the add, edit and delete form for one ItemKind, either book or periodical. It is
 * built from the itemfields helpers and driven by an ItemService. m_mode holds the state: 0
 * viewing, 1 adding, 2 editing; setMode enables buttons and fields to match. A list row reaches
 * the form through showRow, which loads the record and fills it. Pressing 增加 or 修改 twice collects
 * values() into the service and reports through showOutcome. m_filling blocks the text-change
 * handlers that recompute the sequence and call number while code writes into fields.
 * m_nullColumns, m_coverPath, m_taken, m_oldNumber and m_shown carry state from one step to the
 * next.
 */
#include "lending/catalogue/ui/itemwindow.h"

#include "lending/catalogue/ui/itemfields.h"

#include "core/money.h"
#include "db/dberror.h"
#include "db/listfill.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lendora::catalogue {

using namespace itemfields;

ItemWindow::ItemWindow(shell::Desk& desk, shell::ShellPrompts& prompts, const ItemKind& kind, ListShower showList,
                       ClassPickerOpener pickClass, QWidget* parent)
    : QWidget(parent)
    , m_desk(desk)
    , m_prompts(prompts)
    , m_kind(kind)
    , m_service(*desk.database(), desk.clock(), kind)
    , m_showList(std::move(showList))
    , m_pickClass(std::move(pickClass)) {
    setObjectName(kind.windowName);
    setWindowTitle(kind.caption);
    m_desk.windowOpened();
    // m_taken starts at the stored counter for this kind. generateNumber may replace it, and
    // addPressed sends it with the new record.
    const shell::Numbering& numbering = kind.id == ItemKind::Book ? desk.options().books : desk.options().periodicals;
    m_taken = numbering.current;
    build();
    // The publisher box offers the names of the publisher list (typing anything else stays allowed).
    if (auto* publisher = qobject_cast<QLineEdit*>(control(u"txtCBS"_s))) {
        // The string model is parented to the window and later replaced in place by refreshLists
        // when the 出版社 dictionary reloads.
        auto* completer = new QCompleter(new QStringListModel(publisherNames(desk), this), this);
        completer->setObjectName(u"publishers"_s);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        completer->setFilterMode(Qt::MatchContains);
        publisher->setCompleter(completer);
    }
    // A list changed in its dictionary window reaches this open window at once, not at the next start.
    if (desk.lookups() != nullptr) {
        connect(desk.lookups(), &db::LookupCache::reloaded, this, &ItemWindow::refreshLists);
    }
    for (const ItemField& f : m_kind.fields) {
        // Set for each field so the class-number handler wired in build does not propose a
        // sequence while opening values are placed.
        m_filling = true;
        if (f.type == FieldType::Date) {
            qobject_cast<QDateEdit*>(control(f.control))->setDate(m_desk.clock().today());
        } else if (f.type != FieldType::Check) {
            setFieldText(f, f.openingValue);
        }
        m_filling = false;
    }
    // Mode 0 disables every field and the cover buttons, so the periodical exception below must
    // come after this call.
    setMode(0);
    if (m_kind.id == ItemKind::Periodical) {
        // The periodical window lets a cover be chosen before the first 增加.
        m_chooseCover->setEnabled(true);
        m_clearCover->setEnabled(true);
    }
    // Runs without a "not found" message, so an empty opening list stays silent.
    runOpeningList();
}

ItemWindow::~ItemWindow() {
    // Paired with windowOpened in the constructor.
    m_desk.windowClosed();
}

void ItemWindow::build() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(catalixNotice(this));

    auto* find = new QHBoxLayout;
    layout->addLayout(find);
    // The kind must supply at least three search labels: number, ISBN and title, in that order.
    m_findNumber = searchBox(m_kind.searchLabels.at(0), u"txtbhfind"_s, this, find);
    m_findIsbn = searchBox(m_kind.searchLabels.at(1), u"txtisbnfind"_s, this, find);
    m_findTitle = searchBox(m_kind.searchLabels.at(2), u"txtmcfind"_s, this, find);
    connect(button(u"查询 &L"_s, u"CmdFind"_s, this, find), &QPushButton::clicked, this, &ItemWindow::search);

    auto* record = new QHBoxLayout;
    layout->addLayout(record);
    auto* grid = new QGridLayout;
    record->addLayout(grid, 1);
    m_controls = buildFields(m_kind, m_desk, this, grid);

    // 生成编号 beside the number box, ".." beside the class name.
    auto* number = qobject_cast<QLineEdit*>(control(u"txtBH"_s));
    // The cell position is read before removeWidget, because removing the widget invalidates its
    // index in the grid. The box and its button are then put back as one layout in the same cell.
    const int numberIndex = grid->indexOf(number);
    int r = 0, c = 0, rs = 0, cs = 0;
    grid->getItemPosition(numberIndex, &r, &c, &rs, &cs);
    auto* numberRow = new QHBoxLayout;
    grid->removeWidget(number);
    numberRow->addWidget(number, 1);
    QPushButton* generate = button(u"生成编号"_s, u"Command4"_s, this, numberRow);
    grid->addLayout(numberRow, r, c);
    connect(generate, &QPushButton::clicked, this, &ItemWindow::generateNumber);

    auto* className = qobject_cast<QLineEdit*>(control(u"TxtTSFL"_s));
    grid->getItemPosition(grid->indexOf(className), &r, &c, &rs, &cs);
    grid->removeWidget(className);
    auto* classRow = new QHBoxLayout;
    classRow->addWidget(className, 1);
    QPushButton* pick = button(u".."_s, u"cmdTSFL"_s, this, classRow);
    pick->setFixedWidth(28);
    grid->addLayout(classRow, r, c);
    // The picker reports back through a guarded pointer, so a window closed before the choice
    // arrives is not touched.
    connect(pick, &QPushButton::clicked, this, [this] {
        if (m_pickClass) {
            m_pickClass(this, m_kind.classPurpose,
                        [self = QPointer<ItemWindow>(this)](const QString& name, const QString& classNumber) {
                            if (self) {
                                self->setClass(name, classNumber);
                            }
                        });
        }
    });

    const QString classControl = m_kind.field(u"中图分类"_s)->control;
    const QString sequenceControl = m_kind.field(u"种次号"_s)->control;
    // Typing or setting a class number proposes a new sequence number and call number. Writes done
    // under m_filling are ignored.
    connect(qobject_cast<QLineEdit*>(control(classControl)), &QLineEdit::textChanged, this, [this] {
        if (!m_filling) {
            proposeSequence();
        }
    });
    if (m_kind.id == ItemKind::Book) {
        // Books only: editing the sequence number by hand rebuilds the call number from the class
        // and the new sequence.
        connect(qobject_cast<QLineEdit*>(control(sequenceControl)), &QLineEdit::textChanged, this, [this] {
            if (!m_filling) {
                rebuildCallNumber();
            }
        });
    }

    // The cover, and the book's options beside it rather than under it: stacked, they left the list
    // below them three rows on a 900-pixel screen.
    auto* sideRow = new QHBoxLayout;
    record->addLayout(sideRow);
    auto* side = new QVBoxLayout;
    sideRow->addLayout(side);
    m_cover = coverLabel(this);
    side->addWidget(m_cover);
    auto* coverButtons = new QHBoxLayout;
    side->addLayout(coverButtons);
    m_chooseCover = button(u"选择图片"_s, u"cmdPicture"_s, this, coverButtons);
    m_clearCover = button(u"取消图片"_s, u"cmdNoPicture"_s, this, coverButtons);
    connect(m_chooseCover, &QPushButton::clicked, this, [this] {
        const QString path = m_prompts.chooseFile(this, u"选择图片"_s, u"图片文件 (*.bmp *.jpg)"_s, {});
        if (!path.isEmpty()) {
            chooseCover(path);
        }
    });
    connect(m_clearCover, &QPushButton::clicked, this, &ItemWindow::clearCover);

    if (m_kind.id == ItemKind::Book) {
        auto* options = new QVBoxLayout;
        sideRow->addLayout(options);
        auto* sequence = new QGroupBox(this);
        auto* sl = new QVBoxLayout(sequence);
        for (const QString& text : {u"种次号递增"_s, u"种次号不变"_s}) {
            auto* b = new QRadioButton(text, sequence);
            // Names Options0 and Options1 come from the list size before each append.
            b->setObjectName(u"Options%1"_s.arg(m_sequenceOptions.size()));
            sl->addWidget(b);
            m_sequenceOptions << b;
        }
        m_sequenceOptions.first()->setChecked(true);
        options->addWidget(sequence);

        auto* rows = new QGroupBox(this);
        auto* rl = new QGridLayout(rows);
        auto* group = new QButtonGroup(rows);
        const QStringList texts{u"书籍为单本"_s, u"书籍为复本，数量"_s, u"书籍为卷或者集,数量"_s, u"书籍为上、下册"_s,
                                u"书籍为上、中、下册"_s};
        for (int i = 0; i < texts.size(); ++i) {
            auto* b = new QRadioButton(texts.at(i), rows);
            b->setObjectName(u"Options1_%1"_s.arg(i));
            group->addButton(b, i);
            rl->addWidget(b, i, 0);
            m_rowOptions << b;
        }
        m_copies = new QLineEdit(u"2"_s, rows);
        m_copies->setObjectName(u"TxtFBSL"_s);
        m_copies->setMaximumWidth(40);
        rl->addWidget(m_copies, 1, 1);
        m_volumes = new QLineEdit(u"2"_s, rows);
        m_volumes->setObjectName(u"TxtJJSL"_s);
        m_volumes->setMaximumWidth(40);
        rl->addWidget(m_volumes, 2, 1);
        m_unit = new QLineEdit(u"卷"_s, rows);
        m_unit->setObjectName(u"Text3"_s);
        m_unit->setMaximumWidth(40);
        rl->addWidget(m_unit, 2, 2);
        // Registered so control() and showOutcome's focus can reach them by name. They are not in
        // kind.fields, so setMode and clearFields leave them alone.
        m_controls.insert(u"TxtFBSL"_s, m_copies);
        m_controls.insert(u"TxtJJSL"_s, m_volumes);
        m_controls.insert(u"Text3"_s, m_unit);
        m_rowOptions.first()->setChecked(true);
        connect(group, &QButtonGroup::idClicked, this,
                [this](int id) { m_sequenceOptions.at(id == 0 ? 0 : 1)->setChecked(true); });
        options->addWidget(rows);
        options->addStretch();
    }
    side->addStretch();

    m_model = new db::RecordListModel(this);
    m_filler = new db::ListFiller(*m_desk.database(), m_model, this);
    m_list = listView(this, m_model);
    layout->addWidget(m_list, 1);
    connect(m_list, &QTreeView::clicked, this, [this](const QModelIndex& index) { showRow(index.row()); });
    // Current-row changes also show the record, so moving through the list with the keyboard
    // updates the form as a click does.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& index) {
        if (index.isValid()) {
            showRow(index.row());
        }
    });

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch();
    m_add = button(u"增加 &A"_s, u"cmdAdd"_s, this, buttons);
    m_edit = button(u"修改 &E"_s, u"cmdEdit"_s, this, buttons);
    m_delete = button(u"删除 &D"_s, u"cmdDelete"_s, this, buttons);
    QPushButton* cancelButton = button(u"取消 &C"_s, u"cmdCancel"_s, this, buttons);
    QPushButton* listButton = button(u"列表 &L"_s, u"cmdList"_s, this, buttons);
    QPushButton* closeButton = button(u"关闭 &C"_s, u"cmdClose"_s, this, buttons);
    connect(m_add, &QPushButton::clicked, this, &ItemWindow::addPressed);
    connect(m_edit, &QPushButton::clicked, this, &ItemWindow::editPressed);
    connect(m_delete, &QPushButton::clicked, this, &ItemWindow::deletePressed);
    connect(cancelButton, &QPushButton::clicked, this, &ItemWindow::cancel);
    connect(closeButton, &QPushButton::clicked, this, [this] { closeWindowFrame(this); });
    // The shower and table name are copied before closing the window, so the call after the close
    // touches no member. If the close is refused, for example while adding, nothing is listed.
    const auto showAll = [this] {
        ListShower shower = m_showList;
        const QString table = m_kind.table;
        if (!closeWindowFrame(this)) {
            return;
        }
        if (shower) {
            shower(u"SELECT * FROM "_s + table, table);
        }
    };
    connect(listButton, &QPushButton::clicked, this, showAll);
    connect(m_list, &QTreeView::doubleClicked, this, showAll);
    resize(1000, 720);
}

void ItemWindow::setMode(int mode) {
    m_mode = mode;
    // 增加 stays enabled except while editing and turns into 确定 while adding. 修改 is enabled only
    // while editing; in viewing mode showRow enables it once a record is shown.
    m_add->setEnabled(mode != 2);
    m_add->setText(mode == 1 ? u"确定 &O"_s : u"增加 &A"_s);
    m_edit->setEnabled(mode == 2);
    m_edit->setText(mode == 2 ? u"确定 &O"_s : u"修改 &E"_s);
    // Delete starts disabled in every mode; only showRow enables it.
    m_delete->setEnabled(false);
    const bool open = mode != 0;
    for (const ItemField& f : m_kind.fields) {
        control(f.control)->setEnabled(open);
    }
    // These two buttons are not kept as members, so they are found by object name.
    for (const QString& name : {u"Command4"_s, u"cmdTSFL"_s}) {
        if (auto* w = findChild<QWidget*>(name)) {
            w->setEnabled(open);
        }
    }
    m_chooseCover->setEnabled(open);
    m_clearCover->setEnabled(open);
}

QString ItemWindow::fieldText(const ItemField& field) const {
    return controlText(control(field.control));
}

void ItemWindow::setFieldText(const ItemField& field, const QString& text) {
    setControlText(control(field.control), text);
}

void ItemWindow::clearFields() {
    m_filling = true;
    for (const ItemField& f : m_kind.fields) {
        QWidget* w = control(f.control);
        // Check boxes are always unticked. Other fields follow their ClearRule, and fields under
        // any other rule keep the last record's value.
        if (f.type == FieldType::Check) {
            qobject_cast<QCheckBox*>(w)->setChecked(false);
        } else if (f.clear == ClearRule::Empty) {
            setControlText(w, {});
        } else if (f.clear == ClearRule::Value) {
            setControlText(w, f.clearValue);
        } else if (isBlank(f, w)) {
            // A kept field that the record shown last left empty starts a new one as the window did.
            if (f.type == FieldType::Date) {
                // A kept field that is blank gets today's date or its opening value, as when the
                // window opened.
                qobject_cast<QDateEdit*>(w)->setDate(m_desk.clock().today());
            } else {
                setControlText(w, f.openingValue);
            }
        }
    }
    m_filling = false;
    m_nullColumns.clear();
    m_cover->clear();
    m_coverPath.clear();
}

void ItemWindow::refreshLists(const QString& table) {
    for (const ItemField& f : m_kind.fields) {
        // Only combos whose dictionary matches the reloaded table, compared case-insensitively,
        // are rebuilt.
        if (f.type != FieldType::Combo || f.dictionary.compare(table, Qt::CaseInsensitive) != 0) {
            continue;
        }
        auto* combo = qobject_cast<QComboBox*>(control(f.control));
        const QString shown = combo->currentText();
        // Signals are blocked so clearing and refilling fire no change handlers. The shown text is
        // then restored, so a value typed or picked survives the reload.
        const QSignalBlocker quiet(combo);
        combo->clear();
        combo->addItems(comboItems(f, m_desk));
        combo->setCurrentText(shown);
    }
    if (table.compare(u"出版社"_s, Qt::CaseInsensitive) == 0) {
        if (auto* publisher = qobject_cast<QLineEdit*>(control(u"txtCBS"_s)); publisher && publisher->completer()) {
            if (auto* model = qobject_cast<QStringListModel*>(publisher->completer()->model())) {
                model->setStringList(publisherNames(m_desk));
            }
        }
    }
}

// Unlike clearFields, every field is emptied whatever its ClearRule. This is used after a delete,
// so nothing of the removed record stays.
void ItemWindow::blankFields() {
    m_filling = true;
    for (const ItemField& f : m_kind.fields) {
        blank(f, control(f.control));
    }
    m_filling = false;
    m_nullColumns.clear();
    m_cover->clear();
    m_coverPath.clear();
}

void ItemWindow::fill(const QVariantHash& record) {
    m_filling = true;
    m_nullColumns.clear();
    for (const ItemField& f : m_kind.fields) {
        // The server reports lower-case names for the English columns only; Chinese ones match.
        const QVariant value = record.value(f.column);
        showValue(f, control(f.control), value);
        if (value.isNull()) {
            // Remembered so values(true) can send Null back for any of these fields still blank
            // when the edit is saved.
            m_nullColumns.insert(f.column);
        }
    }
    m_filling = false;
    m_cover->clear();
    // A cover file chosen earlier is dropped, so it cannot be saved onto the record now shown; the
    // stored 封面图片 bytes are shown instead.
    m_coverPath.clear();
    showCover(m_cover, record.value(u"封面图片"_s));
}

QVariantHash ItemWindow::values(bool editing) const {
    QVariantHash v;
    for (const ItemField& f : m_kind.fields) {
        QWidget* w = control(f.control);
        // Only when editing: a field that was Null and is still blank stays Null. Without this
        // rule a Null text column would be saved as an empty string.
        if (editing && m_nullColumns.contains(f.column) && isBlank(f, w)) {
            v.insert(f.column, QVariant()); // still Null: the edit leaves it as stored
        } else if (f.type == FieldType::Check) {
            v.insert(f.column, qobject_cast<QCheckBox*>(w)->isChecked());
        } else if (f.type == FieldType::Date) {
            // A blank date box is sent as an invalid QDate, never as kNoDate.
            v.insert(f.column, isBlank(f, w) ? QDate() : qobject_cast<QDateEdit*>(w)->date());
        } else {
            v.insert(f.column, controlText(w));
        }
    }
    return v;
}

void ItemWindow::proposeSequence() {
    const QString classNumber = fieldText(*m_kind.field(u"中图分类"_s));
    const auto proposal =
        m_service.proposeSequence(classNumber, sequenceMode(), fieldText(*m_kind.field(m_kind.isbnColumn)));
    if (!proposal) {
        m_desk.notify(db::ReportError(proposal.error()));
        return;
    }
    // Under m_filling, so writing 种次号 does not also trigger the book's call-number rebuild.
    m_filling = true;
    setFieldText(*m_kind.field(u"种次号"_s), QString::number(proposal.value()));
    setFieldText(*m_kind.field(u"索取号"_s), db::callNumber(classNumber, proposal.value()));
    m_filling = false;
}

void ItemWindow::rebuildCallNumber() {
    // Not under m_filling. The 索取号 field has no change handler here, so writing it triggers
    // nothing.
    setFieldText(*m_kind.field(u"索取号"_s),
                 db::callNumber(fieldText(*m_kind.field(u"中图分类"_s)), fieldText(*m_kind.field(u"种次号"_s))));
}

void ItemWindow::setClass(const QString& name, const QString& number) {
    setFieldText(*m_kind.field(u"分类名称"_s), name);
    // m_filling is false here, so setting 中图分类 fires the class handler and proposes a sequence
    // number.
    setFieldText(*m_kind.field(u"中图分类"_s), number);
}

ItemSearch ItemWindow::searchBoxes() const {
    return {m_findNumber->text(), m_findIsbn->text(), m_findTitle->text()};
}

RowOption ItemWindow::rowOption() const {
    for (int i = 0; i < m_rowOptions.size(); ++i) {
        if (m_rowOptions.at(i)->isChecked()) {
            // The checked button's index maps to RowOption by creation order. Periodicals have no
            // buttons and always get Single.
            return RowOption(i);
        }
    }
    return RowOption::Single;
}

db::SequenceMode ItemWindow::sequenceMode() const {
    // Keep only when a second option exists and is checked, so periodicals always increment.
    return m_sequenceOptions.size() > 1 && m_sequenceOptions.at(1)->isChecked() ? db::SequenceMode::Keep
                                                                                : db::SequenceMode::Increment;
}

void ItemWindow::fillList(const BoundSql& sql, bool sayNotFound) {
    // Any fill still running is cancelled and the old rows dropped before counting, so an empty or
    // refused search leaves an empty list.
    m_filler->cancel();
    m_model->clear();
    const auto count = m_service.count(sql);
    if (!count) {
        m_desk.notify(db::ReportError(count.error()));
        return;
    }
    // A count of zero informs only for a user search, then puts focus back in the number search
    // box.
    if (count.value() == 0) {
        if (sayNotFound) {
            m_prompts.inform(this, ItemService::notFoundText());
            m_findNumber->setFocus();
        }
        return;
    }
    // A count at or above kLargeList needs a yes before rows are fetched.
    if (count.value() >= ItemService::kLargeList && !m_prompts.askYesNo(this, ItemService::largeListQuestion())) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_filler->fillNow(sql.sql, sql.params);
    QApplication::restoreOverrideCursor();
    // No row is shown after a refill, so edit and delete wait for showRow.
    m_edit->setEnabled(false);
    m_delete->setEnabled(false);
}

void ItemWindow::search() {
    fillList(m_service.searchSql(searchBoxes()), true);
}

void ItemWindow::runOpeningList() {
    fillList(m_service.openingSql(searchBoxes()), false);
}

void ItemWindow::showRow(int row) {
    // Ignored while adding or editing, so selecting a row cannot overwrite values being typed.
    if (m_mode != 0 || row < 0 || row >= m_model->rowCount()) {
        return;
    }
    // The row's first column is the key passed to load.
    const auto record = m_service.load(m_model->row(row).value(0));
    if (!record) {
        m_desk.notify(db::ReportError(record.error()));
        return;
    }
    // An empty record, such as a row no longer stored, disables edit and delete but leaves the
    // form unchanged.
    if (record.value().isEmpty()) {
        m_edit->setEnabled(false);
        m_delete->setEnabled(false);
        return;
    }
    fill(record.value());
    setMode(0);
    m_edit->setEnabled(true);
    m_delete->setEnabled(true);
}

void ItemWindow::generateNumber() {
    const auto proposal = m_service.generateNumber();
    if (!proposal) {
        m_desk.notify(db::ReportError(proposal.error()));
        return;
    }
    // The service's taken value replaces the counter value read at open, and is sent with the next
    // add.
    m_taken = proposal.value().taken;
    setFieldText(*m_kind.field(m_kind.numberColumn), proposal.value().number);
}

void ItemWindow::showOutcome(const ItemOutcome& outcome) {
    // Refusals and failures go through the desk's notice; other outcomes show their message, if
    // any, in a dialog.
    if (outcome.kind == ItemOutcome::Refused || outcome.kind == ItemOutcome::Failed) {
        m_desk.notify(outcome.notice);
    } else if (!outcome.message.isEmpty()) {
        m_prompts.inform(this, outcome.message);
    }
    if (!outcome.focus.isEmpty()) {
        QWidget* w = control(outcome.focus);
        if (w != nullptr) {
            w->setFocus();
            // On a refusal, the named line edit's text is selected so it can be retyped at once.
            if (auto* e = qobject_cast<QLineEdit*>(w); e != nullptr && outcome.kind == ItemOutcome::Refused) {
                e->selectAll();
            }
        }
    }
}

void ItemWindow::addPressed() {
    // The first press only clears the form and enters mode 1. The second press, now labelled 确定,
    // saves.
    if (m_mode != 1) {
        clearFields();
        setMode(1);
        if (m_kind.id == ItemKind::Periodical) {
            proposeSequence(); // the class number was emptied
        }
        control(u"txtBH"_s)->setFocus();
        return;
    }
    AddRequest request;
    request.values = values();
    request.option = rowOption();
    // A count is sent only for copies or volumes, plus the unit for volumes. Other options send
    // neither.
    if (request.option == RowOption::Copies) {
        request.count = m_copies->text();
    } else if (request.option == RowOption::Volumes) {
        request.count = m_volumes->text();
        request.unit = m_unit->text();
    }
    request.mode = sequenceMode();
    request.taken = m_taken;
    request.coverPath = m_coverPath;
    const ItemOutcome o = m_service.add(request);
    showOutcome(o);
    // On failure the window stays in mode 1 with the typed values, so the operator can correct
    // them.
    if (!o.ok()) {
        return;
    }
    shell::SystemOptions options = m_desk.options();
    (m_kind.id == ItemKind::Book ? options.books : options.periodicals).current = static_cast<qint32>(o.counter);
    m_desk.setOptions(options);
    m_coverPath.clear();
    runOpeningList();
    setMode(0);
}

void ItemWindow::editPressed() {
    if (m_mode != 2) {
        const QModelIndex current = m_list->currentIndex();
        // Editing needs a current list row; without one the press does nothing.
        if (!current.isValid()) {
            return;
        }
        setMode(2);
        control(u"txtISBN"_s)->setFocus();
        // The number as shown before editing identifies the stored record, so the number field
        // itself may be changed. m_shown keeps the values shown before editing for the service.
        m_oldNumber = fieldText(*m_kind.field(m_kind.numberColumn)).trimmed();
        m_shown = values();
        return;
    }
    const ItemOutcome o = m_service.edit(m_oldNumber, values(true), m_coverPath, m_shown);
    if (!o.ok()) {
        showOutcome(o);
        return;
    }
    m_coverPath.clear();
    // Mode 0 is set before showOutcome and the search rerun, so a row shown by the search can fill
    // the form.
    setMode(0);
    showOutcome(o);
    search();
}

void ItemWindow::deletePressed() {
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid()) {
        return;
    }
    // The key comes from the row's first column, as in showRow.
    const QString number = m_model->row(current.row()).value(0);
    if (!m_prompts.askYesNo(this, u"真的删除 '"_s + number + u"'吗?"_s)) {
        return;
    }
    // The list stays as it is (the day's additions, or a search the operator paged through): only
    // the deleted row leaves it.
    if (const db::DbStatus s = m_service.remove(number); !s) {
        m_desk.notify(db::ReportError(s.error));
    } else {
        // Leave no current row first: the view would otherwise move on to a neighbour and show it.
        m_list->setCurrentIndex({});
        m_list->clearSelection();
        m_model->removeRows(current.row(), 1);
        blankFields();
    }
    m_edit->setEnabled(false);
    m_delete->setEnabled(false);
}

void ItemWindow::cancel() {
    setMode(0);
}

void ItemWindow::chooseCover(const QString& path) {
    m_coverPath = path;
    // The path is kept even when the picture cannot be read; the box is then just cleared.
    QPixmap picture(path);
    if (picture.isNull()) {
        m_cover->clear();
    } else {
        m_cover->setPixmap(picture.scaled(m_cover->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    if (const QString warning = m_service.coverWarning(path); !warning.isEmpty()) {
        m_prompts.inform(this, warning);
    }
}

void ItemWindow::clearCover() {
    m_coverPath.clear();
    m_cover->clear();
    // While editing a stored record, the stored cover is cleared in the database at once. While
    // adding, only the chosen file and the box are cleared.
    if (m_mode == 2 && !m_oldNumber.isEmpty()) {
        if (const db::DbStatus s = m_service.clearCover(m_oldNumber); !s) {
            m_desk.notify(db::ReportError(s.error));
        }
    }
}

void ItemWindow::closeEvent(QCloseEvent* event) {
    // Only adding asks for confirmation; closing while editing discards changes without asking.
    if (m_mode == 1 && !m_prompts.askYesNo(this, u"取消增加吗？"_s)) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace lendora::catalogue
