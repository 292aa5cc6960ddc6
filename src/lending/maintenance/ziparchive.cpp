#include "lending/maintenance/ziparchive.h"

#include <QFile>

#include <algorithm>

namespace lendora::maintenance::detail {

ZipArchive::ZipArchive(const QString& path) {
    int code = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    // Part names match without regard to case, a leading slash or the backslashes some writers
    // put between folders.
    const zip_int64_t count = m_zip != nullptr ? zip_get_num_entries(m_zip, 0) : 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(m_zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        const QString key = name != nullptr ? normalised(QString::fromUtf8(name)) : QString();
        if (!key.isEmpty() && !m_entries.contains(key)) {
            m_entries.insert(key, static_cast<zip_uint64_t>(i));
        }
    }
}

ZipArchive::~ZipArchive() {
    if (m_zip != nullptr) {
        zip_discard(m_zip);
    }
}

QByteArray ZipArchive::read(const QString& name, bool* ok) const {
    if (ok != nullptr) {
        *ok = false;
    }
    const auto entry = m_entries.constFind(normalised(name));
    if (name.isEmpty() || entry == m_entries.cend()) {
        return {};
    }
    const zip_uint64_t index = *entry;
    zip_file_t* file = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) {
        return {};
    }
    // The size the archive states is trusted for the allocation only up to the limit no real
    // workbook reaches, which a part that really is that large could take anyway: a damaged or
    // hostile file can claim gigabytes. The part is read as it comes, straight into the buffer.
    QByteArray data;
    zip_stat_t st;
    if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) != 0) {
        data.reserve(static_cast<qsizetype>(std::min<zip_uint64_t>(st.size, MaxPartBytes)));
    }
    constexpr qsizetype chunk = 256 * 1024;
    zip_int64_t got = 0;
    for (;;) {
        // One byte past the limit tells a part larger than it.
        const qsizetype used = data.size();
        const qsizetype room = std::min(chunk, MaxPartBytes + 1 - used);
        data.resize(used + room);
        got = zip_fread(file, data.data() + used, static_cast<zip_uint64_t>(room));
        data.resize(used + std::max<qsizetype>(0, static_cast<qsizetype>(got)));
        if (got <= 0) {
            break;
        }
        if (data.size() > MaxPartBytes) {
            got = -1;
            break;
        }
    }
    zip_fclose(file);
    if (got != 0) {
        return {}; // a read error, or the part is larger than the limit
    }
    if (ok != nullptr) {
        *ok = true;
    }
    return data;
}

QString ZipArchive::normalised(QString name) {
    name.replace(u'\\', u'/');
    while (name.startsWith(u'/')) {
        name.remove(0, 1);
    }
    return name.toLower();
}

} // namespace lendora::maintenance::detail
