#pragma once
// Writes a catalogue of made-up photos and placements into a data folder, fast, for the
// benchmarks. Not for tests of behaviour: the rows are plausible, not meaningful.

#include <QString>

namespace telvaris::bench {

struct SyntheticCatalogueSize {
    int photos = 0;
    int extraAlbumPlacements = 0; // placements beyond one per photo, in a few albums
    bool thumbnails = false;      // store a 50 x 50 thumbnail of about 5 KB per photo
};

// Creates photos.txt and namesGroups.txt in `dataFolder`; returns false on failure.
bool writeSyntheticCatalogue(const QString& dataFolder, const SyntheticCatalogueSize& size);

} // namespace telvaris::bench
