// fLabel
#pragma once

#include "core/clock.h"
#include "core/noticesink.h"
#include "db/database.h"
#include "db/settings.h"
#include "lending/reports/labels/labelrun.h"

#include <QImage>
#include <QWidget>

class QAbstractItemView;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace lendora::reports {

// 条码标签打印: item barcode labels, spine labels and reader cards. The operator picks what the
// labels hold, which records (a number range, today's or this month's additions, or the rows a
// list handed over), the sheet and the first free position on it; the first sheet is previewed as
// it will print, and the run goes to the print dialog or to a PDF.
class LabelWindow : public QWidget {
    Q_OBJECT

public:
    LabelWindow(db::Database& db, db::SettingsStore& settings, shell::NoticeSink& notices, const Clock& clock,
                QWidget* parent = nullptr);

    // The rows of a list: these numbers are what prints; `readers` picks reader cards.
    void setNumbers(const QStringList& numbers, bool readers);

    // The request the controls describe.
    labels::LabelRequest request() const;
    // Reads the records again and repaints the preview; the run's outcome stays for print and PDF.
    void refreshPreview();
    // Writes the whole run to `path`; false (with a notice) when nothing could be written.
    bool savePdf(const QString& path);

    const labels::LabelRun& run() const { return m_run; }

private:
    void kindChanged();
    void templateChanged();
    void editUserTemplate();
    void print();
    void choosePdf();
    labels::LabelTemplate currentTemplate() const;
    void schedulePreview();
    void showSheet();
    void resizeEvent(QResizeEvent* event) override;

    db::Database& m_db;
    db::SettingsStore& m_settings;
    shell::NoticeSink& m_notices;
    const Clock& m_clock;
    QStringList m_numbers;
    labels::LabelRun m_run;
    QImage m_sheet; // the first sheet, unscaled

    QComboBox* m_kind = nullptr;
    QComboBox* m_records = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QComboBox* m_template = nullptr;
    QPushButton* m_editTemplate = nullptr;
    QSpinBox* m_start = nullptr;
    QComboBox* m_symbology = nullptr;
    QLineEdit* m_library = nullptr;
    QLabel* m_preview = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_pdf = nullptr;
    QTimer* m_previewTimer = nullptr;
};

// The numbers a list shows, for labels or cards: the column titled 书籍编号 or 期刊编号 (items) or
// 读者编号 (readers), else the first column titled 编号; the selected rows when more than one is
// selected, otherwise every row the list holds. Empty when the list has no such column.
struct ListNumbers {
    QStringList numbers;
    bool readers = false;
};
ListNumbers numbersOfList(const QAbstractItemView* list);

} // namespace lendora::reports
