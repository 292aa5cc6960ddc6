#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace lendora::db {

// A Windows-style INI file such as linkdata.ini: sections and keys compared without regard to case,
// other sections and keys kept as they were when a key is written. Read as UTF-8 when the bytes are
// valid UTF-8, otherwise as GBK; written in GBK with CRLF line ends, as the other desk expects.
class IniFile {
public:
    explicit IniFile(QString path);

    bool load(); // false when the file is missing or unreadable (the file then counts as empty)
    bool save() const;

    QString value(const QString& section, const QString& key, const QString& fallback = {}) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    void remove(const QString& section, const QString& key);
    bool contains(const QString& section, const QString& key) const;
    const QString& path() const { return m_path; }

private:
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };
    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;

    QString m_path;
    QList<Section> m_sections;
};

} // namespace lendora::db
