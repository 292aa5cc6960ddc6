#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <zip.h>

namespace lendora::maintenance::detail {

// The parts of an .xlsx package (a zip archive), read whole.
class ZipArchive {
public:
    static constexpr qsizetype MaxPartBytes = 256 * 1024 * 1024;

    explicit ZipArchive(const QString& path);
    ~ZipArchive();
    Q_DISABLE_COPY_MOVE(ZipArchive)

    bool isOpen() const { return m_zip != nullptr; }
    bool contains(const QString& name) const { return m_entries.contains(normalised(name)); }
    // The whole entry; empty when missing or unreadable.
    QByteArray read(const QString& name, bool* ok = nullptr) const;

private:
    static QString normalised(QString name);

    zip_t* m_zip = nullptr;
    QHash<QString, zip_uint64_t> m_entries;
};

} // namespace lendora::maintenance::detail
