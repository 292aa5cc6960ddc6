// frmMarcImport, frmMarcExport
#pragma once

#include "cataloguing/desk/marcexport.h"
#include "cataloguing/desk/marcimport.h"
#include "db/clock.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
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

// Puts 批量导入MARC and 导出MARC on a tool bar of the desk's main window.
void addExchangeTools(QMainWindow& window, TBasicDm& dm, const lendora::Clock& clock);

} // namespace catalix::desk
