/*
 * Runs the label-printing window, where the user picks the label kind, which records, a sheet
 * template, a start position, a barcode symbology and an optional library name. Each edit restarts
 * a 250 ms single-shot timer. refreshPreview then builds a LabelRequest, asks
 * labels::prepareLabels for the sheets, renders the first page at 150 dpi and scales it into the
 * preview. print and savePdf reuse that prepared run, preparing it again first when the timer is
 * pending or the last attempt failed. numbersOfList pulls record numbers from another list view so
 * that setNumbers can open the window on them.
 */
#include "lending/reports/ui/labelwindow.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lendora::reports {

namespace {

using labels::LabelKind;
using labels::LabelRequest;
using labels::LabelTemplate;

const QString kSection = u"Labels"_s;

// The sheet is drawn at this resolution and scaled smoothly into the window.
constexpr double kPreviewDpi = 150;

// Builds a millimetre spin box from 0 to max in 0.5 mm steps with one decimal. The range is set
// before the value so that a value above QDoubleSpinBox's default maximum is not clamped.
QDoubleSpinBox* millimetres(double value, double max) {
    auto* box = new QDoubleSpinBox;
    box->setRange(0, max);
    box->setDecimals(1);
    box->setSingleStep(0.5);
    box->setSuffix(u" mm"_s);
    box->setValue(value);
    return box;
}

} // namespace

LabelWindow::LabelWindow(db::Database& db, db::SettingsStore& settings, shell::NoticeSink& notices, const Clock& clock,
                         QWidget* parent)
    : QWidget(parent)
    , m_db(db)
    , m_settings(settings)
    , m_notices(notices)
    , m_clock(clock) {
    setObjectName(u"fLabel"_s);
    setWindowTitle(u"条码标签打印"_s);

    m_kind = new QComboBox;
    m_kind->setObjectName(u"cboKind"_s);
    m_kind->addItem(u"书籍条码"_s, int(LabelKind::Barcode));
    m_kind->addItem(u"条码、书名和馆藏地"_s, int(LabelKind::BarcodeTitle));
    m_kind->addItem(u"书标(索书号)"_s, int(LabelKind::Spine));
    m_kind->addItem(u"读者证"_s, int(LabelKind::ReaderCard));

    m_records = new QComboBox;
    m_records->setObjectName(u"cboRecords"_s);
    m_records->addItem(u"编号范围"_s, int(LabelRequest::Records::Range));
    m_records->addItem(u"今日新增"_s, int(LabelRequest::Records::Today));
    m_records->addItem(u"本月新增"_s, int(LabelRequest::Records::Month));
    m_from = new QLineEdit;
    m_from->setObjectName(u"txtFrom"_s);
    m_to = new QLineEdit;
    m_to->setObjectName(u"txtTo"_s);

    m_template = new QComboBox;
    m_template->setObjectName(u"cboTemplate"_s);
    m_template->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_editTemplate = new QPushButton(u"自定义标签纸..."_s);
    m_editTemplate->setObjectName(u"cmdTemplate"_s);
    m_start = new QSpinBox;
    m_start->setObjectName(u"spnStart"_s);
    // Only position 1 is allowed until templateChanged sets the range from the chosen sheet.
    m_start->setRange(1, 1);
    m_symbology = new QComboBox;
    m_symbology->setObjectName(u"cboSymbology"_s);
    m_symbology->addItem(u"Code 128"_s, int(labels::Symbology::Code128));
    m_symbology->addItem(u"Code 39"_s, int(labels::Symbology::Code39));
    // Prefilled from the stored library name; refreshPreview writes the name back on every
    // refresh.
    m_library = new QLineEdit(m_settings.value(kSection, u"LibraryName"_s));
    m_library->setObjectName(u"txtLibrary"_s);
    m_library->setPlaceholderText(u"印在书标和读者证上，可不填"_s);

    auto* range = new QHBoxLayout;
    range->addWidget(m_from);
    range->addWidget(new QLabel(u"至"_s));
    range->addWidget(m_to);
    auto* sheet = new QHBoxLayout;
    sheet->addWidget(m_template, 1);
    sheet->addWidget(m_editTemplate);

    auto* form = new QFormLayout;
    form->addRow(u"打印内容："_s, m_kind);
    form->addRow(u"打印范围："_s, m_records);
    form->addRow(u"编号："_s, range);
    form->addRow(u"标签纸："_s, sheet);
    form->addRow(u"起始位置："_s, m_start);
    form->addRow(u"条码类型："_s, m_symbology);
    form->addRow(u"馆名："_s, m_library);

    m_status = new QLabel;
    m_status->setObjectName(u"lblStatus"_s);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_status->setMinimumHeight(m_status->fontMetrics().lineSpacing() * 4);
    m_print = new QPushButton(u"打印 &P"_s);
    m_print->setObjectName(u"cmdPrint"_s);
    m_pdf = new QPushButton(u"输出PDF &F"_s);
    m_pdf->setObjectName(u"cmdPdf"_s);
    auto* close = new QPushButton(u"退出 &X"_s);
    close->setObjectName(u"cmdExit"_s);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_print);
    buttons->addWidget(m_pdf);
    buttons->addStretch();
    buttons->addWidget(close);

    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(m_status);
    left->addStretch();
    left->addLayout(buttons);

    // The whole first sheet, scaled to the room the window gives it.
    m_preview = new QLabel;
    m_preview->setObjectName(u"imgPreview"_s);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setMinimumSize(360, 420);
    // The ignored size policy lets the window shrink the label below the pixmap's size, and
    // showSheet rescales the sheet on each resize.
    m_preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_preview->setAutoFillBackground(true);
    m_preview->setBackgroundRole(QPalette::Dark);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(m_preview, 1);
    resize(900, 640);

    m_previewTimer = new QTimer(this);
    m_previewTimer->setSingleShot(true);
    // Each edit restarts the timer, so a burst of edits less than 250 ms apart produces one
    // preview.
    m_previewTimer->setInterval(250);
    connect(m_previewTimer, &QTimer::timeout, this, &LabelWindow::refreshPreview);

    connect(m_kind, &QComboBox::currentIndexChanged, this, &LabelWindow::kindChanged);
    connect(m_template, &QComboBox::currentIndexChanged, this, &LabelWindow::templateChanged);
    // Only the range mode uses the from and to boxes, so they are disabled in the other modes.
    connect(m_records, &QComboBox::currentIndexChanged, this, [this] {
        const bool byRange = m_records->currentData().toInt() == int(LabelRequest::Records::Range);
        m_from->setEnabled(byRange);
        m_to->setEnabled(byRange);
        schedulePreview();
    });
    for (QLineEdit* edit : {m_from, m_to, m_library}) {
        connect(edit, &QLineEdit::textChanged, this, &LabelWindow::schedulePreview);
    }
    connect(m_start, &QSpinBox::valueChanged, this, &LabelWindow::schedulePreview);
    connect(m_symbology, &QComboBox::currentIndexChanged, this, &LabelWindow::schedulePreview);
    connect(m_editTemplate, &QPushButton::clicked, this, &LabelWindow::editUserTemplate);
    connect(m_print, &QPushButton::clicked, this, &LabelWindow::print);
    connect(m_pdf, &QPushButton::clicked, this, &LabelWindow::choosePdf);
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    // Fills the template list for the initial kind, which also schedules the first preview.
    kindChanged();
}

// Adds the 列表中的记录 choice only once however often it is called, selects barcode or reader-card
// labels to match, and previews at once instead of waiting for the timer.
void LabelWindow::setNumbers(const QStringList& numbers, bool readers) {
    m_numbers = numbers;
    if (m_records->findData(int(LabelRequest::Records::Numbers)) < 0) {
        m_records->addItem(u"列表中的记录"_s, int(LabelRequest::Records::Numbers));
    }
    m_kind->setCurrentIndex(m_kind->findData(int(readers ? LabelKind::ReaderCard : LabelKind::Barcode)));
    m_records->setCurrentIndex(m_records->findData(int(LabelRequest::Records::Numbers)));
    refreshPreview();
}

void LabelWindow::kindChanged() {
    const bool cards = m_kind->currentData().toInt() == int(LabelKind::ReaderCard);
    // The template's name is kept so that the same sheet stays selected if it also fits the new
    // kind; otherwise the first entry is chosen.
    const QString keep = m_template->currentData().toString();
    {
        // Signals are blocked while the list is rebuilt, so templateChanged runs once below
        // instead of once for each clear and add.
        const QSignalBlocker block(m_template);
        m_template->clear();
        for (const LabelTemplate& tpl : labels::presetTemplates()) {
            // Reader-card templates are offered only for reader cards, and all other presets only
            // for the other kinds.
            if ((tpl.content == LabelKind::ReaderCard) == cards) {
                m_template->addItem(tpl.caption, tpl.name);
            }
        }
        // The user template is listed last, under the data name user.
        m_template->addItem(u"自定义"_s, u"user"_s);
        const int again = m_template->findData(keep);
        m_template->setCurrentIndex(again >= 0 ? again : 0);
    }
    // The box is disabled for spine labels, but request() still reads its current value.
    m_symbology->setEnabled(m_kind->currentData().toInt() != int(LabelKind::Spine));
    templateChanged();
}

LabelTemplate LabelWindow::currentTemplate() const {
    // Falls back to the first preset when labels::findTemplate finds no template for the name.
    return labels::findTemplate(m_template->currentData().toString(), m_settings)
        .value_or(labels::presetTemplates().first());
}

void LabelWindow::templateChanged() {
    const LabelTemplate tpl = currentTemplate();
    // Another sheet starts at its first position.
    const QSignalBlocker block(m_start);
    m_start->setRange(1, qMax(1, tpl.perSheet()));
    m_start->setValue(1);
    schedulePreview();
}

void LabelWindow::schedulePreview() {
    m_previewTimer->start();
}

LabelRequest LabelWindow::request() const {
    LabelRequest r;
    // Each combo's item data holds the enum value as an int, so casting it back restores the enum.
    r.records = LabelRequest::Records(m_records->currentData().toInt());
    r.from = m_from->text();
    r.to = m_to->text();
    r.numbers = m_numbers;
    r.job.sheet = currentTemplate();
    r.job.kind = LabelKind(m_kind->currentData().toInt());
    r.job.symbology = labels::Symbology(m_symbology->currentData().toInt());
    r.job.start = m_start->value();
    r.job.libraryName = m_library->text().trimmed();
    return r;
}

void LabelWindow::refreshPreview() {
    // Stopping the timer makes a direct call, such as from setNumbers or print, cancel any pending
    // repeat of the same work.
    m_previewTimer->stop();
    m_settings.setValue(kSection, u"LibraryName"_s, m_library->text().trimmed());
    // m_run is tested as a bool for success; on failure its error text is shown here and in the
    // notices from print and savePdf.
    m_run = labels::prepareLabels(m_db, request(), m_clock.now().date());
    m_print->setEnabled(bool(m_run));
    m_pdf->setEnabled(bool(m_run));
    if (!m_run) {
        m_status->setText(m_run.error);
        m_sheet = QImage();
        m_preview->setPixmap({});
        m_preview->setText(u"无预览"_s);
        return;
    }
    QString status =
        u"共 %1 个标签，%2 页。预览为第1页。"_s.arg(m_run.sheets->labelCount()).arg(m_run.sheets->pageCount());
    if (!m_run.missing.isEmpty()) {
        // At most the first ten missing numbers are listed, joined with 、; for example, with 15
        // missing, only ten are shown.
        status += u"\n没有这些编号：%1"_s.arg(m_run.missing.mid(0, 10).join(u"、"_s));
    }
    m_status->setText(status);
    m_preview->setText({});
    // Only page 0 is rendered. It is kept in m_sheet so resizes can rescale it without rendering
    // again.
    m_sheet = labels::renderPage(*m_run.sheets, 0, kPreviewDpi, true);
    showSheet();
}

void LabelWindow::showSheet() {
    // There is nothing to draw before the first successful preview or after a failed one, since a
    // failure nulls m_sheet.
    if (m_sheet.isNull()) {
        return;
    }
    // Leaves a 4-pixel margin on each side; a 400×500 label gets a pixmap fitting within 392×492,
    // with the sheet's aspect kept.
    const QSize room = m_preview->size() - QSize(8, 8);
    m_preview->setPixmap(QPixmap::fromImage(m_sheet.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void LabelWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    showSheet();
}

bool LabelWindow::savePdf(const QString& path) {
    // A pending timer means the prepared run may not match the current fields, so it is prepared
    // again before writing.
    if (m_previewTimer->isActive() || !m_run) {
        refreshPreview();
    }
    if (!m_run) {
        m_notices.show({m_run.error, 3000, Sound::Refusal});
        return false;
    }
    // A failed outcome tests false and carries its error; on success its label and page counts
    // fill the notice.
    const labels::RenderOutcome done = labels::writePdf(*m_run.sheets, path);
    if (!done) {
        m_notices.show({done.error, 3000, Sound::Refusal});
        return false;
    }
    m_notices.show({u"已输出 %1 个标签，共 %2 页"_s.arg(done.labels).arg(done.pages), 3000, Sound::Information});
    return true;
}

void LabelWindow::choosePdf() {
    const QString path = QFileDialog::getSaveFileName(this, u"输出PDF"_s, u"标签.pdf"_s, u"PDF 文件 (*.pdf)"_s);
    if (!path.isEmpty()) {
        savePdf(path);
    }
}

void LabelWindow::print() {
    if (m_previewTimer->isActive() || !m_run) {
        refreshPreview();
    }
    if (!m_run) {
        m_notices.show({m_run.error, 3000, Sound::Refusal});
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    // Full-page mode and the sheet's own page size make positions measured from the paper edge,
    // not from the printer margins.
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(m_run.sheets->pageSizeMm(), QPageSize::Millimeter));
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(u"打印标签"_s);
    // Cancelling the print dialog prints nothing and shows no notice.
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const labels::RenderOutcome done = labels::paintAll(*m_run.sheets, printer);
    if (!done) {
        m_notices.show({done.error, 3000, Sound::Refusal});
    }
}

// Finds the number column by header, where a book, periodical or reader number header wins and a
// plain 编号 header is the fallback. With two or more selected rows only those rows are used,
// otherwise every row. Numbers are taken in row order and trimmed, with blanks and repeats
// dropped. With no list, no model or no matching column, the result is left as
// default-constructed.
ListNumbers numbersOfList(const QAbstractItemView* list) {
    ListNumbers out;
    const QAbstractItemModel* model = list ? list->model() : nullptr;
    if (!model) {
        return out;
    }
    int column = -1;
    for (int c = 0; c < model->columnCount() && column < 0; ++c) {
        const QString title = model->headerData(c, Qt::Horizontal).toString().trimmed();
        if (title == u"书籍编号"_s || title == u"期刊编号"_s || title == u"读者编号"_s) {
            column = c;
            // readers is set only when the reader-number header matches; the 编号 fallback leaves it
            // unchanged.
            out.readers = title == u"读者编号"_s;
        }
    }
    for (int c = 0; c < model->columnCount() && column < 0; ++c) {
        if (model->headerData(c, Qt::Horizontal).toString().trimmed() == u"编号"_s) {
            column = c;
        }
    }
    if (column < 0) {
        return out;
    }
    QList<int> rows;
    if (const QItemSelectionModel* selection = list->selectionModel()) {
        for (const QModelIndex& index : selection->selectedRows(column)) {
            rows << index.row();
        }
    }
    // A single selected row counts as no selection, so one highlighted row still yields the whole
    // list.
    if (rows.size() < 2) {
        rows.clear();
        for (int r = 0; r < model->rowCount(); ++r) {
            rows << r;
        }
    }
    // Selected rows may come in any order, so they are sorted to list numbers top to bottom.
    std::sort(rows.begin(), rows.end());
    for (int r : rows) {
        const QString number = model->index(r, column).data().toString().trimmed();
        if (!number.isEmpty() && !out.numbers.contains(number)) {
            out.numbers << number;
        }
    }
    return out;
}

void LabelWindow::editUserTemplate() {
    // The dialog starts from the saved user template. Nothing is saved unless OK is pressed and
    // the edited sheet passes problem().
    LabelTemplate tpl = labels::userTemplate(m_settings);
    QDialog dialog(this);
    dialog.setObjectName(u"fLabelSheet"_s);
    dialog.setWindowTitle(u"自定义标签纸"_s);
    auto* pageW = millimetres(tpl.pageMm.width(), 1000);
    auto* pageH = millimetres(tpl.pageMm.height(), 1000);
    auto* columns = new QSpinBox;
    columns->setRange(1, 50);
    columns->setValue(tpl.columns);
    auto* rows = new QSpinBox;
    rows->setRange(1, 100);
    rows->setValue(tpl.rows);
    auto* labelW = millimetres(tpl.labelMm.width(), 1000);
    auto* labelH = millimetres(tpl.labelMm.height(), 1000);
    auto* top = millimetres(tpl.topMm, 500);
    auto* left = millimetres(tpl.leftMm, 500);
    auto* gapX = millimetres(tpl.gapXMm, 500);
    auto* gapY = millimetres(tpl.gapYMm, 500);
    auto* problem = new QLabel;
    problem->setStyleSheet(u"color: #b00000"_s);
    auto* form = new QFormLayout(&dialog);
    form->addRow(u"纸张宽度："_s, pageW);
    form->addRow(u"纸张高度："_s, pageH);
    form->addRow(u"列数："_s, columns);
    form->addRow(u"行数："_s, rows);
    form->addRow(u"标签宽度："_s, labelW);
    form->addRow(u"标签高度："_s, labelH);
    form->addRow(u"上边距："_s, top);
    form->addRow(u"左边距："_s, left);
    form->addRow(u"横向间隔："_s, gapX);
    form->addRow(u"纵向间隔："_s, gapY);
    form->addRow(problem);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(box);
    // Rebuilds the template from the boxes, captured by reference, and keeps the saved template's
    // other fields; content follows the current print kind.
    const auto edited = [&] {
        LabelTemplate t = tpl;
        t.pageMm = QSizeF(pageW->value(), pageH->value());
        t.columns = columns->value();
        t.rows = rows->value();
        t.labelMm = QSizeF(labelW->value(), labelH->value());
        t.topMm = top->value();
        t.leftMm = left->value();
        t.gapXMm = gapX->value();
        t.gapYMm = gapY->value();
        t.content = LabelKind(m_kind->currentData().toInt());
        return t;
    };
    connect(box, &QDialogButtonBox::accepted, &dialog, [&] {
        // A non-empty problem() text keeps the dialog open and shows the reason in red.
        const QString why = edited().problem();
        if (!why.isEmpty()) {
            problem->setText(why);
            return;
        }
        dialog.accept();
    });
    connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // edited() runs again after exec, and the boxes still exist because the dialog on the stack
    // owns them through its layout.
    labels::saveUserTemplate(m_settings, edited());
    // If user was already selected the index does not change, so templateChanged is called
    // directly to reset the start position and schedule a preview.
    m_template->setCurrentIndex(m_template->findData(u"user"_s));
    templateChanged();
}

} // namespace lendora::reports
