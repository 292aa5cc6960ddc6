// ImportWindow is the form fdatein.
#pragma once

#include "lending/maintenance/excelimport.h"
#include "lending/maintenance/workbook.h"
#include "lending/shell/desk.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace lendora::maintenance {

class MaintenancePrompts;

// The import window "从EXCEL导入数据": choose a workbook and a worksheet, compare its columns with
// the target table's, look at its rows, and import them into 书籍资料, 期刊资料, 读者资料 or
// 书籍借阅记录 in one transaction the operator confirms at the end. Also saves the empty template
// ("资料模版") of the chosen target. Counts as an open data window while it is open.
class ImportWindow : public QWidget {
    Q_OBJECT
public:
    ImportWindow(shell::Desk& desk, MaintenancePrompts& prompts, QWidget* parent = nullptr);
    ~ImportWindow() override;
    Q_DISABLE_COPY_MOVE(ImportWindow)

    // The steps behind the buttons, for the desk and for tests.
    void openWorkbook();
    bool loadWorkbook(const QString& path);
    void readSheet(const QString& name);
    void chooseTarget(const QString& name);
    void preview();
    void runImport();
    void saveTemplate();
    void clearLists();

    const ImportOutcome& lastOutcome() const { return m_last; }

private:
    void setBusy(bool busy);

    shell::Desk& m_desk;
    MaintenancePrompts& m_prompts;
    std::unique_ptr<Workbook> m_book;
    ImportOutcome m_last;

    QPushButton* CmdOPenFile = nullptr;
    QLabel* TxtPath = nullptr;
    QComboBox* CboGZB = nullptr;
    QComboBox* cbombb = nullptr;
    QListWidget* List1 = nullptr;
    QListWidget* List2 = nullptr;
    QTreeWidget* Lvw = nullptr;
    QPushButton* CmdPRV = nullptr;
    QPushButton* CmdSave = nullptr;
    QPushButton* CmdTemplate = nullptr;
    QPushButton* CmdClear = nullptr;
    QPushButton* CmdClose = nullptr;
    QLabel* LblJS = nullptr;
    QLabel* Label5 = nullptr;
};

} // namespace lendora::maintenance
