#pragma once
// The stored layouts of the five catalogue tables: file names, columns, numbering and
// blob columns. Immutable values; any thread.

#include "CatalogueRows.h"

#include "table/Table.h"
#include "table/TableLayout.h"

#include <QStringView>

namespace telvaris {

// Blob columns, kept in the table files and read on demand.
inline constexpr QStringView photoThumbnailColumn = u"Thum50x50bmp"; // 50 x 50 BMP
inline constexpr QStringView personPictureColumn = u"Foto";

// photos.txt: numbered by Ordem.
const TableLayout<PhotoRow>& photosLayout();
// namesGroups.txt: numbered by Order.
const TableLayout<PlacementRow>& placementsLayout();
// photosSent.txt: numbered by Order.
const TableLayout<PhotoSentRow>& photosSentLayout();
// people.txt: numbered by Order.
const TableLayout<PersonRow>& peopleLayout();
// photosPeople.txt: no number of its own; rows are keyed internally in order of post.
const TableLayout<PhotoPersonRow>& photosPeopleLayout();

using PhotosTable = Table<PhotoRow>;
using PlacementsTable = Table<PlacementRow>;
using PhotosSentTable = Table<PhotoSentRow>;
using PeopleTable = Table<PersonRow>;
using PhotosPeopleTable = Table<PhotoPersonRow>;

} // namespace telvaris
