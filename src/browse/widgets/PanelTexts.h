#pragma once
// The texts a photo panel shows beside its picture. Pure functions; any thread.

#include "CatalogueRows.h"

#include <QString>

namespace telvaris {

// The "Origin=" line of the "Complete" view: empty when the placement's group, name and
// the photo's extension spell the photo's original name, else the tail of that name.
QString OriginalNameLabel(const PlacementRow& placement, const PhotoRow& photo);

// "640x480".
QString WidthXheightLabel(const PhotoRow& photo);

} // namespace telvaris
