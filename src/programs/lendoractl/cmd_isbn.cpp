#include "programs/lendoractl/command.h"

#include "cataloguing/opac/isbnkit.h"

namespace lendora::ctl {

namespace {

using catalix::isbnkit::StandardNumber;

// For scripts that clean a list of numbers before an import: the normalised number on standard output
// and exit 0, or why it is not one on standard error and exit 1.
int isbn(const Arguments& args, Io& io) {
    const QString value = args.positional.first();
    const StandardNumber asIsbn = catalix::isbnkit::CheckIsbn(value);
    if (asIsbn.valid) {
        io.out << asIsbn.normalised << '\n';
        return ExitOk;
    }
    const StandardNumber asIssn = catalix::isbnkit::CheckIssn(value);
    if (asIssn.valid) {
        io.out << asIssn.normalised << '\n';
        return ExitOk;
    }
    // The reason given is that of the kind the text looks like: eight characters or an "ISSN" label
    // make an ISSN.
    const QString normalised = catalix::isbnkit::NormaliseNumberInput(value);
    const bool issnLike = normalised.startsWith(QLatin1String("ISSN"), Qt::CaseInsensitive) ||
                          (catalix::isbnkit::IsbnKey(value).size() == 8 &&
                           !normalised.startsWith(QLatin1String("ISBN"), Qt::CaseInsensitive));
    io.err << "lendoractl isbn: " << QStringLiteral("“%1”不是有效的ISBN或ISSN：").arg(value)
           << (issnLike ? asIssn.reason : asIsbn.reason) << '\n';
    return ExitFailure;
}

} // namespace

void registerIsbnCommands(CommandRegistry& registry) {
    registry.add(Command{
        {QStringLiteral("isbn")},
        QStringLiteral("isbn VALUE    print the 13-digit form of an ISBN (or the 8-character form of an ISSN); exit 1 "
                       "with the reason when it is not valid"),
        {},
        {},
        1,
        1,
        isbn});
}

} // namespace lendora::ctl
