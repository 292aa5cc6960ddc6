#pragma once

#include "cataloguing/desk/formcontrols.h"

#include <QHash>
#include <QStringList>
#include <QVariantHash>
#include <QWidget>

#include <functional>
#include <span>

class QBoxLayout;
class QLayout;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace catalix::marc {
class TMarc;
}

namespace catalix::desk {

class TFra_MyGrid;
class TMarcGridView;

// What makes a record tab the book tab or the periodical tab: its controls with their columns and
// the names of the controls around them (tests find widgets by these names).
struct RecordTabKind {
    std::span<const FormControl> fields;
    QString requestCaption;  // the label before the request box
    QString requestName;     // edt_isbn, edt_issn: the number to look up
    QString lookupName;      // btn_nlc, btn_issn: 自动录入
    QString saveName;        // 保存
    QString clearName;       // 清空
    QString exitName;        // 退出
    QString generateName;    // 生成编号, beside the number box
    QString marcSuffix;      // the MARC view is MarcView_<suffix>, its messages MarcMessages_<suffix>
    QString gridName;        // today's entries
    QString progressName;    // the lookup's progress bar
    QString numberColumn;    // the accession number's column
    QString standardColumn;  // 标准ISBN, 标准ISSN
    QStringList marcColumns; // the columns a catalogue record fills

    static const RecordTabKind& book();       // 书籍资料
    static const RecordTabKind& periodical(); // 期刊资料
};

// The parts only one kind of tab has, built in their place so that the tab order follows the layout.
struct RecordTabExtras {
    std::function<QLayout*(QWidget* page)> optionsRow;      // under the request bar
    std::function<QLayout*(QWidget* details)> besideFields; // right of the fields
};

// One tab of the Catalix window: the request bar, the record's fields, the record as it came with
// its verification messages, today's entries and the lookup's progress. It holds no rules: the
// window does the lookups and saves and reads the controls.
class RecordTab : public QWidget {
    Q_OBJECT

public:
    explicit RecordTab(const RecordTabKind& kind, const RecordTabExtras& extras = {}, QWidget* parent = nullptr);

    const RecordTabKind& kind() const { return m_kind; }

    QLineEdit* request() const { return m_request; }
    QPushButton* lookupButton() const { return m_lookupButton; }
    // The control of a column of the kind's fields; null for another column.
    QWidget* control(const QString& column) const { return m_controls.value(column); }
    QLineEdit* numberBox() const { return m_number; }
    QLineEdit* classNumberBox() const { return m_classNumber; } // 中图分类
    QLineEdit* sequenceBox() const { return m_sequence; }       // 种次号
    QLineEdit* callNumberBox() const { return m_callNumber; }   // 索取号
    QProgressBar* progress() const { return m_progress; }
    TMarcGridView* marcView() const { return m_marcView; }
    QListWidget* messages() const { return m_messages; }
    TFra_MyGrid* grid() const { return m_grid; }

    // Adds a widget under the progress bar.
    void addBelow(QWidget* widget);

    // What 清空 does to the fields: the number and the site stay; language and status take their
    // first entry, other lists none; the counts become 1, the document kind 图书; dates become
    // `today`; everything else empties. The request box empties too.
    void clearFields(const QDate& today);
    // Puts a row's columns into their controls, except those in `skip` and those the row lacks; a
    // null value leaves its control as it is when `nullLeavesControl`. The class number goes in
    // without the edit signal: the row brings its own book-sequence and call numbers.
    void applyRow(const QVariantHash& row, const QStringList& skip, bool nullLeavesControl);
    // A row made from a catalogue record: only the kind's record columns go in, nulls included.
    void applyRecord(const QVariantHash& row);
    // The record's verification messages, or the line saying it passed.
    void showVerification(marc::TMarc& marc);
    // The text of the control named `objectName` (see controlText).
    QString text(const char* objectName) const;
    // Replaces the list of a column's combo.
    void fillList(const QString& column, const QStringList& items, bool selectFirst);

signals:
    void lookupRequested(); // Return in the request box, or 自动录入
    void saveRequested();
    void clearRequested();
    void exitRequested();
    void generateRequested();
    void classNumberEdited(); // typed by the operator, not set by a row
    void rowActivated(const QVariantHash& row);

private:
    QWidget* buildMarcView();

    const RecordTabKind& m_kind;
    QBoxLayout* m_outer = nullptr;
    QHash<QString, QWidget*> m_controls; // column → control
    QLineEdit* m_request = nullptr;
    QPushButton* m_lookupButton = nullptr;
    QLineEdit* m_number = nullptr;
    QLineEdit* m_classNumber = nullptr;
    QLineEdit* m_sequence = nullptr;
    QLineEdit* m_callNumber = nullptr;
    QProgressBar* m_progress = nullptr;
    TMarcGridView* m_marcView = nullptr;
    QListWidget* m_messages = nullptr;
    TFra_MyGrid* m_grid = nullptr;
};

} // namespace catalix::desk
