// RecordSetDesigner is the form fRsDesen.
#pragma once

#include "core/noticesink.h"
#include "db/settings.h"
#include "lending/reports/rsprinter.h"
#include "lending/reports/rssettings.h"
#include "lending/reports/ui/reportprompts.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPrinter;
class QPushButton;
class QSpinBox;

namespace lendora::reports {

// The record-set designer "打印记录集-设计": columns, widths, alignment, fonts, margins and rules of
// the RsPrinter it owns, kept in section "RecordPrint". Every change asks the preview to redraw.
class RecordSetDesigner : public QWidget {
    Q_OBJECT
public:
    RecordSetDesigner(db::SettingsStore& settings, shell::NoticeSink& notices, ReportPrompts& prompts,
                      QWidget* parent = nullptr);
    ~RecordSetDesigner() override;

    // Reads a result: columns and their flags for this title, the free lines, page 1.
    void setSource(PagedResult* source, const QString& title, bool calcSum);
    RsPrinter& printer() { return m_printer; }
    int page() const { return m_page; }
    void setPage(int page);
    // Saves the settings, the report's columns and the designer's size and place (also done when the
    // designer goes away).
    void saveSettings();
    // Whether "详细设置" shows all settings.
    bool detailsShown() const;
    void setDetailsShown(bool shown);

    // "打印 &P": the current page; "打印所有 &A": from the current page to the last, each page its
    // own print job. Printers come from the factory (the chosen printer by default).
    void printCurrent();
    void printToEnd();
    void setPrinterFactory(std::function<std::unique_ptr<QPrinter>()> factory) { m_factory = std::move(factory); }
    int printedJobs() const { return m_jobs; }

    QListWidget* columnList() const { return m_columns; }
    void setColumnChecked(int column, bool checked);

    // Draws the current page on `p` (the preview calls it); updates the caption and buttons.
    void draw(QPainter& p, double zoom);

signals:
    void changed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void applySettings();
    void restorePlace();
    void readControls();
    void itemChanged(int row);
    void widthEdited();
    void updateCaption();
    bool printPage(int page);

    db::SettingsStore& m_settings;
    shell::NoticeSink& m_notices;
    ReportPrompts& m_prompts;
    RsPrinter m_printer;
    RsDesignSettings m_design;
    RsReportColumns m_report;
    QString m_title;
    int m_page = 0;
    int m_jobs = 0;
    bool m_loading = false;
    std::function<std::unique_ptr<QPrinter>()> m_factory;

    QListWidget* m_columns = nullptr;
    QLineEdit* m_width = nullptr;
    QCheckBox* m_center = nullptr;
    QComboBox* m_printers = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_previous = nullptr;
    QWidget* m_details = nullptr;
    QList<QSpinBox*> m_spins;
    QList<QCheckBox*> m_flags;
};

} // namespace lendora::reports
