#pragma once
// What the web server shows, frozen at one moment: the folder tree, the placements by
// folder and by number, each photo's UID, the picture store folder, the thumbnail reader
// and the page texts in the user's language. The thread that owns the catalogue builds a
// snapshot and publishes it to the server; connection threads only read it, so nothing in
// it changes after it is built (the thumbnail memo is the one guarded exception).

#include "SearchIndex.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace telvaris {

// Reads a photo's Thum50x50bmp blob. Implementations are safe to call from several
// threads at once.
class ThumbnailReader {
public:
    virtual ~ThumbnailReader() = default;
    // The BMP file bytes; empty when the photo has none or it cannot be read.
    virtual QByteArray thumbnailBmp(qint32 photoNumber) const = 0;
};

struct ServerPlacement {
    qint32 Order = 0;
    QString Name;
    qint32 OrderPhotos = 0;
};

// The page texts a visitor reads, translated by the owner (the translation is not
// thread-safe). The defaults are the English texts.
struct ServerTexts {
    QString noInformation = QStringLiteral("No information present in Telvaris Photo Manager.");
    QString mustInputPassword = QStringLiteral("Must Input a Password");
    QString password = QStringLiteral("Password");
    QString login = QStringLiteral("Login");
    QString tooManyAttempts = QStringLiteral("Too many wrong passwords. Wait a moment and try again.");
};

class ServerSnapshot {
public:
    struct Contents {
        std::vector<FolderNode> folders;          // the folder tree, roots in tree order
        std::vector<ServerPlacement> placements;  // any order
        std::vector<QString> placementGroups;     // the Group of each placement, same order
        std::vector<std::pair<qint32, QString>> photoUids; // photo number and UID, any order
        QString pictureStore;                     // folder of the reduced copies
        std::shared_ptr<const ThumbnailReader> thumbnails;
        ServerTexts texts;
    };

    ServerSnapshot() = default;
    explicit ServerSnapshot(Contents contents);
    ServerSnapshot(const ServerSnapshot&) = delete;
    ServerSnapshot& operator=(const ServerSnapshot&) = delete;

    const std::vector<FolderNode>& folders() const { return m_folders; }
    const ServerTexts& texts() const { return m_texts; }
    const QString& pictureStore() const { return m_pictureStore; }

    // The placement numbered `order`; null when there is none.
    const ServerPlacement* placement(qint32 order) const;
    // The placements whose Group is exactly `group`, by number.
    std::vector<const ServerPlacement*> placementsIn(const QString& group) const;
    // The UID of the photo; empty when the photo is unknown.
    QString uidOf(qint32 photoNumber) const;

    // The photo's thumbnail as a JPEG, converted once and then remembered; empty when the
    // photo has no readable thumbnail.
    QByteArray thumbnailJpeg(qint32 photoNumber) const;
    // The photo's reduced copy from the picture store, read once and then remembered;
    // empty when it is missing or unreadable.
    QByteArray storedCopy(qint32 photoNumber) const;

private:
    std::vector<FolderNode> m_folders;
    std::vector<ServerPlacement> m_placements;            // by number
    // The placements of each group: m_members[m_groupStart[id] .. m_groupStart[id + 1]) are
    // indexes into m_placements, ascending. One flat array keeps a million placements cheap.
    QHash<QString, qint32> m_groupIds;
    std::vector<qint32> m_groupStart;
    std::vector<qint32> m_members;
    std::vector<std::pair<qint32, QString>> m_photoUids;  // by number
    QString m_pictureStore;
    std::shared_ptr<const ThumbnailReader> m_thumbnails;
    ServerTexts m_texts;

    // Converting a thumbnail or opening a file costs more than serving the bytes; the
    // memo is bounded so that a large catalogue cannot grow it without end.
    enum class Kind { Thumbnail, StoredCopy };
    QByteArray remembered(Kind kind, qint32 photoNumber, const std::function<QByteArray()>& make) const;
    mutable std::mutex m_memoMutex;
    mutable QHash<qint64, QByteArray> m_memo;
    mutable qsizetype m_memoBytes = 0;
};

// The JPEG quality of converted thumbnails: the encoder's customary default.
inline constexpr int ThumbnailJpegQuality = 75;

// Converts a BMP thumbnail to a JPEG; empty when the bytes are not a readable picture.
QByteArray thumbnailBmpToJpeg(const QByteArray& bmp);

} // namespace telvaris
