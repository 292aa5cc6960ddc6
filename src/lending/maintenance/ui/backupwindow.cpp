/*
 * Lets the operator pick a target folder for a backup or a backup file for a restore, then runs
 * the operation and reports the outcome. In Backup mode the drive list and the folder tree feed
 * the chosen path through setPath. In Restore mode the Find button's file dialog feeds it instead.
 * The path is held only as the label's text, which confirm reads back. The constructor raises the
 * desk's open-window count and the destructor lowers it, so the two calls always pair.
 */
#include "lending/maintenance/ui/backupwindow.h"

#include "core/paths.h"
#include "lending/maintenance/backup.h"
#include "lending/maintenance/serverbackup.h"
#include "lending/maintenance/ui/maintenanceprompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStorageInfo>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lendora::maintenance {

BackupWindow::BackupWindow(shell::Desk& desk, MaintenancePrompts& prompts, Mode mode, QWidget* parent)
    : QDialog(parent)
    , m_desk(desk)
    , m_prompts(prompts)
    , m_mode(mode) {
    setObjectName(u"sBeiFen"_s);
    const bool restore = mode == Mode::Restore;
    setWindowTitle(restore ? u"恢复数据"_s : u"数据备份"_s);
    // Matched by windowClosed in the destructor.
    m_desk.windowOpened();

    auto* caption = new QLabel(restore ? u"查找要替换的数据:"_s : u"数据存放目录:"_s);
    caption->setObjectName(u"lblCaption"_s);
    lblPath = new QLabel;
    lblPath->setObjectName(u"lblPath"_s);
    lblPath->setFrameShape(QFrame::StyledPanel);
    lblPath->setMinimumWidth(380);
    lblPath->setWordWrap(true);

    cmdOK = new QPushButton(u"确定 &O"_s);
    cmdOK->setObjectName(u"cmdOK"_s);
    // Stays disabled until setPath receives a non-empty path.
    cmdOK->setEnabled(false);
    cmdCancel = new QPushButton(u"取消 &C"_s);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    cmdFind = new QPushButton(u"查找"_s);
    cmdFind->setObjectName(u"cmdFind"_s);
    cmdFind->setVisible(restore);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(lblPath, 1);
    pathRow->addWidget(cmdFind);
    layout->addLayout(pathRow);

    if (restore) {
        auto* warning = new QHBoxLayout;
        auto* icon = new QLabel;
        icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(40, 40));
        icon->setAlignment(Qt::AlignTop);
        auto* text = new QLabel(
            u"  用旧数据文件替换现有数据将导致数据丢失,除非原数据文件为最近所备份后数据已没有改变。 在没有确认原文件数据确实已损且不可恢复的情况下,最好不要这样做!"_s);
        text->setObjectName(u"lblWarning"_s);
        text->setWordWrap(true);
        text->setMinimumWidth(360);
        warning->addWidget(icon);
        warning->addWidget(text, 1);
        layout->addLayout(warning);
    } else {
        Drive1 = new QComboBox;
        Drive1->setObjectName(u"Drive1"_s);
        for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
            if (volume.isValid() && volume.isReady()) {
                // The item text uses native separators. The item data keeps Qt's root path, which
                // chooseDrive reads.
                Drive1->addItem(QDir::toNativeSeparators(volume.rootPath()), volume.rootPath());
            }
        }
        m_folders = new QFileSystemModel(this);
        // Lists folders only, never files, without "." and "..".
        m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
        m_folders->setRootPath(QString());
        Dir1 = new QTreeView;
        Dir1->setObjectName(u"Dir1"_s);
        Dir1->setModel(m_folders);
        // Hides every column but the first, the name.
        for (int c = 1; c < m_folders->columnCount(); ++c) {
            Dir1->hideColumn(c);
        }
        Dir1->header()->hide();
        Dir1->setMinimumHeight(240);
        layout->addWidget(Drive1);
        layout->addWidget(Dir1, 1);
        // Start where the backups went last, or beside the database.
        QString start = m_desk.settings().backupPath().trimmed();
        // The stored path is used only when it is non-empty and the folder still exists.
        if (start.isEmpty() || !QDir(start).exists()) {
            // A server desk has no database file: its program folder then.
            start = m_desk.dataPath().isEmpty() ? programFolder() : QFileInfo(m_desk.dataPath()).absolutePath();
        }
        const QModelIndex at = m_folders->index(start);
        // Folders come in as they are read: show the start folder once its parent is known.
        connect(m_folders, &QFileSystemModel::directoryLoaded, this,
                [this](const QString&) { Dir1->scrollTo(Dir1->currentIndex()); });
        Dir1->setCurrentIndex(at);
        Dir1->scrollTo(at);
        Dir1->expand(at);
        // The label shows the start folder at once, even before the tree has loaded it.
        setPath(start);
        // Each move in the tree replaces the chosen path.
        connect(Dir1->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& index) { setPath(m_folders->filePath(index)); });
        connect(Drive1, &QComboBox::activated, this, &BackupWindow::chooseDrive);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    connect(cmdOK, &QPushButton::clicked, this, &BackupWindow::confirm);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdFind, &QPushButton::clicked, this, &BackupWindow::find);
}

BackupWindow::~BackupWindow() {
    m_desk.windowClosed();
}

void BackupWindow::setPath(const QString& path) {
    lblPath->setText(QDir::toNativeSeparators(path));
    // An empty path disables OK, so confirm receives a path only when one is set.
    cmdOK->setEnabled(!path.isEmpty());
}

QString BackupWindow::path() const {
    // The text uses native separators, and confirm passes it on in that form.
    return lblPath->text();
}

void BackupWindow::chooseDrive(int index) {
    const QString root = Drive1->itemData(index).toString();
    if (!QDir(root).isReadable()) {
        // The drive cannot be read: back to the drive of the folder list.
        m_prompts.inform(this, u"无法读取 "_s + QDir::toNativeSeparators(root), MaintenancePrompts::Icon::Warning);
        // The tree and the chosen path stay as they were.
        return;
    }
    const QModelIndex at = m_folders->index(root);
    Dir1->setCurrentIndex(at);
    Dir1->expand(at);
}

void BackupWindow::find() {
    const QString file =
        m_prompts.chooseOpenFile(this, u"查找"_s,
                                 m_desk.isSqlServer() ? u"服务器备份文件 (LendoraBackUp*.dump *.dump);;所有文件 (*)"_s
                                                      : u"备份文件 (LendoraBackUp*.dat);;所有文件 (*)"_s);
    // A cancelled file dialog returns an empty string, which leaves the earlier path in place.
    if (!file.isEmpty()) {
        setPath(file);
    }
}

void BackupWindow::confirm() {
    const QString chosen = path();
    if (chosen.isEmpty()) {
        return;
    }
    if (m_mode == Mode::Backup) {
        db::Database* db = m_desk.database();
        if (db == nullptr) {
            // With no open database there is nothing to back up, and the dialog stays open.
            return;
        }
        // The request carries the folder, the database file, today's date, and a callback that
        // asks the operator before an existing backup of that day is replaced.
        BackupRequest request{chosen, m_desk.dataPath(), m_desk.clock().today(), [this](const QString& question) {
                                  return m_prompts.askYesNo(this, question, MaintenancePrompts::Icon::Question, false);
                              }};
        // backupDatabase blocks until it finishes, so the wait cursor covers the whole call.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const BackupResult done = backupDatabase(*db, request);
        QApplication::restoreOverrideCursor();
        if (done.notice.isEmpty()) {
            return; // No at the overwrite question
        }
        m_desk.notify(done.notice);
        if (done.notice.sound == Sound::Warning && !done.done) {
            return; // the database's own file: choose another folder
        }
        // Any other notice, success or failure, closes the dialog.
        accept();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RestoreResult done;
    if (m_desk.isSqlServer()) {
        // pg_restore into the server's library database after a safety dump beside the chosen file.
        const db::ConnectionConfig config =
            m_desk.database() != nullptr ? m_desk.database()->config() : m_desk.settings().connectionConfig();
        done = ServerBackup(config, PgTools::installed()).restore(chosen, m_desk.clock().now());
    } else {
        done = restoreDatabase(m_desk.dataPath(), chosen, m_desk.clock().now());
    }
    QApplication::restoreOverrideCursor();
    // With no restore and no safety copy, nothing was changed.
    if (!done.restored && done.safetyCopy.isEmpty()) {
        m_desk.notify(done.notice);
        return; // nothing was touched: the operator may choose another file or cancel
    }
    // The program ends: the operator starts it again on the restored data. The outcome is a box to
    // confirm, not a notice that would vanish with the program.
    QString text = done.notice.text;
    if (!done.safetyCopy.isEmpty()) {
        text += u"\n原数据已保留为："_s + done.safetyCopy;
    }
    m_prompts.inform(this, text, MaintenancePrompts::Icon::Information);
    // Marks the desk as closing before the dialog is accepted.
    m_desk.setClosing(true);
    accept();
}

} // namespace lendora::maintenance
