#pragma once
// The picture store: one reduced copy per photo in the data folder's "images" folder,
// named by the photo's UID, and the making of that copy, the 50 x 50 thumbnail and the
// photo's size fields from a source file's bytes.
//
// PreparePicture is pure and runs on worker threads; a PictureStore object belongs to the
// thread that owns the catalogue.

#include "table/Status.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace telvaris {

// The bound of every reduced copy.
inline constexpr QSize ReducedCopyBound{640, 640};

// What a source becomes in the catalogue.
struct PreparedPicture {
    bool sourceRead = true;      // false: the source file could not be read; nothing else is set
    bool decoded = false;        // false: the placeholder picture stands in for the source
    QByteArray storeBytes;       // the store file: a baseline JPEG of quality 70, or a metafile's own bytes
    QByteArray thumbnailBmp;     // Thum50x50bmp
    QImage reduced;              // the reduced picture, for showing
    qint32 Sizeinbytes = 0;
    qint32 Width = 0;
    qint32 Height = 0;
    qint32 ColorDepth = 0;
};

// Decodes `source` by its extension (upper-cased, with the dot) and makes the reduced copy
// and the thumbnail. An undecodable source gets `placeholder` instead, and decoded false.
// `picture`, when not null, is used instead of decoding (a presentation's contact sheet).
PreparedPicture PreparePicture(const QByteArray& source, const QString& extension, const QImage& placeholder,
                               const QImage& picture = QImage());

// The picture shown for a source that cannot be decoded.
const QImage& PlaceholderPicture();

// The path of the file that holds a picture: a document's path for a picture inside it
// ("/talk.ppt/s3", "c:\talk.ppt\s3"), else the name itself.
QString ContainerPath(const QString& sourceName);

class PictureStore {
public:
    explicit PictureStore(const QString& folder) : m_folder(folder) {}

    // A UID names a file inside the store and nothing else: not empty, no separator, no
    // "..", no NUL. Every operation refuses any other name, whoever handed it over.
    static bool isStoreName(const QString& uid);

    QString folder() const { return m_folder; }
    // Empty for a name the store refuses.
    QString filePath(const QString& uid) const { return isStoreName(uid) ? m_folder + u'/' + uid : QString(); }
    // Writes the copy of `uid`, replacing any. A failed write leaves no file behind.
    Status write(const QString& uid, const QByteArray& bytes) const;
    // Removes it; a missing file is no error.
    void remove(const QString& uid) const;
    // Its bytes; empty when it is missing, unreadable or refused.
    QByteArray read(const QString& uid) const;

private:
    QString m_folder;
};

} // namespace telvaris
