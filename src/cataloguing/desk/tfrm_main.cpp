/*
 * Drives the cataloguing window with a book tab and a periodical tab. Each tab has its own
 * CatalogueLookup and TMarc, and both tabs share AutoEntryService for dictionaries, numbering and
 * saving. On first show, FormShow fills the lists, clears the forms and starts a catalogue session
 * thread. sessionArrived then enables lookups, and loadToday fills both grids of today's entries
 * one second later. A finished lookup loads the first MARC record into the form and derives the
 * sequence and call numbers from the class number. A save reads the controls into a form struct,
 * reports the outcome and, on success, clears the form and reloads the grids.
 */
#include "cataloguing/desk/tfrm_main.h"

#include "cataloguing/desk/recordtab.h"
#include "cataloguing/desk/tbasicdm.h"
#include "cataloguing/desk/tfra_mygrid.h"
#include "cataloguing/desk/tmarcgridview.h"
#include "cataloguing/marc/tmarc.h"
#include "cataloguing/opac/coverfetch.h"
#include "cataloguing/opac/isbnkit.h"
#include "cataloguing/opac/nlcclient.h"
#include "core/money.h"
#include "db/database.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace catalix::desk {

using lendora::Money;

namespace {

// sessionArrived appends one of these two suffixes to the title, chosen by whether the session
// text is empty.
const QString Offline = QStringLiteral("----无法连接服务器！无法进行图书自动录入！！");
const QString Online = QStringLiteral("----已经连接服务器，可以进行图书自动录入");

} // namespace

// Default prompts. question returns true only for Yes, and No is the default button, so Enter
// declines. message shows a modal box with a single Ok.
DeskPrompts DeskPrompts::boxes() {
    DeskPrompts p;
    p.question = [](QWidget* parent, const QString& title, const QString& text) {
        return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
               QMessageBox::Yes;
    };
    p.message = [](QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
        QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
        box.exec();
    };
    return p;
}

TFrm_main::TFrm_main(TBasicDm& dm, const lendora::Clock& clock, const opac::CatalogueSettings& settings,
                     QWidget* parent)
    : QMainWindow(parent)
    , m_dm(dm)
    , m_clock(clock)
    , m_settings(settings)
    , m_service(dm, clock)
    , m_bookMarc(std::make_unique<marc::TMarc>())
    , m_periodicalMarc(std::make_unique<marc::TMarc>())
    , m_bookLookup(new CatalogueLookup(LookupResult::Kind::Book, settings, this))
    , m_periodicalLookup(new CatalogueLookup(LookupResult::Kind::Periodical, settings, this))
    , m_coverFetcher(new opac::CoverFetcher(settings, this)) {
    setObjectName(QStringLiteral("Frm_main"));
    setWindowTitle(QStringLiteral("Catalix，"));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    // Only the book tab gets builders: one for the copy-options row and one for the cover column.
    // copyPlan, bookClassChanged and setCover use the widgets these builders create.
    m_bookTab = new RecordTab(RecordTabKind::book(), {[this](QWidget* page) { return buildCopyOptions(page); },
                                                      [this](QWidget* details) {
                                                          return buildCoverColumn(details);
                                                      }});
    // The session label stays hidden; sessionArrived stores the session in it and reads it back
    // from there. The records-found label serves both lookups.
    m_sessionLabel = new QLabel(m_bookTab);
    m_sessionLabel->setObjectName(QStringLiteral("lbl_nlc_session"));
    m_sessionLabel->hide();
    m_recordsFound = new QLabel(m_bookTab);
    m_recordsFound->setObjectName(QStringLiteral("label34"));
    m_recordsFound->hide();
    m_bookTab->addBelow(m_sessionLabel);
    m_bookTab->addBelow(m_recordsFound);
    m_periodicalTab = new RecordTab(RecordTabKind::periodical());
    m_tabs->addTab(m_bookTab, QStringLiteral("图书查询"));
    m_tabs->addTab(m_periodicalTab, QStringLiteral("期刊查询"));
    setCentralWidget(m_tabs);
    statusBar()->showMessage(m_dm.ConnStr());
    resize(1280, 900);

    // SetAdvGrid ties each TMarc to its tab's view, and the destructor unties them again.
    m_bookMarc->SetAdvGrid(m_bookTab->marcView());
    m_periodicalMarc->SetAdvGrid(m_periodicalTab->marcView());
    // The view shows what came in; the record is not edited here.
    for (TMarcGridView* view : {m_bookTab->marcView(), m_periodicalTab->marcView()}) {
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setFont(font());
        view->setColumnWidth(TMarcGridView::ColName, 110);
        view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    }

    connect(m_bookTab, &RecordTab::lookupRequested, this, &TFrm_main::lookUpBook);
    connect(m_bookTab, &RecordTab::saveRequested, this, &TFrm_main::saveBook);
    connect(m_bookTab, &RecordTab::clearRequested, this, &TFrm_main::clearBookForm);
    connect(m_bookTab, &RecordTab::exitRequested, this, &QWidget::close);
    connect(m_bookTab, &RecordTab::generateRequested, this, &TFrm_main::generateBookNumber);
    connect(m_bookTab, &RecordTab::classNumberEdited, this, &TFrm_main::bookClassChanged);
    connect(m_bookTab, &RecordTab::rowActivated, this, &TFrm_main::reloadBook);
    connect(m_periodicalTab, &RecordTab::lookupRequested, this, &TFrm_main::lookUpPeriodical);
    connect(m_periodicalTab, &RecordTab::saveRequested, this, &TFrm_main::savePeriodical);
    connect(m_periodicalTab, &RecordTab::clearRequested, this, &TFrm_main::clearPeriodicalForm);
    connect(m_periodicalTab, &RecordTab::exitRequested, this, &QWidget::close);
    connect(m_periodicalTab, &RecordTab::generateRequested, this, &TFrm_main::generatePeriodicalNumber);
    connect(m_periodicalTab, &RecordTab::classNumberEdited, this, &TFrm_main::periodicalClassChanged);
    connect(m_periodicalTab, &RecordTab::rowActivated, this, &TFrm_main::reloadPeriodical);

    // Each lookup drives its own tab's progress bar, but both report their record count into the
    // one label on the book tab.
    connect(m_bookLookup, &CatalogueLookup::progressChanged, m_bookTab->progress(), &QProgressBar::setValue);
    connect(m_bookLookup, &CatalogueLookup::recordsFound, m_recordsFound, qOverload<int>(&QLabel::setNum));
    connect(m_bookLookup, &CatalogueLookup::finished, this, &TFrm_main::bookLookupFinished);
    connect(m_periodicalLookup, &CatalogueLookup::progressChanged, m_periodicalTab->progress(),
            &QProgressBar::setValue);
    connect(m_periodicalLookup, &CatalogueLookup::recordsFound, m_recordsFound, qOverload<int>(&QLabel::setNum));
    connect(m_periodicalLookup, &CatalogueLookup::finished, this, &TFrm_main::periodicalLookupFinished);
    connect(m_coverFetcher, &opac::CoverFetcher::finished, this, &TFrm_main::coverArrived);

    // Lookups start once the catalogue has given a session.
    m_bookTab->lookupButton()->setEnabled(false);
    m_periodicalTab->lookupButton()->setEnabled(false);
    m_bookTab->numberBox()->clear();
    m_periodicalTab->numberBox()->clear();
}

TFrm_main::~TFrm_main() {
    // Stops the session thread and waits for it, so it cannot deliver a session to a window that
    // is going away.
    if (m_sessionThread) {
        m_sessionThread->requestInterruption();
        m_sessionThread->wait();
    }
    m_bookMarc->SetAdvGrid(nullptr);
    m_periodicalMarc->SetAdvGrid(nullptr);
}

QLayout* TFrm_main::buildCopyOptions(QWidget* page) {
    auto* options = new QHBoxLayout;
    // The button id is the option's index, and copyPlan casts it to CopyOption, so this order must
    // match that enum. Option 1 is followed by the copy count, option 2 by the volume count and
    // volume word.
    const QString captions[5] = {QStringLiteral("书籍为单本"), QStringLiteral("书籍为复本，数量为"),
                                 QStringLiteral("书籍为卷或集,数量"), QStringLiteral("书籍为上、下册"),
                                 QStringLiteral("书籍为上中下册")};
    auto* copies = new QButtonGroup(page);
    m_copyCount = new QLineEdit(QStringLiteral("2"), page);
    m_copyCount->setObjectName(QStringLiteral("EditFBSL"));
    m_volumeCount = new QLineEdit(QStringLiteral("2"), page);
    m_volumeCount->setObjectName(QStringLiteral("EditFBSL2"));
    m_volumeWord = new QLineEdit(QStringLiteral("卷"), page);
    m_volumeWord->setObjectName(QStringLiteral("EditJJ"));
    for (QLineEdit* e : {m_copyCount, m_volumeCount, m_volumeWord}) {
        e->setMaximumWidth(40);
    }
    for (int i = 0; i < 5; ++i) {
        m_copyOptions[i] = new QRadioButton(captions[i], page);
        m_copyOptions[i]->setObjectName(QStringLiteral("radioFB%1").arg(i + 1));
        copies->addButton(m_copyOptions[i], i);
        options->addWidget(m_copyOptions[i]);
        if (i == 1) {
            options->addWidget(m_copyCount);
        } else if (i == 2) {
            options->addWidget(m_volumeCount);
            options->addWidget(m_volumeWord);
        }
    }
    // The defaults agree with the idClicked rule below: a single copy together with an increasing
    // sequence number.
    m_copyOptions[0]->setChecked(true);
    options->addSpacing(20);
    auto* modes = new QButtonGroup(page);
    m_sequenceIncrement = new QRadioButton(QStringLiteral("种次号递增"), page);
    m_sequenceIncrement->setObjectName(QStringLiteral("RadioZCH1"));
    m_sequenceKeep = new QRadioButton(QStringLiteral("种次号不变"), page);
    m_sequenceKeep->setObjectName(QStringLiteral("RadioZCH2"));
    modes->addButton(m_sequenceIncrement);
    modes->addButton(m_sequenceKeep);
    m_sequenceIncrement->setChecked(true);
    options->addWidget(m_sequenceIncrement);
    options->addWidget(m_sequenceKeep);
    options->addStretch(1);
    // A single copy counts on the book-sequence number, every other option keeps it.
    connect(copies, &QButtonGroup::idClicked, this,
            [this](int id) { (id == 0 ? m_sequenceIncrement : m_sequenceKeep)->setChecked(true); });
    return options;
}

QLayout* TFrm_main::buildCoverColumn(QWidget* details) {
    auto* column = new QVBoxLayout;
    m_coverPicture = new QLabel(details);
    m_coverPicture->setObjectName(QStringLiteral("img_book"));
    // setCover scales pictures to this fixed size, keeping their aspect ratio.
    m_coverPicture->setFixedSize(150, 200);
    m_coverPicture->setFrameShape(QFrame::StyledPanel);
    m_coverPicture->setAlignment(Qt::AlignCenter);
    column->addWidget(m_coverPicture);
    column->addStretch(1);
    return column;
}

TFra_MyGrid* TFrm_main::bookGrid() const {
    return m_bookTab->grid();
}

TFra_MyGrid* TFrm_main::periodicalGrid() const {
    return m_periodicalTab->grid();
}

void TFrm_main::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // m_shown limits this to the first show. The grids are then loaded one second later from the
    // event loop, not inside the show event.
    if (!m_shown) {
        m_shown = true;
        FormShow(true);
        QTimer::singleShot(1000, this, &TFrm_main::loadToday);
    }
}

void TFrm_main::FormShow(bool checkCatalogue) {
    m_shown = true;
    fillLists();
    clearBookForm();
    clearPeriodicalForm();
    // With checkCatalogue false, FormShow only refills the lists and clears the forms. A non-null
    // m_sessionThread means a session thread was already started, so at most one is started here.
    if (!checkCatalogue || m_sessionThread) {
        return;
    }
    auto* thread = new opac::TNlcSession(m_settings, this);
    m_sessionThread = thread;
    connect(thread, &opac::TNlcSession::sessionReady, this, &TFrm_main::sessionArrived);
    // The thread deletes itself once it finishes.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

bool TFrm_main::lookupAvailable() const {
    // Z39.50 needs no session of the web catalogue: with a target set the lookup works without it.
    return !m_nlcSession.isEmpty() || m_bookLookup->z3950Usable();
}

void TFrm_main::setZ3950Settings(const marc::Z3950Settings& settings) {
    m_bookLookup->setZ3950Settings(settings);
    m_periodicalLookup->setZ3950Settings(settings);
    // A lookup button is on only when some lookup route exists and that tab's lookup is not
    // already running.
    m_bookTab->lookupButton()->setEnabled(lookupAvailable() && !m_bookLookup->isRunning());
    m_periodicalTab->lookupButton()->setEnabled(lookupAvailable() && !m_periodicalLookup->isRunning());
}

void TFrm_main::sessionArrived(const QString& session) {
    m_sessionLabel->setText(session);
    m_nlcSession = m_sessionLabel->text();
    // An empty session leaves the window offline; lookups stay off unless Z39.50 is usable.
    const bool online = !m_nlcSession.isEmpty();
    m_bookLookup->setSession(m_nlcSession);
    m_periodicalLookup->setSession(m_nlcSession);
    m_bookTab->lookupButton()->setEnabled(lookupAvailable() && !m_bookLookup->isRunning());
    m_periodicalTab->lookupButton()->setEnabled(lookupAvailable() && !m_periodicalLookup->isRunning());
    setCaptionSuffix(online ? Online : Offline);
}

void TFrm_main::setCaptionSuffix(const QString& suffix) {
    setWindowTitle(QStringLiteral("Catalix，") + suffix);
}

void TFrm_main::fillLists() {
    // Each dictionary is read once and shared by both tabs; the periodical tab takes only the
    // shelf, site and language lists.
    const QStringList layouts = m_service.dictionary(QStringLiteral("印刷版面"));
    const QStringList secrecy = m_service.dictionary(QStringLiteral("密级"));
    const QStringList shelves = m_service.dictionary(QStringLiteral("存放位置"));
    const QStringList sites = m_service.dictionary(QStringLiteral("馆藏地"));
    const QStringList languages = m_service.dictionary(QStringLiteral("所属语种"));
    m_bookTab->fillList(QStringLiteral("印刷版面"), layouts, false);
    m_bookTab->fillList(QStringLiteral("密级"), secrecy, false);
    m_bookTab->fillList(QStringLiteral("存放位置"), shelves, false);
    m_bookTab->fillList(QStringLiteral("馆藏地"), sites, true);
    m_bookTab->fillList(QStringLiteral("所属语种"), languages, true);
    m_periodicalTab->fillList(QStringLiteral("存放位置"), shelves, false);
    m_periodicalTab->fillList(QStringLiteral("馆藏地"), sites, true);
    m_periodicalTab->fillList(QStringLiteral("所属语种"), languages, true);
}

void TFrm_main::loadToday() {
    if (!m_gridsConnected) {
        // The grids' connections are opened once. With &&, a failed book grid skips the periodical
        // grid and leaves m_gridsConnected false, so the next call retries both. Without a
        // connection, OpenDataSet just empties the grid.
        m_gridsConnected = bookGrid()->InitConnStr(m_dm.config()) && periodicalGrid()->InitConnStr(m_dm.config());
    }
    const AutoEntryService::Statement books = m_service.todaysBooks();
    bookGrid()->OpenDataSet(books.sql, books.params, false);
    const AutoEntryService::Statement periodicals = m_service.todaysPeriodicals();
    periodicalGrid()->OpenDataSet(periodicals.sql, periodicals.params, false);
}

void TFrm_main::clearBookForm() {
    // Resets the fields to today's date, drops any lookup and cover fetch still under way, removes
    // the cover and zeroes the progress bar.
    m_bookTab->clearFields(m_clock.today());
    dropBookLookup();
    setCover({});
    m_bookTab->progress()->setValue(0);
}

void TFrm_main::dropBookLookup() {
    // A record or cover still on its way belongs to the lookup that asked for it, not to whatever the
    // form holds next.
    m_coverFetcher->cancel();
    if (m_bookLookup->isRunning()) {
        m_bookLookup->cancel();
        // The button is restored only when a lookup was running, because lookUpBook disabled it
        // when that lookup started.
        m_bookTab->lookupButton()->setEnabled(lookupAvailable());
        m_recordsFound->clear();
    }
}

void TFrm_main::dropPeriodicalLookup() {
    if (m_periodicalLookup->isRunning()) {
        m_periodicalLookup->cancel();
        m_periodicalTab->lookupButton()->setEnabled(lookupAvailable());
        m_recordsFound->clear();
    }
}

void TFrm_main::clearPeriodicalForm() {
    m_periodicalTab->clearFields(m_clock.today());
    dropPeriodicalLookup();
    m_periodicalTab->progress()->setValue(0);
}

void TFrm_main::setCover(const QByteArray& bytes) {
    m_bookCover = bytes;
    QPixmap picture;
    // Bytes that are empty or not a readable picture leave both the label and m_bookCover empty,
    // so bookFromControls never saves an unreadable cover.
    if (!bytes.isEmpty() && picture.loadFromData(bytes)) {
        m_coverPicture->setPixmap(
            picture.scaled(m_coverPicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        m_bookCover.clear();
        m_coverPicture->clear();
    }
}

void TFrm_main::coverArrived(const QByteArray& picture) {
    // An empty result is ignored, so a failed fetch does not wipe a cover set by another path.
    if (!picture.isEmpty()) {
        setCover(picture);
    }
}

void TFrm_main::lookUpBook() {
    // Ignores the request while this tab's lookup runs or while lookups are off.
    if (m_bookLookup->isRunning() || !m_bookTab->lookupButton()->isEnabled()) {
        return;
    }
    // Full-width digits and every dash form read as the plain ones.
    const QString request = isbnkit::NormaliseNumberInput(m_bookTab->request()->text());
    // The stored-ISBN check comes before the empty check. On Yes the stored record fills the form
    // and no catalogue lookup runs; on No the lookup goes ahead.
    if (const std::optional<QVariantHash> stored = m_service.findBookByIsbn(request)) {
        if (m_prompts.question(this, QStringLiteral("系统提示"),
                               QStringLiteral("数据库中相同的ISBN，是否调出该图书资料！?"))) {
            dropBookLookup();
            m_bookTab->applyRow(*stored, {QStringLiteral("书籍编号"), QStringLiteral("印刷版面")}, true);
            const QVariant cover = stored->value(QStringLiteral("封面图片"));
            setCover(cover.isNull() ? QByteArray() : cover.toByteArray());
            return;
        }
    }
    if (request.isEmpty()) {
        return;
    }
    // Clearing the form also cancels any earlier cover fetch. If start fails, the button stays
    // enabled and no cover is fetched.
    clearBookForm();
    m_bookTab->messages()->clear();
    m_recordsFound->clear();
    if (!m_bookLookup->start(request)) {
        return;
    }
    m_bookTab->lookupButton()->setEnabled(false);
    // The cover comes while the catalogue is still being asked.
    m_coverFetcher->fetch(isbnkit::IsbnToEan(request));
}

void TFrm_main::bookLookupFinished(const LookupResult& result) {
    m_bookTab->lookupButton()->setEnabled(lookupAvailable());
    m_bookTab->progress()->setValue(0);
    // When nothing is found, the lookup's own message is shown and focus returns to the request
    // box for another try.
    if (!result.found()) {
        m_prompts.message(this, QMessageBox::Warning, QStringLiteral("提示"), result.message());
        m_bookTab->request()->setFocus();
        return;
    }
    // Only the first returned record is used. Recomputing from the new class number fills the
    // sequence and call number before focus moves to the number box.
    m_bookMarc->SetMarc(result.marc.first());
    m_bookTab->applyRecord(bookFromMarc(*m_bookMarc).toRow());
    bookClassChanged();
    m_bookTab->showVerification(*m_bookMarc);
    m_bookTab->numberBox()->setFocus();
}

void TFrm_main::lookUpPeriodical() {
    if (m_periodicalLookup->isRunning() || !m_periodicalTab->lookupButton()->isEnabled()) {
        return;
    }
    // Periodicals have no stored-number check and no cover fetch.
    const QString request = isbnkit::NormaliseNumberInput(m_periodicalTab->request()->text());
    if (request.isEmpty()) {
        return;
    }
    clearPeriodicalForm();
    m_periodicalTab->messages()->clear();
    m_recordsFound->clear();
    if (m_periodicalLookup->start(request)) {
        m_periodicalTab->lookupButton()->setEnabled(false);
    }
}

void TFrm_main::periodicalLookupFinished(const LookupResult& result) {
    m_periodicalTab->lookupButton()->setEnabled(lookupAvailable());
    m_periodicalTab->progress()->setValue(0);
    if (!result.found()) {
        m_prompts.message(this, QMessageBox::Warning, QStringLiteral("提示"), result.message());
        m_periodicalTab->request()->setFocus();
        return;
    }
    m_periodicalMarc->SetMarc(result.marc.first());
    m_periodicalTab->applyRecord(periodicalFromMarc(*m_periodicalMarc).toRow());
    periodicalClassChanged();
    m_periodicalTab->showVerification(*m_periodicalMarc);
    m_periodicalTab->numberBox()->setFocus();
}

void TFrm_main::reloadBook(const QVariantHash& row) {
    // A row double-clicked in the grid replaces whatever a running lookup would bring, then its
    // stored cover is shown and the book tab is brought forward.
    dropBookLookup();
    m_bookTab->applyRow(row, {}, false);
    const QVariant cover = row.value(QStringLiteral("封面图片"));
    setCover(cover.isNull() ? QByteArray() : cover.toByteArray());
    m_tabs->setCurrentIndex(0);
}

void TFrm_main::reloadPeriodical(const QVariantHash& row) {
    dropPeriodicalLookup();
    m_periodicalTab->applyRow(row, {}, false);
    m_tabs->setCurrentIndex(1);
}

void TFrm_main::bookClassChanged() {
    // The sequence comes from the class number, the ISBN and the increment or keep choice of the
    // copy options; the call number joins the class number and that sequence.
    const SequenceMode mode = m_sequenceIncrement->isChecked() ? SequenceMode::Increment : SequenceMode::Keep;
    const QString classNumber = m_bookTab->classNumberBox()->text();
    const QString sequence = m_service.bookSequence(classNumber, m_bookTab->text("edt_isbn1"), mode);
    m_bookTab->sequenceBox()->setText(sequence);
    m_bookTab->callNumberBox()->setText(AutoEntryService::callNumber(classNumber, sequence));
}

void TFrm_main::periodicalClassChanged() {
    const QString classNumber = m_periodicalTab->classNumberBox()->text();
    const QString sequence = m_service.periodicalSequence(classNumber);
    m_periodicalTab->sequenceBox()->setText(sequence);
    m_periodicalTab->callNumberBox()->setText(AutoEntryService::callNumber(classNumber, sequence));
}

void TFrm_main::generateBookNumber() {
    m_bookTab->numberBox()->setText(m_service.generateNumber(NumberKind::Book));
}

void TFrm_main::generatePeriodicalNumber() {
    m_periodicalTab->numberBox()->setText(m_service.generateNumber(NumberKind::Periodical));
}

BookForm TFrm_main::bookFromControls() const {
    BookForm f;
    f.number = m_bookTab->text("edt_no");
    f.isbn = m_bookTab->text("edt_isbn1");
    f.title = m_bookTab->text("edt_titile");
    f.author = m_bookTab->text("edt_author");
    f.price = Money::parse(
                  QString::number(m_bookTab->findChild<QDoubleSpinBox*>(QStringLiteral("edt_price"))->value(), 'f', 2))
                  .value_or(Money());
    f.pages = m_bookTab->text("edt_page");
    f.total = m_bookTab->text("edt_fb");
    f.remaining = m_bookTab->text("edt_zgfb");
    f.format = m_bookTab->text("edt_kb");
    f.edition = m_bookTab->text("edt_bc");
    f.language = m_bookTab->text("cbo_lang");
    f.layout = m_bookTab->text("cbo_bm");
    f.status = m_bookTab->text("cbo_status");
    f.className = m_bookTab->text("edt_fhm");
    f.classNumber = m_bookTab->text("edt_flh");
    f.sequence = m_bookTab->text("edt_zch");
    f.callNumber = m_bookTab->text("edt_ssh");
    f.shelf = m_bookTab->text("cbo_cswz");
    f.site = m_bookTab->text("cbo_gcbm");
    f.kind = m_bookTab->text("edt_wxlx");
    f.summary = m_bookTab->text("memo_text");
    f.memo = m_bookTab->text("edt_memo");
    f.volume = m_bookTab->text("edt_fjh");
    f.series = m_bookTab->text("edt_csm");
    // The date comes from the form and the time from the clock, so an entry dated by hand still
    // keeps the time of saving.
    f.arrival = QDateTime(m_bookTab->findChild<QDateEdit*>(QStringLiteral("dtp_indate"))->date(), m_clock.now().time());
    f.pubDate = m_bookTab->text("edt_pubdate");
    f.subject = m_bookTab->text("edt_subject");
    f.place = m_bookTab->text("edt_cbd");
    f.attachment = m_bookTab->text("edt_atta");
    f.secrecy = m_bookTab->text("cbo_sec");
    f.publisher = m_bookTab->text("edt_cbs");
    f.loggedOut = m_bookTab->findChild<QCheckBox*>(QStringLiteral("chk_logout"))->isChecked();
    // The cover saved is the picture bytes kept by setCover, not the scaled label image.
    f.cover = m_bookCover;
    return f;
}

PeriodicalForm TFrm_main::periodicalFromControls() const {
    PeriodicalForm f;
    f.number = m_periodicalTab->text("edt_issnno");
    f.issn = m_periodicalTab->text("edt_issn1");
    f.title = m_periodicalTab->text("edt_issntitle");
    f.editor = m_periodicalTab->text("edt_issnauthor");
    f.price =
        Money::parse(QString::number(
                         m_periodicalTab->findChild<QDoubleSpinBox*>(QStringLiteral("edt_issnprice"))->value(), 'f', 2))
            .value_or(Money());
    f.pages = m_periodicalTab->text("edt_issnpage");
    f.total = m_periodicalTab->text("edt_issnfb");
    f.remaining = m_periodicalTab->text("edt_issngcfb");
    f.format = m_periodicalTab->text("edt_issnkb");
    f.issueNumber = m_periodicalTab->text("edt_issnkc");
    f.issueTotal = m_periodicalTab->text("edt_issnzkcs");
    f.language = m_periodicalTab->text("cbo_issn_lang");
    f.status = m_periodicalTab->text("cbo_issn_status");
    f.className = m_periodicalTab->text("edt_issnflm");
    f.classNumber = m_periodicalTab->text("edt_issnflh");
    f.sequence = m_periodicalTab->text("edt_issn_zch");
    f.callNumber = m_periodicalTab->text("edt_issn_ssh");
    f.shelf = m_periodicalTab->text("cbo_issn_cfwz");
    f.site = m_periodicalTab->text("cbo_issn_gcd");
    f.publisher = m_periodicalTab->text("edt_issncbs");
    f.contents = m_periodicalTab->text("Memo_issn_text");
    f.memo = m_periodicalTab->text("edt_issn_memo");
    f.frequency = m_periodicalTab->text("edt_issn_kq");
    f.unifiedNumber = m_periodicalTab->text("edt_issn_tysh");
    f.arrival =
        QDateTime(m_periodicalTab->findChild<QDateEdit*>(QStringLiteral("dtp_issn"))->date(), m_clock.now().time());
    f.subject = m_periodicalTab->text("edt_issn_subject");
    f.place = m_periodicalTab->text("edt_issn_cbd");
    f.address = m_periodicalTab->text("edt_issn_address");
    f.postalCode = m_periodicalTab->text("edt_issn_yfdh");
    f.attachment = m_periodicalTab->text("edt_issn_atta");
    f.loggedOut = m_periodicalTab->findChild<QCheckBox*>(QStringLiteral("chk_issn_logout"))->isChecked();
    return f;
}

CopyPlan TFrm_main::copyPlan() const {
    CopyPlan plan;
    // The buttons are in one exclusive group, so at most one is checked; its index becomes the
    // option.
    for (int i = 0; i < 5; ++i) {
        if (m_copyOptions[i]->isChecked()) {
            plan.option = static_cast<CopyOption>(i);
        }
    }
    // The Volumes option reads its own count box; every other option, the single copy included,
    // reads the copy count box.
    plan.count = plan.option == CopyOption::Volumes ? m_volumeCount->text() : m_copyCount->text();
    plan.word = m_volumeWord->text();
    plan.mode = m_sequenceIncrement->isChecked() ? SequenceMode::Increment : SequenceMode::Keep;
    return plan;
}

void TFrm_main::showOutcome(const SaveOutcome& outcome, QWidget* numberField, const QHash<int, QWidget*>& focus) {
    // On failure an error box is shown and focus goes to the field that the outcome names. When
    // that field is the number box, its text is selected so typing replaces it.
    if (!outcome.ok) {
        m_prompts.message(this, QMessageBox::Critical, outcome.title, outcome.message);
        if (QWidget* w = focus.value(static_cast<int>(outcome.focus))) {
            w->setFocus();
            if (auto* line = qobject_cast<QLineEdit*>(w); line != nullptr && w == numberField) {
                line->selectAll();
            }
        }
        return;
    }
    m_prompts.message(this, QMessageBox::Information, outcome.title, outcome.message);
}

void TFrm_main::saveBook() {
    const SaveOutcome outcome = m_service.saveBook(bookFromControls(), copyPlan());
    // The form is cleared before the next number is written, since clearing would otherwise erase
    // it. The grids are reloaded before the success message appears.
    if (outcome.ok) {
        clearBookForm();
        m_bookTab->numberBox()->setText(outcome.nextNumber);
        loadToday();
    }
    showOutcome(
        outcome, m_bookTab->numberBox(),
        {{static_cast<int>(FormField::Number), m_bookTab->numberBox()},
         {static_cast<int>(FormField::Title), m_bookTab->control(QStringLiteral("书籍名称"))},
         {static_cast<int>(FormField::CallNumber), m_bookTab->callNumberBox()},
         {static_cast<int>(FormField::Total), m_bookTab->control(QStringLiteral("馆藏总量"))},
         {static_cast<int>(FormField::Remaining), m_bookTab->control(QStringLiteral("馆内剩余"))},
         {static_cast<int>(FormField::Count), copyPlan().option == CopyOption::Volumes ? m_volumeCount : m_copyCount}});
}

void TFrm_main::savePeriodical() {
    // Periodicals are saved without a copy plan, so there is no Count field to focus.
    const SaveOutcome outcome = m_service.savePeriodical(periodicalFromControls());
    if (outcome.ok) {
        clearPeriodicalForm();
        m_periodicalTab->numberBox()->setText(outcome.nextNumber);
        loadToday();
    }
    showOutcome(outcome, m_periodicalTab->numberBox(),
                {{static_cast<int>(FormField::Number), m_periodicalTab->numberBox()},
                 {static_cast<int>(FormField::Title), m_periodicalTab->control(QStringLiteral("期刊名称"))},
                 {static_cast<int>(FormField::CallNumber), m_periodicalTab->callNumberBox()},
                 {static_cast<int>(FormField::Total), m_periodicalTab->control(QStringLiteral("馆藏总量"))},
                 {static_cast<int>(FormField::Remaining), m_periodicalTab->control(QStringLiteral("馆内剩余"))}});
}

bool TFrm_main::lookupRunning() const {
    // True while either tab's lookup is in progress.
    return m_bookLookup->isRunning() || m_periodicalLookup->isRunning();
}

} // namespace catalix::desk
