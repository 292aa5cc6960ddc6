/*
 * Keeps an INI file in memory as an ordered list of sections, each an ordered list of key/value
 * entries, so a save writes every section and key back in the order they were read or first set.
 * load rebuilds that list from disk and has to come before value, contains, setValue and remove if
 * the file's contents should count. save writes the whole list at once through QSaveFile. Every
 * accessor finds its section through findSection, which ignores case, so the first section whose
 * name matches wins.
 */
#include "core/inifile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace lendora::db {

IniFile::IniFile(QString path)
    : m_path(std::move(path)) {}

bool IniFile::load() {
    // Clearing first means a failed open leaves an empty image, not the contents of an earlier
    // load.
    m_sections.clear();
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // A single invalid UTF-8 sequence anywhere makes the whole file decode again as GBK, not only
    // the bad part.
    if (utf8.hasError()) {
        QStringDecoder gbk("GBK");
        text = gbk.decode(bytes);
    }
    // A UTF-8 byte order mark decodes to U+FEFF; dropping it lets a first line such as "[Main]"
    // still start with '['.
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    Section* current = nullptr;
    // Splitting on LF alone leaves a CR at the end of each CRLF line; the trim below removes it.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            // A repeated section header reopens the earlier section, so its later keys are
            // appended there instead of forming a second section of the same name.
            current = findSection(name);
            if (!current) {
                m_sections.append({name, {}});
                current = &m_sections.last();
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without '=', lines whose key would be empty ("=x"), and any key line before
        // the first header. For "a = b=c" the key is "a" and the value is "b=c".
        if (eq <= 0 || !current) {
            continue;
        }
        // Keys keep inner text but not surrounding blanks, as the Windows INI reader does.
        current->entries.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return true;
}

bool IniFile::save() const {
    QString text;
    for (const Section& section : m_sections) {
        text += QLatin1Char('[') + section.name + QStringLiteral("]\r\n");
        for (const Entry& entry : section.entries) {
            text += entry.key + QLatin1Char('=') + entry.value + QStringLiteral("\r\n");
        }
    }
    QStringEncoder gbk("GBK");
    const QByteArray bytes = gbk.encode(text);
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(bytes);
    // The target file is replaced only when commit succeeds; a failed write leaves the old file as
    // it was.
    return file.commit();
}

IniFile::Section* IniFile::findSection(const QString& name) {
    for (Section& s : m_sections) {
        if (s.name.compare(name, Qt::CaseInsensitive) == 0) {
            return &s;
        }
    }
    return nullptr;
}

const IniFile::Section* IniFile::findSection(const QString& name) const {
    // Shares the loop of the non-const overload; the result goes back to the caller as a const
    // pointer.
    return const_cast<IniFile*>(this)->findSection(name);
}

QString IniFile::value(const QString& section, const QString& key, const QString& fallback) const {
    if (const Section* s = findSection(section)) {
        for (const Entry& e : s->entries) {
            // When a section holds the same key twice, the first one read wins.
            if (e.key.compare(key.trimmed(), Qt::CaseInsensitive) == 0) {
                return e.value;
            }
        }
    }
    return fallback;
}

bool IniFile::contains(const QString& section, const QString& key) const {
    if (const Section* s = findSection(section)) {
        for (const Entry& e : s->entries) {
            if (e.key.compare(key.trimmed(), Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
    }
    return false;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    Section* s = findSection(section);
    if (!s) {
        // A new section keeps the caller's spelling of its name; new sections and keys are
        // appended at the end.
        m_sections.append({section, {}});
        s = &m_sections.last();
    }
    for (Entry& e : s->entries) {
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = value;
            return;
        }
    }
    s->entries.append({key, value});
}

void IniFile::remove(const QString& section, const QString& key) {
    if (Section* s = findSection(section)) {
        // Removes every entry with that key, duplicates included; a missing section or key changes
        // nothing.
        s->entries.removeIf([&](const Entry& e) { return e.key.compare(key, Qt::CaseInsensitive) == 0; });
    }
}

} // namespace lendora::db
