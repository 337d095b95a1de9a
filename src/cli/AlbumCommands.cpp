// telvaris-cli albums | album join | album remove: the albums for scripts and tests.

#include "Albums.h"
#include "Catalogue.h"
#include "CliCatalogue.h"
#include "Translator.h"

#include <QHash>

namespace telvaris {

namespace {

// Passes the English text through TranslateText.
QString tr(const char* english)
{
    return TranslateText(QString::fromUtf8(english));
}

// Prints a header and then one line per album. Every snapshot entry is tallied under its group
// text, and each album reads the tally of its own group, so an album with no entries shows 0.
ExitCode runAlbums(CliContext& context, const QStringList& arguments)
{
    // The albums command takes no arguments, and the first one given is named in the error.
    if (!arguments.isEmpty()) {
        context.err << tr("Unknown option:") << ' ' << arguments.first() << '\n';
        return ExitCode::Usage;
    }
    auto catalogue = openCatalogue(context);
    if (!catalogue)
        return ExitCode::Failed;
    // The counts come from the placement snapshot, so the snapshot is loaded before the index is
    // walked.
    catalogue->LoadPlacementSnapshot();
    const SearchIndex& index = catalogue->index();
    QHash<QString, qsizetype> placementsByGroup;
    // Entries of every group kind are tallied here, but only album groups are read below.
    index.forEachSnapshotEntry([&](const SnapshotEntry& entry) { ++placementsByGroup[index.GroupText(entry)]; });
    writeRow(context.out, {QStringLiteral("Album"), QStringLiteral("Photos")});
    for (const QString& album : index.AlbumNameList())
        writeRow(context.out, {album, QString::number(placementsByGroup.value(AlbumGroup(album)))});
    return ExitCode::Done;
}

// A text that names another kind of group is refused before anything is touched.
ExitCode notAnAlbum(CliContext& context, const QString& album)
{
    // On this path nothing has been saved: the callers return before saveChanges.
    context.err << tr("Not an album:") << ' ' << AlbumText(album) << '\n';
    return ExitCode::Failed;
}

// Saves what an album command changed; false after telling the user why it could not.
bool saveChanges(CliContext& context, Catalogue& catalogue)
{
    // The callers return Failed right after this, without reporting the outcome.
    if (Status status = catalogue.SaveChangedTables(); !status) {
        context.err << tr("The changes could not be saved:") << ' ' << status.message() << '\n';
        return false;
    }
    return true;
}

// Search options are parsed before the catalogue is opened, so a bad option ends the command with
// a usage exit and nothing touched.
ExitCode runJoin(CliContext& context, const QString& album, const QStringList& options)
{
    SearchOptions search;
    if (const QString error = parseSearchOptions(options, search); !error.isEmpty()) {
        context.err << error << '\n';
        return ExitCode::Usage;
    }
    // A name whose AlbumText is empty is refused before the catalogue is opened.
    if (AlbumText(album).isEmpty()) {
        context.err << tr("No album defined") << '\n';
        return ExitCode::Failed;
    }
    auto catalogue = openCatalogue(context);
    // The search result decides which placements JoinResult joins, and in what order.
    if (!catalogue || !runSearchWith(context, *catalogue, search))
        return ExitCode::Failed;
    Albums albums(*catalogue);
    const Albums::RangeJoinResult joined = albums.JoinResult(album);
    if (joined.outcome == AlbumOutcome::NotAnAlbum)
        return notAnAlbum(context, album);
    // Changes are saved even when a later photo failed, so the photos joined before it are kept
    // and their count is reported.
    if (!saveChanges(context, *catalogue))
        return ExitCode::Failed;
    if (joined.outcome == AlbumOutcome::Failed) {
        context.err << tr("A photo could not be joined to the album; photos joined before it:") << ' '
                    << joined.joined << '\n';
        return ExitCode::Failed;
    }
    context.out << tr("Photos joined to the album:") << ' ' << joined.joined << '\n';
    return ExitCode::Done;
}

ExitCode runRemove(CliContext& context, const QString& album, const QStringList& options)
{
    // Remove takes nothing after the name, and the first extra word is named in the error.
    if (!options.isEmpty()) {
        context.err << tr("Unknown option:") << ' ' << options.first() << '\n';
        return ExitCode::Usage;
    }
    if (AlbumText(album).isEmpty()) {
        context.err << tr("No Album selected") << '\n';
        return ExitCode::Failed;
    }
    auto catalogue = openCatalogue(context);
    if (!catalogue)
        return ExitCode::Failed;
    catalogue->LoadPlacementSnapshot();
    Albums albums(*catalogue);
    const Albums::RemoveResult removed = albums.DeleteAlbum(album);
    if (removed.outcome == AlbumOutcome::NotAnAlbum)
        return notAnAlbum(context, album);
    // Saving comes before the outcome checks, so a removal that stopped part-way keeps what it
    // removed.
    if (!saveChanges(context, *catalogue))
        return ExitCode::Failed;
    if (removed.outcome == AlbumOutcome::Failed) {
        context.err << tr("A photo could not be removed from the album; photos removed before it:") << ' '
                    << removed.removed << '\n';
        return ExitCode::Failed;
    }
    // Removing nothing counts as a failure because the name matched no album.
    if (removed.removed == 0) {
        context.err << tr("No album has that name:") << ' ' << AlbumText(album) << '\n';
        return ExitCode::Failed;
    }
    context.out << tr("Photos removed from the album:") << ' ' << removed.removed << '\n';
    return ExitCode::Done;
}

ExitCode runAlbum(CliContext& context, const QStringList& arguments)
{
    // arguments.value(0) gives an empty action when there are no arguments, instead of reading out
    // of range, and then the usage line follows.
    const QString action = arguments.value(0);
    if (arguments.size() < 2 || (action != QLatin1String("join") && action != QLatin1String("remove"))) {
        context.err << tr("Usage:") << " telvaris-cli album join NAME [" << tr("search options") << "] | "
                    << "telvaris-cli album remove NAME\n";
        return ExitCode::Usage;
    }
    // The second argument is the album name and the rest go to the action: "album join Trip --x"
    // runs runJoin with "Trip" and ["--x"].
    const QString album = arguments[1];
    const QStringList rest = arguments.mid(2);
    return action == QLatin1String("join") ? runJoin(context, album, rest) : runRemove(context, album, rest);
}

} // namespace

std::vector<CliCommand> albumCommands()
{
    CliCommand albums{QStringLiteral("albums"), QStringLiteral("lists the albums and how many photos each holds"),
                      {QStringLiteral("Lists every album, one line each, with a header line: Album, Photos."),
                       QStringLiteral("A service album is listed by its whole group. Photos counts the album's placements,"),
                       QStringLiteral("so a photo joined twice counts twice."),
                       QStringLiteral("Inside a value a tab, line feed, carriage return and backslash are written as \\t, \\n, \\r and \\\\.")},
                      true, runAlbums};
    CliCommand album{QStringLiteral("album"), QStringLiteral("joins the photos found to an album, or removes an album"),
                     {QStringLiteral("album join NAME [search options]: joins every placement the search finds to the album"),
                      QStringLiteral("NAME, in the order of the result, creating the album with its first photo. A photo joined"),
                      QStringLiteral("again is placed again. Without options every placement is joined."),
                      QStringLiteral("album remove NAME: removes every placement of the album; a photo that has no other"),
                      QStringLiteral("placement leaves the catalogue."),
                      QStringLiteral("NAME is used without blanks at either end; a name that begins with TELVARIS:\\ is a service album."),
                      QStringLiteral("A NAME the album list has in other letter case means that album. A folder's path, a drive"),
                      QStringLiteral("or another group written out (EMAIL:, ALBUM:) is not an album: refused, nothing changes."),
                      QStringLiteral("The search options are those of search (telvaris-cli help search).")},
                     true, runAlbum, true};
    return {albums, album};
}

} // namespace telvaris
