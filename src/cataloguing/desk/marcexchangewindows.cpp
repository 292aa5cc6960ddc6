/*
 * Runs three dialogs and a tool bar helper. The import dialog reads supplier files through
 * MarcImportService into m_files and shows one grid row per record. m_rowOf maps each grid row
 * back to its (file, record) pair, so ticks can be copied into the records before
 * MarcImportService::importFile runs file by file. The export dialog gathers format, encoding,
 * query and path and hands them to MarcExportService::exportTo. The Z39.50 dialog edits targets
 * loaded from QSettings, checks every row before saving and emits saved. Both long runs pump
 * events from their progress callbacks, so a cancel button can set a flag that the next callback
 * returns.
 */
#include "cataloguing/desk/marcexchangewindows.h"

#include "cataloguing/desk/tbasicdm.h"
#include "cataloguing/marc/marcdump.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace catalix::desk {

namespace {

// Gives the label shown in the 状态 column for each state; a value outside the three cases falls
// through to an empty string.
QString stateText(MarcImportRow::State state) {
    switch (state) {
    case MarcImportRow::State::New:
        return QStringLiteral("新记录");
    case MarcImportRow::State::Duplicate:
        return QStringLiteral("馆藏已有");
    case MarcImportRow::State::Unreadable:
        return QStringLiteral("无法读取");
    }
    return {};
}

// Grid cells are display only: clearing ItemIsEditable stops the user typing into them.
// importTicked reads nothing back from the grid except the tick column.
QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

// m_service is built from the same dm and clock. It does all the reading and importing, and the
// dialog only keeps its results in m_files.
MarcImportWindow::MarcImportWindow(TBasicDm& dm, const lendora::Clock& clock, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_service(dm, clock) {
    setObjectName(QStringLiteral("frmMarcImport"));
    setWindowTitle(QStringLiteral("批量导入MARC"));

    btnFiles = new QPushButton(QStringLiteral("选择MARC文件..."), this);
    btnFiles->setObjectName(QStringLiteral("btnFiles"));
    lblFiles = new QLabel(QStringLiteral("尚未选择文件（ISO 2709，CNMARC 或 USMARC，GBK 或 UTF-8）"), this);
    lblFiles->setObjectName(QStringLiteral("lblFiles"));
    auto* top = new QHBoxLayout;
    top->addWidget(btnFiles);
    top->addWidget(lblFiles, 1);

    spinCopies = new QSpinBox(this);
    spinCopies->setObjectName(QStringLiteral("spinCopies"));
    // The spin value is the default handed to MarcImportRow::copies for each record. updateCopies
    // reruns on every change, so the 册数 column always reflects the current default.
    spinCopies->setRange(1, 999);
    spinCopies->setValue(1);
    spinCopies->setToolTip(QStringLiteral("记录中没有905条码时每条记录的册数"));
    // A local AutoEntryService is used only to fill the two combo boxes from their dictionaries.
    // The boxes stay editable, so free text is allowed, and they start empty; importTicked sends
    // the trimmed text, empty included.
    AutoEntryService entry(dm, clock);
    cboSite = new QComboBox(this);
    cboSite->setObjectName(QStringLiteral("cboSite"));
    cboSite->setEditable(true);
    cboSite->addItems(entry.dictionary(QStringLiteral("馆藏地")));
    cboSite->setCurrentText(QString());
    cboShelf = new QComboBox(this);
    cboShelf->setObjectName(QStringLiteral("cboShelf"));
    cboShelf->setEditable(true);
    cboShelf->addItems(entry.dictionary(QStringLiteral("存放位置")));
    cboShelf->setCurrentText(QString());
    auto* defaults = new QHBoxLayout;
    defaults->addWidget(new QLabel(QStringLiteral("默认册数:"), this));
    defaults->addWidget(spinCopies);
    defaults->addSpacing(16);
    defaults->addWidget(new QLabel(QStringLiteral("馆藏地:"), this));
    defaults->addWidget(cboSite, 1);
    defaults->addSpacing(16);
    defaults->addWidget(new QLabel(QStringLiteral("存放位置:"), this));
    defaults->addWidget(cboShelf, 1);

    // ColumnCount from the Column enum sizes the grid, so the header list below must name the
    // columns in the enum's order.
    m_list = new QTableWidget(0, ColumnCount, this);
    m_list->setObjectName(QStringLiteral("gridRecords"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("导入"), QStringLiteral("文件"), QStringLiteral("序号"),
                                       QStringLiteral("状态"), QStringLiteral("ISBN/ISSN"), QStringLiteral("题名"),
                                       QStringLiteral("责任者"), QStringLiteral("出版社"), QStringLiteral("价格"),
                                       QStringLiteral("分类号"), QStringLiteral("册数"), QStringLiteral("说明")});
    m_list->verticalHeader()->setVisible(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->horizontalHeader()->setSectionResizeMode(ColTitle, QHeaderView::Stretch);
    m_list->horizontalHeader()->setSectionResizeMode(ColReason, QHeaderView::ResizeToContents);

    btnAll = new QPushButton(QStringLiteral("全选"), this);
    btnAll->setObjectName(QStringLiteral("btnAll"));
    btnNone = new QPushButton(QStringLiteral("全不选"), this);
    btnNone->setObjectName(QStringLiteral("btnNone"));
    btnImport = new QPushButton(QStringLiteral("导入"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    // Import stays off until fillList finds at least one row. Cancel is only turned on by setBusy
    // while an import runs.
    btnImport->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("取消导入"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setEnabled(false);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setValue(0);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAll);
    buttons->addWidget(btnNone);
    buttons->addWidget(progress, 1);
    buttons->addWidget(btnImport);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnClose);

    txtSummary = new QPlainTextEdit(this);
    txtSummary->setObjectName(QStringLiteral("txtSummary"));
    txtSummary->setReadOnly(true);
    txtSummary->setMaximumHeight(110);
    txtSummary->setPlaceholderText(QStringLiteral("导入结果将显示在这里"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(defaults);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    layout->addWidget(txtSummary);
    resize(1100, 640);

    connect(btnFiles, &QPushButton::clicked, this, &MarcImportWindow::chooseFiles);
    connect(btnAll, &QPushButton::clicked, this, [this] { setAllTicked(true); });
    connect(btnNone, &QPushButton::clicked, this, [this] { setAllTicked(false); });
    connect(btnImport, &QPushButton::clicked, this, [this] { importTicked(); });
    connect(btnCancel, &QPushButton::clicked, this, &MarcImportWindow::cancel);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    // Changing the default copies rewrites the 册数 column at once, without rereading the files.
    connect(spinCopies, &QSpinBox::valueChanged, this, &MarcImportWindow::updateCopies);
}

// A cancelled file dialog returns an empty list, and the list already loaded is kept.
void MarcImportWindow::chooseFiles() {
    const QStringList paths =
        QFileDialog::getOpenFileNames(this, QStringLiteral("选择MARC文件"), QString(),
                                      QStringLiteral("MARC文件 (*.iso *.mrc *.marc *.dat);;所有文件 (*)"));
    if (!paths.isEmpty()) {
        loadFiles(paths);
    }
}

// Replaces everything held before. Every path is read even when it fails, so a bad file still
// appears, with its error collected for the summary box; back() is the entry just appended for
// this path.
void MarcImportWindow::loadFiles(const QStringList& paths) {
    m_files.clear();
    QStringList names;
    QStringList errors;
    for (const QString& path : paths) {
        m_files << m_service.readFile(path);
        names << QFileInfo(path).fileName();
        if (!m_files.back().error.isEmpty()) {
            errors << m_files.back().error;
        }
    }
    // The file names are joined with a full-width comma to match the rest of the Chinese labels.
    lblFiles->setText(names.join(QStringLiteral("，")));
    fillList();
    txtSummary->setPlainText(errors.join(u'\n'));
}

// Rebuilds the grid from m_files, file after file and record after record. Each inserted row
// appends its (file, record) pair to m_rowOf, so m_rowOf.size() always equals the row count and
// index i names grid row i.
void MarcImportWindow::fillList() {
    m_list->setRowCount(0);
    m_rowOf.clear();
    for (int f = 0; f < m_files.size(); ++f) {
        const MarcImportFile& file = m_files.at(f);
        for (int r = 0; r < file.rows.size(); ++r) {
            const MarcImportRow& row = file.rows.at(r);
            const int at = m_list->rowCount();
            m_list->insertRow(at);
            m_rowOf << qMakePair(f, r);
            auto* take = new QTableWidgetItem;
            // Unreadable records get only ItemIsSelectable, without Enabled or UserCheckable, so
            // they can never be ticked. setAllTicked recognises them by the missing ItemIsEnabled
            // flag. Other rows start with the tick the service put in row.take.
            if (row.state == MarcImportRow::State::Unreadable) {
                take->setFlags(Qt::ItemIsSelectable);
                take->setCheckState(Qt::Unchecked);
            } else {
                take->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                take->setCheckState(row.take ? Qt::Checked : Qt::Unchecked);
            }
            m_list->setItem(at, ColTake, take);
            m_list->setItem(at, ColFile, cell(QFileInfo(file.path).fileName()));
            m_list->setItem(at, ColNumber, cell(QString::number(row.recordNumber)));
            auto* state = cell(stateText(row.state));
            // Only Duplicate and Unreadable rows are coloured, each with its own colour; New rows
            // keep the default text colour.
            if (row.state != MarcImportRow::State::New) {
                state->setForeground(row.state == MarcImportRow::State::Unreadable ? QColor(0xc0, 0, 0)
                                                                                   : QColor(0xa0, 0x60, 0));
            }
            m_list->setItem(at, ColState, state);
            m_list->setItem(at, ColStandard, cell(row.standardNumber));
            m_list->setItem(at, ColTitle, cell(row.title));
            m_list->setItem(at, ColAuthor, cell(row.author));
            m_list->setItem(at, ColPublisher, cell(row.publisher));
            // A zero price is left blank rather than shown as zero.
            m_list->setItem(at, ColPrice, cell(row.price.isZero() ? QString() : row.price.toString()));
            m_list->setItem(at, ColClass, cell(row.classNumber));
            // The copies cell is created empty here and filled by updateCopies once every row and
            // its m_rowOf entry exist.
            m_list->setItem(at, ColCopies, cell(QString()));
            m_list->setItem(at, ColReason, cell(row.reason));
        }
    }
    updateCopies();
    // Stretch is set on the title column again after sizing to contents, so the title takes
    // whatever width is left.
    m_list->resizeColumnsToContents();
    m_list->horizontalHeader()->setSectionResizeMode(ColTitle, QHeaderView::Stretch);
    // Rebuilding also resets the progress bar. importTicked relies on this and sets the bar to
    // full again after its own reload.
    btnImport->setEnabled(m_list->rowCount() > 0);
    progress->setValue(0);
}

// For each grid row, m_rowOf finds the record, and row.copies decides the count from the record
// and the spin's default. Unreadable rows show nothing. The null check covers rows without a
// copies item.
void MarcImportWindow::updateCopies() {
    for (int i = 0; i < m_rowOf.size(); ++i) {
        const MarcImportRow& row = m_files.at(m_rowOf.at(i).first).rows.at(m_rowOf.at(i).second);
        if (QTableWidgetItem* item = m_list->item(i, ColCopies)) {
            item->setText(row.state == MarcImportRow::State::Unreadable
                              ? QString()
                              : QString::number(row.copies(spinCopies->value())));
        }
    }
}

// Changes only enabled rows, so Unreadable records stay unticked whichever button is pressed.
void MarcImportWindow::setAllTicked(bool ticked) {
    for (int i = 0; i < m_list->rowCount(); ++i) {
        QTableWidgetItem* item = m_list->item(i, ColTake);
        if (item->flags() & Qt::ItemIsEnabled) {
            item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
        }
    }
}

// processEvents in the import callback lets clicks through while importing. Every control that
// could change m_files or the options is therefore disabled, and only Cancel stays live.
void MarcImportWindow::setBusy(bool busy) {
    m_busy = busy;
    for (QWidget* w :
         {static_cast<QWidget*>(btnFiles), static_cast<QWidget*>(btnImport), static_cast<QWidget*>(btnAll),
          static_cast<QWidget*>(btnNone), static_cast<QWidget*>(btnClose), static_cast<QWidget*>(spinCopies),
          static_cast<QWidget*>(cboSite), static_cast<QWidget*>(cboShelf)}) {
        w->setEnabled(!busy);
    }
    btnCancel->setEnabled(busy);
}

// Runs the import on the records ticked in the grid and returns the combined summary, which is
// also written to the summary box.
MarcImportSummary MarcImportWindow::importTicked() {
    MarcImportSummary all;
    // An import is already running, since events are pumped inside it. A second call returns an
    // empty summary instead of starting a nested import.
    if (m_busy) {
        return all;
    }
    // The service reads MarcImportRow::take, not the grid, so every tick is copied back through
    // m_rowOf before anything is imported.
    for (int i = 0; i < m_rowOf.size(); ++i) {
        m_files[m_rowOf.at(i).first].rows[m_rowOf.at(i).second].take =
            m_list->item(i, ColTake)->checkState() == Qt::Checked;
    }
    MarcImportOptions options;
    options.copies = spinCopies->value();
    options.site = cboSite->currentText().trimmed();
    options.shelf = cboShelf->currentText().trimmed();
    // total counts every row of every file, ticked or not, because `before` advances by whole
    // files. For example, files of 3 and 5 rows give a range of 0..8, and done=2 in the second
    // file shows 5. max(1, …) avoids a 0..0 range when there are no rows.
    int total = 0;
    for (const MarcImportFile& file : std::as_const(m_files)) {
        total += static_cast<int>(file.rows.size());
    }
    progress->setRange(0, std::max(1, total));
    progress->setValue(0);
    // The flag is cleared before the first file, so an earlier cancel does not stop this run.
    m_cancelled = false;
    setBusy(true);
    int before = 0;
    for (const MarcImportFile& file : std::as_const(m_files)) {
        // The cancel button is read between records; a cancel rolls the file back.
        const MarcImportSummary one = m_service.importFile(file, options, [this, before](int done, int) {
            progress->setValue(before + done);
            // Pumping events here is what lets a click on Cancel reach cancel() and set
            // m_cancelled before the callback returns.
            QApplication::processEvents();
            return !m_cancelled;
        });
        all.add(one);
        before += static_cast<int>(file.rows.size());
        // After a cancel, later files are not attempted. The summary keeps the files that finished
        // before it.
        if (one.cancelled) {
            break;
        }
    }
    setBusy(false);
    // A cancelled run empties the bar; any other run fills it, even when some records failed.
    progress->setValue(all.cancelled ? 0 : progress->maximum());
    QString text = all.text();
    if (all.cancelled) {
        text = QStringLiteral("已取消：正在导入的文件未写入馆藏。\n") + text;
    }
    txtSummary->setPlainText(text);
    // Only a run with no cancel and no failure rereads the same paths, so the grid shows the new
    // catalogue states. fillList resets the bar to zero, which is why it is set to full again
    // afterwards.
    if (!all.cancelled && all.failure.isEmpty()) {
        // What went in is in the catalogue now: a second click would only find duplicates.
        QStringList paths;
        for (const MarcImportFile& file : std::as_const(m_files)) {
            paths << file.path;
        }
        m_files.clear();
        for (const QString& path : paths) {
            m_files << m_service.readFile(path);
        }
        fillList();
        progress->setValue(progress->maximum());
    }
    return all;
}

// The export dialog keeps only the database module. Each export builds its own MarcExportService
// from it.
MarcExportWindow::MarcExportWindow(TBasicDm& dm, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm) {
    setObjectName(QStringLiteral("frmMarcExport"));
    setWindowTitle(QStringLiteral("导出MARC"));
    cboFormat = new QComboBox(this);
    cboFormat->setObjectName(QStringLiteral("cboFormat"));
    cboFormat->addItems({QStringLiteral("ISO 2709"), QStringLiteral("MARCXML")});
    cboEncoding = new QComboBox(this);
    cboEncoding->setObjectName(QStringLiteral("cboEncoding"));
    cboEncoding->addItems({QStringLiteral("UTF-8"), QStringLiteral("GBK")});
    edtQuery = new QLineEdit(this);
    edtQuery->setObjectName(QStringLiteral("edtQuery"));
    edtQuery->setPlaceholderText(QStringLiteral("留空导出全部图书；或 select 书籍编号 from 书籍资料 where ..."));
    edtPath = new QLineEdit(this);
    edtPath->setObjectName(QStringLiteral("edtPath"));
    btnPath = new QPushButton(QStringLiteral("浏览..."), this);
    btnPath->setObjectName(QStringLiteral("btnPath"));
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(edtPath, 1);
    pathRow->addWidget(btnPath);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("格式:"), cboFormat);
    form->addRow(QStringLiteral("字符集:"), cboEncoding);
    form->addRow(QStringLiteral("选择图书:"), edtQuery);
    form->addRow(QStringLiteral("导出到:"), pathRow);
    progress = new QProgressBar(this);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setValue(0);
    lblResult = new QLabel(this);
    lblResult->setObjectName(QStringLiteral("lblResult"));
    lblResult->setWordWrap(true);
    btnExport = new QPushButton(QStringLiteral("导出"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(progress, 1);
    buttons->addWidget(btnExport);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(lblResult);
    resize(620, 240);

    // Index 0 is ISO 2709. Choosing MARCXML forces encoding index 0, UTF-8, and locks the box,
    // because exportTo refuses MARCXML in any other encoding.
    connect(cboFormat, &QComboBox::currentIndexChanged, this, [this](int index) {
        // MARCXML is written in UTF-8 only.
        cboEncoding->setEnabled(index == 0);
        if (index != 0) {
            cboEncoding->setCurrentIndex(0);
        }
    });
    connect(btnPath, &QPushButton::clicked, this, &MarcExportWindow::choosePath);
    connect(btnExport, &QPushButton::clicked, this, [this] { exportNow(); });
    // The flag is only read by the progress callback inside exportNow, between chunks of the
    // export.
    connect(btnCancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
}

void MarcExportWindow::setPath(const QString& path) {
    edtPath->setText(path);
}

// The file filter follows the format chosen now. A cancelled dialog leaves the path field
// unchanged.
void MarcExportWindow::choosePath() {
    const bool xml = cboFormat->currentIndex() == 1;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出MARC"), QString(),
                                                      xml ? QStringLiteral("MARCXML (*.xml)")
                                                          : QStringLiteral("ISO 2709 (*.iso *.mrc)"));
    if (!path.isEmpty()) {
        edtPath->setText(path);
    }
}

// Runs one export with the window's settings and reports the outcome in lblResult as well as
// returning it.
MarcExportOutcome MarcExportWindow::exportNow() {
    MarcExportOutcome outcome;
    // An empty path is rejected before any query runs.
    if (edtPath->text().trimmed().isEmpty()) {
        outcome.error = QStringLiteral("请选择导出文件");
        lblResult->setText(outcome.error);
        return outcome;
    }
    MarcExportOptions options;
    // The index-to-value mapping depends on the order of the addItems lists above: format 1 is
    // MARCXML and encoding 1 (GBK) maps to marc::TcAnsi.
    options.format = cboFormat->currentIndex() == 1 ? MarcExportFormat::MarcXml : MarcExportFormat::Iso2709;
    options.encoding = cboEncoding->currentIndex() == 1 ? marc::TcAnsi : marc::TcUtf8;
    options.query = edtQuery->text();
    // Only Export and Cancel are toggled during the run; the other fields stay enabled while
    // events are pumped.
    m_cancelled = false;
    btnExport->setEnabled(false);
    btnCancel->setEnabled(true);
    MarcExportService service(m_dm.AC_Common());
    outcome = service.exportTo(edtPath->text().trimmed(), options, [this](int done, int total) {
        // The total is known only inside the service, so the range is set again on each callback.
        // max(1, …) keeps an empty export from showing a busy bar.
        progress->setRange(0, std::max(1, total));
        progress->setValue(done);
        QApplication::processEvents();
        return !m_cancelled;
    });
    btnExport->setEnabled(true);
    btnCancel->setEnabled(false);
    // On success, the record and copy counts and the bare file name are shown; otherwise the
    // service's error follows the failure prefix.
    lblResult->setText(outcome.ok ? QStringLiteral("导出 %1 条记录（%2 册）到 %3")
                                        .arg(outcome.records)
                                        .arg(outcome.items)
                                        .arg(QFileInfo(edtPath->text()).fileName())
                                  : QStringLiteral("导出失败：") + outcome.error);
    return outcome;
}

// Builds the target grid and the order and timeout fields, then fills them from the settings
// stored in store.
Z3950SettingsWindow::Z3950SettingsWindow(QSettings& store, QWidget* parent)
    : QDialog(parent)
    , m_store(store) {
    setObjectName(QStringLiteral("frmZ3950Settings"));
    setWindowTitle(QStringLiteral("Z39.50设置"));
    m_targets = new QTableWidget(0, ColumnCount, this);
    m_targets->setObjectName(QStringLiteral("gridTargets"));
    m_targets->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("主机"), QStringLiteral("端口"),
                                          QStringLiteral("数据库"), QStringLiteral("记录格式"),
                                          QStringLiteral("字符集")});
    m_targets->verticalHeader()->setVisible(false);
    m_targets->horizontalHeader()->setSectionResizeMode(ColName, QHeaderView::Stretch);
    auto* btnAdd = new QPushButton(QStringLiteral("添加"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    auto* btnRemove = new QPushButton(QStringLiteral("删除"), this);
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    auto* btnUp = new QPushButton(QStringLiteral("上移"), this);
    btnUp->setObjectName(QStringLiteral("btnUp"));
    auto* rowButtons = new QHBoxLayout;
    rowButtons->addWidget(btnAdd);
    rowButtons->addWidget(btnRemove);
    rowButtons->addWidget(btnUp);
    rowButtons->addStretch(1);

    cboOrder = new QComboBox(this);
    cboOrder->setObjectName(QStringLiteral("cboOrder"));
    // The combo's index is cast to and from Z3950Settings::Order on load and save, so this item
    // order must match that enum's values.
    cboOrder->addItems({QStringLiteral("先查网上书目，再查Z39.50"), QStringLiteral("先查Z39.50，再查网上书目"),
                        QStringLiteral("只查网上书目"), QStringLiteral("只查Z39.50")});
    spinTimeout = new QSpinBox(this);
    spinTimeout->setObjectName(QStringLiteral("spinTimeout"));
    spinTimeout->setRange(1, 300);
    spinTimeout->setSuffix(QStringLiteral(" 秒"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("查询顺序:"), cboOrder);
    form->addRow(QStringLiteral("超时:"), spinTimeout);
    lblNotice = new QLabel(this);
    lblNotice->setObjectName(QStringLiteral("lblNotice"));
    lblNotice->setWordWrap(true);
    auto* btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    auto* btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblNotice, 1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Z39.50 目标（按顺序查询，取第一条可用记录）:"), this));
    layout->addWidget(m_targets, 1);
    layout->addLayout(rowButtons);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(760, 400);

    // Each stored target becomes one row through addTarget, in stored order, which is the order
    // the targets are asked.
    const marc::Z3950Settings current = marc::Z3950Settings::load(store);
    for (const marc::Z3950Target& t : current.targets) {
        addTarget(t);
    }
    cboOrder->setCurrentIndex(static_cast<int>(current.order));
    spinTimeout->setValue(current.timeoutSeconds);
    m_targets->resizeColumnsToContents();
    m_targets->horizontalHeader()->setSectionResizeMode(ColName, QHeaderView::Stretch);
    // After sizing to contents, host and charset are widened to at least 200 and 70 pixels, so
    // they stay usable while the rows are still empty.
    m_targets->setColumnWidth(ColHost, std::max(200, m_targets->columnWidth(ColHost)));
    m_targets->setColumnWidth(ColCharset, std::max(70, m_targets->columnWidth(ColCharset)));

    // A new row gets a placeholder name and the focus on its host cell, where typing usually
    // starts.
    connect(btnAdd, &QPushButton::clicked, this, [this] {
        marc::Z3950Target t;
        t.name = QStringLiteral("新目标");
        addTarget(t);
        m_targets->setCurrentCell(m_targets->rowCount() - 1, ColHost);
    });
    // With no current row, currentRow is -1 and nothing is removed.
    connect(btnRemove, &QPushButton::clicked, this, [this] {
        if (m_targets->currentRow() >= 0) {
            m_targets->removeRow(m_targets->currentRow());
        }
    });
    // Swaps the current row with the one above it, column by column. The syntax column holds a
    // combo box cell widget rather than an item, so only its selected index is exchanged. The
    // other columns trade items through takeItem/setItem. The top row, or no row, does nothing.
    connect(btnUp, &QPushButton::clicked, this, [this] {
        const int row = m_targets->currentRow();
        if (row <= 0) {
            return;
        }
        for (int c = 0; c < ColumnCount; ++c) {
            if (c == ColSyntax) {
                auto* above = qobject_cast<QComboBox*>(m_targets->cellWidget(row - 1, c));
                auto* here = qobject_cast<QComboBox*>(m_targets->cellWidget(row, c));
                const int index = above->currentIndex();
                above->setCurrentIndex(here->currentIndex());
                here->setCurrentIndex(index);
                continue;
            }
            QTableWidgetItem* above = m_targets->takeItem(row - 1, c);
            m_targets->setItem(row - 1, c, m_targets->takeItem(row, c));
            m_targets->setItem(row, c, above);
        }
        // The selection moves up with the row, keeping the same column, so repeated clicks keep
        // moving it.
        m_targets->setCurrentCell(row - 1, m_targets->currentColumn());
    });
    connect(btnSave, &QPushButton::clicked, this, &Z3950SettingsWindow::save);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

// Appends one editable row. The syntax box shows usmarc only for exactly "usmarc", and any other
// value shows unimarc. The port is written as its number.
void Z3950SettingsWindow::addTarget(const marc::Z3950Target& target) {
    const int row = m_targets->rowCount();
    m_targets->insertRow(row);
    m_targets->setItem(row, ColName, new QTableWidgetItem(target.name));
    m_targets->setItem(row, ColHost, new QTableWidgetItem(target.host));
    m_targets->setItem(row, ColPort, new QTableWidgetItem(QString::number(target.port)));
    m_targets->setItem(row, ColDatabase, new QTableWidgetItem(target.database));
    auto* syntax = new QComboBox(m_targets);
    syntax->addItems({QStringLiteral("unimarc"), QStringLiteral("usmarc")});
    syntax->setCurrentIndex(target.syntax == QLatin1String("usmarc") ? 1 : 0);
    m_targets->setCellWidget(row, ColSyntax, syntax);
    m_targets->setItem(row, ColCharset, new QTableWidgetItem(target.charset));
}

// Builds the whole settings from the grid; nothing reaches the store unless every row passes.
bool Z3950SettingsWindow::save() {
    marc::Z3950Settings settings;
    // Missing items read as empty text, and all values are trimmed.
    const auto text = [this](int row, int column) {
        const QTableWidgetItem* item = m_targets->item(row, column);
        return item ? item->text().trimmed() : QString();
    };
    for (int row = 0; row < m_targets->rowCount(); ++row) {
        marc::Z3950Target t;
        t.name = text(row, ColName);
        t.host = text(row, ColHost);
        bool ok = false;
        // Non-numeric or empty port text leaves ok false. t.valid() judges the rest of the target
        // as Z3950Target defines it.
        t.port = text(row, ColPort).toInt(&ok);
        t.database = text(row, ColDatabase);
        t.syntax = qobject_cast<QComboBox*>(m_targets->cellWidget(row, ColSyntax))->currentText();
        t.charset = text(row, ColCharset);
        // A charset counts as known when a TIsoReader on empty data accepts it as its encoding. An
        // empty charset is allowed.
        const bool charsetKnown = t.charset.isEmpty() || marc::TIsoReader(QByteArrayView()).setEncoding(t.charset);
        // The first bad row stops the save and is named 1-based; for example, row index 2 appears
        // as 第 3 行. No row is stored, not even the good rows before it.
        if (!ok || !t.valid() || !charsetKnown) {
            lblNotice->setText(
                QStringLiteral("第 %1 行的目标不完整或有误：主机、端口（1-65535）、数据库须填写，字符集须可识别")
                    .arg(row + 1));
            return false;
        }
        // An unnamed target is named by its own address().
        if (t.name.isEmpty()) {
            t.name = t.address();
        }
        settings.targets << t;
    }
    settings.order = static_cast<marc::Z3950Settings::Order>(cboOrder->currentIndex());
    settings.timeoutSeconds = spinTimeout->value();
    // sync writes the store at once, before saved is emitted to listeners that may read it.
    settings.save(m_store);
    m_store.sync();
    lblNotice->setText(QStringLiteral("已保存"));
    emit saved(settings);
    return true;
}

// The lambdas hold window, dm and clock by reference, so these must outlive the tool bar. Every
// trigger opens a fresh dialog that deletes itself on close, so several can be open at once.
void addExchangeTools(QMainWindow& window, TBasicDm& dm, const lendora::Clock& clock, QSettings* store,
                      std::function<void(const marc::Z3950Settings&)> z3950Saved) {
    QToolBar* bar = window.addToolBar(QStringLiteral("编目交换"));
    bar->setObjectName(QStringLiteral("tbExchange"));
    QAction* importAction = bar->addAction(QStringLiteral("批量导入MARC"));
    importAction->setObjectName(QStringLiteral("actMarcImport"));
    QAction* exportAction = bar->addAction(QStringLiteral("导出MARC"));
    exportAction->setObjectName(QStringLiteral("actMarcExport"));
    QObject::connect(importAction, &QAction::triggered, &window, [&window, &dm, &clock] {
        auto* dialog = new MarcImportWindow(dm, clock, &window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
    });
    QObject::connect(exportAction, &QAction::triggered, &window, [&window, &dm] {
        auto* dialog = new MarcExportWindow(dm, &window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
    });
    // The Z39.50 action exists only when a store is given. z3950Saved is connected to each new
    // dialog with the main window as context.
    if (store != nullptr) {
        QAction* z3950Action = bar->addAction(QStringLiteral("Z39.50设置"));
        z3950Action->setObjectName(QStringLiteral("actZ3950Settings"));
        QObject::connect(z3950Action, &QAction::triggered, &window, [&window, store, z3950Saved] {
            auto* dialog = new Z3950SettingsWindow(*store, &window);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            if (z3950Saved) {
                QObject::connect(dialog, &Z3950SettingsWindow::saved, &window, z3950Saved);
            }
            dialog->show();
        });
    }
}

} // namespace catalix::desk
