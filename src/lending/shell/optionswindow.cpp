/*
 * Builds the system options dialog by hand and fills it from `OptionsService::open`. On OK it
 * passes the opening form (`m_shown`) and the current boxes (`form()`) to `OptionsService::save`.
 * Title, by-site, the data path copy and `cekLinkDate` live in hidden widgets, so `fill` and
 * `form` carry those values through unchanged. The browse buttons go through `ShellPrompts`, and a
 * chosen picture is kept only if the `showPicture` callback accepts it. The dialog closes with
 * `accept` only after a successful save.
 */
#include "lending/shell/optionswindow.h"

#include "core/paths.h"
#include "lending/shell/cmsg.h"
#include "lending/shell/desk.h"
#include "lending/shell/shellprompts.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>

using namespace Qt::StringLiterals;

namespace lendora::shell {

OptionsWindow::OptionsWindow(Desk& desk, cMsg& messages, ShellPrompts& prompts,
                             std::function<bool(const QString&)> showPicture, QWidget* parent)
    : QDialog(parent)
    , m_desk(desk)
    , m_messages(messages)
    , m_prompts(prompts)
    , m_showPicture(std::move(showPicture)) {
    setObjectName(u"fXTSZ"_s);
    setWindowTitle(u"系统设置"_s);

    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(u"TabStrip1"_s);
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);

    auto* general = new QGroupBox(u"常规"_s);
    auto* grid = new QGridLayout(general);
    int row = 0;
    grid->addWidget(new QLabel(u"主窗口背景图片:"_s), row, 0);
    txtPicPath = new QLineEdit;
    txtPicPath->setObjectName(u"txtPicPath"_s);
    grid->addWidget(txtPicPath, row, 1);
    auto* cmdPicPath = new QPushButton(u"浏览"_s);
    cmdPicPath->setObjectName(u"cmdPicPath"_s);
    cmdPicPath->setAutoDefault(false);
    grid->addWidget(cmdPicPath, row++, 2);
    cekBackUp = new QCheckBox(u"退出系统时自动备份数据(备份数据缺省在本系统安装目录下Lendora_BackUp.dat)"_s);
    cekBackUp->setObjectName(u"cekBackUp"_s);
    grid->addWidget(cekBackUp, row++, 0, 1, 3);
    grid->addWidget(new QLabel(u"备份路径:"_s), row, 0);
    txtBackUpPath = new QLineEdit;
    txtBackUpPath->setObjectName(u"txtBackUpPath"_s);
    txtBackUpPath->setReadOnly(true);
    grid->addWidget(txtBackUpPath, row, 1);
    cmdBackUpPath = new QPushButton(u"浏览"_s);
    cmdBackUpPath->setObjectName(u"cmdBackUpPath"_s);
    cmdBackUpPath->setAutoDefault(false);
    grid->addWidget(cmdBackUpPath, row++, 2);
    cekOverdue = new QCheckBox(u"启动软件显示逾期未还图书"_s);
    cekOverdue->setObjectName(u"cekOverdue"_s);
    grid->addWidget(cekOverdue, row++, 0, 1, 3);
    cekMode = new QCheckBox(u"馆藏模式为一个图书编号对应多本图书（不建议）"_s);
    cekMode->setObjectName(u"cekMode"_s);
    grid->addWidget(cekMode, row++, 0, 1, 3);
    grid->addWidget(new QLabel(u"借书证默认有效期:"_s), row, 0);
    auto* years = new QHBoxLayout;
    txtCardYears = new QLineEdit;
    txtCardYears->setObjectName(u"txtCardYears"_s);
    // Only 0 to 999 can be typed; an emptied box still reads as 0 through `numberFromBox`.
    txtCardYears->setValidator(new QIntValidator(0, 999, txtCardYears));
    txtCardYears->setMaximumWidth(60);
    years->addWidget(txtCardYears);
    years->addWidget(new QLabel(u"年"_s));
    years->addStretch();
    grid->addLayout(years, row++, 1);
    grid->setColumnStretch(1, 1);
    pageLayout->addWidget(general);

    auto* numbering = new QHBoxLayout;
    // Three groups sit side by side, each filling its `NumberingBoxes` member for `fill` and
    // `form`.
    numbering->addWidget(numberingGroup(u"书籍"_s, u"Book"_s, &m_books));
    numbering->addWidget(numberingGroup(u"期刊"_s, u"Periodical"_s, &m_periodicals));
    numbering->addWidget(numberingGroup(u"读者"_s, u"Reader"_s, &m_readers));
    pageLayout->addLayout(numbering);

    // Kept with the options and saved back as they came: not for the operator to change.
    txtTitle = new QLineEdit(this);
    txtTitle->setObjectName(u"txtTitle"_s);
    txtTitle->hide();
    cekBySite = new QCheckBox(this);
    cekBySite->setObjectName(u"cekBySite"_s);
    cekBySite->hide();
    txtDataPath = new QLineEdit(this);
    txtDataPath->setObjectName(u"txtdataPath"_s);
    txtDataPath->hide();
    cekLinkDate = new QLineEdit(this);
    cekLinkDate->setObjectName(u"cekLinkDate"_s);
    cekLinkDate->hide();

    m_tabs->addTab(page, u"系统参数"_s);
    layout->addWidget(m_tabs);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cmdOK = new QPushButton(u"确定(&E)"_s);
    cmdOK->setObjectName(u"cmdOK"_s);
    cmdOK->setDefault(true);
    auto* cmdCancel = new QPushButton(u"取消(&C)"_s);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    cmdCancel->setAutoDefault(false);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    connect(cmdPicPath, &QPushButton::clicked, this, &OptionsWindow::browsePicture);
    connect(cmdBackUpPath, &QPushButton::clicked, this, &OptionsWindow::browseBackup);
    connect(cmdOK, &QPushButton::clicked, this, &OptionsWindow::save);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // On SQL Server the backup check box and folder button are disabled, yet their filled values
    // are still read and saved.
    if (m_desk.isSqlServer()) {
        cekBackUp->setEnabled(false);
        cmdBackUpPath->setEnabled(false);
    }

    db::DbResult<OptionsForm> opened = OptionsService(m_desk).open();
    // If opening fails, the alert shows and the dialog still opens with the run-state options. The
    // paths then start empty, so the backup box shows the program folder.
    if (!opened) {
        m_messages.DisplayAlert(this, db::ReportError(opened.error()));
        m_shown.options = m_desk.options();
    } else {
        // `m_shown` stays untouched as the baseline that `save` compares the counters against.
        m_shown = opened.take();
    }
    fill(m_shown);

    adjustSize();
    // Centred on the available area of the parent's screen, or the dialog's own screen when there
    // is no parent.
    if (const QScreen* screen = parent != nullptr ? parent->screen() : this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

QWidget* OptionsWindow::numberingGroup(const QString& kind, const QString& name, NumberingBoxes* boxes) {
    auto* group = new QGroupBox(kind + u"编号"_s);
    auto* grid = new QGridLayout(group);
    // Number boxes accept only 0 up to the 32-bit maximum; text boxes take at most 50 characters.
    const auto box = [&](int row, const QString& label, const QString& objectName, bool number) {
        grid->addWidget(new QLabel(label), row, 0);
        auto* edit = new QLineEdit;
        edit->setObjectName(objectName);
        if (number) {
            edit->setValidator(new QIntValidator(0, std::numeric_limits<qint32>::max(), edit));
        } else {
            edit->setMaxLength(50);
        }
        grid->addWidget(edit, row, 1);
        return edit;
    };
    // Object names are "txt" plus `name` plus the part, e.g. `txtBookWidth`; rows run width,
    // prefix, current, suffix.
    boxes->width = box(0, kind + u"编号宽度:"_s, u"txt"_s + name + u"Width"_s, true);
    boxes->prefix = box(1, kind + u"编号前缀:"_s, u"txt"_s + name + u"Prefix"_s, false);
    boxes->current = box(2, u"当前"_s + kind + u"编号:"_s, u"txt"_s + name + u"Current"_s, true);
    boxes->suffix = box(3, kind + u"编号后缀:"_s, u"txt"_s + name + u"Suffix"_s, false);
    return group;
}

void OptionsWindow::fill(const OptionsForm& f) {
    txtPicPath->setText(f.picturePath);
    cekBackUp->setChecked(f.options.autoBackup);
    // An empty stored path shows the program folder in native separators, and that text is what
    // `form()` returns and `save` then stores.
    txtBackUpPath->setText(f.backupPath.isEmpty() ? QDir::toNativeSeparators(programFolder()) : f.backupPath);
    cekOverdue->setChecked(f.options.showOverdue);
    cekMode->setChecked(f.options.holdingMode);
    txtCardYears->setText(QString::number(f.options.cardValidityYears));
    txtTitle->setText(f.options.title);
    cekBySite->setChecked(f.options.bySite);
    txtDataPath->setText(f.dataPathCopy);
    cekLinkDate->setText(f.cekLinkDate);
    const auto put = [](const NumberingBoxes& boxes, const Numbering& n) {
        boxes.width->setText(QString::number(n.width));
        boxes.prefix->setText(n.prefix);
        boxes.current->setText(QString::number(n.current));
        boxes.suffix->setText(n.suffix);
    };
    put(m_books, f.options.books);
    put(m_periodicals, f.options.periodicals);
    put(m_readers, f.options.readers);
}

OptionsForm OptionsWindow::form() const {
    OptionsForm f;
    f.picturePath = txtPicPath->text();
    f.options.autoBackup = cekBackUp->isChecked();
    f.backupPath = txtBackUpPath->text();
    f.options.showOverdue = cekOverdue->isChecked();
    f.options.holdingMode = cekMode->isChecked();
    // Read through `numberFromBox`, so an emptied box gives 0.
    f.options.cardValidityYears = numberFromBox(txtCardYears->text());
    f.options.title = txtTitle->text();
    f.options.bySite = cekBySite->isChecked();
    f.dataPathCopy = txtDataPath->text();
    f.cekLinkDate = cekLinkDate->text();
    const auto take = [](const NumberingBoxes& boxes) {
        Numbering n;
        n.width = numberFromBox(boxes.width->text());
        n.prefix = boxes.prefix->text();
        n.current = numberFromBox(boxes.current->text());
        n.suffix = boxes.suffix->text();
        return n;
    };
    f.options.books = take(m_books);
    f.options.periodicals = take(m_periodicals);
    f.options.readers = take(m_readers);
    return f;
}

void OptionsWindow::browsePicture() {
    const QString chosen = m_prompts.chooseFile(
        this, u"主窗口背景图片"_s, u"图片文件 (*.jpg *.wmf *.bmp *.gif *.jpeg);;所有文件 (*)"_s, txtPicPath->text());
    // An empty result is taken as a cancel and leaves the box as it was.
    if (chosen.isEmpty()) {
        return;
    }
    // The path goes into the box only when the callback is set and reports the file shown.
    if (m_showPicture && m_showPicture(chosen)) {
        txtPicPath->setText(chosen);
    }
}

void OptionsWindow::browseBackup() {
    // Cancelling empties the box: the program folder then takes the backups.
    txtBackUpPath->setText(m_prompts.chooseFolder(this, u"请选择数据备份路径："_s, txtBackUpPath->text()));
}

void OptionsWindow::save() {
    // Without a database nothing is saved and the dialog stays open, with no message.
    if (m_desk.database() == nullptr) {
        return;
    }
    if (db::DbStatus s = OptionsService(m_desk).save(m_shown, form()); !s) {
        m_messages.DisplayAlert(this, db::ReportError(s.error));
        return;
    }
    // `accept` closes the dialog first; the saved message then appears over the parent widget.
    accept();
    m_prompts.inform(parentWidget(), OptionsService::savedMessage());
}

} // namespace lendora::shell
