#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace lendora::maintenance::detail {

// "AB12" → 27 (zero-based column 27); -1 without letters.
int columnOfBytes(QByteArrayView ref);

// Decodes the five named entities and numeric character references of XML text.
// Line ends written as CR LF or a lone CR are one LF to an XML reader; a CR the text really holds
// comes as a reference (&#13;) or an escape (_x000D_).
QString xmlText(const char* begin, const char* end);

// The rows of a worksheet part read straight from its bytes. Spreadsheet programs write this part
// in one plain shape (row elements holding c elements with v, is/t and f children, no prefixes),
// and a general XML reader spends most of its time on what that shape never uses.
class SheetScanner {
public:
    explicit SheetScanner(const QByteArray& data);

    struct Cell {
        int column = -1;
        QByteArrayView type;
        int style = 0;
        const char* value = nullptr; // <v> text
        const char* valueEnd = nullptr;
        QString valueText; // <v> text held in a CDATA section
        bool hasValueText = false;
        QString inlineText;
    };

    // The next row's number (0 when absent), or false at the end of the sheet data.
    bool nextRow(int* rowNumber);

    // The next cell of the current row, or false at its end.
    bool nextCell(Cell& cell);

private:
    const char* find(char c) const;
    bool startsWith(const char* text) const;

    // Attributes up to the end of the start tag; *closed when it ends with "/>".
    template <class F>
    void readAttributes(F&& take, bool* closed);

    // From after <c ...> to after </c>: the value, the inline text (its t runs, not the phonetic
    // guide), formulas skipped.
    void readCellContent(Cell& cell);

    // Character data up to the next tag, CDATA sections in it taken as they stand.
    QString characterData();

    const char* m_p;
    const char* m_end;
    bool m_rowEmpty = false;
};

} // namespace lendora::maintenance::detail
