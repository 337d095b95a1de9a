/*
 * Helpers shared by the catalogue commands. They escape values and write tab-separated rows, open
 * the catalogue from the session's home folder, and parse search options into a SearchOptions that
 * they then apply to the catalogue's Search. They also pull single options and flags out of an
 * argument list. A search runs parseSearchOptions, then openCatalogue, then runSearchWith, and
 * reads catalogue.search().result() afterwards. takeOption and takeFlag let a command remove its
 * own options first, so that only search options are left to parse.
 */
#include "CliCatalogue.h"

#include "HomeSession.h"
#include "Translator.h"

#include <QRegularExpression>

namespace telvaris {

namespace {

QString tr(const char* english)
{
    return TranslateText(QString::fromUtf8(english));
}

} // namespace

// A backslash is escaped too, so that a name holding a backslash and a "t" is not read
// back as one holding a tab.
QString field(const QString& value)
{
    QString text;
    text.reserve(value.size());
    // Example: the value a, backslash, t, b becomes a\\tb, while a real tab between a and b
    // becomes a\tb, so the two stay distinct when read back.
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
    // Values are escaped before joining, so a tab inside a value can never be taken for a column
    // break.
    out << escaped.join(QLatin1Char('\t')) << '\n';
}

std::unique_ptr<Catalogue> openCatalogue(CliContext& context)
{
    // Needs context.session set, which only commands marked needsHome have.
    auto catalogue = std::make_unique<Catalogue>(context.session->home().dataFolder());
    if (Status status = catalogue->OpenMainTables(); !status) {
        context.err << tr("The catalogue cannot be opened:") << ' ' << status.message() << '\n';
        return nullptr;
    }
    // A damaged photos file is reported, but the catalogue is still returned, so the command runs
    // on the empty replacement.
    if (!catalogue->damagedPhotosFile().isEmpty())
        context.err << tr("The photos file was damaged and has been replaced by an empty one; the damaged file is kept as")
                    << ' ' << catalogue->damagedPhotosFile() << '\n';
    return catalogue;
}

QString parseSearchOptions(const QStringList& arguments, SearchOptions& o)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        // Every option takes exactly one value; an option in last place has none, e.g. `search
        // --ext` fails here naming "--ext".
        if (i + 1 >= arguments.size())
            return tr("The option needs a value:") + QLatin1Char(' ') + option;
        const QString value = arguments[++i];
        bool ok = true;
        // The helper lambdas set ok as a side effect; ok is tested once after the branch, so every
        // option shares one error message.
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
        // Set as soon as any option is reached; an unknown option still returns an error below.
        o.anyCriterion = true;
        if (option == QLatin1String("--name")) {
            // Single-valued options (--name, --album, the dates and the modes) keep the last value
            // given; the repeatable ones append.
            o.name = value;
        } else if (option == QLatin1String("--folder")) {
            o.folders.append(value);
        } else if (option == QLatin1String("--ext")) {
            // Stored with upper-case ASCII letters, so --ext .jpg selects the same as --ext .JPG.
            o.extensions.append(UpperCaseAsciiLetters(value));
        } else if (option == QLatin1String("--pixels")) {
            o.pixelCounts.append(value.toLongLong(&ok));
        } else if (option == QLatin1String("--size")) {
            // Accepts spaces around the numbers and either x or X, e.g. " 640 x 480 " gives width
            // 640 and height 480.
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
            // The position in this list becomes the DateMode value, so the list must follow the
            // enum's order. An unknown text gives -1, but ok is already false, so the error is
            // returned before the value is used.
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

bool runSearchWith(CliContext& context, Catalogue& catalogue, const SearchOptions& o)
{
    // The placement snapshot is loaded before any criterion is set and before the search runs.
    catalogue.LoadPlacementSnapshot();

    Search& search = catalogue.search();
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
    // The people tables are opened only when --link is given; their rows are copied into a vector
    // for BuildLinkCounts.
    if (!o.links.isEmpty()) {
        if (Status status = catalogue.OpenPeopleTables(); !status) {
            context.err << tr("The links cannot be read:") << ' ' << status.message() << '\n';
            return false;
        }
        std::vector<PhotoPersonRow> links;
        for (const auto& entry : catalogue.photosPeople().rows())
            links.push_back(entry.row);
        search.BuildLinkCounts(links, o.links, o.linkMode);
    }
    if (!o.emailed.isEmpty()) {
        if (Status status = catalogue.OpenPhotosSentTable(); !status) {
            context.err << tr("The e-mail log cannot be read:") << ' ' << status.message() << '\n';
            return false;
        }
        std::vector<PhotoSentRow> sent;
        for (const auto& entry : catalogue.photosSent().rows())
            sent.push_back(entry.row);
        search.BuildEmailedCounts(sent, o.emailed, o.emailedMode);
    }
    // An empty album name turns the album filter off instead of selecting an album with no name.
    search.setShowSelectedAlbum(!o.album.isEmpty());
    search.setAlbumText(o.album);
    // anyCriterion is false only when no option was given, and it is passed on unchanged.
    search.setApplyAllCriteria(o.anyCriterion);
    search.RunSearch();
    return true;

}

std::optional<QString> takeOption(QStringList& arguments, const QString& option)
{
    const qsizetype at = arguments.indexOf(option);
    if (at < 0)
        return std::nullopt;
    arguments.removeAt(at);
    // The option is removed first, so its value now sits at the same index; e.g. [--to, a] returns
    // "a" and leaves []. When the option was last, an empty value is returned.
    return at < arguments.size() ? arguments.takeAt(at) : QString();
}

bool takeFlag(QStringList& arguments, const QString& flag)
{
    // Every occurrence is removed, so a flag given twice still counts once.
    return arguments.removeAll(flag) > 0;
}

} // namespace telvaris
