#pragma once

#include "db/settings.h"
#include "lending/reports/columnkind.h"

#include <QList>
#include <QString>

namespace lendora::reports {

// The record-set designer's settings, section "RecordPrint". The numeric ones are kept as the
// designer's scroll positions: effective value = maximum − stored + 1.
struct RsScrollKey {
    QString key;
    int minimum;
    int maximum;
    int defaultStored;
    int effective(int stored) const { return maximum - stored + 1; }
    int stored(int effective) const { return maximum - effective + 1; }
};

struct RsDesignSettings {
    // Effective values.
    int titleSize = 15;                // points ("vsTitleSize")
    int fontSize = 10;                 // points ("vsFontSize")
    int rowsPerPage = 41;              // "vsRows"
    int top = 21;                      // pixels ("hscTop")
    int left = 21;                     // pixels ("hscLeft")
    int rowHeight = 301;               // twips ("vsRowHei")
    int rowGap = 2;                    // pixels ("vsRow1")
    int columnGap = 2;                 // pixels ("vsCol1")
    int rounding = 51;                 // twips ("vsRect")
    bool grid = false;                 // "cekGrid"
    bool verLines = true;              // "cekVerLines"
    bool horLines = true;              // "cekHorLines"
    bool boarder = true;               // "cekBoarder"
    bool wrap = true;                  // "cekWrap"
    bool titleOnFirstPageOnly = false; // "cekTitleP1"

    static const QList<RsScrollKey>& scrollKeys();
    static RsDesignSettings load(const db::SettingsStore& settings);
    void save(db::SettingsStore& settings) const;
};

// Per report (keyed by the title): printed columns, widths in twips, alignment flags (0 left,
// 1 centred).
struct RsReportColumns {
    QList<bool> printed;
    QList<int> widths;
    QList<int> aligns;

    // Defaults: every column printed; widths by column type; the first column centred.
    static RsReportColumns load(const db::SettingsStore& settings, const QString& title,
                                const QList<ResultColumn>& columns);
    void save(db::SettingsStore& settings, const QString& title) const;
};

// Default width in twips of a column when none is stored: its defined size times 100 (yes/no,
// integers, money, dates, numbers, plain text), 15 (wide-character text) or 5 (anything else), kept
// between 600 and 3000 twips so that a column title stays readable and long-text and picture
// columns do not fill the page.
int defaultColumnWidth(const ResultColumn& column);

} // namespace lendora::reports
