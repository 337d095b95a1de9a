// telvaris-cli photos | placements | search: the catalogue as tab-separated text.

#include "Catalogue.h"
#include "CliCatalogue.h"
#include "CliCommand.h"
#include "HomeSession.h"
#include "Translator.h"

#include <functional>

namespace telvaris {

namespace {

// Each file keeps its own translation helper; the text given is the English source that
// TranslateText looks up.
QString tr(const char* english)
{
    return TranslateText(QString::fromUtf8(english));
}

// Writes one placement in the column order of PlacementHeader; placements and search both print
// through it, so their lines match.
void writePlacement(QTextStream& out, const PlacementRow& row)
{
    writeRow(out, {QString::number(row.Order), row.Group, row.Name, QString::number(row.OrderPhotos)});
}

// One header for placements and search, so a script reading either gets the same four columns.
const QStringList PlacementHeader = {QStringLiteral("Order"), QStringLiteral("Group"), QStringLiteral("Name"),
                                     QStringLiteral("OrderPhotos")};

// A listing takes no options; runs `list` on the open catalogue.
ExitCode runListing(CliContext& context, const QStringList& arguments,
                    const std::function<void(Catalogue&)>& list)
{
    // Any argument at all is refused and only the first is named, e.g. `photos --all x` reports
    // "--all" and exits with Usage (2).
    if (!arguments.isEmpty()) {
        context.err << tr("Unknown option:") << ' ' << arguments.first() << '\n';
        return ExitCode::Usage;
    }
    // The catalogue is opened only after the arguments pass, so a usage error never reads the
    // tables; a null return means openCatalogue has already told the user why.
    auto catalogue = openCatalogue(context);
    if (!catalogue)
        return ExitCode::Failed;
    // The catalogue lives only through this call and is released when runListing returns.
    list(*catalogue);
    return ExitCode::Done;
}

ExitCode runPhotos(CliContext& context, const QStringList& arguments)
{
    // The header is written inside the callback, so nothing reaches the output when the catalogue
    // fails to open.
    return runListing(context, arguments, [&](Catalogue& catalogue) {
        writeRow(context.out, {QStringLiteral("Ordem"), QStringLiteral("Extension"), QStringLiteral("Width"),
                               QStringLiteral("Height"), QStringLiteral("ColorDepth"), QStringLiteral("Sizeinbytes"),
                               QStringLiteral("Date"), QStringLiteral("NameOriginal"), QStringLiteral("UID")});
        // One line per row, in the table's own order; the date is written in ISO format.
        for (const auto& entry : catalogue.photos().rows()) {
            const PhotoRow& p = entry.row;
            writeRow(context.out, {QString::number(p.Ordem), p.Extension, QString::number(p.Width),
                                   QString::number(p.Height), QString::number(p.ColorDepth),
                                   QString::number(p.Sizeinbytes), p.Date.toString(Qt::ISODate), p.NameOriginal,
                                   p.UID});
        }
    });
}

ExitCode runPlacements(CliContext& context, const QStringList& arguments)
{
    return runListing(context, arguments, [&](Catalogue& catalogue) {
        writeRow(context.out, PlacementHeader);
        for (const auto& entry : catalogue.placements().rows())
            writePlacement(context.out, entry.row);
    });
}

// Unlike the listings, search takes options; they are parsed before the catalogue is opened, so a
// wrong option exits with Usage without reading anything.
ExitCode runSearch(CliContext& context, const QStringList& arguments)
{
    SearchOptions o;
    if (const QString error = parseSearchOptions(arguments, o); !error.isEmpty()) {
        context.err << error << '\n';
        return ExitCode::Usage;
    }
    auto catalogue = openCatalogue(context);
    // runSearchWith reports its own failures (unreadable links or e-mail log), so only the exit
    // code is set here.
    if (!catalogue || !runSearchWith(context, *catalogue, o))
        return ExitCode::Failed;

    writeRow(context.out, PlacementHeader);
    const SearchResult& result = catalogue->search().result();
    // Each hit carries a placement order; a hit whose order has no placement row is skipped, not
    // printed empty.
    for (qsizetype i = 0; i < result.count(); ++i)
        if (const PlacementRow* row = catalogue->placements().find(result.at(i).order))
            writePlacement(context.out, *row);
    return ExitCode::Done;
}

// The shared last help line of photos and placements, telling how field() escapes values.
const QString ValueEscapes =
    QStringLiteral("Inside a value a tab, line feed, carriage return and backslash are written as \\t, \\n, \\r and \\\\.");

} // namespace

std::vector<CliCommand> catalogueCommands()
{
    // All three commands need the home folder and leave changesCatalogue false, so after an
    // interrupted start they only check the catalogue and never restore it.
    return {
        {QStringLiteral("photos"), QStringLiteral("lists the photos as tab-separated columns"),
         {QStringLiteral("Lists every photo of the catalogue, one line each, with a header line:"),
          QStringLiteral("Ordem, Extension, Width, Height, ColorDepth, Sizeinbytes, Date, NameOriginal, UID."),
          ValueEscapes},
         true, runPhotos},
        {QStringLiteral("placements"), QStringLiteral("lists the placements as tab-separated columns"),
         {QStringLiteral("Lists every placement of the catalogue, one line each, with a header line:"),
          QStringLiteral("Order, Group, Name, OrderPhotos."),
          ValueEscapes},
         true, runPlacements},
        {QStringLiteral("search"), QStringLiteral("lists the placements that pass the given criteria"),
         {QStringLiteral("Lists, as the placements command does, the placements that pass every criterion given."),
          QStringLiteral("Options that may be repeated select several values; a placement passes with any of them."),
          QString(),
          QStringLiteral("  --name TEXT          the name contains TEXT (letters a to z in any case)"),
          QStringLiteral("  --folder GROUP       the placement's group is exactly GROUP (repeatable)"),
          QStringLiteral("  --ext .JPG           the photo's extension (repeatable)"),
          QStringLiteral("  --pixels N           width times height is N (repeatable)"),
          QStringLiteral("  --size WxH           the photo is W pixels wide and H high (repeatable)"),
          QStringLiteral("  --depth N            the colour depth in bits per pixel (repeatable)"),
          QStringLiteral("  --bytes N            the source's size in bytes (repeatable)"),
          QStringLiteral("  --date-mode MODE     none, this, until, from or between"),
          QStringLiteral("  --date YYYY-MM-DD    the date of the date mode (default: today)"),
          QStringLiteral("  --date2 YYYY-MM-DD   the second date of \"between\" (default: today)"),
          QStringLiteral("  --link N             linked to the register entry N (repeatable)"),
          QStringLiteral("  --link-mode MODE     all: linked to every entry given; any: to at least one"),
          QStringLiteral("  --emailed ADDRESS    sent by e-mail to ADDRESS (repeatable)"),
          QStringLiteral("  --emailed-mode MODE  all: sent to every address given; any: to at least one"),
          QStringLiteral("  --album NAME         only the album NAME, whatever the other criteria say")},
         true, runSearch},
    };
}

} // namespace telvaris
