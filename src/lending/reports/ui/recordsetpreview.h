// RecordSetPreview is the form fRsPrv.
#pragma once

#include "lending/reports/ui/recordsetdesigner.h"

#include <QWidget>

#include <memory>

class QLabel;
class QScrollArea;

namespace lendora::reports {

// The record-set preview "记录打印": the page as a picture (A4 at the zoom factor), the designer
// beside it. A click on the page cycles the zoom 1 → 2.2 → 1.4 → 1.
class RecordSetPreview : public QWidget {
    Q_OBJECT
public:
    RecordSetPreview(db::SettingsStore& settings, shell::NoticeSink& notices, ReportPrompts& prompts,
                     QWidget* parent = nullptr);
    ~RecordSetPreview() override;

    // Opens on a result; an empty one shows "没有打印内容!" and returns false (the preview closes).
    // The preview keeps the result.
    bool open(std::unique_ptr<PagedResult> result, const QString& title, bool calcSum);

    RecordSetDesigner* designer() const { return m_designer; }
    double zoom() const { return m_zoom; }
    void cycleZoom();
    QLabel* pageLabel() const { return m_page; }
    // The page as drawn at the current zoom.
    QImage pageImage() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();

    shell::NoticeSink& m_notices;
    std::unique_ptr<PagedResult> m_result;
    RecordSetDesigner* m_designer = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_page = nullptr;
    double m_zoom = 1.0;
};

} // namespace lendora::reports
