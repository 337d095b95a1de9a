#pragma once
// The rows of the five catalogue tables, as typed values. Blob columns (the 50 x 50
// thumbnail, a person's picture) are not held here: the table reads them from its file
// on demand. Plain values; any thread.

#include <QDate>
#include <QString>
#include <QTime>

namespace telvaris {

// One distinct picture (photos.txt, ClientDataSetPhotos). Also the cached photo data
// that placements show (TmeuPhotosData).
struct PhotoRow {
    qint32 Ordem = 0;          // photo number, assigned at first post
    QString Extension;         // with its dot, case as found: ".jpg"
    QDate Date;
    QTime Time;
    QString Thumbnail;         // "F": the reduced copy lives in the picture store
    QString NameOriginal;      // the source name
    qint32 Sizeinbytes = 0;
    qint32 SizeThumbInBytes = 0;
    qint32 Width = 0;
    qint32 Height = 0;
    qint32 ColorDepth = 0;     // 1, 4, 15, 16, 24, 32, else 0
    qint32 ExtraInt1 = 0;      // position inside a presentation document, 1-based
    qint32 ExtraInt2 = 0;      // length there; 0 for a whole file
    QString UID;               // names the reduced copy in the picture store

    bool operator==(const PhotoRow&) const = default;
};

// One appearance of a photo under a name inside a group (namesGroups.txt,
// ClientDataSetNamesGroups). The photo's own fields are served from the photo cache.
struct PlacementRow {
    qint32 Order = 0;          // placement number, assigned at first post
    QString Name;
    QString Group;
    qint32 OrderPhotos = 0;

    bool operator==(const PlacementRow&) const = default;
};

// One photo sent to one recipient (photosSent.txt, ClientDataSetPhotosSent).
struct PhotoSentRow {
    qint32 Order = 0;
    qint32 OrdemPhoto = 0;
    QString Nome;
    QString Email;
    QDate Date;                // in the layout, never filled

    bool operator==(const PhotoSentRow&) const = default;
};

// A person, place or event of the register (people.txt, ClientDataSetPeople); its
// picture `Foto` is a blob column.
struct PersonRow {
    qint32 Order = 0;
    QString Name;
    QString Tipo;
    QDate Birthday;
    QString Email;

    bool operator==(const PersonRow&) const = default;
};

// A link from a photo to a register entry (photosPeople.txt, ClientDataSetPhotosPeople).
// It has no number of its own; `Order` repeats `OrderPeople`.
struct PhotoPersonRow {
    qint32 OrderPhotos = 0;
    qint32 OrderPeople = 0;
    QString Comments;
    qint64 Order = 0;

    bool operator==(const PhotoPersonRow&) const = default;
};

} // namespace telvaris
