// What publishing a snapshot costs the thread that owns the catalogue, and what a page of
// a large catalogue costs a connection thread, at a long-time user's catalogue size.
//
//   webserver_bench [PHOTOS]    default 1 000 000 photos, each with one placement plus albums

#include "AnswerServerRequest.h"
#include "Catalogue.h"
#include "CatalogueSnapshot.h"
#include "MedianTime.h"
#include "SyntheticCatalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace telvaris;
using telvaris::bench::medianMilliseconds;

namespace {

// Reads the Linux per-process status file; a line such as "VmRSS:   12345 kB" yields 12345.
qint64 residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    // Also the result where the file cannot be opened, since readAll then gives no lines.
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // A non-numeric argument makes atoi return 0, which std::max raises to one photo.
    const int photos = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
    // The catalogue is written under a temporary folder that QTemporaryDir removes when main
    // returns.
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("PhotosTelvarisDatabase"));
    if (!bench::writeSyntheticCatalogue(data, {photos, photos / 10, true})) {
        std::fprintf(stderr, "cannot write the catalogue\n");
        return 1;
    }
    Catalogue catalogue(data);
    if (!catalogue.OpenMainTables()) {
        std::fprintf(stderr, "cannot open the catalogue\n");
        return 1;
    }
    catalogue.RefreshSearchData();
    std::printf("%d photos, %lld placements\n", photos, qlonglong(catalogue.placements().count()));

    // Taken before the first snapshot exists, so the printed difference covers the snapshot still
    // held after the timed runs.
    const qint64 before = residentKilobytes();
    std::shared_ptr<const ServerSnapshot> snapshot;
    // Each run assigns the shared pointer, which releases the previous snapshot, so only the last
    // one is alive afterwards.
    const double publish = medianMilliseconds(5, [&] { snapshot = makeServerSnapshot(catalogue); });
    std::printf("make a snapshot (owner thread)       %10.1f ms   (+%lld MB resident while one is held)\n", publish,
                qlonglong((residentKilobytes() - before) / 1024));

    // The largest folder's page and a thumbnail, as a connection thread builds them.
    QString largest;
    qsizetype most = 0;
    // Counts come from the snapshot, not the catalogue, so they are what a connection thread would
    // see; a group is looked up once per placement row.
    for (const auto& entry : catalogue.placements().rows()) {
        const qsizetype count = qsizetype(snapshot->placementsIn(entry.row.Group).size());
        if (count > most) {
            most = count;
            largest = entry.row.Group;
        }
        // Stops early once a group holds more than a twentieth of the photos, so on large
        // catalogues the chosen folder is the first big one found rather than the biggest.
        if (most > photos / 20)
            break;
    }
    // One context, session and timestamp serve every timed request below, so the runs differ only
    // in the request itself.
    const ServerContext context{snapshot.get(), QString(), QString(DefaultServiceDomain)};
    QString session;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    qsizetype pageBytes = 0;
    const double page = medianMilliseconds(11, [&] {
        pageBytes = AnswerServerRequest({"/", {"h1=directory", "h2=" + largest}, "pc", ""}, context, session, now).content.size();
    });
    std::printf("folder page of %6lld photos            %10.2f ms   (%lld KB)\n", qlonglong(most), page, qlonglong(pageBytes / 1024));
    const double rootPage = medianMilliseconds(101, [&] { AnswerServerRequest({"/", {}, "pc", ""}, context, session, now); });
    std::printf("root page                            %10.3f ms\n", rootPage);
    // A single run, before the replies below, so the first conversion of the middle photo is timed
    // on its own.
    const double firstThumb = medianMilliseconds(1, [&] { snapshot->thumbnailJpeg(photos / 2); });
    const double thumb = medianMilliseconds(1001, [&] {
        AnswerServerRequest({"/x.jpg", {"h1=thumbphoto", "h2=" + QString::number(photos / 2)}, "pc", ""}, context, session, now);
    });
    std::printf("thumbnail: first conversion %.3f ms, then %.4f ms per reply\n", firstThumb, thumb);
    return 0;
}
