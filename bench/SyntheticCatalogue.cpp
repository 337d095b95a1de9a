/*
 * Writes made-up photo rows and one placement per photo into the photo and placement tables of a
 * data folder, then adds extra album placements that point at random photo numbers. A Mersenne
 * Twister with a fixed seed draws every random field, so each run writes the same rows and timings
 * stay comparable. Consecutive photos share a folder group, and the number each photo append
 * returns keys both its optional thumbnail blob and its placement. The first failed open, append,
 * blob write or close makes the function return false at once.
 */
#include "SyntheticCatalogue.h"

#include "CatalogueLayouts.h"
#include "CatalogueRows.h"
#include "table/Table.h"

#include <QDir>
#include <random>

namespace telvaris::bench {

namespace {
// Photos 0 to 39 share one folder group, 40 to 79 the next, and so on.
constexpr int PhotosPerFolder = 40;

QString folderOf(int photoIndex)
{
    // For example, photo 1000 lands in folder 25, which gives year 2000 + 25 % 25 = 2000, month 25
    // % 12 + 1 = 2 and "event-25"; the year cycles over 25 values and the month over 1 to 12.
    const int folder = photoIndex / PhotosPerFolder;
    return QStringLiteral("/home/ana/Pictures/%1/%2/event-%3").arg(2000 + folder % 25).arg(folder % 12 + 1).arg(folder);
}
} // namespace

bool writeSyntheticCatalogue(const QString& dataFolder, const SyntheticCatalogueSize& size)
{
    // The result is not checked; mkpath also returns true when the folder already exists.
    QDir().mkpath(dataFolder);
    std::mt19937 random(20261212);
    const QString extensions[] = {QStringLiteral(".jpg"), QStringLiteral(".JPG"), QStringLiteral(".png"),
                                  QStringLiteral(".gif"), QStringLiteral(".tif")};
    const int widths[] = {640, 800, 1024, 1600, 2048, 3000, 4000};
    // With random() % 6, three of the six choices are 24, so about half of the photos get depth
    // 24.
    const int depths[] = {24, 24, 24, 32, 8, 4};
    const QByteArray thumbnail(5054, 'T');

    Table<PhotoRow> photos(photosLayout(), dataFolder);
    Table<PlacementRow> placements(placementsLayout(), dataFolder);
    if (!photos.open() || !placements.open())
        return false;

    QString group;
    for (int i = 0; i < size.photos; ++i) {
        // The group string is rebuilt only at each multiple of 40 and reused for the photos in
        // between.
        if (i % PhotosPerFolder == 0)
            group = folderOf(i);
        PhotoRow photo;
        photo.Extension = extensions[random() % 5];
        photo.Date = QDate(2000, 1, 1).addDays(qint64(random() % 9000));
        photo.Time = QTime(int(random() % 24), int(random() % 60));
        photo.Thumbnail = QStringLiteral("F");
        // The index is zero-padded to 7 digits, so photo 42 with ".png" is named
        // "IMG_0000042.png".
        const QString name = QStringLiteral("IMG_%1%2").arg(i, 7, 10, QLatin1Char('0')).arg(photo.Extension);
        photo.NameOriginal = group + QLatin1Char('/') + name;
        photo.Width = widths[random() % 7];
        // The height is always three quarters of the width, e.g. 1024 gives 768.
        photo.Height = photo.Width * 3 / 4;
        photo.ColorDepth = depths[random() % 6];
        photo.Sizeinbytes = qint32(random() % 8'000'000);
        photo.SizeThumbInBytes = 1;
        // The index is written in hexadecimal, padded to 8 digits and upper-cased, so photo 255
        // gets "000000FF-0000-..." and every photo's UID is distinct.
        photo.UID = QStringLiteral("%1-0000-4000-8000-000000000000").arg(i, 8, 16, QLatin1Char('0')).toUpper();
        // The returned number is the photo's key for its thumbnail blob and the photo reference of
        // its placement; an empty result means the append failed.
        const auto number = photos.append(photo);
        if (!number)
            return false;
        if (size.thumbnails && !photos.setBlob(*number, u"Thum50x50bmp", thumbnail))
            return false;
        // The placement holds the bare file name and the folder group, while the photo's
        // NameOriginal holds the full path.
        if (!placements.append({0, name, group, qint32(*number)}))
            return false;
    }
    for (int i = 0; i < size.extraAlbumPlacements; ++i) {
        // Gives a photo number from 1 to size.photos.
        const qint32 photo = qint32(random() % size.photos) + 1;
        // Album picks cycle over 30 album groups, since i % 30 picks the group.
        if (!placements.append({0, QStringLiteral("pick %1").arg(i), QStringLiteral("ALBUM:\\Album %1").arg(i % 30), photo}))
            return false;
    }
    // The result is true only when both tables close; placements is closed only after photos
    // closed successfully.
    return photos.close() && placements.close();
}

} // namespace telvaris::bench
