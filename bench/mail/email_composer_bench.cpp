// Opening "Send photos by e-mail" with 1 000 photos: the walk over the photos shown (every
// question answered Yes), filling the window's lists and estimate, and its first paint.
// Prints the median of 7 openings beside the target.

#include "Catalogue.h"
#include "EmailComposer.h"
#include "HomeFolder.h"
#include "MedianTime.h"
#include "SyntheticCatalogue.h"
#include "TFormPhotosEmail.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace telvaris;
using namespace telvaris::bench;

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int photos = 1000;
    QTemporaryDir root;
    const HomeFolder home(root.path());
    if (!writeSyntheticCatalogue(home.dataFolder(), {photos, 0, true})) {
        std::fprintf(stderr, "failed: writing the catalogue\n");
        return 1;
    }
    Catalogue catalogue(home.dataFolder());
    if (!catalogue.OpenMainTables()) {
        std::fprintf(stderr, "failed: opening the catalogue\n");
        return 1;
    }
    catalogue.RefreshSearchData();
    const QList<qint32> shown = catalogue.search().result().orders();
    if (shown.size() != photos) {
        std::fprintf(stderr, "failed: the search shows %lld photos\n", static_cast<long long>(shown.size()));
        return 1;
    }

    TFormPhotosEmail window(catalogue, home, nullptr, {});
    window.resize(900, 650);
    const double opening = medianMilliseconds(7, [&] {
        const QList<qint32> placements = CollectPlacementsToSend(shown, [](int) { return true; });
        window.ShowEmailWindow({}, DefaultEmailSubject(int(placements.size())), true, false, placements,
                               QStringLiteral("About Telvaris Photo Manager..."));
        QApplication::processEvents();
        window.grab(); // the first paint of everything shown
        window.close();
    });
    std::printf("Opening the e-mail window with %d photos: %.1f ms median of 7 (target < 200 ms)\n", photos,
                opening);
    return 0;
}
