#pragma once
// The texts a photo panel shows beside its picture. Pure functions; any thread.

#include "CatalogueRows.h"

#include <QFontMetrics>
#include <QString>

namespace telvaris {

// The "Origin=" line of the "Complete" view: empty when the placement's group, name and
// the photo's extension spell the photo's original name, else the tail of that name.
QString OriginalNameLabel(const PlacementRow& placement, const PhotoRow& photo);

// A name in `width` pixels. Names of one folder mostly share their start (IMG_0001,
// IMG_0002), so a name that does not fit keeps its end.
QString FittedPanelName(const QString& name, const QFontMetrics& metrics, int width);

// "640x480".
QString WidthXheightLabel(const PhotoRow& photo);

} // namespace telvaris
