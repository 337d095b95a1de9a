/*
 * Copies what the web server shows out of the catalogue into an immutable ServerSnapshot. That
 * covers the folder tree, each placement's order, name, photo and group, each photo's UID, the
 * picture store and the page texts. Thumbnails are not copied wholesale. A reader opens the photos
 * table file through its own connection and keeps in memory only thumbnails of rows beyond that
 * file's saved high-water mark.
 */
#include "CatalogueSnapshot.h"

#include "Catalogue.h"
#include "CatalogueLayouts.h"
#include "Translator.h"
#include "table/TableFile.h"

#include <algorithm>
#include <mutex>

namespace telvaris {

namespace {

// The thumbnails of the photos table file, read through a connection of its own, plus
// those of photos posted since the file was last saved, copied when the snapshot was made.
class PhotosFileThumbnails : public ThumbnailReader {
public:
    PhotosFileThumbnails(Catalogue& catalogue) : m_file(photosLayout().schema())
    {
        const auto& blobs = photosLayout().schema().blobColumns;
        m_column = int(std::find(blobs.begin(), blobs.end(), photoThumbnailColumn.toString()) - blobs.begin());
        m_file.setPath(catalogue.photos().filePath());
        const Result<TableFile::Opened> opened = m_file.open();
        // A file that fails to open counts as saved up to 0, so every row's thumbnail is copied
        // into memory.
        const qint64 savedUpTo = opened ? opened->highWater : 0;
        if (!opened)
            m_file.close();
        for (const auto& entry : catalogue.photos().rows()) {
            // Rows at or below the high-water mark are read from the file on demand; newer rows
            // are copied now, and empty thumbnails are skipped.
            if (entry.key <= savedUpTo)
                continue;
            const Result<QByteArray> bytes = catalogue.photos().blob(entry.key, photoThumbnailColumn);
            if (bytes && !bytes->isEmpty())
                m_unsaved.insert(qint32(entry.key), *bytes);
        }
    }

    QByteArray thumbnailBmp(qint32 photoNumber) const override
    {
        // The in-memory copies are only read after construction, so they need no lock. The file
        // connection is shared by every connection thread, hence the mutex.
        if (const auto it = m_unsaved.constFind(photoNumber); it != m_unsaved.cend())
            return *it;
        std::lock_guard lock(m_mutex);
        const Result<QByteArray> bytes = m_file.blob(photoNumber, m_column);
        return bytes ? *bytes : QByteArray();
    }

private:
    mutable std::mutex m_mutex;
    mutable TableFile m_file;
    int m_column = 0;
    QHash<qint32, QByteArray> m_unsaved;
};

} // namespace

std::shared_ptr<const ServerSnapshot> makeServerSnapshot(Catalogue& catalogue, const ServerTexts& texts)
{
    ServerSnapshot::Contents contents;
    contents.folders = catalogue.index().BuildFolderTree();
    // Placements and their groups fill parallel vectors, index for index.
    const qsizetype placements = catalogue.placements().count();
    contents.placements.reserve(size_t(placements));
    contents.placementGroups.reserve(size_t(placements));
    for (const auto& entry : catalogue.placements().rows()) {
        contents.placements.push_back({entry.row.Order, entry.row.Name, entry.row.OrderPhotos});
        contents.placementGroups.push_back(entry.row.Group);
    }
    contents.photoUids.reserve(size_t(catalogue.photos().count()));
    for (const auto& entry : catalogue.photos().rows())
        contents.photoUids.emplace_back(entry.row.Ordem, entry.row.UID);
    contents.pictureStore = catalogue.pictureStore();
    // Built here, on the catalogue's thread, so the file is opened and the unsaved thumbnails are
    // copied while the catalogue is at hand.
    contents.thumbnails = std::make_shared<PhotosFileThumbnails>(catalogue);
    contents.texts = texts;
    return std::make_shared<const ServerSnapshot>(std::move(contents));
}

ServerTexts translatedServerTexts()
{
    // Each text is the English default passed through TranslateText; a fresh ServerTexts gives
    // those defaults.
    const ServerTexts english;
    ServerTexts texts;
    texts.noInformation = TranslateText(english.noInformation);
    texts.mustInputPassword = TranslateText(english.mustInputPassword);
    texts.password = TranslateText(english.password);
    texts.login = TranslateText(english.login);
    texts.tooManyAttempts = TranslateText(english.tooManyAttempts);
    return texts;
}

} // namespace telvaris
