// fGH, fXJ: the returning and renewal windows (their object names).
#pragma once

#include "core/clock.h"
#include "core/noticesink.h"
#include "db/database.h"
#include "lending/circulation/circulationservice.h"
#include "lending/circulation/returndesk.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace lendora::circulation {

class ItemEntryBar;
class ReaderPanel;

// The returning window "图书、期刊归还操作" (object name fGH) and the renewal window
// "图书、期刊续借操作" (fXJ): a reader by card number, open loans collected by number with the rent
// and fine each has run up, and one press of "归还" or "续借" saves them all.
class ReturnWindow : public QWidget {
    Q_OBJECT

public:
    ReturnWindow(ReturnDesk::Mode mode, db::Database& db, const Clock& clock, shell::NoticeSink& notices,
                 DeskSession session, QWidget* parent = nullptr);
    ~ReturnWindow() override;

    ReturnDesk& desk() { return *m_desk; }

private:
    void lookupReader();
    void addItem();
    void addAll();
    void removeSelected();
    void save();
    void refreshList();
    void clearAll();

    std::unique_ptr<CirculationService> m_service;
    std::unique_ptr<ReturnDesk> m_desk;
    shell::NoticeSink& m_notices;

    ReaderPanel* m_reader = nullptr;
    ItemEntryBar* m_entry = nullptr;
    QLineEdit* m_item = nullptr; // the entry bar's number box
    QTreeWidget* m_list = nullptr;
    QTreeWidget* m_loans = nullptr;
    QPushButton* m_all = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_exit = nullptr;
    QLabel* m_rent = nullptr;
    QLabel* m_fine = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_counted = nullptr; // the closed days the fines did not count
};

} // namespace lendora::circulation
