#include "lending/maintenance/workbook.h"
#include "programs/lendoractl/command.h"

namespace lendora::ctl {

namespace {

using maintenance::SheetCursor;
using maintenance::SheetRow;
using maintenance::Workbook;

// One value on one line: the characters that would break the line or the columns are escaped, and
// so is the escape character itself.
QString escaped(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Every value of a worksheet as the reader sees it, for a librarian looking for why a workbook does
// not import and for scripts that compare readers.
int dump(const Arguments& args, Io& io) {
    QString error;
    const std::unique_ptr<Workbook> book = Workbook::open(args.positional.first(), &error);
    if (!book) {
        io.err << "lendoractl sheet dump: " << error << '\n';
        return ExitFailure;
    }
    if (book->sheetNames().isEmpty()) {
        io.err << "lendoractl sheet dump: 工作簿中没有工作表。\n";
        return ExitFailure;
    }
    const QString name = args.value(QStringLiteral("sheet"), book->sheetNames().first());
    const std::unique_ptr<SheetCursor> cursor = book->openCells(name, &error);
    if (!cursor) {
        io.err << "lendoractl sheet dump: " << error << '\n';
        return ExitFailure;
    }
    SheetRow row;
    bool any = false;
    while (cursor->next(row)) {
        any = true;
        for (qsizetype c = 0; c < row.cells.size(); ++c) {
            if (!row.cells.at(c).isEmpty()) {
                io.out << row.sheetRow << '\t' << (c + 1) << '\t' << escaped(row.cells.at(c)) << '\n';
            }
        }
    }
    if (!cursor->error().isEmpty()) {
        io.err << "lendoractl sheet dump: " << cursor->error() << '\n';
        return ExitFailure;
    }
    if (!any) {
        io.err << "lendoractl sheet dump: 工作表 " << name << " 中没有任何数据。\n";
    }
    return ExitOk;
}

} // namespace

void registerSheetCommands(CommandRegistry& registry) {
    registry.add({{QStringLiteral("sheet"), QStringLiteral("dump")},
                  QStringLiteral("sheet dump FILE.xlsx|FILE.xls [--sheet NAME]   every value of a worksheet (the first "
                                 "by default) as the import reads it: row<TAB>column<TAB>value"),
                  {QStringLiteral("sheet")},
                  {},
                  1,
                  1,
                  dump});
}

} // namespace lendora::ctl
