// telvaris-cli photos | placements | search: the catalogue as tab-separated text.

#include "Catalogue.h"
#include "CliCommand.h"
#include "HomeSession.h"
#include "Translator.h"

#include <QRegularExpression>

#include <functional>

namespace telvaris {

namespace {

QString tr(const char* english)
{
    return TranslateText(QString::fromUtf8(english));
}

// One line per row; a tab, line break or carriage return inside a value is written as
// \t, \n or \r so that every row stays one line of columns, and a backslash as \\ so
// that a name holding a backslash and a "t" is not read back as one holding a tab.
QString field(const QString& value)
{
    QString text;
    text.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\': text += QLatin1String("\\\\"); break;
        case u'\t': text += QLatin1String("\\t"); break;
        case u'\n': text += QLatin1String("\\n"); break;
        case u'\r': text += QLatin1String("\\r"); break;
        default: text += c;
        }
    }
    return text;
}

void writeRow(QTextStream& out, const QStringList& fields)
{
    QStringList escaped;
    escaped.reserve(fields.size());
    for (const QString& value : fields)
        escaped.append(field(value));
    out << escaped.join(QLatin1Char('\t')) << '\n';
}

void writePlacement(QTextStream& out, const PlacementRow& row)
{
    writeRow(out, {QString::number(row.Order), row.Group, row.Name, QString::number(row.OrderPhotos)});
}

const QStringList PlacementHeader = {QStringLiteral("Order"), QStringLiteral("Group"), QStringLiteral("Name"),
                                     QStringLiteral("OrderPhotos")};

// The catalogue of the home folder, open; null after telling the user why not.
std::unique_ptr<Catalogue> openCatalogue(CliContext& context)
{
    auto catalogue = std::make_unique<Catalogue>(context.session->home().dataFolder());
    if (Status status = catalogue->OpenMainTables(); !status) {
        context.err << tr("The catalogue cannot be opened:") << ' ' << status.message() << '\n';
        return nullptr;
    }
    if (!catalogue->damagedPhotosFile().isEmpty())
        context.err << tr("The photos file was damaged and has been replaced by an empty one; the damaged file is kept as")
                    << ' ' << catalogue->damagedPhotosFile() << '\n';
    return catalogue;
}

// A listing takes no options; runs `list` on the open catalogue.
ExitCode runListing(CliContext& context, const QStringList& arguments,
                    const std::function<void(Catalogue&)>& list)
{
    if (!arguments.isEmpty()) {
        context.err << tr("Unknown option:") << ' ' << arguments.first() << '\n';
        return ExitCode::Usage;
    }
    auto catalogue = openCatalogue(context);
    if (!catalogue)
        return ExitCode::Failed;
    list(*catalogue);
    return ExitCode::Done;
}

ExitCode runPhotos(CliContext& context, const QStringList& arguments)
{
    return runListing(context, arguments, [&](Catalogue& catalogue) {
        writeRow(context.out, {QStringLiteral("Ordem"), QStringLiteral("Extension"), QStringLiteral("Width"),
                               QStringLiteral("Height"), QStringLiteral("ColorDepth"), QStringLiteral("Sizeinbytes"),
                               QStringLiteral("Date"), QStringLiteral("NameOriginal"), QStringLiteral("UID")});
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

// The criteria of `search`, as given on the command line.
struct SearchOptions {
    QString name;
    QStringList folders;
    QStringList extensions;
    QList<qint64> pixelCounts;
    QList<WidthHeight> sizes;
    QList<qint32> depths;
    QList<qint32> byteSizes;
    DateMode dateMode = DateMode::None;
    QDate date = QDate::currentDate();
    QDate date2 = QDate::currentDate();
    QList<qint64> links;
    MultipleSelectionMode linkMode = MultipleSelectionMode::AllTogether;
    QStringList emailed;
    MultipleSelectionMode emailedMode = MultipleSelectionMode::AllTogether;
    QString album;
    bool anyCriterion = false;
};

// Reads the options; returns an error text for the user, empty when all were understood.
QString parseSearchOptions(const QStringList& arguments, SearchOptions& o)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        if (i + 1 >= arguments.size())
            return tr("The option needs a value:") + QLatin1Char(' ') + option;
        const QString value = arguments[++i];
        bool ok = true;
        const auto number = [&] { return value.toInt(&ok); };
        const auto mode = [&] {
            ok = value == QLatin1String("all") || value == QLatin1String("any");
            return value == QLatin1String("any") ? MultipleSelectionMode::AtLeastOne
                                                 : MultipleSelectionMode::AllTogether;
        };
        const auto date = [&] {
            const QDate parsed = QDate::fromString(value, Qt::ISODate);
            ok = parsed.isValid();
            return parsed;
        };
        o.anyCriterion = true;
        if (option == QLatin1String("--name")) {
            o.name = value;
        } else if (option == QLatin1String("--folder")) {
            o.folders.append(value);
        } else if (option == QLatin1String("--ext")) {
            o.extensions.append(UpperCaseAsciiLetters(value));
        } else if (option == QLatin1String("--pixels")) {
            o.pixelCounts.append(value.toLongLong(&ok));
        } else if (option == QLatin1String("--size")) {
            static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d+)\\s*[xX]\\s*(\\d+)\\s*$"));
            const QRegularExpressionMatch match = pattern.match(value);
            ok = match.hasMatch();
            if (ok)
                o.sizes.append({match.captured(1).toInt(&ok), match.captured(2).toInt(&ok)});
        } else if (option == QLatin1String("--depth")) {
            o.depths.append(number());
        } else if (option == QLatin1String("--bytes")) {
            o.byteSizes.append(number());
        } else if (option == QLatin1String("--date-mode")) {
            static const QStringList modes = {QStringLiteral("none"), QStringLiteral("this"), QStringLiteral("until"),
                                              QStringLiteral("from"), QStringLiteral("between")};
            ok = modes.contains(value);
            o.dateMode = DateMode(modes.indexOf(value));
        } else if (option == QLatin1String("--date")) {
            o.date = date();
        } else if (option == QLatin1String("--date2")) {
            o.date2 = date();
        } else if (option == QLatin1String("--link")) {
            o.links.append(number());
        } else if (option == QLatin1String("--link-mode")) {
            o.linkMode = mode();
        } else if (option == QLatin1String("--emailed")) {
            o.emailed.append(value);
        } else if (option == QLatin1String("--emailed-mode")) {
            o.emailedMode = mode();
        } else if (option == QLatin1String("--album")) {
            o.album = value;
        } else {
            return tr("Unknown option:") + QLatin1Char(' ') + option;
        }
        if (!ok)
            return tr("The value does not fit the option:") + QLatin1Char(' ') + option + QLatin1Char(' ') + value;
    }
    return {};
}

ExitCode runSearch(CliContext& context, const QStringList& arguments)
{
    SearchOptions o;
    if (const QString error = parseSearchOptions(arguments, o); !error.isEmpty()) {
        context.err << error << '\n';
        return ExitCode::Usage;
    }
    auto catalogue = openCatalogue(context);
    if (!catalogue)
        return ExitCode::Failed;
    catalogue->LoadPlacementSnapshot();

    Search& search = catalogue->search();
    search.setNameText(o.name);
    search.setSelectedFolders(o.folders);
    search.setSelectedExtensions(o.extensions);
    search.setSelectedPixelCounts(o.pixelCounts);
    search.setSelectedWidthHeights(o.sizes);
    search.setSelectedColorDepths(o.depths);
    search.setSelectedByteSizes(o.byteSizes);
    search.setDateMode(o.dateMode);
    search.setFirstDate(o.date);
    search.setSecondDate(o.date2);
    if (!o.links.isEmpty()) {
        if (Status status = catalogue->OpenPeopleTables(); !status) {
            context.err << tr("The links cannot be read:") << ' ' << status.message() << '\n';
            return ExitCode::Failed;
        }
        std::vector<PhotoPersonRow> links;
        for (const auto& entry : catalogue->photosPeople().rows())
            links.push_back(entry.row);
        search.BuildLinkCounts(links, o.links, o.linkMode);
    }
    if (!o.emailed.isEmpty()) {
        if (Status status = catalogue->OpenPhotosSentTable(); !status) {
            context.err << tr("The e-mail log cannot be read:") << ' ' << status.message() << '\n';
            return ExitCode::Failed;
        }
        std::vector<PhotoSentRow> sent;
        for (const auto& entry : catalogue->photosSent().rows())
            sent.push_back(entry.row);
        search.BuildEmailedCounts(sent, o.emailed, o.emailedMode);
    }
    search.setShowSelectedAlbum(!o.album.isEmpty());
    search.setAlbumText(o.album);
    search.setApplyAllCriteria(o.anyCriterion);
    search.RunSearch();

    writeRow(context.out, PlacementHeader);
    const SearchResult& result = search.result();
    for (qsizetype i = 0; i < result.count(); ++i)
        if (const PlacementRow* row = catalogue->placements().find(result.at(i).order))
            writePlacement(context.out, *row);
    return ExitCode::Done;
}

const QString ValueEscapes =
    QStringLiteral("Inside a value a tab, line feed, carriage return and backslash are written as \\t, \\n, \\r and \\\\.");

} // namespace

std::vector<CliCommand> catalogueCommands()
{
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
