// Helper of CatalogueCrashTest: imports a folder into a catalogue the way the program
// does (a periodic save after a few photos, the save at the end of the run), deletes the
// last placements of two photos and closes the catalogue, killing itself with SIGKILL at a
// chosen point.
//
//   catalogue_crash_child DATA SOURCE trace      prints every save point, kills nothing
//   catalogue_crash_child DATA SOURCE save N     killed at the N-th save point
//   catalogue_crash_child DATA SOURCE post N     killed when the N-th photo is posted, after
//                                                its store file was written
//   catalogue_crash_child DATA SOURCE none       runs to the end (killed from outside)
//
// Prints "done" when it got through.

#include "Catalogue.h"
#include "Importer.h"

#include <QCoreApplication>
#include <QDir>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace telvaris;

namespace {

const char* pointName(SavePoint point)
{
    switch (point) {
    case SavePoint::RowWritten: return "row";
    case SavePoint::BeforeCommit: return "before-commit";
    case SavePoint::Committed: return "committed";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 4)
        return 2;
    const QString data = QString::fromLocal8Bit(argv[1]);
    const QString source = QString::fromLocal8Bit(argv[2]);
    const char* mode = argv[3];
    const long long killAt = argc > 4 ? std::atoll(argv[4]) : 0;
    const bool trace = std::strcmp(mode, "trace") == 0;
    const bool killAtSave = std::strcmp(mode, "save") == 0;
    const bool killAtPost = std::strcmp(mode, "post") == 0;

    Catalogue catalogue(data);
    if (!catalogue.OpenMainTables())
        return 3;
    catalogue.RefreshSearchData();
    // The third photo of the run is the 500th since the backup: it saves the tables.
    catalogue.setPhotosStoredSinceBackup(497);

    long long events = 0;
    auto observe = [&](const char* table) {
        return [&events, table, trace, killAtSave, killAt](SavePoint point) {
            ++events;
            if (trace)
                std::printf("%lld %s %s\n", events, table, pointName(point));
            if (killAtSave && events == killAt)
                std::raise(SIGKILL);
        };
    };
    catalogue.photos().setSaveObserver(observe("photos"));
    catalogue.placements().setSaveObserver(observe("placements"));
    long long posts = 0;
    catalogue.photos().hooks().beforePost = [&](PhotoRow&, PostKind kind) {
        if (kind == PostKind::Insert && ++posts == killAt && killAtPost)
            std::raise(SIGKILL);
        return Status::ok();
    };

    {
        Importer importer(catalogue, QDir(data).filePath(QStringLiteral("../EMAILATTACHMENTS")));
        importer.ImportFolder(true, source, QStringLiteral("*.*"));
    }

    // Deleting a photo's last placement deletes the photo; its store file goes once that is saved.
    for (const qint32 photo : {1, 2}) {
        std::vector<qint64> placements;
        for (const auto& entry : catalogue.placements().rows())
            if (entry.row.OrderPhotos == photo)
                placements.push_back(entry.key);
        for (const qint64 key : placements)
            if (!catalogue.placements().remove(key))
                return 4;
    }
    if (!catalogue.CloseTables())
        return 5;
    std::puts("done");
    return 0;
}
