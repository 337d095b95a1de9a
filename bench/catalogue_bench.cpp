// Catalogue benchmarks: opening and indexing, searching, the periodic save and memory, at
// catalogue sizes a long-time user reaches. Prints medians and the ratios that matter.
//
//   catalogue_bench            every measurement (needs a few GB of disk and minutes)
//   catalogue_bench --quick    the same at a tenth of the sizes

#include "Catalogue.h"
#include "MedianTime.h"
#include "ResidentMemory.h"
#include "SyntheticCatalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace telvaris;
using namespace telvaris::bench;

namespace {

// Writes the catalogue under root/name and exits the whole process if that fails. It prints photos
// + albumPlacements as the placement count because each photo gets one placement of its own.
QString makeCatalogue(QTemporaryDir& root, const char* name, int photos, int albumPlacements, bool thumbnails)
{
    const QString folder = root.filePath(QString::fromLatin1(name));
    QElapsedTimer timer;
    timer.start();
    if (!writeSyntheticCatalogue(folder, {photos, albumPlacements, thumbnails})) {
        std::fprintf(stderr, "cannot write the catalogue %s\n", name);
        std::exit(1);
    }
    std::printf("  (made %s: %d photos, %d placements in %.1f s)\n", name, photos, photos + albumPlacements,
                double(timer.elapsed()) / 1000);
    // Flushes stdout so the progress line appears before the long measurements that follow, even
    // when output is piped.
    std::fflush(stdout);
    return folder;
}

// Where the time of opening goes, from the last run of openAndIndex.
struct OpenPhases {
    // Every openAndIndex call overwrites this, so the breakdown printed later comes from the final
    // run on the large catalogue.
    double tables = 0, snapshot = 0, searchAndFilter = 0, close = 0;
} lastOpen;

void openAndIndex(const QString& folder)
{
    QElapsedTimer timer;
    timer.start();
    // Each call both reads the elapsed nanoseconds and restarts the timer; restart's return value
    // is multiplied by zero, so it adds nothing to the result.
    auto lap = [&timer] { return double(timer.nsecsElapsed()) / 1e6 + 0 * double(timer.restart()); };
    {
        Catalogue catalogue(folder);
        if (!catalogue.OpenMainTables())
            std::exit(1);
        lastOpen.tables = lap();
        // Opening built the value lists already; what start-up's refresh adds is the snapshot.
        catalogue.LoadPlacementSnapshot();
        lastOpen.snapshot = lap();
        catalogue.SaveAndReopenPlacements();
        lastOpen.searchAndFilter = lap();
    }
    // Taken after the scope ends, so this phase is the Catalogue's destruction.
    lastOpen.close = lap();
}

// Opening and indexing without the closing that follows.
double medianOpenMilliseconds(const QString& folder)
{
    std::vector<double> times;
    for (int run = 0; run < 3; ++run) {
        openAndIndex(folder);
        times.push_back(lastOpen.tables + lastOpen.snapshot + lastOpen.searchAndFilter);
    }
    std::sort(times.begin(), times.end());
    // After sorting, the middle of three runs is the median. Closing is left out of every run.
    return times[1];
}

// Child mode: open the catalogue, index it and report the resident memory.
int reportResidentMemory(const QString& folder)
{
    // Runs in a separate process, so the resident memory counts only this one opened catalogue and
    // none of the parent's earlier ones.
    Catalogue catalogue(folder);
    if (!catalogue.OpenMainTables())
        return 1;
    catalogue.RefreshSearchData();
    std::printf("%ld\n", residentKilobytes());
    return 0;
}

long childResidentKilobytes(const QString& folder)
{
    QProcess child;
    // Starts this same executable in "--rss" mode and waits with no time limit. If the output does
    // not parse as a number, toLong gives 0.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--rss"), folder});
    child.waitForFinished(-1);
    return child.readAllStandardOutput().trimmed().toLong();
}

double fiveHundredPhotos(const QString& folder)
{
    Catalogue catalogue(folder);
    if (!catalogue.OpenMainTables())
        std::exit(1);
    catalogue.RefreshSearchData(); // as the program does at start
    return medianMilliseconds(7, [&] {
        // Reset before each run, so every run posts the same 500 photos from the same starting
        // count.
        catalogue.setPhotosStoredSinceBackup(0);
        for (int i = 0; i < 500; ++i) {
            PhotoRow photo;
            photo.Extension = QStringLiteral(".jpg");
            // lastNumber() + 1 gives each new photo a path no earlier photo used.
            photo.NameOriginal = QStringLiteral("/media/new/%1.jpg").arg(catalogue.photos().lastNumber() + 1);
            photo.UID = QStringLiteral("NEW");
            const auto number = catalogue.photos().append(photo);
            (void)catalogue.placements().append({0, QStringLiteral("n.jpg"), QStringLiteral("/media/new"), qint32(*number)});
        } // the 500th post saves both tables
    });
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // Child mode is checked first and needs exactly two arguments after the program name.
    if (arguments.size() == 3 && arguments[1] == QLatin1String("--rss"))
        return reportResidentMemory(arguments[2]);
    // "--quick" divides sizes by 10: 8 000 photos plus 2 000 album placements give the 10 000
    // placements printed.
    const int scale = arguments.contains(QStringLiteral("--quick")) ? 10 : 1;

    QTemporaryDir root;
    std::printf("Catalogue benchmarks (medians)%s\n", scale > 1 ? ", quick: sizes / 10" : "");
    // 80 % of the placements are photos' own and 20 % album picks: 80 000 + 20 000 = 100 000, and
    // 800 000 + 200 000 = 1 000 000.
    const QString small = makeCatalogue(root, "100k", 80'000 / scale, 20'000 / scale, false);
    const QString large = makeCatalogue(root, "1M", 800'000 / scale, 200'000 / scale, false);

    const double openSmall = medianOpenMilliseconds(small);
    const double openLarge = medianOpenMilliseconds(large);
    std::printf("open + index, %7d placements: %8.1f ms\n", 100'000 / scale, openSmall);
    std::printf("open + index, %7d placements: %8.1f ms  (target < 3000 ms at 1 000 000)\n", 1'000'000 / scale, openLarge);
    std::printf("  of which: tables read and value lists %.0f ms, snapshot %.0f ms, search and filter %.0f ms"
                " (closing, not counted: %.0f ms)\n",
                lastOpen.tables, lastOpen.snapshot, lastOpen.searchAndFilter, lastOpen.close);

    {
        Catalogue catalogue(large);
        if (!catalogue.OpenMainTables())
            return 1;
        catalogue.RefreshSearchData();
        Search& search = catalogue.search();
        search.setApplyAllCriteria(true);
        search.setNameText(QStringLiteral("img_00"));
        search.setSelectedExtensions({QStringLiteral(".JPG"), QStringLiteral(".PNG")});
        search.setSelectedColorDepths({24, 32});
        search.setDateMode(DateMode::FromThisDate);
        search.setFirstDate(QDate(2005, 1, 1));
        // Another name each time, so every run tests every entry.
        int run = 0;
        const double searchTime = medianMilliseconds(15, [&] {
            // Run 1 is odd and uses "img_00", run 2 uses "img_0", and so on alternately.
            search.setNameText(++run % 2 ? QStringLiteral("img_00") : QStringLiteral("img_0"));
            search.RunSearch();
        });
        std::printf("search (name, extension, depth, date), %d placements: %.1f ms, %lld found  (target < 50 ms at 1 000 000)\n",
                    1'000'000 / scale, searchTime, static_cast<long long>(search.result().count()));
    }

    // Not divided by scale, so the small baseline stays at 10 000 photos even with "--quick".
    const QString tenThousand = makeCatalogue(root, "10k", 10'000, 0, false);
    const double saveSmall = fiveHundredPhotos(tenThousand);
    const double saveLarge = fiveHundredPhotos(large);
    std::printf("500 photos posted and saved, 10 000 photos: %8.1f ms\n", saveSmall);
    std::printf("500 photos posted and saved, %7d photos: %8.1f ms\n", 800'000 / scale, saveLarge);
    // Both timings post the same 500 photos, so the ratio shows how the save cost grows with
    // catalogue size.
    std::printf("ratio large / small: %.2f  (target < 2)\n", saveLarge / saveSmall);

    const QString withThumbnails = makeCatalogue(root, "100k-thumbnails", 100'000 / scale, 0, true);
    std::printf("resident memory, %d photos with thumbnails, opened and indexed: %ld MB  (target < 400 MB)\n",
                100'000 / scale, childResidentKilobytes(withThumbnails) / 1024);
    return 0;
}
