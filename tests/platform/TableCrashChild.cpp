// Helper of TableCrashTest: opens the placements table in a folder, makes a large change
// and saves it, killing itself with SIGKILL at a chosen point of the save.
//
//   table_crash_child FOLDER update|append KILL
//
// KILL > 0: after that many rows were written; 0: just before the commit; -1: never (the
// test kills it from outside; "saving" is printed when the save starts).

#include "CatalogueLayouts.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace telvaris;

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const bool update = std::strcmp(argv[2], "update") == 0;
    const long long killAt = std::atoll(argv[3]);

    PlacementsTable table(placementsLayout(), folder);
    if (!table.open())
        return 3;
    if (update) {
        std::vector<qint64> keys;
        for (auto entry : table.rows())
            keys.push_back(entry.key);
        for (const qint64 key : keys) {
            PlacementRow row = *table.find(key);
            row.Name += QStringLiteral(" - renamed with a longer name so that pages split");
            if (!table.update(key, row))
                return 3;
        }
    } else {
        for (int i = 0; i < 100000; ++i)
            if (!table.append(PlacementRow{0, QStringLiteral("new_%1.jpg").arg(i), QStringLiteral("/new/%1").arg(i / 100), i}))
                return 3;
    }

    long long written = 0;
    table.setSaveObserver([&](SavePoint point) {
        if (point == SavePoint::RowWritten && ++written == 1 && killAt < 0) {
            std::puts("saving");
            std::fflush(stdout);
        }
        if ((killAt > 0 && point == SavePoint::RowWritten && written == killAt)
            || (killAt == 0 && point == SavePoint::BeforeCommit))
            std::raise(SIGKILL);
    });
    if (!table.save())
        return 5;
    std::puts("saved");
    return 0;
}
