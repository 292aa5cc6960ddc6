#pragma once

#include <QString>

namespace lendora::db {

// The text of an ISBN or ISSN box made readable: compatibility folding (NFKC turns the full-width
// digits, letters, hyphens and blanks of a Chinese input method into plain ones), every dash form
// (U+2010 to U+2015, minus signs, small and full-width hyphens, soft hyphens) made "-", blanks
// trimmed. Nothing else changes. Both desks store and search standard numbers in this form.
QString foldNumberInput(const QString& text);

} // namespace lendora::db
