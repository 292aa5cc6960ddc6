/*
 * Adds a text list to the recording notice sink, one text per recorded notice, in order.
 */
#include "core/noticerecorder.h"

namespace lendora::shell {

QStringList NoticeRecorder::texts() const {
    QStringList result;
    result.reserve(m_notices.size());
    for (const Notice& notice : m_notices) {
        result.append(notice.text);
    }
    return result;
}

} // namespace lendora::shell
