#pragma once

#include "core/noticesink.h"
#include "db/database.h"
#include "db/listfill.h"
#include "lending/readers/outcome.h"
#include "lending/readers/readerservice.h"

#include <QGroupBox>
#include <QHash>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace lendora::shell {
class ShellPrompts;
}

namespace lendora::readers {

// A date picker that may hold no date (a Null column): it then shows blank.
QDateEdit* makeDatePicker(const QString& objectName, QWidget* parent);
void setPickerDate(QDateEdit* picker, const QDate& date);
QDate pickerDate(const QDateEdit* picker);

// The values of a dictionary column, in table order, without empty ones.
QStringList dictionaryValues(db::Database& db, const QString& table, const QString& column);

// Scales `photo` into `label` keeping its proportions; an undecodable or empty picture clears it.
void showPhoto(QLabel* label, const QByteArray& photo);

// The reader's fields and photo as the reader windows show them: editable in the reader records
// window, read-only on the card of the money and card-loss windows.
class ReaderFields : public QGroupBox {
    Q_OBJECT
public:
    explicit ReaderFields(QWidget* parent = nullptr);

    void setChoices(const QStringList& types, const QStringList& departments, const QStringList& locations);
    void setEditable(bool editable);
    // The reader card of the money and card-loss windows leaves the password out.
    void hidePassword();
    void showReader(const StoredReader& reader);
    ReaderRecord record() const;
    // Empties every field and the photo; the type keeps its entry when `keepType`.
    void clear(bool keepType = false);
    void setPhoto(const QByteArray& photo);
    bool hasReader() const { return m_shown; }
    const StoredReader& shown() const { return m_reader; }

    QLineEdit* txtBH = nullptr;
    QLineEdit* txtXM = nullptr;
    QComboBox* cboXB = nullptr;
    QComboBox* cboLX = nullptr;
    QComboBox* cboBM = nullptr;
    QLineEdit* txtYE = nullptr;
    QComboBox* CboZT = nullptr;
    QDateEdit* dtpCSRQ = nullptr;
    QDateEdit* DTPBZRQ = nullptr;
    QDateEdit* DTPYXRQ = nullptr;
    QLineEdit* txtDH = nullptr;
    QLineEdit* txtYJ = nullptr;
    QLineEdit* txtDZ = nullptr;
    QLineEdit* TxtZW = nullptr;
    QLineEdit* TxtBZ = nullptr;
    QLineEdit* TxtSFZ = nullptr;
    QComboBox* cboGCD = nullptr;
    QLineEdit* TxtDW = nullptr;
    QLineEdit* TxtMM = nullptr;
    QLabel* Img = nullptr;
    QLabel* m_passwordLabel = nullptr;

private:
    StoredReader m_reader;
    bool m_shown = false;
};

// The reader search of the reader windows: the bar with the number and name boxes and "查询 &L"; the
// list of readers it fills is a separate widget (list()) the window places where it wants.
class ReaderSearch : public QWidget {
    Q_OBJECT
public:
    ReaderSearch(db::Database& db, QWidget* parent = nullptr);

    // Runs the search with the boxes' criteria; whether anything was found.
    bool run();
    void clearList();
    // The reader number of the selected row, or empty.
    QString selectedNumber() const;
    QTreeView* list() const { return m_list; }

    QLineEdit* txtbhfind = nullptr;
    QLineEdit* txtmcfind = nullptr;
    QPushButton* CmdFind = nullptr;

Q_SIGNALS:
    void searched(bool found);
    void readerSelected(const QString& number); // a row was clicked; empty when none is selected
    void activated();                           // a double click

private:
    db::Database& m_db;
    db::RecordListModel* m_model = nullptr;
    QTreeView* m_list = nullptr;
};

// Closes a reader window; inside the main window's child frame the frame closes with it. Whether
// it closed (a question may keep it open).
bool closeWindow(QWidget* window);

// Shows an outcome as the reader windows do: a pop-up notice, or a message box; then moves the focus
// to the field it names among `fields`.
void presentOutcome(const Outcome& outcome, QWidget* window, shell::NoticeSink& notices, shell::ShellPrompts& prompts,
                    const QHash<Field, QWidget*>& fields);

} // namespace lendora::readers
