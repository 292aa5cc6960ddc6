/*
 * Holds the parts shared by the reader windows: blank-capable date pickers, combo helpers that
 * keep values no longer in the list, photo display, the ReaderFields card, and the ReaderSearch
 * bar with its separately placed list. ReaderFields keeps the last shown StoredReader, and
 * record() reads the widgets back into a ReaderRecord. ReaderSearch runs the search and passes
 * clicks and double clicks on to the window through signals. presentOutcome is the one place where
 * a service Outcome becomes a notice or a message box and then moves the focus.
 */
#include "lending/readers/ui/readerwidgets.h"

#include "lending/readers/readersearch.h"
#include "lending/shell/shellprompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPushButton>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace lendora::readers {

namespace {

// Blank-date sentinel: it is the pickers' minimum date, and the special-value text shows it as a
// blank. pickerDate turns it back into a null QDate.
const QDate kNoDate(1900, 1, 1);

QLineEdit* lineEdit(const QString& name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QComboBox* comboBox(const QString& name, bool editable, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(editable);
    return c;
}

// An editable combo takes any text. A fixed one selects the matching entry. Empty text finds
// nothing and leaves index -1, which is a blank combo.
void setComboText(QComboBox* combo, const QString& text) {
    if (combo->isEditable()) {
        combo->setCurrentText(text);
        return;
    }
    int index = combo->findText(text);
    if (index < 0 && !text.isEmpty()) {
        // A stored value the list no longer has (a deleted type) is still shown as stored.
        combo->addItem(text);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

// Refilling clears the combo, so the current text is saved first and selected again afterwards; it
// is added back if the new list lacks it.
void setItems(QComboBox* combo, const QStringList& items) {
    const QString current = combo->currentText();
    combo->clear();
    combo->addItems(items);
    setComboText(combo, current);
}

} // namespace

QDateEdit* makeDatePicker(const QString& objectName, QWidget* parent) {
    auto* d = new QDateEdit(parent);
    d->setObjectName(objectName);
    d->setDisplayFormat(u"yyyy-MM-dd"_s);
    d->setCalendarPopup(true);
    d->setMinimumDate(kNoDate);
    // A single space, not an empty string: the picker shows this text whenever it holds its
    // minimum date, kNoDate.
    d->setSpecialValueText(u" "_s);
    d->setDate(kNoDate);
    return d;
}

void setPickerDate(QDateEdit* picker, const QDate& date) {
    // A null or invalid date, including a default-constructed one, is stored as the sentinel and
    // shows blank.
    picker->setDate(date.isValid() ? date : kNoDate);
}

QDate pickerDate(const QDateEdit* picker) {
    return picker->date() == kNoDate ? QDate() : picker->date();
}

QStringList dictionaryValues(db::Database& db, const QString& table, const QString& column) {
    QStringList values;
    db::Query q(db, u"SELECT %1 FROM %2"_s.arg(column, table));
    // A failed query gives an empty list, which leaves the combo with no choices instead of
    // reporting an error.
    if (!q.exec()) {
        return values;
    }
    while (q.next()) {
        const QString v = q.text(column);
        if (!v.isEmpty()) {
            values << v;
        }
    }
    return values;
}

// Sets the dynamic property hasPhoto, so style sheets or callers can tell an empty frame from a
// loaded picture.
void showPhoto(QLabel* label, const QByteArray& photo) {
    QImage image;
    if (photo.isEmpty() || !image.loadFromData(photo)) {
        label->clear();
        label->setProperty("hasPhoto", false);
        return;
    }
    // Scaled into the label's size less 4 pixels each way; the 120×150 card frame fits the image
    // within 116×146, keeping its proportions.
    label->setPixmap(
        QPixmap::fromImage(image.scaled(label->size() - QSize(4, 4), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    label->setProperty("hasPhoto", true);
}

ReaderFields::ReaderFields(QWidget* parent)
    : QGroupBox(u"读者资料"_s, parent) {
    setObjectName(u"fraReader"_s);
    txtBH = lineEdit(u"txtBH"_s, this);
    txtXM = lineEdit(u"txtXM"_s, this);
    cboXB = comboBox(u"cboXB"_s, false, this);
    cboXB->addItems({u"男"_s, u"女"_s});
    // Index -1 leaves the sex unset, so a blank card does not suggest one.
    cboXB->setCurrentIndex(-1);
    cboLX = comboBox(u"cboLX"_s, false, this);
    cboBM = comboBox(u"cboBM"_s, true, this);
    txtYE = lineEdit(u"txtYE"_s, this);
    CboZT = comboBox(u"CboZT"_s, false, this);
    CboZT->addItems({u"正常"_s, u"挂失"_s, u"注销"_s});
    // An empty card shows no state: "正常" there would read as a reader in good standing.
    CboZT->setCurrentIndex(-1);
    dtpCSRQ = makeDatePicker(u"dtpCSRQ"_s, this);
    DTPBZRQ = makeDatePicker(u"DTPBZRQ"_s, this);
    DTPYXRQ = makeDatePicker(u"DTPYXRQ"_s, this);
    txtDH = lineEdit(u"txtDH"_s, this);
    txtYJ = lineEdit(u"txtYJ"_s, this);
    txtDZ = lineEdit(u"txtDZ"_s, this);
    TxtZW = lineEdit(u"TxtZW"_s, this);
    TxtBZ = lineEdit(u"TxtBZ"_s, this);
    TxtSFZ = lineEdit(u"TxtSFZ"_s, this);
    cboGCD = comboBox(u"cboGCD"_s, false, this);
    TxtDW = lineEdit(u"TxtDW"_s, this);
    TxtMM = lineEdit(u"TxtMM"_s, this);
    Img = new QLabel(this);
    Img->setObjectName(u"Img"_s);
    Img->setFixedSize(120, 150);
    Img->setFrameShape(QFrame::StyledPanel);
    Img->setAlignment(Qt::AlignCenter);

    auto* grid = new QGridLayout(this);
    // Field column col takes grid columns col * 2 (label) and col * 2 + 1 (field): put(2, 1, …)
    // places the label in column 2 and the picker in column 3. The label is returned so a caller
    // can hide it later.
    const auto put = [&](int row, int col, const QString& caption, QWidget* field, int span = 1) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(field);
        grid->addWidget(label, row, col * 2);
        grid->addWidget(field, row, col * 2 + 1, 1, span);
        return label;
    };
    put(0, 0, u"读者编号*"_s, txtBH);
    put(0, 1, u"姓 名 *"_s, txtXM);
    put(0, 2, u"性别"_s, cboXB);
    put(1, 0, u"读者类型*"_s, cboLX);
    put(1, 1, u"部门"_s, cboBM);
    put(1, 2, u"充值/押金余额"_s, txtYE);
    put(2, 0, u"读者状态*"_s, CboZT);
    put(2, 1, u"出生日期"_s, dtpCSRQ);
    put(2, 2, u"办证日期"_s, DTPBZRQ);
    put(3, 0, u"有效日期"_s, DTPYXRQ);
    put(3, 1, u"联系电话"_s, txtDH);
    put(3, 2, u"电子邮件"_s, txtYJ);
    put(4, 0, u"身份证号"_s, TxtSFZ);
    put(4, 1, u"单位"_s, TxtDW);
    put(4, 2, u"职务(称谓)"_s, TxtZW);
    put(5, 0, u"所在馆藏地"_s, cboGCD);
    m_passwordLabel = put(5, 1, u"密码"_s, TxtMM);
    put(6, 0, u"联系地址"_s, txtDZ, 5);
    put(7, 0, u"备注"_s, TxtBZ, 5);
    // The photo occupies column 6, beside the first six rows.
    grid->addWidget(Img, 0, 6, 6, 1, Qt::AlignTop | Qt::AlignHCenter);
    // Only the field columns stretch, so labels keep their natural width.
    for (int c : {1, 3, 5}) {
        grid->setColumnStretch(c, 1);
    }
}

void ReaderFields::setChoices(const QStringList& types, const QStringList& departments, const QStringList& locations) {
    setItems(cboLX, types);
    setItems(cboBM, departments);
    setItems(cboGCD, locations);
}

void ReaderFields::setEditable(bool editable) {
    // The photo label is not in the list, because it never takes input.
    const QList<QWidget*> fields{txtBH, txtXM, cboXB, cboLX, cboBM, txtYE,  CboZT,  dtpCSRQ, DTPBZRQ, DTPYXRQ,
                                 txtDH, txtYJ, txtDZ, TxtZW, TxtBZ, TxtSFZ, cboGCD, TxtDW,   TxtMM};
    for (QWidget* w : fields) {
        w->setEnabled(editable);
    }
}

void ReaderFields::hidePassword() {
    TxtMM->hide();
    m_passwordLabel->hide();
}

// Clearing first means no field keeps a previous reader's value when the new record leaves it
// empty.
void ReaderFields::showReader(const StoredReader& reader) {
    clear();
    const ReaderRecord& r = reader.record;
    txtBH->setText(r.number);
    txtXM->setText(r.name);
    setComboText(cboXB, r.sex);
    setComboText(cboLX, r.type);
    setComboText(cboBM, r.department);
    txtYE->setText(r.balance);
    setComboText(CboZT, r.state);
    setPickerDate(dtpCSRQ, r.birth);
    setPickerDate(DTPBZRQ, r.issued);
    // An invalid validity date leaves the picker blank, as clear() left it.
    if (r.validUntil.isValid()) {
        setPickerDate(DTPYXRQ, r.validUntil);
    }
    txtDH->setText(r.phone);
    txtYJ->setText(r.email);
    txtDZ->setText(r.address);
    TxtZW->setText(r.position);
    TxtBZ->setText(r.remark);
    TxtSFZ->setText(r.idCard);
    setComboText(cboGCD, r.location);
    TxtDW->setText(r.employer);
    TxtMM->setText(r.password);
    setPhoto(reader.photo);
    // The stored copy is what shown() returns later, as the reader was loaded, whatever the user
    // has typed since.
    m_reader = reader;
    m_shown = true;
}

ReaderRecord ReaderFields::record() const {
    ReaderRecord r;
    r.number = txtBH->text();
    r.name = txtXM->text();
    r.sex = cboXB->currentText();
    r.type = cboLX->currentText();
    r.department = cboBM->currentText();
    r.balance = txtYE->text();
    r.state = CboZT->currentText();
    // Blank pickers read back as null QDates, not as the 1900-01-01 sentinel.
    r.birth = pickerDate(dtpCSRQ);
    r.issued = pickerDate(DTPBZRQ);
    r.validUntil = pickerDate(DTPYXRQ);
    r.phone = txtDH->text();
    r.email = txtYJ->text();
    r.address = txtDZ->text();
    r.position = TxtZW->text();
    r.remark = TxtBZ->text();
    r.idCard = TxtSFZ->text();
    r.location = cboGCD->currentText();
    r.employer = TxtDW->text();
    r.password = TxtMM->text();
    return r;
}

void ReaderFields::clear(bool keepType) {
    for (QLineEdit* e : {txtBH, txtXM, txtYE, txtDH, txtYJ, txtDZ, TxtZW, TxtBZ, TxtSFZ, TxtDW, TxtMM}) {
        e->clear();
    }
    cboXB->setCurrentIndex(-1);
    cboBM->setCurrentIndex(-1);
    // The department combo is editable, so its typed text is emptied as well as its selection.
    cboBM->setCurrentText(QString());
    CboZT->setCurrentIndex(-1);
    cboGCD->setCurrentIndex(-1);
    // With keepType, the type selection survives; the reader window relies on this so consecutive
    // adds reuse one type.
    if (!keepType) {
        cboLX->setCurrentIndex(-1);
    }
    for (QDateEdit* d : {dtpCSRQ, DTPBZRQ, DTPYXRQ}) {
        setPickerDate(d, {});
    }
    setPhoto({});
    // After clear, hasReader() is false and shown() is an empty StoredReader until the next
    // showReader.
    m_reader = {};
    m_shown = false;
}

void ReaderFields::setPhoto(const QByteArray& photo) {
    showPhoto(Img, photo);
}

ReaderSearch::ReaderSearch(db::Database& db, QWidget* parent)
    : QWidget(parent)
    , m_db(db) {
    txtbhfind = lineEdit(u"txtbhfind"_s, this);
    txtmcfind = lineEdit(u"txtmcfind"_s, this);
    CmdFind = new QPushButton(u"查询 &L"_s, this);
    CmdFind->setObjectName(u"CmdFind"_s);
    m_model = new db::RecordListModel(this);
    // The list takes the search bar's parent instead of the bar itself, so the window can lay it
    // out apart from the bar.
    m_list = new QTreeView(parent);
    m_list->setObjectName(u"Lvw"_s);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setModel(m_model);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(u"读者编号"_s, this));
    bar->addWidget(txtbhfind, 1);
    bar->addWidget(new QLabel(u"读者姓名"_s, this));
    bar->addWidget(txtmcfind, 1);
    bar->addWidget(CmdFind);
    bar->setContentsMargins(0, 0, 0, 0);
    setLayout(bar);

    // The searched signal carries run()'s result; Enter in either box presses the button, so all
    // three paths run the same search.
    connect(CmdFind, &QPushButton::clicked, this, [this] { Q_EMIT searched(run()); });
    connect(txtbhfind, &QLineEdit::returnPressed, CmdFind, &QPushButton::click);
    connect(txtmcfind, &QLineEdit::returnPressed, CmdFind, &QPushButton::click);
    // Each click emits the selected number, or an empty string when nothing is selected.
    connect(m_list, &QTreeView::clicked, this, [this] { Q_EMIT readerSelected(selectedNumber()); });
    connect(m_list, &QTreeView::doubleClicked, this, [this] { Q_EMIT activated(); });
}

bool ReaderSearch::run() {
    const Statement s = readerSearch(m_db.dialect(), txtbhfind->text(), txtmcfind->text());
    // The wait cursor covers only the query and fill. It is restored before the columns are
    // resized.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The photo column holds bytes no list can show.
    QList<bool> hidden;
    const QStringList columns{u"读者编号"_s, u"读者姓名"_s, u"读者性别"_s, u"读者类型"_s, u"部门"_s,     u"单位"_s,
                              u"职务"_s,     u"身份证号"_s, u"联系电话"_s, u"联系地址"_s, u"电子邮件"_s, u"出生日期"_s,
                              u"办证日期"_s, u"有效日期"_s, u"读者状态"_s, u"充值余额"_s, u"读者照片"_s};
    // One flag per column name, true only for 读者照片, so FillListView hides that column and shows
    // all the others.
    for (const QString& c : columns) {
        hidden << (c == u"读者照片"_s);
    }
    const bool found = db::FillListView(m_db, s.sql, s.params, m_model, hidden);
    QApplication::restoreOverrideCursor();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        m_list->resizeColumnToContents(c);
    }
    return found;
}

void ReaderSearch::clearList() {
    m_model->clear();
}

QString ReaderSearch::selectedNumber() const {
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return {};
    }
    // The first column holds the reader number.
    return m_model->row(rows.first().row()).value(0);
}

bool closeWindow(QWidget* window) {
    // An MDI child's close goes through its frame, so the frame and the window close together. The
    // returned bool is false when the window's closeEvent refused.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        return frame->close();
    }
    return window->close();
}

void presentOutcome(const Outcome& outcome, QWidget* window, shell::NoticeSink& notices, shell::ShellPrompts& prompts,
                    const QHash<Field, QWidget*>& fields) {
    // Ok shows nothing, Notice goes to the notice sink, and MessageBox picks alert or inform from
    // the icon.
    switch (outcome.kind) {
    case Outcome::Kind::Ok:
        break;
    case Outcome::Kind::Notice:
        notices.show(outcome.toNotice());
        break;
    case Outcome::Kind::MessageBox:
        if (outcome.icon == Outcome::Icon::Error) {
            prompts.alert(window, outcome.text);
        } else {
            prompts.inform(window, outcome.text);
        }
        break;
    }
    // A focus field not present in `fields` maps to null, so the focus stays where it was.
    // Select-all applies only to line edits.
    if (QWidget* target = fields.value(outcome.focus)) {
        target->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(target); edit && outcome.selectAll) {
            edit->selectAll();
        }
    }
}

} // namespace lendora::readers
