#include "core/numberinput.h"

namespace lendora::db {

namespace {

bool isDash(char16_t c) {
    switch (c) {
    case 0x00AD: // soft hyphen
    case 0x2010: // hyphen
    case 0x2011: // non-breaking hyphen
    case 0x2012: // figure dash
    case 0x2013: // en dash
    case 0x2014: // em dash
    case 0x2015: // horizontal bar
    case 0x2043: // hyphen bullet
    case 0x2212: // minus sign
    case 0xFE31: // vertical em dash
    case 0xFE32: // vertical en dash
    case 0xFE58: // small em dash
    case 0xFE63: // small hyphen-minus
    case 0xFF0D: // full-width hyphen-minus
        return true;
    default:
        return false;
    }
}

} // namespace

QString foldNumberInput(const QString& text) {
    QString folded = text.normalized(QString::NormalizationForm_KC);
    for (QChar& c : folded) {
        if (isDash(c.unicode())) {
            c = u'-';
        }
    }
    return folded.trimmed();
}

} // namespace lendora::db
