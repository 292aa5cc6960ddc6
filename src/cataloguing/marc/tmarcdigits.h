#pragma once

// A number written in a record's leader, directory or tag, shared by the files of TMarc.
#include <QStringView>

namespace catalix::marc {

// A number made of ASCII digits only; anything else reads as 0.
inline int digitsValue(QStringView text) {
    if (text.isEmpty()) {
        return 0;
    }
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') {
            return 0;
        }
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace catalix::marc
