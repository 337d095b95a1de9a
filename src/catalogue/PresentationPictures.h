#pragma once
// The pictures kept in a presentation document's "Pictures" stream: the signature scan
// that finds them, the contact sheet made of them, and reading them back by position.
// Pure functions; the import calls them on the user-interface thread, but any thread may.

#include "CompoundStorage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace telvaris {

// The picture kinds the scan knows, in the order that breaks ties.
enum PictureKind : int { PictureKindJpg = 0, PictureKindBmp = 1, PictureKindGif = 2 };

// "JPG", "BMP" or "GIF".
QString pictureTypeText(int kind);

struct PictureSignatureMatch {
    qsizetype position; // 1-based offset in the searched bytes
    int kind;           // PictureKind
    bool operator==(const PictureSignatureMatch&) const = default;
};

// The earliest picture start in `rest`. A bitmap whose declared file size runs past the
// end of `rest`, or is 0, does not count.
std::optional<PictureSignatureMatch> FindNextSignature(QByteArrayView rest);

struct EmbeddedPicture {
    qint64 position; // 1-based position of its first byte in the stream
    qint64 length;
    QString extension; // ".JPG", ".BMP" or ".GIF"
    QByteArray bytes;
};

// Called for each picture found with its 1-based number among the pictures stored from
// this document; answers the picture shown when it was stored, or nothing when it was not
// stored (its number is then given to the next picture).
using ImportEmbeddedPicture = std::function<std::optional<QImage>(const EmbeddedPicture&, int number)>;

// Scans a whole "Pictures" stream and hands every picture found to `importPicture`, in
// stream order. A JPEG or GIF start without its end mark ends the scan. Returns the
// pictures shown for those stored, for the contact sheet. `stopRequested`, when given, is
// asked after each picture and ends the scan early.
QList<QImage> ExtractEmbeddedPictures(const QByteArray& picturesStream, const ImportEmbeddedPicture& importPicture,
                                      const std::function<bool()>& stopRequested = {});

// Columns and rows of a contact sheet for `count` pictures: about square, never fewer
// cells than pictures.
QSize ContactSheetGrid(int count);

// A white `bound`-sized sheet with picture i in cell (i mod columns, i div columns), each
// fitted to its aspect ratio and centred. A null image when there are no pictures.
QImage ContactSheet(const QList<QImage>& pictures, QSize bound = {640, 640});

// The largest "Pictures" stream read at once; positions in it are kept in 32-bit fields.
constexpr qint64 MaxPicturesStreamBytes = qint64(1) << 30;

// The whole "Pictures" stream of a compound document (its name's letter case ignored).
// Fails with the reader's error, or with "no Pictures stream".
CompoundResult<QByteArray> ReadPicturesStream(const QString& documentPath);
CompoundResult<QByteArray> ReadPicturesStreamFromBytes(const QByteArray& document);
// `length` bytes from the 1-based `position` of that stream; fails when any of them lies
// outside it.
CompoundResult<QByteArray> ReadPicturesStreamRange(const QString& documentPath, qint64 position, qint64 length);

} // namespace telvaris
