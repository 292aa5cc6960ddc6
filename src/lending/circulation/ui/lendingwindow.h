// fJC2: the lending window (its object name).
#pragma once

#include "core/clock.h"
#include "core/noticesink.h"
#include "db/database.h"
#include "lending/circulation/circulationservice.h"
#include "lending/circulation/lendingdesk.h"

#include <QWidget>

#include <memory>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace lendora::circulation {

class ItemEntryBar;
class ReaderPanel;

// The lending window "图书、期刊借出操作": a reader by card number, the items to lend collected by
// number (scanner input ending in Enter), and one press of "借出" writes all the loans.
class LendingWindow : public QWidget {
    Q_OBJECT

public:
    LendingWindow(db::Database& db, const Clock& clock, shell::NoticeSink& notices, DeskSession session,
                  QWidget* parent = nullptr);
    ~LendingWindow() override;

    LendingDesk& desk() { return *m_desk; }

private:
    void lookupReader();
    void addItem();
    void removeSelected();
    void save();
    void refreshList();
    void clearAll();

    std::unique_ptr<CirculationService> m_service;
    std::unique_ptr<LendingDesk> m_desk;
    shell::NoticeSink& m_notices;

    ReaderPanel* m_reader = nullptr;
    ItemEntryBar* m_entry = nullptr;
    QLineEdit* m_item = nullptr; // the entry bar's number box
    QTreeWidget* m_list = nullptr;
    QTreeWidget* m_loans = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_exit = nullptr;
};

} // namespace lendora::circulation
