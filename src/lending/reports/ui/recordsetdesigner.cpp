/*
 * Builds the record-set designer's controls and keeps three things in step: the stored
 * RsDesignSettings, the per-title RsReportColumns and the owned RsPrinter that draws and prints
 * the pages. The spin boxes and check boxes are built from the kSpins and kFlags tables. Any edit
 * runs readControls, which copies the controls into m_design, and applySettings then copies
 * m_design into the printer. setSource loads the column flags for a title and starts at page 1, so
 * it comes before paging or printing. Every change ends in changed(), which the preview answers by
 * calling draw.
 */
#include "lending/reports/ui/recordsetdesigner.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

namespace lendora::reports {

namespace {

// One numeric setting: the spin box's object name, its form label and the RsDesignSettings member
// it reads and writes through a pointer to member.
struct SpinField {
    const char* name;
    const char* label;
    int RsDesignSettings::*value;
};

// The order here is the order of m_spins, so applySettings and readControls can pair entry i with
// spin box i.
const SpinField kSpins[] = {
    {"vsTitleSize", "标题大小", &RsDesignSettings::titleSize},
    {"vsFontSize", "内容大小", &RsDesignSettings::fontSize},
    {"vsRows", "每页行数", &RsDesignSettings::rowsPerPage},
    {"hscTop", "上边距", &RsDesignSettings::top},
    {"hscLeft", "左边距", &RsDesignSettings::left},
    {"vsRowHei", "行高", &RsDesignSettings::rowHeight},
    {"vsRow1", "行距", &RsDesignSettings::rowGap},
    {"vsCol1", "列距", &RsDesignSettings::columnGap},
    {"vsRect", "方框倒角", &RsDesignSettings::rounding},
};

// One on/off setting, paired with m_flags by index in the same way as kSpins with m_spins.
struct FlagField {
    const char* name;
    const char* label;
    bool RsDesignSettings::*value;
};

// The narrow designer; "详细设置" widens it by the settings' own width.
constexpr int kNarrowWidth = 1845 / 15 + 60;
// Stored sizes and places are in twips; dividing by 15 gives pixels, so the narrow width above is
// 1845 / 15 + 60 = 123 + 60 = 183 pixels.
constexpr int kTwipsPerPixel = 15;

const FlagField kFlags[] = {
    {"cekGrid", "方框", &RsDesignSettings::grid},
    {"cekVerLines", "竖线", &RsDesignSettings::verLines},
    {"cekHorLines", "横线", &RsDesignSettings::horLines},
    {"cekBoarder", "边框", &RsDesignSettings::boarder},
    {"cekWrap", "打印内容自动换行", &RsDesignSettings::wrap},
    {"cekTitleP1", "仅第一页打印标题", &RsDesignSettings::titleOnFirstPageOnly},
};

} // namespace

// The designer is a tool window; the constructor lays out the left column (paging, printing,
// columns, width, alignment, free lines, printer), then the hidden detail form, then wires the
// signals, and ends by applying the stored settings and place.
RecordSetDesigner::RecordSetDesigner(db::SettingsStore& settings, shell::NoticeSink& notices, ReportPrompts& prompts,
                                     QWidget* parent)
    : QWidget(parent, Qt::Tool)
    , m_settings(settings)
    , m_notices(notices)
    , m_prompts(prompts) {
    setObjectName(QStringLiteral("fRsDesen"));
    setWindowTitle(QStringLiteral("打印记录集-设计"));
    m_design = RsDesignSettings::load(settings);

    // Makes a named button that is not auto-default and appends it to the given layout.
    auto add = [&](QLayout* into, const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        into->addWidget(b);
        return b;
    };
    auto* left = new QVBoxLayout;
    m_next = add(left, "cmdNext", QStringLiteral("下一页 &N"));
    m_previous = add(left, "cmdPrevious", QStringLiteral("上一页 &V"));
    QPushButton* print = add(left, "cmdPrint", QStringLiteral("打印 &P"));
    QPushButton* printAll = add(left, "cmdPrintAll", QStringLiteral("打印所有 &A"));
    QPushButton* detail = add(left, "cmdDetail", QStringLiteral("详细设置"));
    m_columns = new QListWidget(this);
    m_columns->setObjectName(QStringLiteral("lstColumns"));
    left->addWidget(m_columns, 1);
    auto* widthRow = new QHBoxLayout;
    widthRow->addWidget(new QLabel(QStringLiteral("宽度"), this));
    m_width = new QLineEdit(this);
    m_width->setObjectName(QStringLiteral("txtWid"));
    widthRow->addWidget(m_width);
    left->addLayout(widthRow);
    m_center = new QCheckBox(QStringLiteral("内容居中"), this);
    m_center->setObjectName(QStringLiteral("cekCenter"));
    left->addWidget(m_center);
    auto* lines = new QHBoxLayout;
    QPushButton* title = add(lines, "cmdTitle", QStringLiteral("标题"));
    QPushButton* under = add(lines, "cmdUnderTitle", QStringLiteral("题下"));
    QPushButton* footer = add(lines, "cmdFooter", QStringLiteral("页脚"));
    left->addLayout(lines);
    m_printers = new QComboBox(this);
    m_printers->setObjectName(QStringLiteral("cboPrinter"));
    // Offers every installed printer and preselects the system default; printPage uses the chosen
    // name only when no factory is set.
    m_printers->addItems(QPrinterInfo::availablePrinterNames());
    m_printers->setCurrentText(QPrinterInfo::defaultPrinterName());
    left->addWidget(m_printers);

    m_details = new QWidget(this);
    auto* form = new QFormLayout(m_details);
    for (const SpinField& s : kSpins) {
        auto* spin = new QSpinBox(m_details);
        spin->setObjectName(QString::fromLatin1(s.name));
        // A spin box whose name matches a scroll key takes its range from that key; the other spin
        // boxes keep the QSpinBox default range.
        for (const RsScrollKey& k : RsDesignSettings::scrollKeys()) {
            if (k.key == QLatin1String(s.name)) {
                spin->setRange(k.effective(k.maximum), k.effective(k.minimum));
            }
        }
        form->addRow(QString::fromUtf8(s.label), spin);
        m_spins << spin;
        // Every value change goes through readControls, which ignores it while applySettings is
        // filling the controls.
        connect(spin, &QSpinBox::valueChanged, this, [this] { readControls(); });
    }
    for (const FlagField& f : kFlags) {
        auto* box = new QCheckBox(QString::fromUtf8(f.label), m_details);
        box->setObjectName(QString::fromLatin1(f.name));
        form->addRow(box);
        m_flags << box;
        connect(box, &QCheckBox::toggled, this, [this] { readControls(); });
    }
    m_details->setVisible(false);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(m_details);
    // The window starts narrow with the details hidden; setDetailsShown widens it.
    setFixedWidth(kNarrowWidth);

    connect(m_next, &QPushButton::clicked, this, [this] { setPage(m_page + 1); });
    connect(m_previous, &QPushButton::clicked, this, [this] { setPage(m_page - 1); });
    connect(print, &QPushButton::clicked, this, &RecordSetDesigner::printCurrent);
    connect(printAll, &QPushButton::clicked, this, &RecordSetDesigner::printToEnd);
    connect(detail, &QPushButton::clicked, this, [this] { setDetailsShown(!detailsShown()); });
    connect(m_columns, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { itemChanged(m_columns->row(item)); });
    // Row -1 arrives when the list is cleared, and the list may hold more rows than stored widths,
    // so both cases are skipped.
    connect(m_columns, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0 || row >= m_report.widths.size()) {
            return;
        }
        // Without the blocker, setChecked would fire the toggled handler below, writing the
        // alignment back and emitting changed for a mere row change.
        const QSignalBlocker block(m_center);
        m_width->setText(QString::number(m_report.widths.at(row)));
        m_width->setToolTip(QStringLiteral("字段:") + m_columns->item(row)->text() + QStringLiteral("的宽度为:") +
                            QString::number(m_report.widths.at(row)));
        // Alignment code 1 means centred; a row with no alignment entry reads as 0 and shows
        // unchecked.
        m_center->setChecked(m_report.aligns.value(row) == 1);
    });
    connect(m_width, &QLineEdit::editingFinished, this, &RecordSetDesigner::widthEdited);
    connect(m_center, &QCheckBox::toggled, this, [this](bool on) {
        const int row = m_columns->currentRow();
        if (row >= 0 && row < m_report.aligns.size()) {
            m_report.aligns[row] = on ? 1 : 0;
            m_printer.ColAligns = m_report.aligns;
            emit changed();
        }
    });
    connect(title, &QPushButton::clicked, this, [this] {
        const std::optional<QString> a = m_prompts.askText(this, QStringLiteral("请输入标题:"), m_printer.Title);
        // A cancelled box or an empty answer leaves the title as it was, so a title can't be
        // cleared from here.
        if (a && !a->isEmpty()) {
            m_printer.Title = *a;
            emit changed();
        }
    });
    connect(under, &QPushButton::clicked, this, [this] {
        const std::optional<QString> a =
            m_prompts.askText(this, QStringLiteral("请输入标题下题注:"), m_printer.TitleLineLeft);
        if (a && !a->isEmpty()) {
            m_printer.TitleLineLeft = *a;
            emit changed();
        }
    });
    connect(footer, &QPushButton::clicked, this, [this] {
        const std::optional<QString> a =
            m_prompts.askText(this, QStringLiteral("请输入标题下题注:"), m_printer.TitleLineRight);
        if (a && !a->isEmpty()) {
            m_printer.TitleLineRight = *a;
            emit changed();
        }
    });
    applySettings();
    restorePlace();
}

bool RecordSetDesigner::detailsShown() const {
    return !m_details->isHidden();
}

void RecordSetDesigner::setDetailsShown(bool shown) {
    m_details->setVisible(shown);
    // The wide width is the narrow width plus the detail form's preferred width, so it follows the
    // form's size hint.
    setFixedWidth(shown ? kNarrowWidth + m_details->sizeHint().width() : kNarrowWidth);
}

void RecordSetDesigner::restorePlace() {
    // "Width", "Top", "Left" (and our "Height") in twips, as the designer has always kept them. A
    // place saved on a larger screen is pulled back onto this one.
    const auto stored = [this](const char* key) -> std::optional<int> {
        bool ok = false;
        // A missing or non-numeric value gives nullopt; a stored 2745 twips becomes 2745 / 15 =
        // 183 pixels.
        const int v = m_settings.value(QStringLiteral("RecordPrint"), QString::fromLatin1(key)).toInt(&ok);
        return ok ? std::optional<int>(v / kTwipsPerPixel) : std::nullopt;
    };
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // A saved width more than 20 pixels over the narrow width means the details were open when it
    // was saved, so they are opened again before the width is read.
    if (const std::optional<int> w = stored("Width"); w && *w > kNarrowWidth + 20) {
        setDetailsShown(true);
    }
    const int w = qMin(width(), area.width());
    // The height stays between 120 pixels and the screen's usable height, falling back to the size
    // hint when none is stored.
    const int h = qBound(120, stored("Height").value_or(sizeHint().height()), area.height());
    const int left = stored("Left").value_or(area.left() + (area.width() - w) / 2);
    // Without stored places the window is centred across and sits 500 / 15 = 33 pixels above the
    // bottom of the usable area.
    const int top = stored("Top").value_or(area.bottom() - h - 500 / kTwipsPerPixel);
    // Room for the window's frame and title bar, which the place does not count.
    resize(w, h);
    move(qBound(area.left(), left, qMax(area.left(), area.right() - w - 16)),
         qBound(area.top(), top, qMax(area.top(), area.bottom() - h - 40)));
}

// Settings, place and columns are written back whenever the designer is destroyed.
RecordSetDesigner::~RecordSetDesigner() {
    saveSettings();
}

void RecordSetDesigner::applySettings() {
    // setValue and setChecked below emit signals that reach readControls; m_loading makes it
    // return so the half-filled controls don't overwrite m_design.
    m_loading = true;
    for (qsizetype i = 0; i < m_spins.size(); ++i) {
        m_spins.at(i)->setValue(m_design.*(kSpins[i].value));
    }
    for (qsizetype i = 0; i < m_flags.size(); ++i) {
        m_flags.at(i)->setChecked(m_design.*(kFlags[i].value));
    }
    m_loading = false;
    RsPrinter& p = m_printer;
    p.TitleFont.setPointSize(m_design.titleSize);
    p.TitleFont.setBold(true);
    p.ContentFont.setPointSize(m_design.fontSize);
    p.RowsPerPage = m_design.rowsPerPage;
    p.PosTop = m_design.top;
    p.PosLeft = m_design.left;
    p.RowHeight = m_design.rowHeight;
    p.VSpace = m_design.rowGap;
    p.HSpace = m_design.columnGap;
    // One setting drives both corner radii.
    p.RoundX = p.RoundY = m_design.rounding;
    p.GridPrint = m_design.grid;
    p.VerLines = m_design.verLines;
    p.HorLines = m_design.horLines;
    p.BoarderPrint = m_design.boarder;
    p.WordWrap = m_design.wrap;
    p.TitleOnFirstPageOnly = m_design.titleOnFirstPageOnly;
    p.BoarderDistance = 12;
}

// Reads all controls into m_design, pushes them to the printer, then re-clamps the current page,
// because rows per page and sizes change the page count.
void RecordSetDesigner::readControls() {
    if (m_loading) {
        return;
    }
    for (qsizetype i = 0; i < m_spins.size(); ++i) {
        m_design.*(kSpins[i].value) = m_spins.at(i)->value();
    }
    for (qsizetype i = 0; i < m_flags.size(); ++i) {
        m_design.*(kFlags[i].value) = m_flags.at(i)->isChecked();
    }
    applySettings();
    setPage(m_page);
}

void RecordSetDesigner::setSource(PagedResult* source, const QString& title, bool calcSum) {
    // Page 0 until setPage(1) at the end of this method clamps and announces the first page.
    m_page = 0;
    m_title = title;
    m_printer.RowSource = source;
    m_printer.resetSums();
    m_printer.bCalcSum = calcSum;
    m_printer.Title = title;
    // A null source gives no columns, an empty list and no minimum-column notice.
    const QList<ResultColumn> cols = source ? source->columns() : QList<ResultColumn>();
    m_report = RsReportColumns::load(m_settings, title, cols);
    // m_loading keeps itemChanged from writing back while the list is filled; each row's check
    // comes from m_report.printed, which must hold an entry for every column.
    m_loading = true;
    m_columns->clear();
    for (qsizetype i = 0; i < cols.size(); ++i) {
        auto* item = new QListWidgetItem(cols.at(i).name, m_columns);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(m_report.printed.at(i) ? Qt::Checked : Qt::Unchecked);
    }
    m_loading = false;
    // If no column is marked for printing, the first is checked; since m_loading is false again,
    // that check goes through itemChanged, which stores it and emits changed.
    if (!cols.isEmpty() && !m_report.printed.contains(true)) {
        m_notices.show({QStringLiteral("最少应有一列可打印内容!"), 3000, Sound::Refusal});
        setColumnChecked(0, true);
    }
    m_printer.ColFiled = m_report.printed;
    m_printer.ColWidths = m_report.widths;
    m_printer.ColAligns = m_report.aligns;
    // The line under the title is reset to today's date on every new source, for example "打印时间:"
    // plus a date in yyyy-MM-dd form.
    m_printer.TitleLineLeft = QStringLiteral("打印时间:") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    m_printer.TitleLineRight = QStringLiteral("制表:");
    m_printer.FootLine = QStringLiteral("说明");
    setPage(1);
}

void RecordSetDesigner::setColumnChecked(int column, bool checked) {
    if (QListWidgetItem* item = m_columns->item(column)) {
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

// Stores a row's check in m_report.printed; rows outside the flag list and changes made while
// loading are ignored.
void RecordSetDesigner::itemChanged(int row) {
    if (m_loading || row < 0 || row >= m_report.printed.size()) {
        return;
    }
    m_report.printed[row] = m_columns->item(row)->checkState() == Qt::Checked;
    // Unchecking the last printed column is refused: column 0 is forced back on, and the blocker
    // stops that setCheckState from re-entering this method.
    if (!m_report.printed.contains(true)) {
        m_notices.show({QStringLiteral("最少应有一列可打印内容!"), 3000, Sound::Refusal});
        m_report.printed[0] = true;
        const QSignalBlocker block(m_columns);
        m_columns->item(0)->setCheckState(Qt::Checked);
    }
    m_printer.ColFiled = m_report.printed;
    emit changed();
}

void RecordSetDesigner::widthEdited() {
    const int row = m_columns->currentRow();
    bool ok = false;
    // Only a non-negative whole number with a current row is taken; anything else leaves the width
    // unchanged without a message.
    const int w = m_width->text().trimmed().toInt(&ok);
    if (row < 0 || !ok || w < 0) {
        return;
    }
    // Missing widths are padded with 500 up to the edited row: with 2 stored widths and row 4,
    // three 500s are added before row 4 is set.
    while (m_report.widths.size() <= row) {
        m_report.widths << 500;
    }
    m_report.widths[row] = w;
    m_printer.ColWidths = m_report.widths;
    emit changed();
}

void RecordSetDesigner::setPage(int page) {
    const int count = m_printer.pageCount();
    // The page is clamped to 1..count, and to 1 when there are no pages: asking for page 7 of 5
    // gives 5, and with 0 pages the page is 1 and both buttons are disabled.
    m_page = qBound(1, page, qMax(1, count));
    m_next->setEnabled(m_page < count);
    m_previous->setEnabled(m_page > 1);
    updateCaption();
    emit changed();
}

void RecordSetDesigner::updateCaption() {
    setWindowTitle(QStringLiteral("打印记录集-设计  ") + m_printer.pageText(m_page));
}

// Draws at scale 1.0 and the preview's zoom; on failure only the caption changes and the buttons
// keep their last state.
void RecordSetDesigner::draw(QPainter& p, double zoom) {
    QString error;
    if (!m_printer.drawPage(p, m_page, 1.0, zoom, &error)) {
        setWindowTitle(QStringLiteral("异常错误:") + QString::number(-1) + QLatin1Char(',') + error +
                       QStringLiteral(" 程序:Draw"));
        return;
    }
    // After a draw, "next" follows m_printer.FinalPage rather than the page count that setPage
    // uses.
    m_next->setEnabled(!m_printer.FinalPage);
    m_previous->setEnabled(m_page > 1);
}

// Prints one page as its own job; the factory, when set, replaces the chosen printer entirely, and
// the page size is always forced to A4.
bool RecordSetDesigner::printPage(int page) {
    std::unique_ptr<QPrinter> printer;
    if (m_factory) {
        printer = m_factory();
    } else {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!m_printers->currentText().isEmpty()) {
            printer->setPrinterName(m_printers->currentText());
        }
    }
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setDocName(m_printer.Title + QLatin1Char(' ') + m_printer.pageText(page));
    QPainter p;
    if (!p.begin(printer.get())) {
        setWindowTitle(QStringLiteral("异常错误:-1,打印机不能使用 程序:Print"));
        return false;
    }
    QString error;
    // The drawing is scaled from 96 pixels per inch to the printer's resolution: at 600 dpi the
    // scale is 600 / 96 = 6.25.
    const bool ok = m_printer.drawPage(p, page, printer->logicalDpiX() / 96.0, 1.0, &error);
    p.end();
    if (!ok) {
        setWindowTitle(QStringLiteral("异常错误:-1,") + error + QStringLiteral(" 程序:Print"));
        return false;
    }
    // Only pages that drew without error count as jobs.
    ++m_jobs;
    return true;
}

void RecordSetDesigner::printCurrent() {
    printPage(m_page);
    setPage(m_page);
}

void RecordSetDesigner::printToEnd() {
    // Starts at the current page and re-reads the page count on every pass; the first failing page
    // stops the run and leaves its error in the caption.
    for (int page = m_page; page <= m_printer.pageCount(); ++page) {
        if (!printPage(page)) {
            break;
        }
    }
    // The current page is not advanced by printing; setPage only refreshes the buttons and caption
    // and asks for a redraw.
    setPage(m_page);
}

void RecordSetDesigner::saveSettings() {
    m_design.save(m_settings);
    const QString section = QStringLiteral("RecordPrint");
    // Size and place are stored in twips, the reverse of restorePlace: a width of 183 pixels is
    // saved as 2745.
    m_settings.setValue(section, QStringLiteral("Width"), QString::number(width() * kTwipsPerPixel));
    m_settings.setValue(section, QStringLiteral("Height"), QString::number(height() * kTwipsPerPixel));
    m_settings.setValue(section, QStringLiteral("Top"), QString::number(y() * kTwipsPerPixel));
    m_settings.setValue(section, QStringLiteral("Left"), QString::number(x() * kTwipsPerPixel));
    // Column flags are saved under the title only once a title or a source has been given.
    if (!m_title.isEmpty() || m_printer.RowSource) {
        m_report.save(m_settings, m_title);
    }
}

void RecordSetDesigner::closeEvent(QCloseEvent* event) {
    // The close box only hides the designer; it goes with the preview.
    event->ignore();
    hide();
}

} // namespace lendora::reports
