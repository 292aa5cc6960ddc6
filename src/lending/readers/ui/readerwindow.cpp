/*
 * Manages reader records: a search bar and list at top and bottom, with the editable reader card,
 * photo buttons and action buttons in between. setMode switches between browsing (0), adding (1)
 * and editing (2). The captions of the add and edit buttons tell their handlers whether to start
 * an action or confirm it. A chosen or camera photo is kept as a file path in m_strCurFile and
 * converted to bytes only when saving; clicking another reader discards it. Saves go through
 * ReaderService, and present turns the Outcome into a message and moves the focus to the named
 * field.
 */
#include "lending/readers/ui/readerwindow.h"

#include "lending/readers/ui/readercamera.h"
#include "lending/readers/ui/readerwidgets.h"
#include "lending/shell/shellprompts.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lendora::readers {

namespace {

// addClicked and editClicked compare the button text with these constants, so the caption is the
// add/edit state.
const QString kAdd = u"增加 &A"_s;
const QString kEdit = u"修改 &E"_s;
const QString kConfirm = u"确定 &O"_s;

} // namespace

ReaderWindow::ReaderWindow(shell::Desk& desk, shell::ShellPrompts& prompts, ListShower showList, QWidget* parent)
    : QWidget(parent)
    , m_desk(desk)
    , m_prompts(prompts)
    , m_showList(std::move(showList))
    , m_service(*desk.database(), desk.clock(), desk.cardValidityYears()) {
    setObjectName(u"fDZGL"_s);
    setWindowTitle(u"读者管理"_s);
    // Deleted on close; the destructor's windowClosed then balances the windowOpened call in the
    // constructor.
    setAttribute(Qt::WA_DeleteOnClose);

    db::Database& db = *desk.database();
    m_search = new ReaderSearch(db, this);
    m_fields = new ReaderFields(this);
    // Type, department and location choices are read once here; later changes to those tables are
    // not seen until the window is reopened.
    m_fields->setChoices(dictionaryValues(db, u"读者类型"_s, u"类型名称"_s), dictionaryValues(db, u"部门"_s, u"部门"_s),
                         dictionaryValues(db, u"馆藏地"_s, u"馆藏地"_s));
    m_fields->txtYE->setValidator(nullptr);

    const auto button = [this](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        return b;
    };
    cmdAdd = button(u"cmdAdd"_s, kAdd);
    cmdEdit = button(u"cmdEdit"_s, kEdit);
    cmdDelete = button(u"cmdDelete"_s, u"删除 &D"_s);
    cmdCancel = button(u"cmdCancel"_s, u"取消 &C"_s);
    cmdList = button(u"cmdList"_s, u"列表 &L"_s);
    cmdClose = button(u"cmdClose"_s, u"关闭 &C"_s);
    cmdPhoto = button(u"cmdPhoto"_s, u"选择照片"_s);
    cmdNoPhoto = button(u"cmdNoPhoto"_s, u"取消照片"_s);
    cmdCamera = button(u"cmdCamera"_s, u"视频照相"_s);

    auto* photoButtons = new QHBoxLayout;
    photoButtons->addStretch();
    for (QPushButton* b : {cmdPhoto, cmdNoPhoto, cmdCamera}) {
        photoButtons->addWidget(b);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {cmdAdd, cmdEdit, cmdDelete, cmdCancel, cmdList, cmdClose}) {
        buttons->addWidget(b);
    }
    auto* top = new QWidget(this);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(m_fields);
    topLayout->addLayout(photoButtons);
    topLayout->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_search);
    layout->addWidget(top);
    layout->addWidget(m_search->list(), 1);
    resize(860, 640);

    connect(cmdAdd, &QPushButton::clicked, this, &ReaderWindow::addClicked);
    connect(cmdEdit, &QPushButton::clicked, this, &ReaderWindow::editClicked);
    connect(cmdDelete, &QPushButton::clicked, this, &ReaderWindow::deleteClicked);
    connect(cmdCancel, &QPushButton::clicked, this, [this] { setMode(0); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { closeWindow(this); });
    // Both the list button and a double click in the search list close the window first; the list
    // is shown only if the close went ahead.
    const auto list = [this] {
        if (!closeWindow(this)) {
            return;
        }
        if (m_showList) {
            m_showList(ReaderService::listSql(), u"读者资料"_s, {});
        }
    };
    connect(cmdList, &QPushButton::clicked, this, list);
    connect(m_search, &ReaderSearch::activated, this, list);
    connect(m_search, &ReaderSearch::readerSelected, this, &ReaderWindow::rowClicked);
    // Reapplying the current mode after every search disables edit and delete until a row of the
    // new results is clicked.
    connect(m_search, &ReaderSearch::searched, this, [this] { setMode(m_mode); });
    // Picking a type recomputes the validity date from the service, overwriting any date the user
    // typed.
    connect(m_fields->cboLX, &QComboBox::currentTextChanged, this, &ReaderWindow::typeChanged);
    connect(cmdPhoto, &QPushButton::clicked, this, &ReaderWindow::choosePhoto);
    connect(cmdNoPhoto, &QPushButton::clicked, this, &ReaderWindow::clearPhoto);
    connect(cmdCamera, &QPushButton::clicked, this, &ReaderWindow::takePhoto);

    m_desk.windowOpened();
    search();
    setMode(0);
}

ReaderWindow::~ReaderWindow() {
    m_desk.windowClosed();
}

void ReaderWindow::setMode(int mode) {
    m_mode = mode;
    cmdAdd->setEnabled(mode != 2);
    cmdAdd->setText(mode == 1 ? kConfirm : kAdd);
    cmdEdit->setEnabled(mode == 2);
    cmdEdit->setText(mode == 2 ? kConfirm : kEdit);
    // Delete is always disabled here; rowClicked enables it after a successful load.
    cmdDelete->setEnabled(false);
    m_fields->setEditable(mode != 0);
    for (QPushButton* b : {cmdPhoto, cmdNoPhoto, cmdCamera}) {
        b->setEnabled(mode != 0);
    }
}

void ReaderWindow::search() {
    m_search->run();
}

// A click loads the reader and drops any add or edit in progress without asking. A chosen photo
// file is discarded so it cannot be saved onto the reader just clicked. Load errors are reported;
// a reader that no longer exists leaves the form unchanged.
void ReaderWindow::rowClicked() {
    const QString number = m_search->selectedNumber();
    cmdEdit->setEnabled(false);
    cmdDelete->setEnabled(false);
    if (number.isEmpty()) {
        return;
    }
    auto loaded = m_service.load(number);
    if (!loaded.ok()) {
        m_desk.notify(db::ReportError(loaded.error()));
        return;
    }
    if (!loaded.value()) {
        return;
    }
    setMode(0);
    m_strCurFile.clear();
    m_fields->showReader(*loaded.value());
    cmdEdit->setEnabled(true);
    cmdDelete->setEnabled(true);
}

void ReaderWindow::typeChanged() {
    if (m_fields->cboLX->currentText().isEmpty()) {
        return;
    }
    auto validity = m_service.validityFor(m_fields->cboLX->currentText());
    if (validity.ok()) {
        setPickerDate(m_fields->DTPYXRQ, validity.value());
    }
}

void ReaderWindow::addClicked() {
    if (cmdAdd->text() == kAdd) {
        // The type is kept from the previous reader, the balance starts at 0.00, the state at 正常,
        // and the location at the first entry if there is one.
        m_fields->clear(true);
        m_fields->txtYE->setText(u"0.00"_s);
        m_fields->CboZT->setCurrentText(u"正常"_s);
        m_fields->cboGCD->setCurrentIndex(m_fields->cboGCD->count() > 0 ? 0 : -1);
        m_strCurFile.clear();
        setMode(1);
        const QDate today = m_desk.clock().today();
        setPickerDate(m_fields->DTPBZRQ, today);
        // This default (today plus the desk's validity years) applies only when the type gives no
        // validity of its own.
        setPickerDate(m_fields->DTPYXRQ, today.addYears(m_desk.cardValidityYears()));
        // The type kept from the last reader gives its own validity, as choosing it would.
        typeChanged();
        // The proposed number's counter is kept and passed to add at confirm time. On failure it
        // is 0, the number box stays empty, and the error is reported.
        auto proposal = m_service.propose();
        if (proposal.ok()) {
            m_takenCounter = proposal.value().counter;
            m_fields->txtBH->setText(proposal.value().number);
        } else {
            m_takenCounter = 0;
            m_desk.notify(db::ReportError(proposal.error()));
        }
        m_fields->txtBH->setFocus();
        m_fields->txtBH->selectAll();
        return;
    }
    const Outcome out = m_service.add(m_fields->record(), photoToSave(), m_takenCounter);
    present(out);
    // A failed add stays in add mode, keeping the typed values and any chosen photo.
    if (out.saved) {
        m_strCurFile.clear();
        search();
        setMode(0);
    }
}

void ReaderWindow::editClicked() {
    if (cmdEdit->text() == kEdit) {
        // Editing requires a reader on the card; without one the button does nothing.
        if (!m_fields->hasReader()) {
            return;
        }
        setMode(2);
        m_fields->txtXM->setFocus();
        // The number as loaded is kept, so the service can find the row even if the number box is
        // changed during the edit.
        m_oldNumber = m_fields->txtBH->text().trimmed();
        return;
    }
    // The balance passed is the one shown() held when loaded, separate from the balance typed into
    // the record.
    const Outcome out = m_service.edit(m_oldNumber, m_fields->record(), photoToSave(), m_fields->shown().balance);
    present(out);
    if (out.saved) {
        m_strCurFile.clear();
        setMode(0);
        search();
    }
}

void ReaderWindow::deleteClicked() {
    // The number comes from the list selection, not from the card, so it is the row the user sees
    // highlighted.
    const QString number = m_search->selectedNumber();
    if (number.isEmpty()) {
        return;
    }
    if (!m_prompts.askYesNo(this, u"真的删除 '"_s + number + u"'吗?"_s)) {
        return;
    }
    const Outcome out = m_service.remove(number);
    present(out);
    if (out.saved) {
        // The type is kept so the next add starts with it, as after any other clear.
        m_fields->clear(true);
        search();
    }
    cmdEdit->setEnabled(false);
    cmdDelete->setEnabled(false);
}

void ReaderWindow::choosePhoto() {
    const QString path = m_prompts.chooseFile(this, u"选择照片"_s, u"图片文件 (*.bmp *.jpg *.BMP *.JPG)"_s, {});
    // A cancelled dialog gives an empty path; a path that is not a regular file is ignored and the
    // current photo is kept.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return;
    }
    usePhotoFile(path);
    // The warning follows the file's size on disk, and it comes after the photo is already in use.
    if (photoNeedsWarning(QFileInfo(path).size())) {
        m_prompts.inform(this, photoWarningText());
    }
}

void ReaderWindow::usePhotoFile(const QString& path) {
    QFile file(path);
    // If the file cannot be read, the card keeps its old picture, but the path is still remembered
    // for saving.
    if (file.open(QIODevice::ReadOnly)) {
        m_fields->setPhoto(file.readAll());
    }
    m_strCurFile = path;
}

// nullopt means no file was chosen or taken since the last load, save or clear.
std::optional<QByteArray> ReaderWindow::photoToSave() const {
    if (m_strCurFile.isEmpty()) {
        return std::nullopt;
    }
    return photoForSave(m_strCurFile);
}

void ReaderWindow::clearPhoto() {
    m_strCurFile.clear();
    m_fields->setPhoto({});
    // A reader being added has no stored photo to clear.
    if (m_mode == 1 || !m_fields->hasReader()) {
        return;
    }
    const Outcome out = m_service.clearPhoto(m_fields->shown().record.number);
    if (!out.saved) {
        present(out);
    }
}

void ReaderWindow::takePhoto() {
    // The camera is given the typed reader number, so it needs one before it can start.
    if (m_fields->txtBH->text().trimmed().isEmpty()) {
        m_prompts.inform(this, u"读者编号不能够为空"_s);
        return;
    }
    // Only one camera window at a time; a second click raises the existing one.
    if (m_camera) {
        m_camera->raise();
        return;
    }
    m_camera = new ReaderCamera(
        m_fields->txtBH->text(), m_prompts, [this](const QString& path) { usePhotoFile(path); }, this);
    m_camera->setAttribute(Qt::WA_DeleteOnClose);
    m_camera->show();
}

void ReaderWindow::present(const Outcome& out) {
    presentOutcome(out, this, m_desk.notices(), m_prompts,
                   {{Field::Number, m_fields->txtBH},
                    {Field::Name, m_fields->txtXM},
                    {Field::Type, m_fields->cboLX},
                    {Field::State, m_fields->CboZT},
                    {Field::Balance, m_fields->txtYE}});
}

bool ReaderWindow::mayClose() {
    // Only an add in progress needs a confirmation; browsing and editing close without asking.
    return m_mode != 1 || m_prompts.askYesNo(this, u"取消增加吗？"_s);
}

void ReaderWindow::closeEvent(QCloseEvent* event) {
    if (!mayClose()) {
        event->ignore();
        return;
    }
    m_mode = 0;
    // The camera is a child of this window; it is closed explicitly before this window closes.
    if (m_camera) {
        m_camera->close();
    }
    QWidget::closeEvent(event);
}

} // namespace lendora::readers
