#pragma once

#include <QList>
#include <QString>

namespace lendora::shell {

// The desk's own help: one HTML page whose <h2 id="..."> headings are the topics. The keyword search
// finds the topics whose heading or text holds the keyword (headings first), as the old help's
// keyword search did.
class HelpBook {
public:
    struct Topic {
        QString id;
        QString title;
        QString html; // the topic's heading and text
        QString text; // the same without tags, for the search
    };

    explicit HelpBook(const QString& html);
    static HelpBook fromFile(const QString& path); // empty book when the file cannot be read

    const QList<Topic>& topics() const { return m_topics; }
    // Indexes into topics(); every topic for an empty keyword. Case does not matter.
    QList<int> search(const QString& keyword) const;

private:
    QList<Topic> m_topics;
};

} // namespace lendora::shell
