// ListWindow is the form fPView, the list window "列表查看".
#pragma once

#include "lending/reports/listsession.h"
#include "lending/reports/ui/reportprompts.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTableView;

namespace lendora::reports {

// The list window "列表查看": one for the whole run. It only binds its widgets to the ListSession;
// printing and output go out through signals to the list service.
class ListWindow : public QWidget {
    Q_OBJECT
public:
    ListWindow(ListSession& session, ReportPrompts& prompts, QWidget* parent = nullptr);

    ListSession& session() const { return m_session; }
    QTableView* list() const { return m_list; }
    QPushButton* button(const QString& objectName) const;

    // Makes the list the main window's active list (also on every activation).
    void announceActive();

signals:
    void activated(QAbstractItemView* list, const QString& title);
    void previewRequested();
    void printRequested();
    void printAllRequested();
    void selectedRequested();
    void outputRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateLabels();
    void updateButtons();
    void applyWidths(const QList<int>& widths);
    QList<int> currentWidths() const;
    void askRows();
    void openChooser();

    ListSession& m_session;
    ReportPrompts& m_prompts;
    QLabel* m_titleShadow = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    QTableView* m_list = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_previous = nullptr;
    bool m_watchingFrame = false;
};

} // namespace lendora::reports
