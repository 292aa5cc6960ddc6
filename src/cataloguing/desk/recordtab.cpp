/*
 * Builds the book tab and the periodical tab of the cataloguing window from one widget class
 * driven by a RecordTabKind. Each kind supplies a field table (caption, object name, catalogue
 * column, control kind), the names of the widgets around the form, its accession-number and
 * standard-number columns, and the columns a catalogue record may fill. The constructor lays out
 * the request bar, the form, the MARC view with its verification messages, today's grid and a
 * progress bar, then re-emits button presses and edits as the tab's own signals. The window
 * answers those signals and fills the controls through clearFields, applyRow and applyRecord.
 */
#include "cataloguing/desk/recordtab.h"

#include "cataloguing/desk/tfra_mygrid.h"
#include "cataloguing/desk/tmarcgridview.h"
#include "cataloguing/marc/tmarc.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

namespace catalix::desk {

namespace {

// clang-format off
const FormControl BookFields[] = {
    {u"书籍编号：", "edt_no",      u"书籍编号", ControlKind::Line},
    {u"标准isbn:",  "edt_isbn1",   u"标准ISBN", ControlKind::Line},
    {u"书籍名称：", "edt_titile",  u"书籍名称", ControlKind::Line},
    {u"作者信息：", "edt_author",  u"作者信息", ControlKind::Line},
    {u"定价：",     "edt_price",   u"价格",     ControlKind::Price},
    {u"页数：",     "edt_page",    u"书籍页数", ControlKind::Line},
    {u"馆藏量:",    "edt_fb",      u"馆藏总量", ControlKind::Line},
    {u"在馆数量:",  "edt_zgfb",    u"馆内剩余", ControlKind::Line},
    {u"书籍开本：", "edt_kb",      u"书籍开本", ControlKind::Line},
    {u"书籍版次：", "edt_bc",      u"书籍版次", ControlKind::Line},
    {u"语种：",     "cbo_lang",    u"所属语种", ControlKind::Combo},
    {u"印刷版面:",  "cbo_bm",      u"印刷版面", ControlKind::Combo},
    {u"在馆状态:",  "cbo_status",  u"在馆状态", ControlKind::Combo},
    {u"中图分类：", "edt_fhm",     u"分类名称", ControlKind::Line},
    {u"分类号：",   "edt_flh",     u"中图分类", ControlKind::Line},
    {u"种次号：",   "edt_zch",     u"种次号",   ControlKind::Line},
    {u"索书号：",   "edt_ssh",     u"索取号",   ControlKind::Line},
    {u"存放位置：", "cbo_cswz",    u"存放位置", ControlKind::Combo},
    {u"馆藏地：",   "cbo_gcbm",    u"馆藏地",   ControlKind::Combo},
    {u"文献类型：", "edt_wxlx",    u"文献类别", ControlKind::Line},
    {u"备注:",      "edt_memo",    u"备注",     ControlKind::Line},
    {u"分卷册号：", "edt_fjh",     u"分卷册号", ControlKind::Line},
    {u"所属丛书：", "edt_csm",     u"所属丛书", ControlKind::Line},
    {u"入库时间：", "dtp_indate",  u"入库时间", ControlKind::Date},
    {u"出版日期：", "edt_pubdate", u"出版日期", ControlKind::Line},
    {u"主题词：",   "edt_subject", u"主题词",   ControlKind::Line},
    {u"出版地点：", "edt_cbd",     u"出版地点", ControlKind::Line},
    {u"附件：",     "edt_atta",    u"附件",     ControlKind::Line},
    {u"密级:",      "cbo_sec",     u"密级",     ControlKind::Combo},
    {u"出版社：",   "edt_cbs",     u"出版社名", ControlKind::Line},
    {u"是否注销",   "chk_logout",  u"是否注销", ControlKind::Check},
    {u"内容简介：", "memo_text",   u"内容简介", ControlKind::Memo},
};

// The constructor looks up 中图分类, 种次号 and 索取号 by column as line edits and 在馆状态 as an unchecked
// combo, so both tables must keep those columns with those control kinds.
const FormControl PeriodicalFields[] = {
    {u"期刊编号：", "edt_issnno",       u"期刊编号", ControlKind::Line},
    {u"期刊ISSN:",  "edt_issn1",        u"标准ISSN", ControlKind::Line},
    {u"期刊名称：", "edt_issntitle",    u"期刊名称", ControlKind::Line},
    {u"主编信息：", "edt_issnauthor",   u"主编信息", ControlKind::Line},
    {u"期刊价格：", "edt_issnprice",    u"价格",     ControlKind::Price},
    {u"页数:",      "edt_issnpage",     u"期刊页数", ControlKind::Line},
    {u"馆藏量:",    "edt_issnfb",       u"馆藏总量", ControlKind::Line},
    {u"馆内剩余:",  "edt_issngcfb",     u"馆内剩余", ControlKind::Line},
    {u"期刊开本：", "edt_issnkb",       u"期刊开本", ControlKind::Line},
    {u"期刊刊次",   "edt_issnkc",       u"期刊刊次", ControlKind::Line},
    {u"总刊次数：", "edt_issnzkcs",     u"总期号",   ControlKind::Line},
    {u"语种:",      "cbo_issn_lang",    u"所属语种", ControlKind::Combo},
    {u"在馆状态:",  "cbo_issn_status",  u"在馆状态", ControlKind::Combo},
    {u"中图分类：", "edt_issnflm",      u"分类名称", ControlKind::Line},
    {u"分类号：",   "edt_issnflh",      u"中图分类", ControlKind::Line},
    {u"种次号：",   "edt_issn_zch",     u"种次号",   ControlKind::Line},
    {u"索书号：",   "edt_issn_ssh",     u"索取号",   ControlKind::Line},
    {u"存放位置：", "cbo_issn_cfwz",    u"存放位置", ControlKind::Combo},
    {u"馆藏地：",   "cbo_issn_gcd",     u"馆藏地",   ControlKind::Combo},
    {u"出版社：",   "edt_issncbs",      u"出版社名", ControlKind::Line},
    {u"备注:",      "edt_issn_memo",    u"备注信息", ControlKind::Line},
    {u"期刊刊期：", "edt_issn_kq",      u"期刊刊期", ControlKind::Line},
    {u"统一刊号：", "edt_issn_tysh",    u"统一刊号", ControlKind::Line},
    {u"入库时间：", "dtp_issn",         u"入库时间", ControlKind::Date},
    {u"主题词：",   "edt_issn_subject", u"主题词",   ControlKind::Line},
    {u"出版地点：", "edt_issn_cbd",     u"出版地点", ControlKind::Line},
    {u"地址：",     "edt_issn_address", u"地址",     ControlKind::Line},
    {u"邮发代号：", "edt_issn_yfdh",    u"邮发代号", ControlKind::Line},
    {u"附件：",     "edt_issn_atta",    u"附件",     ControlKind::Line},
    {u"是否注销",   "chk_issn_logout",  u"是否注销", ControlKind::Check},
    {u"内容附注：", "Memo_issn_text",   u"内容附注", ControlKind::Memo},
};
// clang-format on

// The columns a catalogue record fills.
const QStringList BookMarcColumns{
    QStringLiteral("标准ISBN"), QStringLiteral("书籍名称"), QStringLiteral("作者信息"), QStringLiteral("价格"),
    QStringLiteral("书籍页数"), QStringLiteral("书籍开本"), QStringLiteral("分类名称"), QStringLiteral("中图分类"),
    QStringLiteral("内容简介"), QStringLiteral("分卷册号"), QStringLiteral("所属丛书"), QStringLiteral("出版日期"),
    QStringLiteral("主题词"),   QStringLiteral("出版地点"), QStringLiteral("附件"),     QStringLiteral("出版社名")};
// applyRecord keeps only the columns listed here, so a catalogue record never touches the
// accession number, counts, status, site, shelf or entry date of either kind.
const QStringList PeriodicalMarcColumns{
    QStringLiteral("标准ISSN"), QStringLiteral("期刊名称"), QStringLiteral("主编信息"), QStringLiteral("价格"),
    QStringLiteral("期刊页数"), QStringLiteral("期刊开本"), QStringLiteral("分类名称"), QStringLiteral("中图分类"),
    QStringLiteral("出版社名"), QStringLiteral("内容附注"), QStringLiteral("期刊刊期"), QStringLiteral("统一刊号"),
    QStringLiteral("主题词"),   QStringLiteral("出版地点"), QStringLiteral("地址"),     QStringLiteral("邮发代号"),
    QStringLiteral("附件")};

} // namespace

// A function-local static is built once on first use and lives for the rest of the program;
// RecordTab holds its kind by reference, so it depends on this. The braced values follow
// RecordTabKind's member order: fields, request caption, request name, lookup, save, clear, exit
// and generate names, MARC suffix, grid, progress, number column, standard column, record columns.
const RecordTabKind& RecordTabKind::book() {
    static const RecordTabKind kind{
        BookFields,
        QStringLiteral("标准ISBN"),
        QStringLiteral("edt_isbn"),
        QStringLiteral("btn_nlc"),
        QStringLiteral("ButtonSave"),
        QStringLiteral("ButtonClear"),
        QStringLiteral("ButtonExit"),
        QStringLiteral("ButtonSCBH"),
        QStringLiteral("book"),
        QStringLiteral("BookGrid"),
        QStringLiteral("Gauge_book"),
        QStringLiteral("书籍编号"),
        QStringLiteral("标准ISBN"),
        BookMarcColumns,
    };
    return kind;
}

const RecordTabKind& RecordTabKind::periodical() {
    // Same member order as book(); the suffix "issn" makes the views MarcView_issn and
    // MarcMessages_issn, and 期刊编号 is the column the generate button sits beside.
    static const RecordTabKind kind{
        PeriodicalFields,
        QStringLiteral("标准ISSN:"),
        QStringLiteral("edt_issn"),
        QStringLiteral("btn_issn"),
        QStringLiteral("ButtonSave2"),
        QStringLiteral("ButtonClear2"),
        QStringLiteral("ButtonExit2"),
        QStringLiteral("ButtonSCBHQK"),
        QStringLiteral("issn"),
        QStringLiteral("PeriodicalGrid"),
        QStringLiteral("Gauge_issn"),
        QStringLiteral("期刊编号"),
        QStringLiteral("标准ISSN"),
        PeriodicalMarcColumns,
    };
    return kind;
}

// m_kind is a reference, so the kind passed in must outlive the tab; the statics of book() and
// periodical() do.
RecordTab::RecordTab(const RecordTabKind& kind, const RecordTabExtras& extras, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind) {
    m_outer = new QVBoxLayout(this);

    // The request bar.
    auto* top = new QHBoxLayout;
    m_request = new QLineEdit(this);
    m_request->setObjectName(kind.requestName);
    m_request->setMinimumWidth(200);
    m_lookupButton = new QPushButton(QStringLiteral("自动录入"), this);
    m_lookupButton->setObjectName(kind.lookupName);
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    save->setObjectName(kind.saveName);
    auto* clear = new QPushButton(QStringLiteral("清空"), this);
    clear->setObjectName(kind.clearName);
    auto* exit = new QPushButton(QStringLiteral("退出"), this);
    exit->setObjectName(kind.exitName);
    top->addWidget(new QLabel(kind.requestCaption, this));
    top->addWidget(m_request);
    for (QPushButton* b : {m_lookupButton, save, clear, exit}) {
        top->addWidget(b);
    }
    top->addStretch(1);
    m_outer->addLayout(top);
    // Each extra layout is built when its place in the layout is reached, and only when the
    // function is set.
    if (extras.optionsRow) {
        m_outer->addLayout(extras.optionsRow(this));
    }

    // Details, the record as it came, today's entries.
    auto* vertical = new QSplitter(Qt::Vertical, this);
    // The horizontal splitter sits inside the vertical one: form and MARC view share the upper
    // pane, and today's grid takes the lower one.
    auto* horizontal = new QSplitter(Qt::Horizontal, vertical);
    auto* details = new QGroupBox(QStringLiteral("详细资料"), horizontal);
    auto* detailLayout = new QHBoxLayout(details);
    auto* fields = new QGridLayout;
    // m_controls maps each column of the kind's fields to its control, and every lookup by column
    // further down goes through it.
    m_controls = buildFormControls(fields, details, kind.fields, 3);
    detailLayout->addLayout(fields, 1);
    if (extras.besideFields) {
        detailLayout->addLayout(extras.besideFields(details));
    }
    auto* generate = new QPushButton(QStringLiteral("生成编号"), details);
    generate->setObjectName(kind.generateName);
    // The generate button goes beside whatever control the number column maps to.
    placeBeside(fields, m_controls.value(kind.numberColumn), generate);
    horizontal->addWidget(details);
    horizontal->addWidget(buildMarcView());
    horizontal->setStretchFactor(0, 3);
    horizontal->setStretchFactor(1, 2);
    // The initial widths are 820 and 440; when the window is resized, the 3:2 stretch factors
    // share out the change.
    horizontal->setSizes({820, 440});
    m_grid = new TFra_MyGrid(vertical);
    m_grid->setObjectName(kind.gridName);
    vertical->addWidget(horizontal);
    vertical->addWidget(m_grid);
    vertical->setStretchFactor(0, 3);
    vertical->setStretchFactor(1, 1);
    vertical->setSizes({560, 240});
    m_outer->addWidget(vertical, 1);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(kind.progressName);
    // The range is 0 to 100, so callers set a percentage.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_outer->addWidget(m_progress);

    // Each qobject_cast gives null when the column is missing from the kind's fields or its
    // control is not a line edit.
    m_number = qobject_cast<QLineEdit*>(control(kind.numberColumn));
    m_classNumber = qobject_cast<QLineEdit*>(control(QStringLiteral("中图分类")));
    m_sequence = qobject_cast<QLineEdit*>(control(QStringLiteral("种次号")));
    m_callNumber = qobject_cast<QLineEdit*>(control(QStringLiteral("索取号")));
    // The trailing empty item lets the status be left blank; clearFields selects index 0, which is
    // 在馆.
    static_cast<QComboBox*>(control(QStringLiteral("在馆状态")))
        ->addItems({QStringLiteral("在馆"), QStringLiteral("借出"), QStringLiteral("不可借"), QString()});

    // Return in the request box and the lookup button raise the same signal, so the window has one
    // lookup path.
    connect(m_request, &QLineEdit::returnPressed, this, &RecordTab::lookupRequested);
    connect(m_lookupButton, &QPushButton::clicked, this, &RecordTab::lookupRequested);
    connect(save, &QPushButton::clicked, this, &RecordTab::saveRequested);
    connect(clear, &QPushButton::clicked, this, &RecordTab::clearRequested);
    connect(exit, &QPushButton::clicked, this, &RecordTab::exitRequested);
    connect(generate, &QPushButton::clicked, this, &RecordTab::generateRequested);
    // textEdited fires only for the operator's typing, not for text set by code, which is what
    // makes classNumberEdited mean "typed".
    connect(m_classNumber, &QLineEdit::textEdited, this, &RecordTab::classNumberEdited);
    normaliseWhenLeft(qobject_cast<QLineEdit*>(control(kind.standardColumn)));
    connect(m_grid, &TFra_MyGrid::rowActivated, this, &RecordTab::rowActivated);
}

// The box is created without a parent and gets one when the constructor adds it to the horizontal
// splitter.
QWidget* RecordTab::buildMarcView() {
    auto* box = new QGroupBox(QStringLiteral("MARC记录"));
    auto* layout = new QVBoxLayout(box);
    auto* split = new QSplitter(Qt::Vertical, box);
    m_marcView = new TMarcGridView(split);
    m_marcView->setObjectName(QStringLiteral("MarcView_") + m_kind.marcSuffix);
    // The MARC view is read-only; it only shows the record as it came.
    m_marcView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_messages = new QListWidget(split);
    m_messages->setObjectName(QStringLiteral("MarcMessages_") + m_kind.marcSuffix);
    split->addWidget(m_marcView);
    split->addWidget(m_messages);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);
    layout->addWidget(split);
    return box;
}

// Widgets land after the progress bar, because the constructor adds the progress bar last.
void RecordTab::addBelow(QWidget* widget) {
    m_outer->addWidget(widget);
}

void RecordTab::clearFields(const QDate& today) {
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it) {
        const QString& column = it.key();
        QWidget* w = it.value();
        // The number and the site are kept, so the next entry starts from the same accession
        // number box and site.
        if (column == m_kind.numberColumn || column == QStringLiteral("馆藏地")) {
            continue;
        }
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // Example: 在馆状态, filled with 在馆, 借出, 不可借 and an empty item, gets index 0 (在馆); a combo
            // of any other column gets -1 and shows nothing. The count test keeps an empty combo
            // at -1.
            const bool first = column == QStringLiteral("所属语种") || column == QStringLiteral("在馆状态");
            combo->setCurrentIndex(first && combo->count() > 0 ? 0 : -1);
        } else if (column == QStringLiteral("馆藏总量") || column == QStringLiteral("馆内剩余")) {
            setControl(w, QStringLiteral("1"));
        } else if (column == QStringLiteral("文献类别")) {
            setControl(w, QStringLiteral("图书"));
        } else if (auto* date = qobject_cast<QDateEdit*>(w)) {
            date->setDate(today);
        } else {
            // Any other control gets a null value.
            setControl(w, QVariant());
        }
    }
    m_request->clear();
}

void RecordTab::applyRow(const QVariantHash& row, const QStringList& skip, bool nullLeavesControl) {
    // The blocker lasts until the method returns, so the class-number box stays silent while every
    // control is set.
    const QSignalBlocker quiet(m_classNumber);
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it) {
        // Row columns without a control are ignored, because the loop walks the controls, not the
        // row.
        if (skip.contains(it.key()) || !row.contains(it.key())) {
            continue;
        }
        const QVariant value = row.value(it.key());
        // Example: with a row holding 价格 as null, the price control is left alone when
        // nullLeavesControl is true, and receives the null when it is false.
        if (value.isNull() && nullLeavesControl) {
            continue;
        }
        setControl(it.value(), value);
    }
}

void RecordTab::applyRecord(const QVariantHash& row) {
    // The method works on a copy; erase returns the next iterator, so the loop only advances by
    // hand when it keeps a key. A row holding 书籍编号 and 书籍名称 keeps only 书籍名称.
    QVariantHash filled = row;
    for (auto it = filled.begin(); it != filled.end();) {
        it = m_kind.marcColumns.contains(it.key()) ? std::next(it) : filled.erase(it);
    }
    // Nulls go through, so a record without a value clears that control.
    applyRow(filled, {}, false);
}

void RecordTab::showVerification(marc::TMarc& marc) {
    // The list is cleared first, so it only ever holds the current record's messages.
    m_messages->clear();
    const marc::TMarcErrors errors = marc.VerifyMarc();
    if (errors.isEmpty()) {
        m_messages->addItem(QStringLiteral("校验通过：未发现错误"));
        return;
    }
    for (const marc::TMarcError& e : errors) {
        // An error with a name shows as the name, two spaces, then the text; an error without one
        // shows its text alone.
        m_messages->addItem(e.Name.isEmpty() ? e.Error : e.Name + QStringLiteral("  ") + e.Error);
    }
}

QString RecordTab::text(const char* objectName) const {
    // findChild searches all descendants by object name, not just the kind's fields.
    return controlText(findChild<QWidget*>(QLatin1String(objectName)));
}

void RecordTab::fillList(const QString& column, const QStringList& items, bool selectFirst) {
    // The cast is unchecked: the column must be a Combo entry of the kind's fields.
    fillCombo(static_cast<QComboBox*>(control(column)), items, selectFirst);
}

} // namespace catalix::desk
