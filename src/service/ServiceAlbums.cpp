/*
 * Keeps the service's album, folder, web-page and photo lists for one user, and moves photos
 * between those albums and the local catalogue. Every request goes through a ServiceExchange,
 * whose callbacks through() binds to a ServiceClient. withAccount() fills in the user name and
 * password that setAccount() stored, so setAccount() comes first. Listing an album imports each
 * listed photo into the catalogue under a group named after the user and the album; if the UID is
 * already there, it only adds a placement. Exporting uploads placements and then lists the album
 * again. Each Feedback callback is optional and lets the window redraw lists, show the current
 * picture, show counters and keep events flowing.
 */
#include "ServiceAlbums.h"

#include "Catalogue.h"
#include "CommonRoutines.h"
#include "Importer.h"
#include "PictureStore.h"
#include "ServiceUid.h"
#include "Translator.h"
#include "codecs/JpegDecoder.h"

#include <QDateTime>
#include <QFileInfo>

#include <set>

namespace telvaris {

namespace {

// A listing entry whose text ends with this marker is an album; every other entry is a folder.
const QLatin1String AlbumEnding("(images)");
const QLatin1String NoAlbumSelected("No album selected");

ServiceAlbums::Result done()
{
    return {true, QString()};
}

// For example, name "Beach" with UID U gives "Beach (U)". This is the form the importer's source
// name ends with.
QString importedPlacementName(const QString& name, const QString& uid)
{
    return name + QStringLiteral(" (") + uid + u')';
}

// The photo name without its extension.
QString withoutExtension(const QString& photoName)
{
    QString name = photoName;
    // For example, "beach.jpg" becomes "beach". A name without a suffix is returned unchanged.
    const QString suffix = QFileInfo(name).suffix();
    if (!suffix.isEmpty())
        name.chop(suffix.size() + 1);
    return name;
}

// The source name is split into group and name at its last backslash or colon: a photo
// name holding either would split inside the name and place the photo in a group of its own.
QString placementNameOf(const QString& name)
{
    QString placement = name;
    return placement.replace(u'\\', u'_').replace(u':', u'_');
}

// A listing or an export is one batch of the client's messages.
class ExchangeBatch {
public:
    // The batch opens on construction and closes when the object leaves scope, which includes
    // every early return of the caller.
    explicit ExchangeBatch(const ServiceExchange& exchange) : m_exchange(exchange)
    {
        if (m_exchange.batch)
            m_exchange.batch(true);
    }
    ~ExchangeBatch()
    {
        if (m_exchange.batch)
            m_exchange.batch(false);
    }
    ExchangeBatch(const ExchangeBatch&) = delete;
    ExchangeBatch& operator=(const ExchangeBatch&) = delete;

private:
    // The exchange is held by reference, so it must outlive the batch.
    const ServiceExchange& m_exchange;
};

// Builds a failed Result carrying an English message for the window to show.
ServiceAlbums::Result told(const char* english)
{
    return {false, QString::fromLatin1(english)};
}

} // namespace

QString ServiceAlbumGroup(const QString& user, const QString& album)
{
    // The levels are joined by backslashes, which is the split that placementNameOf keeps photo
    // names out of. The user part goes through PlainNameFromTitle.
    return QStringLiteral("TELVARIS:\\") + PlainNameFromTitle(user) + QStringLiteral("\\Images\\") + album;
}

QString DeletedServiceAlbumGroup(const QString& user, const QString& album)
{
    // This is the same path under a "Deleted" level; removeSelectedPhoto moves an album's
    // placements here.
    return QStringLiteral("TELVARIS:\\Deleted\\") + PlainNameFromTitle(user) + QStringLiteral("\\Images\\") + album;
}

ServiceFolderLists ReadServiceFolderLists(const QString& reply)
{
    ServiceFolderLists lists;
    for (const ServiceListEntry& entry : ParseServiceArrays(reply)) {
        // The id is read from the entry's record text, not from its shown text.
        const QString id = ServiceRecordContentId(entry.object.text);
        // The test is case-insensitive. The marker is chopped and the rest trimmed, so "Trip
        // (images)" gives album "Trip".
        if (entry.text.endsWith(AlbumEnding, Qt::CaseInsensitive))
            lists.albums.append({entry.text.chopped(AlbumEnding.size()).trimmed(), id});
        else
            lists.folders.append({entry.text.trimmed(), id});
    }
    return lists;
}

QList<ServiceNamedId> ReadServiceWebPages(const QString& reply)
{
    QList<ServiceNamedId> pages;
    const QLatin1String marker("h11=");
    // Each id is the 36 characters after "h11=". The name starts two characters past the id and
    // runs to the next "</A>". The search resumes from the id, and a page without a closing tag
    // ends the list.
    for (qsizetype at = reply.indexOf(marker); at >= 0; at = reply.indexOf(marker, at)) {
        at += marker.size();
        const QString id = reply.mid(at, 36);
        const qsizetype nameStart = at + 36 + 2;
        const qsizetype end = reply.indexOf(QLatin1String("</A>"), nameStart);
        if (end < 0)
            break;
        pages.append({reply.mid(nameStart, end - nameStart).trimmed(), id});
    }
    return pages;
}

QString WebPageColumns(qsizetype photoCount)
{
    // 5 or 6 photos get "3" columns; any other count, zero included, gets "4".
    return photoCount > 4 && photoCount < 7 ? QStringLiteral("3") : QStringLiteral("4");
}

QString WebPageName(const QString& album)
{
    // PlainNameFromTitle runs first on the album name and then again on the whole "Images/" path.
    return PlainNameFromTitle(QStringLiteral("Images/") + PlainNameFromTitle(album));
}

QString WebPageAddress(const ServiceSettings& settings, const QString& user, const QString& pageName)
{
    const QString plainUser = PlainNameFromTitle(user);
    // A configured web address serves as the base. Otherwise the page lives on the user's
    // subdomain of the host.
    if (!settings.webAddress.isEmpty())
        return settings.webAddress + QStringLiteral("/pages/") + plainUser + u'/' + pageName;
    return QStringLiteral("http://") + plainUser + u'.' + settings.host + u'/' + pageName;
}

ServiceBackupMail BackupMailFor(const ServiceSettings& settings, const QString& user, const QString& album,
                                bool sendFromDatabase)
{
    return {PlainNameFromTitle(user) + u'@' + settings.domain, QStringLiteral("Add_files_as_Attachments_and_send_to_TELVARIS"),
            QStringLiteral("Images/") + album, sendFromDatabase};
}

ServiceExchange ServiceExchange::through(ServiceClient& client)
{
    // Each callback captures the client by reference, so the client must outlive the returned
    // exchange and every copy of it.
    return {[&client](const ServiceSlots& parameters) { return client.request(parameters); },
            [&client](const QString& suffix, const QByteArray* picture, const ServiceSlots& parameters) {
                return client.upload(suffix, picture, parameters);
            },
            [&client](bool open) { open ? client.beginBatch() : client.endBatch(); },
            [&client](const QString& shown) { client.note(shown); }};
}

ServiceAlbums::ServiceAlbums(Catalogue& catalogue, Importer& importer, ServiceExchange exchange, Feedback feedback)
    : m_catalogue(catalogue), m_importer(importer), m_exchange(std::move(exchange)), m_feedback(std::move(feedback))
{
}

// The values are stored as given. Every later request carries them through withAccount().
void ServiceAlbums::setAccount(const QString& user, const QString& password)
{
    m_user = user;
    m_password = password;
}

void ServiceAlbums::clear()
{
    m_albums.clear();
    m_folders.clear();
    m_webPages.clear();
    m_photos.clear();
    // -1 is the "none" value that every operation checks before indexing the lists.
    m_selectedAlbum = -1;
    m_selectedPhoto = -1;
    if (m_feedback.listsChanged)
        m_feedback.listsChanged();
}

void ServiceAlbums::selectAlbum(int index)
{
    // An index outside the list, such as 5 with three albums, clears the selection instead of
    // keeping the old one.
    m_selectedAlbum = index >= 0 && index < m_albums.size() ? index : -1;
}

bool ServiceAlbums::selectAlbumNamed(const QString& name)
{
    for (qsizetype i = 0; i < m_albums.size(); ++i) {
        // The given name is trimmed and compared case-insensitively, and the first match wins.
        if (m_albums[i].name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
            m_selectedAlbum = int(i);
            return true;
        }
    }
    return false;
}

ServiceSlots ServiceAlbums::withAccount(ServiceSlots parameters) const
{
    // Slots 2 and 3 are overwritten even when the caller has filled them.
    parameters[2] = m_user;
    parameters[3] = m_password;
    return parameters;
}

void ServiceAlbums::FillServiceFolderLists(const QString& reply)
{
    // The selection is remembered by name before the lists are replaced and then searched for
    // again. A reordered list keeps it, while a removed album leaves nothing selected.
    const QString selected = m_selectedAlbum >= 0 ? m_albums[m_selectedAlbum].name : QString();
    ServiceFolderLists lists = ReadServiceFolderLists(reply);
    // The photo list belonged to the old listing, so it is dropped together with its selection.
    m_photos.clear();
    m_selectedPhoto = -1;
    m_albums = std::move(lists.albums);
    m_folders = std::move(lists.folders);
    m_selectedAlbum = -1;
    if (!selected.isEmpty())
        selectAlbumNamed(selected);
    if (m_feedback.listsChanged)
        m_feedback.listsChanged();
}

bool ServiceAlbums::refreshLists()
{
    const std::optional<ServiceReply> folders =
            m_exchange.request(withAccount({{1, QStringLiteral("GET FOLDERS LIST")}, {4, QStringLiteral("HTML")}}));
    // The user has been told about the failed exchange once; the second request would
    // only say it again.
    if (!folders)
        return false;
    FillServiceFolderLists(folders->text());
    // The result reflects only the web-page request, because the folder request has already
    // succeeded by this point.
    return refreshWebPages();
}

bool ServiceAlbums::refreshWebPages()
{
    // The page list is cleared first, so a failed request leaves it empty. Listeners are told in
    // either case.
    m_webPages.clear();
    const std::optional<ServiceReply> pages = m_exchange.request(withAccount({{1, QStringLiteral("GET WEB PAGES LIST")}}));
    if (pages)
        m_webPages = ReadServiceWebPages(pages->text());
    if (m_feedback.listsChanged)
        m_feedback.listsChanged();
    return pages.has_value();
}

ServiceAlbums::Result ServiceAlbums::createAlbum(const QString& name)
{
    // Both checks run locally before any request: an empty name, and a name already listed
    // (compared case-insensitively).
    if (name.isEmpty())
        return told("Input the Album Name");
    for (const ServiceNamedId& album : m_albums) {
        if (album.name.compare(name, Qt::CaseInsensitive) == 0)
            return told("That album name aready exists");
    }
    // The reply to "NEW DATA" is read as a fresh folder listing, which is why
    // FillServiceFolderLists follows.
    const std::optional<ServiceReply> reply = m_exchange.request(withAccount({{1, QStringLiteral("NEW DATA")},
                                                                              {4, QStringLiteral("HTML")},
                                                                              {6, QStringLiteral("Folder")},
                                                                              {7, QStringLiteral("images/") + name}}));
    // An empty Result is returned, since the client has already shown the exchange's failure.
    if (!reply)
        return {};
    FillServiceFolderLists(reply->text());
    // The new album becomes the selection, provided the returned listing contains it.
    selectAlbumNamed(name);
    return done();
}

std::optional<qint32> ServiceAlbums::localPhotoByUid(const QString& uid) const
{
    // Scans every catalogue photo and returns the Ordem of the first photo with this UID.
    for (const auto [key, photo] : m_catalogue.photos().rows()) {
        if (photo.UID == uid)
            return photo.Ordem;
    }
    return std::nullopt;
}

bool ServiceAlbums::ImportServicePhoto(const QString& uid, const QString& album, const QString& photoName)
{
    // The UID names the photo's file in the picture store: a listing that names anything
    // but the service's own form is passed by, the rest of the album still comes.
    if (!checkedServiceUid(uid.toStdString())) {
        // The count is shown once, after the album's listing ends.
        ++m_passedBy;
        return false;
    }
    const QString listedName = withoutExtension(photoName);
    // The extension is removed first and then the separators are replaced, so "a\b.jpg" becomes
    // "a_b".
    const QString name = placementNameOf(listedName);
    const QString group = ServiceAlbumGroup(m_user, album);

    // When the UID is already in the catalogue, nothing is downloaded; only a placement in this
    // album's group may be added.
    if (const std::optional<qint32> local = localPhotoByUid(uid)) {
        if (m_feedback.showPhoto) {
            const PhotoRow* photo = m_catalogue.photos().find(*local);
            // The stored picture is read under the found row's UID, falling back to the listed UID
            // when the row is missing.
            m_feedback.showPhoto(QImage::fromData(PictureStore(m_catalogue.pictureStore()).read(photo ? photo->UID : uid)));
        }
        // The import names its placement after the source, "name (UID)": that one counts too,
        // or every later listing would place the photo a second time.
        // A name that was placed as listed, before such names were cleaned, counts as well.
        const SearchIndex& index = m_catalogue.index();
        if (!index.ContainsPlacementKey(*local, group, name)
            && !index.ContainsPlacementKey(*local, group, importedPlacementName(name, uid))
            && !index.ContainsPlacementKey(*local, group, listedName))
            m_catalogue.placements().append({0, name, group, *local});
        // false means no download was made.
        return false;
    }

    // Downloads the picture by its UID (slot 5).
    const std::optional<ServiceReply> reply =
            m_exchange.request(withAccount({{1, QStringLiteral("ReturnUIDasFile")},
                                            {5, uid},
                                            {6, QStringLiteral("640")},
                                            {7, QStringLiteral("640")}}));
    if (!reply)
        return false;
    const QByteArray& picture = reply->body;
    // An empty body is not decoded. It and any non-JPEG body show the placeholder, but the import
    // still runs with those bytes.
    const JpegPicture decoded = picture.isEmpty() ? JpegPicture() : decodeJpeg(picture, QSize());
    const bool isJpeg = decoded.outcome == JpegPicture::Outcome::Decoded;
    if (m_feedback.showPhoto)
        m_feedback.showPhoto(isJpeg ? decoded.image : PlaceholderPicture());
    ImportRequest request;
    request.folder = group;
    request.fileName = name;
    request.date = QDateTime::currentDateTime();
    request.uid = uid;
    request.extension = QStringLiteral(".JPG");
    request.sourceBytes = picture;
    // The source name takes the "name (UID)" form that the placement check above also accepts.
    request.sourceName = group + u'\\' + importedPlacementName(name, uid);
    bool stored = false;
    // The lambda records ImportOneFile's result in stored, which the next step needs.
    m_importer.ImportAsOneRun([&] { stored = m_importer.ImportOneFile(request); });
    // The service's copy is a reduced copy already: kept as it came rather than encoded again.
    if (stored && isJpeg && decoded.sourceSize.width() <= ReducedCopyBound.width()
        && decoded.sourceSize.height() <= ReducedCopyBound.height())
        PictureStore(m_catalogue.pictureStore()).write(uid, picture);
    // true means a download was made, whether or not the import stored it.
    return true;
}

ServiceAlbums::Result ServiceAlbums::listAndImportAlbum()
{
    // The photos are cleared before the selection check, so even a refused call leaves an empty
    // photo list on screen.
    m_photos.clear();
    m_selectedPhoto = -1;
    if (m_feedback.listsChanged)
        m_feedback.listsChanged();
    if (m_selectedAlbum < 0)
        return {false, NoAlbumSelected};
    const ExchangeBatch batch(m_exchange);
    // This is a copy, so the id and name stay fixed even if the lists are replaced during the
    // loop.
    const ServiceNamedId album = m_albums[m_selectedAlbum];
    const std::optional<ServiceReply> reply = m_exchange.request(withAccount({{1, QStringLiteral("FETCH LIST OF OBJECTS")},
                                                                              {4, QStringLiteral("HTML")},
                                                                              {6, album.id},
                                                                              {7, QStringLiteral("image")}}));
    if (!reply)
        return {};
    const QList<ServiceListEntry> entries = ParseServiceArrays(reply->text());
    // m_passedBy is counted by ImportServicePhoto and must start at zero for each album.
    m_passedBy = 0;
    // If this flag is false on a later pass, after processEvents() has let other code run, the
    // remaining entries are still listed but no longer imported.
    m_importRunning = true;
    if (m_feedback.stopVisible)
        m_feedback.stopVisible(true);
    // One import run for the whole album: one search and one save at its end.
    m_importer.ImportAsOneRun([&] {
        for (const ServiceListEntry& entry : entries) {
            m_photos.append(entry);
            if (m_feedback.listsChanged)
                m_feedback.listsChanged();
            if (m_importRunning)
                ImportServicePhoto(ServiceRecordContentId(entry.object.text), album.name, entry.text.trimmed());
            if (m_feedback.processEvents)
                m_feedback.processEvents();
        }
    });
    // The stop is recorded before the flag is reset for the next listing.
    const bool stopped = !m_importRunning;
    m_importRunning = false;
    if (m_passedBy > 0 && m_exchange.note)
        m_exchange.note(TranslateText(QStringLiteral("Photos passed by because the service named them wrongly:")) + u' '
                        + QString::number(m_passedBy));
    if (m_feedback.stopVisible)
        m_feedback.stopVisible(false);
    if (!m_photos.isEmpty()) {
        m_selectedPhoto = 0;
        // After a stop, the first listed photo is imported on its own.
        if (stopped)
            importSelectedPhoto();
    }
    return done();
}

bool ServiceAlbums::importSelectedPhoto()
{
    // The same bounds checks as removeSelectedPhoto; an album must also be selected to build the
    // group.
    if (m_selectedPhoto < 0 || m_selectedPhoto >= m_photos.size() || m_selectedAlbum < 0)
        return false;
    const ServiceListEntry& entry = m_photos[m_selectedPhoto];
    return ImportServicePhoto(ServiceRecordContentId(entry.object.text), m_albums[m_selectedAlbum].name,
                              entry.text.trimmed());
}

ServiceAlbums::Result ServiceAlbums::albumGroupToShow(QString* group) const
{
    if (m_selectedAlbum < 0)
        return {false, NoAlbumSelected};
    *group = ServiceAlbumGroup(m_user, m_albums[m_selectedAlbum].name);
    return done();
}

bool ServiceAlbums::UploadPhotoToService(const QString& folderId, qint32 placementOrder)
{
    const PlacementRow* placement = m_catalogue.placements().find(placementOrder);
    const PhotoRow* photo = placement ? m_catalogue.photoOf(*placement) : nullptr;
    // A missing placement or photo, or an empty stored picture, gives false before any request is
    // sent.
    if (!photo)
        return false;
    const QByteArray picture = PictureStore(m_catalogue.pictureStore()).read(photo->UID);
    if (picture.isEmpty())
        return false;
    const std::optional<ServiceReply> reply =
            m_exchange.upload(QStringLiteral(".JPG"), &picture,
                              withAccount({{1, QStringLiteral("NEW DATA") + photo->UID},
                                           {4, QStringLiteral("HTML")},
                                           {6, QStringLiteral("Image")},
                                           {7, placement->Name},
                                           {8, QStringLiteral("PRIVATE")},
                                           {9, folderId}}));
    return reply.has_value();
}

ServiceAlbums::Result ServiceAlbums::ExportToServiceAlbum(bool single, const QList<qint32>& shownPlacements,
                                                          std::optional<qint32> current,
                                                          const std::function<bool()>& cancelRequested)
{
    if (m_selectedAlbum < 0)
        return {false, NoAlbumSelected};
    const ExchangeBatch batch(m_exchange);
    const ServiceNamedId album = m_albums[m_selectedAlbum];
    // The counters are reset and shown before the loop, so the window never shows the previous
    // export's numbers.
    m_counters = {};
    if (m_feedback.exportCounters)
        m_feedback.exportCounters(m_counters);
    QList<qint32> walk = shownPlacements;
    // In single mode only the current placement is exported; with no current placement, nothing
    // is.
    if (single)
        walk = current ? QList<qint32>{*current} : QList<qint32>();
    // A UID already uploaded in this run counts as repeated instead of being uploaded again, for
    // example when two placements share one photo.
    std::set<QString> exportedUids;
    bool exportedAny = false;
    for (const qint32 order : walk) {
        if (cancelRequested && cancelRequested())
            break;
        ++m_counters.examined;
        const PlacementRow* placement = m_catalogue.placements().find(order);
        const PhotoRow* photo = placement ? m_catalogue.photoOf(*placement) : nullptr;
        const QString uid = photo ? photo->UID : QString();
        bool failed = false;
        // A placement without a photo has an empty UID, so it skips the duplicate test. Its upload
        // then fails and ends the export.
        if (!uid.isEmpty() && exportedUids.count(uid) != 0) {
            ++m_counters.repeated;
        } else if (UploadPhotoToService(album.id, order)) {
            exportedUids.insert(uid);
            ++m_counters.exported;
            exportedAny = true;
        } else {
            failed = true;
        }
        if (m_feedback.exportCounters)
            m_feedback.exportCounters(m_counters);
        // The first failed upload stops the loop after the counters are shown; photos uploaded
        // earlier stay on the service.
        if (failed)
            break;
        if (m_feedback.processEvents)
            m_feedback.processEvents();
    }
    if (exportedAny) {
        // Listing again imports the uploaded photos back and selects the last one listed; for
        // example, 7 photos select index 6.
        listAndImportAlbum();
        m_selectedPhoto = int(m_photos.size()) - 1;
    }
    return done();
}

ServiceAlbums::Result ServiceAlbums::removeSelectedPhoto()
{
    if (m_selectedPhoto < 0 || m_selectedPhoto >= m_photos.size() || m_selectedAlbum < 0)
        return told("No photo selected.");
    const QString record = m_photos[m_selectedPhoto].object.text;
    const std::optional<ServiceReply> reply = m_exchange.request(withAccount({{1, QStringLiteral("ERASEUID")},
                                                                              {4, QStringLiteral("HTML")},
                                                                              {11, ServiceRecordObjectId(record)}}));
    if (!reply)
        return {};
    // Only this phrase counts as a refusal; any other reply is taken as erased.
    if (reply->text().contains(QLatin1String("1 object not erased")))
        return told("Photo could not be removed.");
    const QString album = m_albums[m_selectedAlbum].name;
    const QString group = ServiceAlbumGroup(m_user, album);
    const QString deleted = DeletedServiceAlbumGroup(m_user, album);
    const QString uid = ServiceRecordContentId(record);
    // Every placement of the album, not only those the view shows, so none is left behind.
    QList<qint32> moving;
    // Scans every placement in the catalogue, keeping those in the album's group whose photo has
    // the erased UID.
    for (const auto [key, placement] : m_catalogue.placements().rows()) {
        const PhotoRow* photo = placement.Group == group ? m_catalogue.photoOf(placement) : nullptr;
        if (photo && photo->UID == uid)
            moving.append(qint32(key));
    }
    // The orders are collected first and updated afterwards, so the placement table is not changed
    // while its rows are being walked.
    for (const qint32 order : moving) {
        PlacementRow row = *m_catalogue.placements().find(order);
        row.Group = deleted;
        m_catalogue.placements().update(order, row);
    }
    // Listing again drops the erased photo from m_photos and reloads the album's other photos.
    listAndImportAlbum();
    return done();
}

ServiceAlbums::Result ServiceAlbums::createWebPage(QString* pageName)
{
    if (m_selectedAlbum < 0)
        return {false, NoAlbumSelected};
    const ServiceNamedId album = m_albums[m_selectedAlbum];
    const QString name = WebPageName(album.name);
    const std::optional<ServiceReply> reply = m_exchange.request(
            withAccount({{1, QStringLiteral("New Data")},
                         {6, QStringLiteral("TelvPage")},
                         {7, name},
                         {8, QStringLiteral("PUBLIC")},
                         {9, album.id},
                         {10, QStringLiteral("PhotoAlbum ") + WebPageColumns(m_photos.size()) + QStringLiteral(" 180 180")},
                         {11, QStringLiteral("WPageUID")},
                         {12, album.id}}));
    if (!reply)
        return {};
    // Only the page list: the album and its photos stay listed.
    refreshWebPages();
    // pageName is written only when the refreshed list holds a page with exactly this name;
    // otherwise it keeps the caller's value.
    for (const ServiceNamedId& page : m_webPages) {
        if (page.name == name)
            *pageName = name;
    }
    return done();
}

} // namespace telvaris
