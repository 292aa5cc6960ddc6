#pragma once

#include "core/clock.h"
#include "core/noticesink.h"
#include "db/database.h"
#include "lending/circulation/circulationservice.h"
#include "lending/circulation/lendingdesk.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace lendora::circulation {

class ReaderPanel;

// The lending window "图书、期刊借出操作": a reader by card number, the items to lend collected by
// number (scanner input ending in Enter), and one press of "借出" writes all the loans.
class fJC2 : public QWidget {
    Q_OBJECT

public:
    fJC2(db::Database& db, const Clock& clock, shell::NoticeSink& notices, DeskSession session,
         QWidget* parent = nullptr);
    ~fJC2() override;

    LendingDesk& desk() { return *m_desk; }

private:
    void lookupReader();
    void addItem();
    void removeSelected();
    void save();
    void refreshList();
    void clearAll();
    ItemKind kind() const;

    std::unique_ptr<CirculationService> m_service;
    std::unique_ptr<LendingDesk> m_desk;
    shell::NoticeSink& m_notices;

    ReaderPanel* m_reader = nullptr;
    QLineEdit* m_item = nullptr;
    QComboBox* m_kind = nullptr;
    QTreeWidget* m_list = nullptr;
    QTreeWidget* m_loans = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_exit = nullptr;
};

} // namespace lendora::circulation
