#pragma once
// The service albums without their window: the lists of albums, folders, web pages and the
// chosen album's photos, and every operation on them. Photos come into the catalogue
// through the import pipeline, keeping the service's identifier as their UID, under the
// service album group; photos go out as their stored reduced copies. Results' messages come
// back in English (the window passes them through the translation lookup); what goes with a
// batch's message is translated here. The window shows this
// state; it keeps no copy. User-interface thread, like the catalogue.

#include "ServiceArrays.h"
#include "ServiceClient.h"
#include "ServiceSettings.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace telvaris {

class Catalogue;
class Importer;

// CompletedAction after an album was made.
inline constexpr char NewAlbumCreatedAction[] = "New album created";

// "TELVARIS:\" + user as a plain name + "\Images\" + album.
QString ServiceAlbumGroup(const QString& user, const QString& album);
// "TELVARIS:\Deleted\" + user as a plain name + "\Images\" + album.
QString DeletedServiceAlbumGroup(const QString& user, const QString& album);

struct ServiceNamedId {
    QString name;
    QString id;
};
struct ServiceFolderLists {
    QList<ServiceNamedId> albums;
    QList<ServiceNamedId> folders;
};
// A folder list reply: entries ending with "(images)" in any case are albums, named without it.
ServiceFolderLists ReadServiceFolderLists(const QString& reply);
// The web page list reply: "h11=" + identifier + two characters + name + "</A>" per page.
QList<ServiceNamedId> ReadServiceWebPages(const QString& reply);
// "3" for an album of 5 or 6 photos, else "4".
QString WebPageColumns(qsizetype photoCount);
// "images/" + the album as plain names.
QString WebPageName(const QString& album);
// Where a page opens: "http://" + user + "." + host + "/" + page, or, when the settings
// name a web address, that address + "/pages/" + user + "/" + page.
QString WebPageAddress(const ServiceSettings& settings, const QString& user, const QString& pageName);

struct ServiceExportCounters {
    int examined = 0;
    int exported = 0;
    int repeated = 0;
    int pictures = 0; // stays 0
    int errors() const { return examined - exported; }
};

// The album backup's e-mail: the one recipient at the service and the subject.
struct ServiceBackupMail {
    QString address;
    QString recipientName;
    QString subject;
    bool sendFromDatabase = false;
};
ServiceBackupMail BackupMailFor(const ServiceSettings& settings, const QString& user, const QString& album,
                                bool sendFromDatabase);

// A request and an upload, as ServiceClient makes them; tests put their own in between.
struct ServiceExchange {
    std::function<std::optional<ServiceReply>(const ServiceSlots& parameters)> request;
    std::function<std::optional<ServiceReply>(const QString& suffix, const QByteArray* picture, const ServiceSlots& parameters)>
            upload;
    // Optional: opens and closes a batch of messages (ServiceClient::beginBatch), and adds a
    // line, already translated, to the batch's message.
    std::function<void(bool open)> batch;
    std::function<void(const QString& shown)> note;
    static ServiceExchange through(ServiceClient& client);
};

class ServiceAlbums {
public:
    struct Feedback {
        std::function<void()> processEvents;                     // queued events, so STOP can be pressed
        std::function<void(const QImage& picture)> showPhoto;    // ImagePhotoInTelvaris
        std::function<void(bool visible)> stopVisible;           // the STOP button
        std::function<void()> listsChanged;                      // any of the four lists
        std::function<void(const ServiceExportCounters&)> exportCounters;
    };

    ServiceAlbums(Catalogue& catalogue, Importer& importer, ServiceExchange exchange, Feedback feedback = {});

    // The account every request names.
    void setAccount(const QString& user, const QString& password);
    const QString& user() const { return m_user; }
    // Logout: every list empty, nothing selected.
    void clear();

    const QList<ServiceNamedId>& albums() const { return m_albums; }
    const QList<ServiceNamedId>& folders() const { return m_folders; }
    const QList<ServiceNamedId>& webPages() const { return m_webPages; }
    const QList<ServiceListEntry>& photos() const { return m_photos; } // object text: the whole record
    int selectedAlbum() const { return m_selectedAlbum; }
    void selectAlbum(int index);
    // Selects the album of that name (any case); false when there is none.
    bool selectAlbumNamed(const QString& name);
    int selectedPhoto() const { return m_selectedPhoto; }
    void selectPhoto(int index) { m_selectedPhoto = index; }

    // ImportFromServiceRunning and its STOP.
    bool importRunning() const { return m_importRunning; }
    void stopImport() { m_importRunning = false; }
    const ServiceExportCounters& exportCounters() const { return m_counters; }

    // The folder list, then the web page list. False when an exchange failed.
    bool refreshLists();
    // The web page list alone.
    bool refreshWebPages();
    void FillServiceFolderLists(const QString& reply);

    struct Result {
        bool done = false;
        QString message; // English, for the translation lookup; empty for none
    };
    // `name` as the input window returned it. Done when the album was made and selected.
    Result createAlbum(const QString& name);
    // Lists the selected album and imports what is not local yet, until the end or STOP.
    // Done when the listing arrived; the caller then shows the album on the right. The
    // failures of its requests and the photos passed by make one message.
    Result listAndImportAlbum();
    // True when the picture was downloaded; false when it was local already or on any error.
    // A UID that is not of the service's form is passed by and counted.
    bool ImportServicePhoto(const QString& uid, const QString& album, const QString& photoName);
    // The photos of the last listing passed by for a UID that could not name a file.
    int passedBy() const { return m_passedBy; }
    // The selected photo of the list, as a click on it.
    bool importSelectedPhoto();
    // The service album group of the selected album; the message when none is selected.
    Result albumGroupToShow(QString* group) const;
    // "Add photos on the right": every placement of `shownPlacements`; single: `current` only.
    // `cancelRequested` is asked between photos.
    Result ExportToServiceAlbum(bool single, const QList<qint32>& shownPlacements, std::optional<qint32> current,
                                const std::function<bool()>& cancelRequested = {});
    bool UploadPhotoToService(const QString& folderId, qint32 placementOrder);
    // Erases the selected photo at the service; its local placements move to the deleted group.
    Result removeSelectedPhoto();
    // Makes the page; `pageName` is set to the page to open when the list holds it.
    Result createWebPage(QString* pageName);

private:
    ServiceSlots withAccount(ServiceSlots parameters) const;
    std::optional<qint32> localPhotoByUid(const QString& uid) const;

    Catalogue& m_catalogue;
    Importer& m_importer;
    ServiceExchange m_exchange;
    Feedback m_feedback;
    QString m_user;
    QString m_password;
    QList<ServiceNamedId> m_albums;
    QList<ServiceNamedId> m_folders;
    QList<ServiceNamedId> m_webPages;
    QList<ServiceListEntry> m_photos;
    int m_selectedAlbum = -1;
    int m_selectedPhoto = -1;
    bool m_importRunning = false;
    int m_passedBy = 0;
    ServiceExportCounters m_counters;
};

} // namespace telvaris
