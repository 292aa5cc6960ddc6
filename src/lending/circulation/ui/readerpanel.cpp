/*
 * Builds the shared parts of the circulation windows: list views sized from widths in twips, the
 * current-loans box, the save and exit row, and the ReaderPanel showing a reader's card, limits
 * and photo. makeList sets each column from its twips width, then widenToContents grows any column
 * whose caption or contents need more. fillCurrentLoans and the windows call widenToContents again
 * after each refill. ReaderPanel fills its boxes from a ReaderView in showReader, updates only the
 * held counts in setHeld, and empties them in clearReader.
 */
#include "lending/circulation/ui/readerpanel.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace lendora::circulation {

namespace {

// At 15 twips per pixel, 1000 twips gives 66 pixels, because the integer division truncates 66.67.
constexpr int TwipsPerPixel = 15;
// The date the validity picker shows when no reader is loaded, both at start and after
// clearReader.
const QDate ClearedDate(2000, 1, 1);

// Read-only with click-only focus, so Tab skips these boxes while their text can still be selected
// with the mouse.
QLineEdit* readOnlyBox(const QString& objectName, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(objectName);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::ClickFocus);
    return box;
}

} // namespace

int twipsToPixels(int twips) {
    return twips / TwipsPerPixel;
}

QTreeWidget* makeList(const QString& objectName, const QList<QPair<QString, int>>& columns, QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(objectName);
    // A flat list: no root decoration, one whole row selected at a time, no in-place editing.
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAlternatingRowColors(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QStringList captions;
    for (const auto& column : columns) {
        captions << column.first;
    }
    list->setHeaderLabels(captions);
    // Without a stretched last section the set widths hold, and spare width stays empty.
    list->header()->setStretchLastSection(false);
    for (int i = 0; i < columns.size(); ++i) {
        list->setColumnWidth(i, twipsToPixels(columns.at(i).second));
    }
    // Widened once at creation so every caption fits before any rows exist.
    widenToContents(list);
    return list;
}

void widenToContents(QTreeWidget* list) {
    // The widths in twips were set for another face: the desk's Chinese one needs more here and
    // there. A long title may still end in "…": the other columns must stay in sight.
    constexpr int widestForContents = 200;
    for (int i = 0; i < list->columnCount(); ++i) {
        // The wanted width is the larger of the caption hint and the contents hint capped at 200.
        // For example, a caption of 60 with contents of 350 gives 200. Columns only grow, so they
        // never drop below their twips width.
        const int wanted =
            std::max(list->header()->sectionSizeHint(i),
                     std::min(static_cast<const QAbstractItemView*>(list)->sizeHintForColumn(i), widestForContents));
        if (wanted > list->columnWidth(i)) {
            list->setColumnWidth(i, wanted);
        }
    }
}

void fitDateColumns(QTreeWidget* list, std::initializer_list<int> columns) {
    // The pixel width of a yyyy-MM-dd date, measured on sample digits, plus 16 pixels of padding.
    const int needed = list->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 16;
    for (int column : columns) {
        list->setColumnWidth(column, std::max(list->columnWidth(column), needed));
    }
}

QTreeWidget* makeCurrentLoansList(QWidget* parent) {
    QTreeWidget* list = makeList(QStringLiteral("LvwDQ"),
                                 {{QStringLiteral("编号"), 1000},
                                  {QStringLiteral("名称"), 2200},
                                  {QStringLiteral("索取号"), 1000},
                                  {QStringLiteral("价格"), 1000},
                                  {QStringLiteral("类别"), 700},
                                  {QStringLiteral("借出日期"), 1000},
                                  {QStringLiteral("应还日期"), 1200},
                                  {QStringLiteral("续借次数"), 1000},
                                  {QStringLiteral("操作员"), 1000},
                                  {QStringLiteral("馆藏地"), 2000}},
                                 parent);
    // Columns 5 and 6 are 借出日期 and 应还日期.
    fitDateColumns(list, {5, 6});
    return list;
}

// Writes the created list through `list` so the caller keeps a pointer for later fills; `list`
// must not be null.
QGroupBox* makeCurrentLoansBox(QWidget* parent, QTreeWidget** list) {
    auto* box = new QGroupBox(QStringLiteral("当前借阅"), parent);
    box->setObjectName(QStringLiteral("fraCurrent"));
    auto* layout = new QVBoxLayout(box);
    *list = makeCurrentLoansList(box);
    layout->addWidget(*list);
    return box;
}

SaveExitButtons makeSaveExitButtons(const QString& saveCaption, QWidget* parent) {
    SaveExitButtons buttons;
    // The row is created without a parent; the caller adds it to its own layout, which takes
    // ownership.
    buttons.row = new QHBoxLayout;
    // The leading stretch pushes both buttons to the right.
    buttons.row->addStretch(1);
    buttons.save = new QPushButton(saveCaption, parent);
    buttons.save->setObjectName(QStringLiteral("cmdSave"));
    buttons.exit = new QPushButton(QStringLiteral("退出"), parent);
    buttons.exit->setObjectName(QStringLiteral("cmdExit"));
    buttons.row->addWidget(buttons.save);
    buttons.row->addWidget(buttons.exit);
    return buttons;
}

void fillCurrentLoans(QTreeWidget* list, const QList<CurrentLoan>& loans) {
    // The cell order must match the column captions in makeCurrentLoansList.
    list->clear();
    for (const CurrentLoan& loan : loans) {
        list->addTopLevelItem(
            new QTreeWidgetItem(QStringList{loan.number, loan.title, loan.callNumber, formatAmount(loan.price),
                                            kindName(loan.kind), formatDate(loan.lent), formatDate(loan.due),
                                            QString::number(loan.renewals), loan.lendingOperator, loan.site}));
    }
    widenToContents(list);
}

ReaderPanel::ReaderPanel(Variant variant, QWidget* parent)
    : QGroupBox(QStringLiteral("读者信息"), parent)
    , m_variant(variant) {
    setObjectName(QStringLiteral("fraReader"));
    auto* outer = new QHBoxLayout(this);

    auto* fields = new QGridLayout;
    outer->addLayout(fields, 1);
    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("TxtBH"));
    fields->addWidget(new QLabel(QStringLiteral("读者编号："), this), 0, 0);
    fields->addWidget(m_number, 0, 1);
    auto* hint = new QLabel(QStringLiteral("(扫描、刷卡或者手工输出后回车）"), this);
    hint->setObjectName(QStringLiteral("lblReaderHint"));
    fields->addWidget(hint, 0, 2, 1, 2);

    // Creates a read-only box, puts its caption at `column` and the box at `column + 1`.
    const auto field = [&](QLineEdit*& box, const char* name, const QString& caption, int row, int column) {
        box = readOnlyBox(QString::fromLatin1(name), this);
        fields->addWidget(new QLabel(caption, this), row, column);
        fields->addWidget(box, row, column + 1);
    };
    field(m_name, "txtXM", QStringLiteral("姓 名 "), 1, 0);
    field(m_sex, "txtXB", QStringLiteral("读者性别"), 1, 2);
    field(m_type, "txtLX", QStringLiteral("读者类型"), 2, 0);
    field(m_state, "txtZT", QStringLiteral("读者状态"), 2, 2);
    field(m_balance, "txtYE", QStringLiteral("余额"), 3, 0);
    m_validUntil = new QDateEdit(this);
    m_validUntil->setObjectName(QStringLiteral("dtpYX"));
    m_validUntil->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_validUntil->setReadOnly(true);
    m_validUntil->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_validUntil->setFocusPolicy(Qt::ClickFocus);
    // A card without a date shows an empty picker.
    m_validUntil->setMinimumDate(QDate(1900, 1, 1));
    m_validUntil->setSpecialValueText(QStringLiteral(" "));
    m_validUntil->setDate(ClearedDate);
    fields->addWidget(new QLabel(QStringLiteral("有效日期："), this), 3, 2);
    fields->addWidget(m_validUntil, 3, 3);
    // The Return variant has no unlimited box; m_unlimited stays null there, which is why later
    // code checks it.
    if (variant != Variant::Return) {
        m_unlimited =
            new QCheckBox(variant == Variant::Lending ? QStringLiteral("无任何限制") : QStringLiteral("无限制"), this);
        m_unlimited->setObjectName(QStringLiteral("cekWXZ"));
        // Ignoring mouse events and taking no focus lets the box show a value that the operator
        // cannot toggle.
        m_unlimited->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_unlimited->setFocusPolicy(Qt::NoFocus);
        fields->addWidget(m_unlimited, 4, 0, 1, 2);
    }
    fields->setRowStretch(5, 1);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);

    auto* limits = new QGridLayout;
    outer->addLayout(limits, 1);
    static const char* const Captions[] = {"可借数量", "可借天数", "续借次数", "续借天数",
                                           "已借数量", "每日租金", "超期罚款"};
    static const char* const Names[] = {"Count", "Days", "Renewals", "RenewDays", "Held", "Rent", "Fine"};
    // Two columns of seven boxes: kind 0 (books) in grid columns 0 and 1, kind 1 (periodicals) in
    // 2 and 3. m_limits[kind][i] follows the Names order, so index 4 is held, 5 rent and 6 fine.
    for (int kind = 0; kind < 2; ++kind) {
        const QString prefix = kind == 0 ? QStringLiteral("书籍") : QStringLiteral("期刊");
        const QString namePrefix = kind == 0 ? QStringLiteral("txtBook") : QStringLiteral("txtPeriodical");
        for (int i = 0; i < 7; ++i) {
            QLineEdit* box = readOnlyBox(namePrefix + QString::fromLatin1(Names[i]), this);
            box->setMaximumWidth(70);
            box->setAlignment(Qt::AlignRight);
            limits->addWidget(new QLabel(prefix + QString::fromUtf8(Captions[i]), this), i, kind * 2);
            limits->addWidget(box, i, kind * 2 + 1);
            m_limits[kind].append(box);
        }
    }
    // The boxes sit next to their captions; what room is left goes to the right.
    limits->setColumnStretch(4, 1);
    limits->setHorizontalSpacing(8);

    m_photo = new QLabel(this);
    m_photo->setObjectName(QStringLiteral("picPhoto"));
    m_photo->setFixedSize(100, 130);
    m_photo->setFrameShape(QFrame::StyledPanel);
    m_photo->setAlignment(Qt::AlignCenter);
    outer->addWidget(m_photo, 0, Qt::AlignTop);
}

void ReaderPanel::showReader(const ReaderView& view) {
    const Reader& r = view.reader;
    m_number->setText(r.number);
    m_name->setText(r.name);
    m_sex->setText(r.sex);
    m_type->setText(r.typeName);
    m_balance->setText(formatAmount(r.balance));
    m_state->setText(r.state);
    // No date means no expiry: the picker shows none rather than the last reader's date.
    m_validUntil->setDate(r.validUntil.isValid() ? r.validUntil : m_validUntil->minimumDate());
    if (m_unlimited) {
        m_unlimited->setChecked(view.type.unlimited);
    }
    // The picture is decoded from the stored bytes; what does not decode shows no photo.
    const QImage image = QImage::fromData(r.photo);
    if (image.isNull()) {
        m_photo->clear();
    } else {
        m_photo->setPixmap(
            QPixmap::fromImage(image).scaled(m_photo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // Indices 0 and 1 match the kind order used when the boxes were built.
    const ItemKind kinds[] = {ItemKind::Book, ItemKind::Periodical};
    for (int k = 0; k < 2; ++k) {
        const ItemKind kind = kinds[k];
        const ReaderType& t = view.type;
        // Index 4, the held count, is skipped here; setHeld below fills it.
        m_limits[k][0]->setText(QString::number(t.loanLimit(kind)));
        m_limits[k][1]->setText(QString::number(t.loanDays(kind)));
        m_limits[k][2]->setText(QString::number(t.renewalLimit(kind)));
        m_limits[k][3]->setText(QString::number(t.renewalDays(kind)));
        // The Lending variant leaves rent and fine blank.
        const bool rates = m_variant != Variant::Lending;
        m_limits[k][5]->setText(rates ? formatAmount(t.rent(kind)) : QString());
        m_limits[k][6]->setText(rates ? formatAmount(t.fine(kind)) : QString());
    }
    setHeld(view.held(ItemKind::Book), view.held(ItemKind::Periodical));
}

void ReaderPanel::setHeld(int books, int periodicals) {
    m_limits[0][4]->setText(QString::number(books));
    m_limits[1][4]->setText(QString::number(periodicals));
}

// With all false the card number stays, so the operator can correct a failed lookup.
void ReaderPanel::clearReader(bool all) {
    if (all) {
        m_number->clear();
    }
    for (QLineEdit* box : {m_name, m_sex, m_type, m_balance, m_state}) {
        box->clear();
    }
    for (auto& boxes : m_limits) {
        for (QLineEdit* box : boxes) {
            box->clear();
        }
    }
    m_validUntil->setDate(ClearedDate);
    if (m_unlimited) {
        m_unlimited->setChecked(false);
    }
    m_photo->clear();
}

} // namespace lendora::circulation
