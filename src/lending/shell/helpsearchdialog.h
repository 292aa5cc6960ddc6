// HelpSearchDialog is the form fHelp.
#pragma once

#include "lending/shell/helpbook.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QTextBrowser;

namespace lendora::shell {

// "搜索帮助": a keyword box, the topics that hold it, and the chosen topic.
class HelpSearchDialog : public QDialog {
    Q_OBJECT
public:
    explicit HelpSearchDialog(HelpBook book, QWidget* parent = nullptr);

private:
    void refresh();
    void showTopic(int row);

    HelpBook m_book;
    QList<int> m_found;
    QLineEdit* m_keyword = nullptr;
    QListWidget* m_topics = nullptr;
    QTextBrowser* m_page = nullptr;
};

} // namespace lendora::shell
