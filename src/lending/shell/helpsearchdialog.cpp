/*
 * The help search window: each change of the keyword reruns the book's search, refills the topic
 * list in result order, and the list's current row chooses the page shown. m_found maps list rows
 * to topic indexes, so it is replaced before the list is refilled.
 */
#include "lending/shell/helpsearchdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace lendora::shell {

HelpSearchDialog::HelpSearchDialog(HelpBook book, QWidget* parent)
    : QDialog(parent)
    , m_book(std::move(book)) {
    setObjectName(QStringLiteral("fHelp"));
    setWindowTitle(QStringLiteral("搜索帮助"));
    resize(760, 520);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("关键字:"), this));
    m_keyword = new QLineEdit(this);
    m_keyword->setObjectName(QStringLiteral("txtKeyword"));
    m_keyword->setPlaceholderText(QStringLiteral("输入要查找的词，例如：借书、罚款、备份"));
    row->addWidget(m_keyword, 1);
    layout->addLayout(row);
    auto* split = new QSplitter(this);
    m_topics = new QListWidget(split);
    m_topics->setObjectName(QStringLiteral("lstTopics"));
    m_page = new QTextBrowser(split);
    m_page->setObjectName(QStringLiteral("txtPage"));
    split->setStretchFactor(1, 3);
    split->setSizes({180, 560});
    layout->addWidget(split, 1);

    connect(m_keyword, &QLineEdit::textChanged, this, &HelpSearchDialog::refresh);
    connect(m_topics, &QListWidget::currentRowChanged, this, &HelpSearchDialog::showTopic);
    // The first refresh, with an empty keyword, lists every topic and shows the first one.
    refresh();
}

void HelpSearchDialog::refresh() {
    m_found = m_book.search(m_keyword->text());
    // Row changes fired while the list is cleared and refilled are checked by showTopic against
    // the new m_found; rows outside it are ignored.
    m_topics->clear();
    for (int index : std::as_const(m_found)) {
        m_topics->addItem(m_book.topics().at(index).title);
    }
    if (m_found.isEmpty()) {
        // The keyword is HTML-escaped, so a typed "<" shows as text rather than as markup.
        m_page->setHtml(QStringLiteral("<p>没有找到与“%1”有关的帮助。</p>").arg(m_keyword->text().toHtmlEscaped()));
    } else {
        // After clear the current row is -1, so choosing row 0 fires currentRowChanged and
        // showTopic shows the first result.
        m_topics->setCurrentRow(0);
    }
}

void HelpSearchDialog::showTopic(int row) {
    if (row < 0 || row >= m_found.size()) {
        return;
    }
    m_page->setHtml(m_book.topics().at(m_found.at(row)).html);
    if (!m_keyword->text().trimmed().isEmpty()) {
        // Selects the first occurrence of the trimmed keyword on the page, which scrolls it into
        // view.
        m_page->find(m_keyword->text().trimmed());
    }
}

} // namespace lendora::shell
