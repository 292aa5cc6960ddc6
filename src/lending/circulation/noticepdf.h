#pragma once

#include <QString>

class QTextDocument;

namespace lendora::circulation {

// The slips' HTML laid out on A4 pages as a QTextDocument, for the preview, the printer and the PDF.
void layOutNotices(QTextDocument& document, const QString& html);

// Writes the slips as a PDF on A4. The file gets its name only when it is whole; without a GUI
// application (fonts cannot be measured) it is refused before any file is made.
bool writeNoticesPdf(const QString& html, const QString& title, const QString& path, QString* error);

} // namespace lendora::circulation
