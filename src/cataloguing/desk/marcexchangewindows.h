// frmMarcImport, frmMarcExport
#pragma once

#include "cataloguing/desk/marcexport.h"
#include "cataloguing/desk/marcimport.h"
#include "cataloguing/marc/z3950client.h"
#include "core/clock.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSettings;
class QSpinBox;
class QTableWidget;

namespace catalix::desk {

class TBasicDm;

// 批量导入MARC: supplier files read into a preview list (one row per record with its state), the
// records to take ticked, the default copies, 馆藏地 and 存放位置 set, then imported file by file with a
// progress bar and a cancel; a summary at the end.
class MarcImportWindow : public QDialog {
    Q_OBJECT

public:
    MarcImportWindow(TBasicDm& dm, const lendora::Clock& clock, QWidget* parent = nullptr);

    // Reads the files into the list (replacing what it held); the file dialog calls this.
    void loadFiles(const QStringList& paths);
    // Imports the ticked rows; the summary is also shown in the window.
    MarcImportSummary importTicked();
    void cancel() { m_cancelled = true; }
    void setAllTicked(bool ticked);

    QTableWidget* list() const { return m_list; }

    // Columns of the list.
    enum Column {
        ColTake,
        ColFile,
        ColNumber,
        ColState,
        ColStandard,
        ColTitle,
        ColAuthor,
        ColPublisher,
        ColPrice,
        ColClass,
        ColCopies,
        ColReason,
        ColumnCount
    };

private:
    void chooseFiles();
    void fillList();
    void updateCopies();
    void setBusy(bool busy);

    TBasicDm& m_dm;
    MarcImportService m_service;
    QList<MarcImportFile> m_files;
    QList<QPair<int, int>> m_rowOf; // list row → (file, record)
    bool m_cancelled = false;
    bool m_busy = false;

    QPushButton* btnFiles = nullptr;
    QLabel* lblFiles = nullptr;
    QSpinBox* spinCopies = nullptr;
    QComboBox* cboSite = nullptr;
    QComboBox* cboShelf = nullptr;
    QTableWidget* m_list = nullptr;
    QPushButton* btnAll = nullptr;
    QPushButton* btnNone = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnClose = nullptr;
    QProgressBar* progress = nullptr;
    QPlainTextEdit* txtSummary = nullptr;
};

// 导出MARC: the catalogue (or the books a select names) written as ISO 2709 or MARCXML.
class MarcExportWindow : public QDialog {
    Q_OBJECT

public:
    MarcExportWindow(TBasicDm& dm, QWidget* parent = nullptr);

    void setPath(const QString& path);
    MarcExportOutcome exportNow();

private:
    void choosePath();

    TBasicDm& m_dm;
    bool m_cancelled = false;

    QComboBox* cboFormat = nullptr;
    QComboBox* cboEncoding = nullptr;
    QLineEdit* edtQuery = nullptr;
    QLineEdit* edtPath = nullptr;
    QPushButton* btnPath = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnCancel = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* lblResult = nullptr;
};

// Z39.50设置: the targets (name, host, port, database, record syntax, character set) in the order
// they are asked, the lookup order of the two sources and the time-out; saved in the settings.
class Z3950SettingsWindow : public QDialog {
    Q_OBJECT

public:
    Z3950SettingsWindow(QSettings& store, QWidget* parent = nullptr);

    enum Column { ColName, ColHost, ColPort, ColDatabase, ColSyntax, ColCharset, ColumnCount };
    QTableWidget* targets() const { return m_targets; }
    void addTarget(const marc::Z3950Target& target);
    // Checks and saves what the window shows; false (with the row named in the notice) when a row
    // is not a usable target, and then nothing is saved.
    bool save();

signals:
    void saved(const catalix::marc::Z3950Settings& settings);

private:
    QSettings& m_store;
    QTableWidget* m_targets = nullptr;
    QComboBox* cboOrder = nullptr;
    QSpinBox* spinTimeout = nullptr;
    QLabel* lblNotice = nullptr;
};

// Puts 批量导入MARC and 导出MARC on a tool bar of the desk's main window, and Z39.50设置 when a
// settings store is given; `z3950Saved` receives the settings each time they are saved.
void addExchangeTools(QMainWindow& window, TBasicDm& dm, const lendora::Clock& clock, QSettings* store = nullptr,
                      std::function<void(const marc::Z3950Settings&)> z3950Saved = {});

} // namespace catalix::desk
