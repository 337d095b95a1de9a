// Link benchmark: one click of a link button on a catalogue of a million placements, with a
// hundred thousand links already made. Prints the medians.
//
//   links_bench           1 000 000 placements
//   links_bench --quick   100 000

#include "Catalogue.h"
#include "MedianTime.h"
#include "PeopleRegister.h"
#include "SyntheticCatalogue.h"

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

using namespace telvaris;
using namespace telvaris::bench;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const bool quick = application.arguments().contains(QStringLiteral("--quick"));
    const int photos = quick ? 25000 : 250000;
    const int placements = photos * 4;

    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("data"));
    if (!writeSyntheticCatalogue(folder, {photos, placements - photos, false}))
        return 1;
    Catalogue catalogue(folder);
    if (!catalogue.OpenMainTables())
        return 1;
    PeopleRegister people(catalogue);
    if (!people.open())
        return 1;

    const QStringList buttons = {QStringLiteral("Very Good"), QStringLiteral("Good"), QStringLiteral("Average"),
                                 QStringLiteral("Me"), QStringLiteral("Mum"), QStringLiteral("Dad")};
    QRandomGenerator random(14);
    for (int i = 0; i < placements / 10; ++i)
        people.linkEntryToPhoto(qint32(random.bounded(1, photos + 1)), buttons[random.bounded(qsizetype(buttons.size()))],
                                QStringLiteral("Quality"), LinkEntry::FindOrCreateByName);
    std::vector<qint64> keys;
    for (const auto& entry : catalogue.placements().rows())
        keys.push_back(entry.key);
    std::printf("%zu placements, %lld links, %lld entries\n", keys.size(), catalogue.photosPeople().count(),
                catalogue.people().count());

    // A click: another placement became current, its links are shown, a button is pressed.
    int click = 0;
    const double clickMs = medianMilliseconds(201, [&] {
        catalogue.placements().goToKey(keys[size_t(random.bounded(qsizetype(keys.size())))]);
        people.followCurrentPhoto();
        people.LinkEntryToPhoto(buttons[click++ % buttons.size()], QStringLiteral("Quality"), LinkEntry::FindOrCreateByName);
    });
    // The same button again on the same photo: the link it has is found.
    const double againMs = medianMilliseconds(201, [&] {
        people.LinkEntryToPhoto(QStringLiteral("Good"), QStringLiteral("Quality"), LinkEntry::FindOrCreateByName);
    });
    // A new entry each click.
    int fresh = 0;
    const double newEntryMs = medianMilliseconds(201, [&] {
        people.LinkEntryToPhoto(QStringLiteral("Person %1").arg(fresh++), QStringLiteral("People"),
                                LinkEntry::FindOrCreateByName);
    });
    std::printf("link button click (other photo):  median %.3f ms (target 20 ms)\n", clickMs);
    std::printf("link button click (linked again): median %.3f ms\n", againMs);
    std::printf("link button click (new entry):    median %.3f ms\n", newEntryMs);
    return 0;
}
