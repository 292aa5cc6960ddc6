/*
 * Shows one page of a PagedResult as a picture in a scroll area, with an owned RecordSetDesigner
 * that draws the page and sends changed() to trigger a redraw. open hands the result to the
 * designer and keeps ownership of it; a click on the page cycles the zoom. The zoom divides the A4
 * size, so a larger factor gives a smaller picture.
 */
#include "lending/reports/ui/recordsetpreview.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lendora::reports {

namespace {

// A4 at 96 pixels per inch: the page the printer gets, as the screen shows it.
const QSize kPage(794, 1123);

} // namespace

RecordSetPreview::RecordSetPreview(db::SettingsStore& settings, shell::NoticeSink& notices, ReportPrompts& prompts,
                                   QWidget* parent)
    : QWidget(parent)
    , m_notices(notices) {
    setObjectName(QStringLiteral("fRsPrv"));
    setWindowTitle(QStringLiteral("记录打印"));
    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_page = new QLabel;
    m_page->setObjectName(QStringLiteral("picPage"));
    m_page->setCursor(Qt::PointingHandCursor);
    // The filter turns clicks on the page picture into zoom changes.
    m_page->installEventFilter(this);
    m_scroll->setWidget(m_page);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    // The designer is a child tool window of the preview and is deleted explicitly in the
    // destructor.
    m_designer = new RecordSetDesigner(settings, notices, prompts, this);
    connect(m_designer, &RecordSetDesigner::changed, this, &RecordSetPreview::redraw);
}

RecordSetPreview::~RecordSetPreview() {
    // The designer saves its settings as it goes, before the result it reads.
    delete m_designer;
    m_designer = nullptr;
}

bool RecordSetPreview::open(std::unique_ptr<PagedResult> result, const QString& title, bool calcSum) {
    // A null or empty result is refused before anything is replaced, so any result opened earlier
    // stays.
    if (!result || result->rowCount() == 0) {
        m_notices.show({QStringLiteral("没有打印内容!"), 3000, Sound::Refusal});
        close();
        return false;
    }
    m_result = std::move(result);
    m_designer->setSource(m_result.get(), title, calcSum);
    m_designer->show();
    redraw();
    return true;
}

QImage RecordSetPreview::pageImage() const {
    // The picture is the A4 size divided by the zoom: at 2.2 it is 361 × 510 pixels, at 1.4 it is
    // 567 × 802.
    const QSize size(qRound(kPage.width() / m_zoom), qRound(kPage.height() / m_zoom));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    if (m_designer && m_result) {
        QPainter p(&image);
        m_designer->draw(p, m_zoom);
    }
    return image;
}

void RecordSetPreview::redraw() {
    const QImage image = pageImage();
    m_page->setPixmap(QPixmap::fromImage(image));
    m_page->resize(image.size());
    // The pointing hand shows only at the smallest picture, zoom 2.2.
    m_page->setCursor(m_zoom >= 2.2 ? Qt::PointingHandCursor : Qt::CrossCursor);
}

void RecordSetPreview::cycleZoom() {
    // Any factor other than 1.0 or 2.2 falls back to 1.0.
    if (qFuzzyCompare(m_zoom, 1.0)) {
        m_zoom = 2.2;
    } else if (qFuzzyCompare(m_zoom, 2.2)) {
        m_zoom = 1.4;
    } else {
        m_zoom = 1.0;
    }
    redraw();
}

bool RecordSetPreview::eventFilter(QObject* watched, QEvent* event) {
    // Every mouse release on the picture cycles the zoom and is consumed.
    if (watched == m_page && event->type() == QEvent::MouseButtonRelease) {
        cycleZoom();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lendora::reports
