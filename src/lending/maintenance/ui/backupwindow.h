// BackupWindow is the form sBeiFen.
#pragma once

#include "lending/shell/desk.h"

#include <QDialog>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QPushButton;
class QTreeView;

namespace lendora::maintenance {

class MaintenancePrompts;

// The backup window "数据备份" and, in its restore form, "恢复数据". The backup copies the open
// embedded database into "LendoraBackUp" + yyyymmdd + ".dat" in the chosen folder (on the server,
// a pg_dump into "LendoraBackUp" + yyyymmdd + ".dump"); the restore replaces the database file
// (whose connection the login closed) or the server's tables with a chosen backup, after keeping a
// copy of what it replaces, and then ends the program (the desk's closing flag). Counts as an open
// data window while it is open.
class BackupWindow : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Backup, Restore };
    BackupWindow(shell::Desk& desk, MaintenancePrompts& prompts, Mode mode, QWidget* parent = nullptr);
    ~BackupWindow() override;
    Q_DISABLE_COPY_MOVE(BackupWindow)

    Mode mode() const { return m_mode; }
    // The chosen folder (backup) or file (restore); enables "确定 &O".
    void setPath(const QString& path);
    QString path() const;
    void find();    // "查找"
    void confirm(); // "确定 &O"

private:
    void chooseDrive(int index);

    shell::Desk& m_desk;
    MaintenancePrompts& m_prompts;
    Mode m_mode;
    QLabel* lblPath = nullptr;
    QComboBox* Drive1 = nullptr;
    QTreeView* Dir1 = nullptr;
    QFileSystemModel* m_folders = nullptr;
    QPushButton* cmdFind = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
};

} // namespace lendora::maintenance
