// Album benchmarks on a synthetic catalogue of 100 000 photos: joining the whole search
// result to an album, deleting that album, "Remove all" on 10 000 placements and one drag
// swap. Prints the medians beside their targets.
//
//   albums_bench            100 000 photos
//   albums_bench --quick    10 000 photos

#include "Albums.h"
#include "Catalogue.h"
#include "MedianTime.h"
#include "SyntheticCatalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace telvaris;
using namespace telvaris::bench;

namespace {

// Prints what failed and ends the process with status 1, so each later step can rely on every
// earlier one having succeeded.
void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what);
        std::exit(1);
    }
}

// Puts the album's name into the search and ticks or clears the show-album box; the search is run
// again only when CheckBoxShowAlbumClick returns true, as the page does after that click.
void show(Albums& albums, Catalogue& catalogue, const QString& album, bool shown)
{
    catalogue.search().setAlbumText(album);
    if (albums.CheckBoxShowAlbumClick(shown))
        albums.ApplySearch();
}

// Prints the time beside its target and the share of it used, e.g. 1500 ms against 3000 ms gives
// 50.0%; the flush shows each line as soon as its measurement ends, even when the output goes to a
// pipe.
void line(const char* what, double milliseconds, double targetMilliseconds)
{
    std::printf("%-52s %10.3f ms  (target < %.0f ms, %.1f%% of it)\n", what, milliseconds, targetMilliseconds,
                100 * milliseconds / targetMilliseconds);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const bool quick = application.arguments().contains(QStringLiteral("--quick"));
    // The quick run divides both the catalogue and the removed placements by ten.
    const int photos = quick ? 10'000 : 100'000;
    const int removed = quick ? 1'000 : 10'000;
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("catalogue"));
    check(writeSyntheticCatalogue(folder, {photos, 0, false}), "writing the catalogue");

    Catalogue catalogue(folder);
    check(bool(catalogue.OpenMainTables()), "opening the catalogue");
    catalogue.RefreshSearchData();
    Albums albums(catalogue);
    std::printf("Album benchmarks, %d photos (medians of 3 runs; 101 for the swap)\n", photos);

    // Joining includes what the page does afterwards: the save and the new search.
    std::vector<double> joins, deletes;
    // Each run starts with no album shown, so the result holds every photo, and ends by deleting
    // the album, so the next run joins into a fresh "Everything" again.
    for (int run = 0; run < 3; ++run) {
        show(albums, catalogue, QString(), false);
        QElapsedTimer timer;
        timer.start();
        check(albums.JoinResult(QStringLiteral("Everything")).joined == photos, "joining the whole result");
        albums.ApplySearch();
        joins.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        check(albums.DeleteAlbum(QStringLiteral("Everything")).removed == photos, "deleting the album");
        deletes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(joins.begin(), joins.end());
    std::sort(deletes.begin(), deletes.end());
    // With three sorted runs, index 1 is the median.
    const double join = joins[1];
    const double deleteTime = deletes[1];
    line(qPrintable(QStringLiteral("join the whole result (%1 placements)").arg(photos)), join, 3000);
    line(qPrintable(QStringLiteral("delete that album (%1 placements)").arg(photos)), deleteTime, 3000);

    // The cursor goes to the placement at index removed - 1 of the result, and the check requires
    // JoinRange with UntilCursor to join exactly `removed` placements; showing "Some" then leaves
    // only those in the result for RemoveAll to empty.
    const double removeAll = medianMilliseconds(3, [&] {
        show(albums, catalogue, QString(), false);
        catalogue.placements().goToKey(catalogue.search().result().at(removed - 1).order);
        check(albums.JoinRange(RangeJoin::UntilCursor, QStringLiteral("Some")).joined == removed, "joining some");
        show(albums, catalogue, QStringLiteral("Some"), true);
        // Stopped only by an empty result; queued events run between removals, as in the window.
        const qsizetype gone = albums.RemoveAll([] {
            QCoreApplication::processEvents();
            return true;
        });
        check(gone == removed, "removing all");
    });
    line(qPrintable(QStringLiteral("\"Remove all\" on %1 placements").arg(removed)), removeAll, 3000);

    show(albums, catalogue, QString(), false);
    const SearchResult& result = catalogue.search().result();
    // Two neighbouring placements from the middle of the result, e.g. indices 50000 and 50001 of
    // 100 000.
    const qint32 first = result.at(result.count() / 2).order;
    const qint32 second = result.at(result.count() / 2 + 1).order;
    // Each of the 101 drops must report Swapped, or the benchmark stops through check.
    const double swap = medianMilliseconds(101, [&] {
        check(albums.DropPlacement(first, second) == Albums::DropOutcome::Swapped, "swapping");
    });
    // The swap's target is 16 ms, against 3000 ms for the bulk operations above.
    line("drag swap of two placements", swap, 16);
    return 0;
}
