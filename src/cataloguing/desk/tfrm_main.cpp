#include "cataloguing/desk/tfrm_main.h"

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
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace catalix::desk {

using lendora::Money;

namespace {

enum class Kind { Line, Price, Combo, Date, Memo, Check };

struct FormControl {
    const char16_t* label;
    const char* name;
    const char16_t* column; // empty: a second name for a control listed before
    Kind kind;
};

// clang-format off
const FormControl BookFields[] = {
    {u"书籍编号：", "edt_no",      u"书籍编号", Kind::Line},
    {u"标准isbn:",  "edt_isbn1",   u"标准ISBN", Kind::Line},
    {u"书籍名称：", "edt_titile",  u"书籍名称", Kind::Line},
    {u"作者信息：", "edt_author",  u"作者信息", Kind::Line},
    {u"定价：",     "edt_price",   u"价格",     Kind::Price},
    {u"页数：",     "edt_page",    u"书籍页数", Kind::Line},
    {u"馆藏量:",    "edt_fb",      u"馆藏总量", Kind::Line},
    {u"在馆数量:",  "edt_zgfb",    u"馆内剩余", Kind::Line},
    {u"书籍开本：", "edt_kb",      u"书籍开本", Kind::Line},
    {u"书籍版次：", "edt_bc",      u"书籍版次", Kind::Line},
    {u"语种：",     "cbo_lang",    u"所属语种", Kind::Combo},
    {u"印刷版面:",  "cbo_bm",      u"印刷版面", Kind::Combo},
    {u"在馆状态:",  "cbo_status",  u"在馆状态", Kind::Combo},
    {u"中图分类：", "edt_fhm",     u"分类名称", Kind::Line},
    {u"分类号：",   "edt_flh",     u"中图分类", Kind::Line},
    {u"种次号：",   "edt_zch",     u"种次号",   Kind::Line},
    {u"索书号：",   "edt_ssh",     u"索取号",   Kind::Line},
    {u"存放位置：", "cbo_cswz",    u"存放位置", Kind::Combo},
    {u"馆藏地：",   "cbo_gcbm",    u"馆藏地",   Kind::Combo},
    {u"文献类型：", "edt_wxlx",    u"文献类别", Kind::Line},
    {u"备注:",      "edt_memo",    u"备注",     Kind::Line},
    {u"分卷册号：", "edt_fjh",     u"分卷册号", Kind::Line},
    {u"所属丛书：", "edt_csm",     u"所属丛书", Kind::Line},
    {u"入库时间：", "dtp_indate",  u"入库时间", Kind::Date},
    {u"出版日期：", "edt_pubdate", u"出版日期", Kind::Line},
    {u"主题词：",   "edt_subject", u"主题词",   Kind::Line},
    {u"出版地点：", "edt_cbd",     u"出版地点", Kind::Line},
    {u"附件：",     "edt_atta",    u"附件",     Kind::Line},
    {u"密级:",      "cbo_sec",     u"密级",     Kind::Combo},
    {u"出版社：",   "edt_cbs",     u"出版社名", Kind::Line},
    {u"是否注销",   "chk_logout",  u"是否注销", Kind::Check},
    {u"内容简介：", "memo_text",   u"内容简介", Kind::Memo},
};

const FormControl PeriodicalFields[] = {
    {u"期刊编号：", "edt_issnno",       u"期刊编号", Kind::Line},
    {u"期刊ISSN:",  "edt_issn1",        u"标准ISSN", Kind::Line},
    {u"期刊名称：", "edt_issntitle",    u"期刊名称", Kind::Line},
    {u"主编信息：", "edt_issnauthor",   u"主编信息", Kind::Line},
    {u"期刊价格：", "edt_issnprice",    u"价格",     Kind::Price},
    {u"页数:",      "edt_issnpage",     u"期刊页数", Kind::Line},
    {u"馆藏量:",    "edt_issnfb",       u"馆藏总量", Kind::Line},
    {u"馆内剩余:",  "edt_issngcfb",     u"馆内剩余", Kind::Line},
    {u"期刊开本：", "edt_issnkb",       u"期刊开本", Kind::Line},
    {u"期刊刊次",   "edt_issnkc",       u"期刊刊次", Kind::Line},
    {u"总刊次数：", "edt_issnzkcs",     u"总期号",   Kind::Line},
    {u"语种:",      "cbo_issn_lang",    u"所属语种", Kind::Combo},
    {u"在馆状态:",  "cbo_issn_status",  u"在馆状态", Kind::Combo},
    {u"中图分类：", "edt_issnflm",      u"分类名称", Kind::Line},
    {u"分类号：",   "edt_issnflh",      u"中图分类", Kind::Line},
    {u"种次号：",   "edt_issn_zch",     u"种次号",   Kind::Line},
    {u"索书号：",   "edt_issn_ssh",     u"索取号",   Kind::Line},
    {u"存放位置：", "cbo_issn_cfwz",    u"存放位置", Kind::Combo},
    {u"馆藏地：",   "cbo_issn_gcd",     u"馆藏地",   Kind::Combo},
    {u"出版社：",   "edt_issncbs",      u"出版社名", Kind::Line},
    {u"备注:",      "edt_issn_memo",    u"备注信息", Kind::Line},
    {u"期刊刊期：", "edt_issn_kq",      u"期刊刊期", Kind::Line},
    {u"统一刊号：", "edt_issn_tysh",    u"统一刊号", Kind::Line},
    {u"入库时间：", "dtp_issn",         u"入库时间", Kind::Date},
    {u"主题词：",   "edt_issn_subject", u"主题词",   Kind::Line},
    {u"出版地点：", "edt_issn_cbd",     u"出版地点", Kind::Line},
    {u"地址：",     "edt_issn_address", u"地址",     Kind::Line},
    {u"邮发代号：", "edt_issn_yfdh",    u"邮发代号", Kind::Line},
    {u"附件：",     "edt_issn_atta",    u"附件",     Kind::Line},
    {u"是否注销",   "chk_issn_logout",  u"是否注销", Kind::Check},
    {u"内容附注：", "Memo_issn_text",   u"内容附注", Kind::Memo},
};
// clang-format on

// The columns a catalogue record fills.
const QStringList BookMarcColumns{
    QStringLiteral("标准ISBN"), QStringLiteral("书籍名称"), QStringLiteral("作者信息"), QStringLiteral("价格"),
    QStringLiteral("书籍页数"), QStringLiteral("书籍开本"), QStringLiteral("分类名称"), QStringLiteral("中图分类"),
    QStringLiteral("内容简介"), QStringLiteral("分卷册号"), QStringLiteral("所属丛书"), QStringLiteral("出版日期"),
    QStringLiteral("主题词"),   QStringLiteral("出版地点"), QStringLiteral("附件"),     QStringLiteral("出版社名")};
const QStringList PeriodicalMarcColumns{
    QStringLiteral("标准ISSN"), QStringLiteral("期刊名称"), QStringLiteral("主编信息"), QStringLiteral("价格"),
    QStringLiteral("期刊页数"), QStringLiteral("期刊开本"), QStringLiteral("分类名称"), QStringLiteral("中图分类"),
    QStringLiteral("出版社名"), QStringLiteral("内容附注"), QStringLiteral("期刊刊期"), QStringLiteral("统一刊号"),
    QStringLiteral("主题词"),   QStringLiteral("出版地点"), QStringLiteral("地址"),     QStringLiteral("邮发代号"),
    QStringLiteral("附件")};

const QString Offline = QStringLiteral("----无法连接服务器！无法进行图书自动录入！！");
const QString Online = QStringLiteral("----已经连接服务器，可以进行图书自动录入");

template <class T>
QWidget* makeControl(QWidget* parent, const char* name) {
    auto* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QWidget* makeControl(Kind kind, QWidget* parent, const char* name) {
    switch (kind) {
    case Kind::Line:
        return makeControl<QLineEdit>(parent, name);
    case Kind::Price: {
        auto* spin = static_cast<QDoubleSpinBox*>(makeControl<QDoubleSpinBox>(parent, name));
        spin->setRange(0, 99999999.99);
        spin->setDecimals(2);
        spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
        spin->setAlignment(Qt::AlignRight);
        return spin;
    }
    case Kind::Combo:
        return makeControl<QComboBox>(parent, name);
    case Kind::Date: {
        auto* date = static_cast<QDateEdit*>(makeControl<QDateEdit>(parent, name));
        date->setDisplayFormat(QString::fromUtf16(ShortDateFormat));
        date->setCalendarPopup(true);
        return date;
    }
    case Kind::Memo: {
        auto* memo = static_cast<QPlainTextEdit*>(makeControl<QPlainTextEdit>(parent, name));
        memo->setMaximumHeight(80);
        return memo;
    }
    case Kind::Check:
        return makeControl<QCheckBox>(parent, name);
    }
    return nullptr;
}

// Lays the controls out in `columns` label/control pairs per row; memos take a whole row at the end.
template <std::size_t N>
QHash<QString, QWidget*> buildFields(QGridLayout* grid, QWidget* parent, const FormControl (&fields)[N], int columns) {
    QHash<QString, QWidget*> controls;
    int slot = 0;
    QList<std::pair<const FormControl*, QWidget*>> memos;
    for (const FormControl& f : fields) {
        QWidget* control = makeControl(f.kind, parent, f.name);
        controls.insert(QString::fromUtf16(f.column), control);
        if (f.kind == Kind::Memo) {
            memos << std::pair{&f, control};
            continue;
        }
        const int row = slot / columns;
        const int col = (slot % columns) * 2;
        if (f.kind == Kind::Check) {
            static_cast<QCheckBox*>(control)->setText(QString::fromUtf16(f.label));
            grid->addWidget(control, row, col + 1);
        } else {
            auto* label = new QLabel(QString::fromUtf16(f.label), parent);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setBuddy(control);
            grid->addWidget(label, row, col);
            grid->addWidget(control, row, col + 1);
        }
        ++slot;
    }
    int row = (slot + columns - 1) / columns;
    for (const auto& [f, control] : memos) {
        auto* label = new QLabel(QString::fromUtf16(f->label), parent);
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row, 1, 1, columns * 2 - 1);
        ++row;
    }
    for (int c = 0; c < columns; ++c) {
        grid->setColumnStretch(c * 2 + 1, 1);
    }
    grid->setVerticalSpacing(4);
    return controls;
}

// Puts a button right of a control already laid out in the grid.
void placeBeside(QGridLayout* grid, QWidget* control, QWidget* button) {
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    grid->getItemPosition(grid->indexOf(control), &row, &column, &rowSpan, &columnSpan);
    grid->removeWidget(control);
    auto* holder = new QWidget(control->parentWidget());
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    control->setMinimumWidth(110);
    line->addWidget(control, 1);
    line->addWidget(button);
    grid->addWidget(holder, row, column, rowSpan, columnSpan);
}

void setControl(QWidget* w, const QVariant& value) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        line->setText(value.isNull() ? QString() : value.toString());
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(w)) {
        spin->setValue(Money::fromVariant(value).toDouble());
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        combo->setCurrentIndex(value.isNull() ? -1 : combo->findText(value.toString()));
    } else if (auto* date = qobject_cast<QDateEdit*>(w)) {
        const QDate d = lendora::db::toDate(value);
        if (d.isValid()) {
            date->setDate(d);
        }
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
        memo->setPlainText(value.isNull() ? QString() : value.toString());
    } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
        check->setChecked(lendora::db::toYesNo(value));
    }
}

QString controlText(const QWidget* w) {
    if (const auto* line = qobject_cast<const QLineEdit*>(w)) {
        return line->text();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        return combo->currentIndex() < 0 ? QString() : combo->currentText();
    }
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(w)) {
        return memo->toPlainText();
    }
    return {};
}

// A standard-number box shows the plain form of what a Chinese input method typed once it is left.
void normaliseWhenLeft(QLineEdit* box) {
    QObject::connect(box, &QLineEdit::editingFinished, box, [box] {
        const QString plain = isbnkit::NormaliseNumberInput(box->text());
        if (plain != box->text().trimmed()) {
            box->setText(plain);
        }
    });
}

void fillCombo(QComboBox* combo, const QStringList& items, bool selectFirst) {
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(selectFirst && !items.isEmpty() ? 0 : -1);
}

} // namespace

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
    m_tabs->addTab(buildBookTab(), QStringLiteral("图书查询"));
    m_tabs->addTab(buildPeriodicalTab(), QStringLiteral("期刊查询"));
    setCentralWidget(m_tabs);
    statusBar()->showMessage(m_dm.ConnStr());
    resize(1280, 900);

    m_bookMarc->SetAdvGrid(m_bookMarcView);
    m_periodicalMarc->SetAdvGrid(m_periodicalMarcView);
    // The view shows what came in; the record is not edited here.
    for (TMarcGridView* view : {m_bookMarcView, m_periodicalMarcView}) {
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setFont(font());
        view->setColumnWidth(TMarcGridView::ColName, 110);
        view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    }

    connect(m_bookLookup, &CatalogueLookup::progressChanged, Gauge_book, &QProgressBar::setValue);
    connect(m_bookLookup, &CatalogueLookup::recordsFound, label34, qOverload<int>(&QLabel::setNum));
    connect(m_bookLookup, &CatalogueLookup::finished, this, &TFrm_main::bookLookupFinished);
    connect(m_periodicalLookup, &CatalogueLookup::progressChanged, Gauge_issn, &QProgressBar::setValue);
    connect(m_periodicalLookup, &CatalogueLookup::recordsFound, label34, qOverload<int>(&QLabel::setNum));
    connect(m_periodicalLookup, &CatalogueLookup::finished, this, &TFrm_main::periodicalLookupFinished);
    connect(m_coverFetcher, &opac::CoverFetcher::finished, this, &TFrm_main::coverArrived);

    // Lookups start once the catalogue has given a session.
    btn_nlc->setEnabled(false);
    btn_issn->setEnabled(false);
    edt_no->clear();
    edt_issnno->clear();
}

TFrm_main::~TFrm_main() {
    if (m_sessionThread) {
        m_sessionThread->requestInterruption();
        m_sessionThread->wait();
    }
    m_bookMarc->SetAdvGrid(nullptr);
    m_periodicalMarc->SetAdvGrid(nullptr);
}

QGroupBox* TFrm_main::buildMarcView(const QString& suffix, TMarcGridView** view, QListWidget** messages) {
    auto* box = new QGroupBox(QStringLiteral("MARC记录"));
    auto* layout = new QVBoxLayout(box);
    auto* split = new QSplitter(Qt::Vertical, box);
    *view = new TMarcGridView(split);
    (*view)->setObjectName(QStringLiteral("MarcView_") + suffix);
    (*view)->setEditTriggers(QAbstractItemView::NoEditTriggers);
    *messages = new QListWidget(split);
    (*messages)->setObjectName(QStringLiteral("MarcMessages_") + suffix);
    split->addWidget(*view);
    split->addWidget(*messages);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);
    layout->addWidget(split);
    return box;
}

QWidget* TFrm_main::buildBookTab() {
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);

    // Top bar.
    auto* top = new QHBoxLayout;
    edt_isbn = new QLineEdit(page);
    edt_isbn->setObjectName(QStringLiteral("edt_isbn"));
    edt_isbn->setMinimumWidth(200);
    btn_nlc = new QPushButton(QStringLiteral("自动录入"), page);
    btn_nlc->setObjectName(QStringLiteral("btn_nlc"));
    auto* save = new QPushButton(QStringLiteral("保存"), page);
    save->setObjectName(QStringLiteral("ButtonSave"));
    auto* clear = new QPushButton(QStringLiteral("清空"), page);
    clear->setObjectName(QStringLiteral("ButtonClear"));
    auto* exit = new QPushButton(QStringLiteral("退出"), page);
    exit->setObjectName(QStringLiteral("ButtonExit"));
    lbl_nlc_session = new QLabel(page);
    lbl_nlc_session->setObjectName(QStringLiteral("lbl_nlc_session"));
    lbl_nlc_session->hide();
    label34 = new QLabel(page);
    label34->setObjectName(QStringLiteral("label34"));
    label34->hide();
    top->addWidget(new QLabel(QStringLiteral("标准ISBN"), page));
    top->addWidget(edt_isbn);
    for (QPushButton* b : {btn_nlc, save, clear, exit}) {
        top->addWidget(b);
    }
    top->addStretch(1);
    outer->addLayout(top);

    // Copy options and the sequence mode.
    auto* options = new QHBoxLayout;
    const QString captions[5] = {QStringLiteral("书籍为单本"), QStringLiteral("书籍为复本，数量为"),
                                 QStringLiteral("书籍为卷或集,数量"), QStringLiteral("书籍为上、下册"),
                                 QStringLiteral("书籍为上中下册")};
    auto* copies = new QButtonGroup(page);
    EditFBSL = new QLineEdit(QStringLiteral("2"), page);
    EditFBSL->setObjectName(QStringLiteral("EditFBSL"));
    EditFBSL2 = new QLineEdit(QStringLiteral("2"), page);
    EditFBSL2->setObjectName(QStringLiteral("EditFBSL2"));
    EditJJ = new QLineEdit(QStringLiteral("卷"), page);
    EditJJ->setObjectName(QStringLiteral("EditJJ"));
    for (QLineEdit* e : {EditFBSL, EditFBSL2, EditJJ}) {
        e->setMaximumWidth(40);
    }
    for (int i = 0; i < 5; ++i) {
        radioFB[i] = new QRadioButton(captions[i], page);
        radioFB[i]->setObjectName(QStringLiteral("radioFB%1").arg(i + 1));
        copies->addButton(radioFB[i], i);
        options->addWidget(radioFB[i]);
        if (i == 1) {
            options->addWidget(EditFBSL);
        } else if (i == 2) {
            options->addWidget(EditFBSL2);
            options->addWidget(EditJJ);
        }
    }
    radioFB[0]->setChecked(true);
    options->addSpacing(20);
    auto* modes = new QButtonGroup(page);
    RadioZCH1 = new QRadioButton(QStringLiteral("种次号递增"), page);
    RadioZCH1->setObjectName(QStringLiteral("RadioZCH1"));
    RadioZCH2 = new QRadioButton(QStringLiteral("种次号不变"), page);
    RadioZCH2->setObjectName(QStringLiteral("RadioZCH2"));
    modes->addButton(RadioZCH1);
    modes->addButton(RadioZCH2);
    RadioZCH1->setChecked(true);
    options->addWidget(RadioZCH1);
    options->addWidget(RadioZCH2);
    options->addStretch(1);
    outer->addLayout(options);

    // Details, the record as it came, today's books.
    auto* vertical = new QSplitter(Qt::Vertical, page);
    auto* horizontal = new QSplitter(Qt::Horizontal, vertical);
    auto* details = new QGroupBox(QStringLiteral("详细资料"), horizontal);
    auto* detailLayout = new QHBoxLayout(details);
    auto* grid = new QGridLayout;
    m_bookControls = buildFields(grid, details, BookFields, 3);
    detailLayout->addLayout(grid, 1);
    auto* pictureColumn = new QVBoxLayout;
    img_book = new QLabel(details);
    img_book->setObjectName(QStringLiteral("img_book"));
    img_book->setFixedSize(150, 200);
    img_book->setFrameShape(QFrame::StyledPanel);
    img_book->setAlignment(Qt::AlignCenter);
    auto* generate = new QPushButton(QStringLiteral("生成编号"), details);
    generate->setObjectName(QStringLiteral("ButtonSCBH"));
    placeBeside(grid, m_bookControls.value(QStringLiteral("书籍编号")), generate);
    pictureColumn->addWidget(img_book);
    pictureColumn->addStretch(1);
    detailLayout->addLayout(pictureColumn);
    horizontal->addWidget(details);
    horizontal->addWidget(buildMarcView(QStringLiteral("book"), &m_bookMarcView, &m_bookMessages));
    horizontal->setStretchFactor(0, 3);
    horizontal->setStretchFactor(1, 2);
    horizontal->setSizes({820, 440});
    m_bookGrid = new TFra_MyGrid(vertical);
    m_bookGrid->setObjectName(QStringLiteral("BookGrid"));
    vertical->addWidget(horizontal);
    vertical->addWidget(m_bookGrid);
    vertical->setStretchFactor(0, 3);
    vertical->setStretchFactor(1, 1);
    vertical->setSizes({560, 240});
    outer->addWidget(vertical, 1);

    Gauge_book = new QProgressBar(page);
    Gauge_book->setObjectName(QStringLiteral("Gauge_book"));
    Gauge_book->setRange(0, 100);
    Gauge_book->setValue(0);
    outer->addWidget(Gauge_book);
    outer->addWidget(lbl_nlc_session);
    outer->addWidget(label34);

    edt_no = qobject_cast<QLineEdit*>(m_bookControls.value(QStringLiteral("书籍编号")));
    edt_isbn1 = qobject_cast<QLineEdit*>(m_bookControls.value(QStringLiteral("标准ISBN")));
    edt_flh = qobject_cast<QLineEdit*>(m_bookControls.value(QStringLiteral("中图分类")));
    edt_zch = qobject_cast<QLineEdit*>(m_bookControls.value(QStringLiteral("种次号")));
    edt_ssh = qobject_cast<QLineEdit*>(m_bookControls.value(QStringLiteral("索取号")));
    static_cast<QComboBox*>(m_bookControls.value(QStringLiteral("在馆状态")))
        ->addItems({QStringLiteral("在馆"), QStringLiteral("借出"), QStringLiteral("不可借"), QString()});

    connect(edt_isbn, &QLineEdit::returnPressed, this, &TFrm_main::btn_nlcClick);
    connect(btn_nlc, &QPushButton::clicked, this, &TFrm_main::btn_nlcClick);
    connect(save, &QPushButton::clicked, this, &TFrm_main::ButtonSaveClick);
    connect(clear, &QPushButton::clicked, this, &TFrm_main::clearBookForm);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    connect(generate, &QPushButton::clicked, this, &TFrm_main::ButtonSCBHClick);
    connect(edt_flh, &QLineEdit::textEdited, this, &TFrm_main::bookClassChanged);
    normaliseWhenLeft(edt_isbn1);
    connect(copies, &QButtonGroup::idClicked, this,
            [this](int id) { (id == 0 ? RadioZCH1 : RadioZCH2)->setChecked(true); });
    connect(m_bookGrid, &TFra_MyGrid::rowActivated, this, &TFrm_main::reloadBook);
    return page;
}

QWidget* TFrm_main::buildPeriodicalTab() {
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);

    auto* top = new QHBoxLayout;
    edt_issn = new QLineEdit(page);
    edt_issn->setObjectName(QStringLiteral("edt_issn"));
    edt_issn->setMinimumWidth(200);
    btn_issn = new QPushButton(QStringLiteral("自动录入"), page);
    btn_issn->setObjectName(QStringLiteral("btn_issn"));
    auto* save = new QPushButton(QStringLiteral("保存"), page);
    save->setObjectName(QStringLiteral("ButtonSave2"));
    auto* clear = new QPushButton(QStringLiteral("清空"), page);
    clear->setObjectName(QStringLiteral("ButtonClear2"));
    auto* exit = new QPushButton(QStringLiteral("退出"), page);
    exit->setObjectName(QStringLiteral("ButtonExit2"));
    top->addWidget(new QLabel(QStringLiteral("标准ISSN:"), page));
    top->addWidget(edt_issn);
    for (QPushButton* b : {btn_issn, save, clear, exit}) {
        top->addWidget(b);
    }
    top->addStretch(1);
    outer->addLayout(top);

    auto* vertical = new QSplitter(Qt::Vertical, page);
    auto* horizontal = new QSplitter(Qt::Horizontal, vertical);
    auto* details = new QGroupBox(QStringLiteral("详细资料"), horizontal);
    auto* detailLayout = new QHBoxLayout(details);
    auto* grid = new QGridLayout;
    m_periodicalControls = buildFields(grid, details, PeriodicalFields, 3);
    detailLayout->addLayout(grid, 1);
    auto* generate = new QPushButton(QStringLiteral("生成编号"), details);
    generate->setObjectName(QStringLiteral("ButtonSCBHQK"));
    placeBeside(grid, m_periodicalControls.value(QStringLiteral("期刊编号")), generate);
    horizontal->addWidget(details);
    horizontal->addWidget(buildMarcView(QStringLiteral("issn"), &m_periodicalMarcView, &m_periodicalMessages));
    horizontal->setStretchFactor(0, 3);
    horizontal->setStretchFactor(1, 2);
    horizontal->setSizes({820, 440});
    m_periodicalGrid = new TFra_MyGrid(vertical);
    m_periodicalGrid->setObjectName(QStringLiteral("PeriodicalGrid"));
    vertical->addWidget(horizontal);
    vertical->addWidget(m_periodicalGrid);
    vertical->setStretchFactor(0, 3);
    vertical->setStretchFactor(1, 1);
    vertical->setSizes({560, 240});
    outer->addWidget(vertical, 1);

    Gauge_issn = new QProgressBar(page);
    Gauge_issn->setObjectName(QStringLiteral("Gauge_issn"));
    Gauge_issn->setRange(0, 100);
    Gauge_issn->setValue(0);
    outer->addWidget(Gauge_issn);

    edt_issnno = qobject_cast<QLineEdit*>(m_periodicalControls.value(QStringLiteral("期刊编号")));
    edt_issnflh = qobject_cast<QLineEdit*>(m_periodicalControls.value(QStringLiteral("中图分类")));
    edt_issn_zch = qobject_cast<QLineEdit*>(m_periodicalControls.value(QStringLiteral("种次号")));
    edt_issn_ssh = qobject_cast<QLineEdit*>(m_periodicalControls.value(QStringLiteral("索取号")));
    static_cast<QComboBox*>(m_periodicalControls.value(QStringLiteral("在馆状态")))
        ->addItems({QStringLiteral("在馆"), QStringLiteral("借出"), QStringLiteral("不可借"), QString()});

    connect(edt_issn, &QLineEdit::returnPressed, this, &TFrm_main::btn_issnClick);
    connect(btn_issn, &QPushButton::clicked, this, &TFrm_main::btn_issnClick);
    connect(save, &QPushButton::clicked, this, &TFrm_main::ButtonSave2Click);
    connect(clear, &QPushButton::clicked, this, &TFrm_main::clearPeriodicalForm);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    connect(generate, &QPushButton::clicked, this, &TFrm_main::ButtonSCBHQKClick);
    connect(edt_issnflh, &QLineEdit::textEdited, this, &TFrm_main::periodicalClassChanged);
    normaliseWhenLeft(qobject_cast<QLineEdit*>(m_periodicalControls.value(QStringLiteral("标准ISSN"))));
    connect(m_periodicalGrid, &TFra_MyGrid::rowActivated, this, &TFrm_main::reloadPeriodical);
    return page;
}

void TFrm_main::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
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
    if (!checkCatalogue || m_sessionThread) {
        return;
    }
    auto* thread = new opac::TNlcSession(m_settings, this);
    m_sessionThread = thread;
    connect(thread, &opac::TNlcSession::sessionReady, this, &TFrm_main::sessionArrived);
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
    btn_nlc->setEnabled(lookupAvailable() && !m_bookLookup->isRunning());
    btn_issn->setEnabled(lookupAvailable() && !m_periodicalLookup->isRunning());
}

void TFrm_main::sessionArrived(const QString& session) {
    lbl_nlc_session->setText(session);
    m_nlcSession = lbl_nlc_session->text();
    const bool online = !m_nlcSession.isEmpty();
    m_bookLookup->setSession(m_nlcSession);
    m_periodicalLookup->setSession(m_nlcSession);
    btn_nlc->setEnabled(lookupAvailable() && !m_bookLookup->isRunning());
    btn_issn->setEnabled(lookupAvailable() && !m_periodicalLookup->isRunning());
    setCaptionSuffix(online ? Online : Offline);
}

void TFrm_main::setCaptionSuffix(const QString& suffix) {
    setWindowTitle(QStringLiteral("Catalix，") + suffix);
}

void TFrm_main::fillLists() {
    const auto combo = [](const QHash<QString, QWidget*>& controls, const char16_t* column) {
        return static_cast<QComboBox*>(controls.value(QString::fromUtf16(column)));
    };
    const QStringList layouts = m_service.dictionary(QStringLiteral("印刷版面"));
    const QStringList secrecy = m_service.dictionary(QStringLiteral("密级"));
    const QStringList shelves = m_service.dictionary(QStringLiteral("存放位置"));
    const QStringList sites = m_service.dictionary(QStringLiteral("馆藏地"));
    const QStringList languages = m_service.dictionary(QStringLiteral("所属语种"));
    fillCombo(combo(m_bookControls, u"印刷版面"), layouts, false);
    fillCombo(combo(m_bookControls, u"密级"), secrecy, false);
    fillCombo(combo(m_bookControls, u"存放位置"), shelves, false);
    fillCombo(combo(m_bookControls, u"馆藏地"), sites, true);
    fillCombo(combo(m_bookControls, u"所属语种"), languages, true);
    fillCombo(combo(m_periodicalControls, u"存放位置"), shelves, false);
    fillCombo(combo(m_periodicalControls, u"馆藏地"), sites, true);
    fillCombo(combo(m_periodicalControls, u"所属语种"), languages, true);
}

void TFrm_main::loadToday() {
    if (!m_gridsConnected) {
        m_gridsConnected = m_bookGrid->InitConnStr(m_dm.config()) && m_periodicalGrid->InitConnStr(m_dm.config());
    }
    const AutoEntryService::Statement books = m_service.todaysBooks();
    m_bookGrid->OpenDataSet(books.sql, books.params, false);
    const AutoEntryService::Statement periodicals = m_service.todaysPeriodicals();
    m_periodicalGrid->OpenDataSet(periodicals.sql, periodicals.params, false);
}

void TFrm_main::clearBookForm() {
    for (auto it = m_bookControls.cbegin(); it != m_bookControls.cend(); ++it) {
        const QString& column = it.key();
        QWidget* w = it.value();
        if (column == QStringLiteral("书籍编号") || column == QStringLiteral("馆藏地")) {
            continue;
        }
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            const bool first = column == QStringLiteral("所属语种") || column == QStringLiteral("在馆状态");
            combo->setCurrentIndex(first && combo->count() > 0 ? 0 : -1);
        } else if (column == QStringLiteral("馆藏总量") || column == QStringLiteral("馆内剩余")) {
            setControl(w, QStringLiteral("1"));
        } else if (column == QStringLiteral("文献类别")) {
            setControl(w, QStringLiteral("图书"));
        } else if (auto* date = qobject_cast<QDateEdit*>(w)) {
            date->setDate(m_clock.today());
        } else {
            setControl(w, QVariant());
        }
    }
    edt_isbn->clear();
    dropBookLookup();
    setCover({});
    Gauge_book->setValue(0);
}

void TFrm_main::dropBookLookup() {
    // A record or cover still on its way belongs to the lookup that asked for it, not to whatever the
    // form holds next.
    m_coverFetcher->cancel();
    if (m_bookLookup->isRunning()) {
        m_bookLookup->cancel();
        btn_nlc->setEnabled(lookupAvailable());
        label34->clear();
    }
}

void TFrm_main::dropPeriodicalLookup() {
    if (m_periodicalLookup->isRunning()) {
        m_periodicalLookup->cancel();
        btn_issn->setEnabled(lookupAvailable());
        label34->clear();
    }
}

void TFrm_main::clearPeriodicalForm() {
    for (auto it = m_periodicalControls.cbegin(); it != m_periodicalControls.cend(); ++it) {
        const QString& column = it.key();
        QWidget* w = it.value();
        if (column == QStringLiteral("期刊编号") || column == QStringLiteral("馆藏地")) {
            continue;
        }
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            const bool first = column == QStringLiteral("所属语种") || column == QStringLiteral("在馆状态");
            combo->setCurrentIndex(first && combo->count() > 0 ? 0 : -1);
        } else if (column == QStringLiteral("馆藏总量") || column == QStringLiteral("馆内剩余")) {
            setControl(w, QStringLiteral("1"));
        } else if (auto* date = qobject_cast<QDateEdit*>(w)) {
            date->setDate(m_clock.today());
        } else {
            setControl(w, QVariant());
        }
    }
    edt_issn->clear();
    dropPeriodicalLookup();
    Gauge_issn->setValue(0);
}

void TFrm_main::setCover(const QByteArray& bytes) {
    m_bookCover = bytes;
    QPixmap picture;
    if (!bytes.isEmpty() && picture.loadFromData(bytes)) {
        img_book->setPixmap(picture.scaled(img_book->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    } else {
        m_bookCover.clear();
        img_book->clear();
    }
}

void TFrm_main::coverArrived(const QByteArray& picture) {
    if (!picture.isEmpty()) {
        setCover(picture);
    }
}

void TFrm_main::btn_nlcClick() {
    if (m_bookLookup->isRunning() || !btn_nlc->isEnabled()) {
        return;
    }
    // Full-width digits and every dash form read as the plain ones.
    const QString request = isbnkit::NormaliseNumberInput(edt_isbn->text());
    if (const std::optional<QVariantHash> stored = m_service.findBookByIsbn(request)) {
        if (m_prompts.question(this, QStringLiteral("系统提示"),
                               QStringLiteral("数据库中相同的ISBN，是否调出该图书资料！?"))) {
            dropBookLookup();
            applyRow(m_bookControls, *stored, {QStringLiteral("书籍编号"), QStringLiteral("印刷版面")}, true);
            const QVariant cover = stored->value(QStringLiteral("封面图片"));
            setCover(cover.isNull() ? QByteArray() : cover.toByteArray());
            return;
        }
    }
    if (request.isEmpty()) {
        return;
    }
    clearBookForm();
    m_bookMessages->clear();
    label34->clear();
    if (!m_bookLookup->start(request)) {
        return;
    }
    btn_nlc->setEnabled(false);
    // The cover comes while the catalogue is still being asked.
    m_coverFetcher->fetch(isbnkit::IsbnToEan(request));
}

void TFrm_main::bookLookupFinished(const LookupResult& result) {
    btn_nlc->setEnabled(lookupAvailable());
    Gauge_book->setValue(0);
    if (!result.found()) {
        m_prompts.message(this, QMessageBox::Warning, QStringLiteral("提示"), result.message());
        edt_isbn->setFocus();
        return;
    }
    m_bookMarc->SetMarc(result.marc.first());
    const BookForm form = bookFromMarc(*m_bookMarc);
    QVariantHash row = form.toRow();
    for (auto it = row.begin(); it != row.end();) {
        it = BookMarcColumns.contains(it.key()) ? std::next(it) : row.erase(it);
    }
    applyRow(m_bookControls, row, {}, false);
    bookClassChanged();
    showRecord(*m_bookMarc, m_bookMessages);
    edt_no->setFocus();
}

void TFrm_main::btn_issnClick() {
    if (m_periodicalLookup->isRunning() || !btn_issn->isEnabled()) {
        return;
    }
    const QString request = isbnkit::NormaliseNumberInput(edt_issn->text());
    if (request.isEmpty()) {
        return;
    }
    clearPeriodicalForm();
    m_periodicalMessages->clear();
    label34->clear();
    if (m_periodicalLookup->start(request)) {
        btn_issn->setEnabled(false);
    }
}

void TFrm_main::periodicalLookupFinished(const LookupResult& result) {
    btn_issn->setEnabled(lookupAvailable());
    Gauge_issn->setValue(0);
    if (!result.found()) {
        m_prompts.message(this, QMessageBox::Warning, QStringLiteral("提示"), result.message());
        edt_issn->setFocus();
        return;
    }
    m_periodicalMarc->SetMarc(result.marc.first());
    const PeriodicalForm form = periodicalFromMarc(*m_periodicalMarc);
    QVariantHash row = form.toRow();
    for (auto it = row.begin(); it != row.end();) {
        it = PeriodicalMarcColumns.contains(it.key()) ? std::next(it) : row.erase(it);
    }
    applyRow(m_periodicalControls, row, {}, false);
    periodicalClassChanged();
    showRecord(*m_periodicalMarc, m_periodicalMessages);
    edt_issnno->setFocus();
}

void TFrm_main::showRecord(marc::TMarc& marc, QListWidget* messages) {
    messages->clear();
    const marc::TMarcErrors errors = marc.VerifyMarc();
    if (errors.isEmpty()) {
        messages->addItem(QStringLiteral("校验通过：未发现错误"));
        return;
    }
    for (const marc::TMarcError& e : errors) {
        messages->addItem(e.Name.isEmpty() ? e.Error : e.Name + QStringLiteral("  ") + e.Error);
    }
}

void TFrm_main::applyRow(const QHash<QString, QWidget*>& controls, const QVariantHash& row, const QStringList& skip,
                         bool nullLeavesControl) {
    // The class number goes in without recomputing: the row brings its own book-sequence and call
    // numbers, and a record without them gets them from the caller.
    QSignalBlocker blockBook(edt_flh);
    QSignalBlocker blockPeriodical(edt_issnflh);
    for (auto it = controls.cbegin(); it != controls.cend(); ++it) {
        if (skip.contains(it.key()) || !row.contains(it.key())) {
            continue;
        }
        const QVariant value = row.value(it.key());
        if (value.isNull() && nullLeavesControl) {
            continue;
        }
        setControl(it.value(), value);
    }
}

void TFrm_main::reloadBook(const QVariantHash& row) {
    dropBookLookup();
    applyRow(m_bookControls, row, {}, false);
    const QVariant cover = row.value(QStringLiteral("封面图片"));
    setCover(cover.isNull() ? QByteArray() : cover.toByteArray());
    m_tabs->setCurrentIndex(0);
}

void TFrm_main::reloadPeriodical(const QVariantHash& row) {
    dropPeriodicalLookup();
    applyRow(m_periodicalControls, row, {}, false);
    m_tabs->setCurrentIndex(1);
}

void TFrm_main::bookClassChanged() {
    const SequenceMode mode = RadioZCH1->isChecked() ? SequenceMode::Increment : SequenceMode::Keep;
    const QString sequence = m_service.bookSequence(edt_flh->text(), edt_isbn1->text(), mode);
    edt_zch->setText(sequence);
    edt_ssh->setText(AutoEntryService::callNumber(edt_flh->text(), sequence));
}

void TFrm_main::periodicalClassChanged() {
    const QString sequence = m_service.periodicalSequence(edt_issnflh->text());
    edt_issn_zch->setText(sequence);
    edt_issn_ssh->setText(AutoEntryService::callNumber(edt_issnflh->text(), sequence));
}

void TFrm_main::ButtonSCBHClick() {
    edt_no->setText(m_service.generateNumber(NumberKind::Book));
}

void TFrm_main::ButtonSCBHQKClick() {
    edt_issnno->setText(m_service.generateNumber(NumberKind::Periodical));
}

QString TFrm_main::text(const char* objectName) const {
    return controlText(findChild<QWidget*>(QLatin1String(objectName)));
}

BookForm TFrm_main::bookFromControls() const {
    BookForm f;
    f.number = text("edt_no");
    f.isbn = text("edt_isbn1");
    f.title = text("edt_titile");
    f.author = text("edt_author");
    f.price = Money::parse(QString::number(findChild<QDoubleSpinBox*>(QStringLiteral("edt_price"))->value(), 'f', 2))
                  .value_or(Money());
    f.pages = text("edt_page");
    f.total = text("edt_fb");
    f.remaining = text("edt_zgfb");
    f.format = text("edt_kb");
    f.edition = text("edt_bc");
    f.language = text("cbo_lang");
    f.layout = text("cbo_bm");
    f.status = text("cbo_status");
    f.className = text("edt_fhm");
    f.classNumber = text("edt_flh");
    f.sequence = text("edt_zch");
    f.callNumber = text("edt_ssh");
    f.shelf = text("cbo_cswz");
    f.site = text("cbo_gcbm");
    f.kind = text("edt_wxlx");
    f.summary = text("memo_text");
    f.memo = text("edt_memo");
    f.volume = text("edt_fjh");
    f.series = text("edt_csm");
    f.arrival = QDateTime(findChild<QDateEdit*>(QStringLiteral("dtp_indate"))->date(), m_clock.now().time());
    f.pubDate = text("edt_pubdate");
    f.subject = text("edt_subject");
    f.place = text("edt_cbd");
    f.attachment = text("edt_atta");
    f.secrecy = text("cbo_sec");
    f.publisher = text("edt_cbs");
    f.loggedOut = findChild<QCheckBox*>(QStringLiteral("chk_logout"))->isChecked();
    f.cover = m_bookCover;
    return f;
}

PeriodicalForm TFrm_main::periodicalFromControls() const {
    PeriodicalForm f;
    f.number = text("edt_issnno");
    f.issn = text("edt_issn1");
    f.title = text("edt_issntitle");
    f.editor = text("edt_issnauthor");
    f.price =
        Money::parse(QString::number(findChild<QDoubleSpinBox*>(QStringLiteral("edt_issnprice"))->value(), 'f', 2))
            .value_or(Money());
    f.pages = text("edt_issnpage");
    f.total = text("edt_issnfb");
    f.remaining = text("edt_issngcfb");
    f.format = text("edt_issnkb");
    f.issueNumber = text("edt_issnkc");
    f.issueTotal = text("edt_issnzkcs");
    f.language = text("cbo_issn_lang");
    f.status = text("cbo_issn_status");
    f.className = text("edt_issnflm");
    f.classNumber = text("edt_issnflh");
    f.sequence = text("edt_issn_zch");
    f.callNumber = text("edt_issn_ssh");
    f.shelf = text("cbo_issn_cfwz");
    f.site = text("cbo_issn_gcd");
    f.publisher = text("edt_issncbs");
    f.contents = text("Memo_issn_text");
    f.memo = text("edt_issn_memo");
    f.frequency = text("edt_issn_kq");
    f.unifiedNumber = text("edt_issn_tysh");
    f.arrival = QDateTime(findChild<QDateEdit*>(QStringLiteral("dtp_issn"))->date(), m_clock.now().time());
    f.subject = text("edt_issn_subject");
    f.place = text("edt_issn_cbd");
    f.address = text("edt_issn_address");
    f.postalCode = text("edt_issn_yfdh");
    f.attachment = text("edt_issn_atta");
    f.loggedOut = findChild<QCheckBox*>(QStringLiteral("chk_issn_logout"))->isChecked();
    return f;
}

CopyPlan TFrm_main::copyPlan() const {
    CopyPlan plan;
    for (int i = 0; i < 5; ++i) {
        if (radioFB[i]->isChecked()) {
            plan.option = static_cast<CopyOption>(i);
        }
    }
    plan.count = plan.option == CopyOption::Volumes ? EditFBSL2->text() : EditFBSL->text();
    plan.word = EditJJ->text();
    plan.mode = RadioZCH1->isChecked() ? SequenceMode::Increment : SequenceMode::Keep;
    return plan;
}

void TFrm_main::showOutcome(const SaveOutcome& outcome, QWidget* numberField, const QHash<int, QWidget*>& focus) {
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

void TFrm_main::ButtonSaveClick() {
    const SaveOutcome outcome = m_service.saveBook(bookFromControls(), copyPlan());
    if (outcome.ok) {
        clearBookForm();
        edt_no->setText(outcome.nextNumber);
        loadToday();
    }
    showOutcome(
        outcome, edt_no,
        {{static_cast<int>(FormField::Number), edt_no},
         {static_cast<int>(FormField::Title), m_bookControls.value(QStringLiteral("书籍名称"))},
         {static_cast<int>(FormField::CallNumber), edt_ssh},
         {static_cast<int>(FormField::Total), m_bookControls.value(QStringLiteral("馆藏总量"))},
         {static_cast<int>(FormField::Remaining), m_bookControls.value(QStringLiteral("馆内剩余"))},
         {static_cast<int>(FormField::Count), copyPlan().option == CopyOption::Volumes ? EditFBSL2 : EditFBSL}});
}

void TFrm_main::ButtonSave2Click() {
    const SaveOutcome outcome = m_service.savePeriodical(periodicalFromControls());
    if (outcome.ok) {
        clearPeriodicalForm();
        edt_issnno->setText(outcome.nextNumber);
        loadToday();
    }
    showOutcome(outcome, edt_issnno,
                {{static_cast<int>(FormField::Number), edt_issnno},
                 {static_cast<int>(FormField::Title), m_periodicalControls.value(QStringLiteral("期刊名称"))},
                 {static_cast<int>(FormField::CallNumber), edt_issn_ssh},
                 {static_cast<int>(FormField::Total), m_periodicalControls.value(QStringLiteral("馆藏总量"))},
                 {static_cast<int>(FormField::Remaining), m_periodicalControls.value(QStringLiteral("馆内剩余"))}});
}

bool TFrm_main::lookupRunning() const {
    return m_bookLookup->isRunning() || m_periodicalLookup->isRunning();
}

} // namespace catalix::desk
