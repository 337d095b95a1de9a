#pragma once
// The album requests: the folder and web page lists, "NEW DATA" for an album and for a
// photo (a JPEG upload, checked by decoding it, bounded in bytes and reduced to 640 x 640
// when larger), "New Data" for a web page, "FETCH LIST OF OBJECTS" for an album,
// "ReturnUIDasFile" and "ERASEUID"; and the published web pages with their thumbnails.
// Every request is answered only for the account whose password it carries, and only with
// that account's objects. Names that would leave their folder are refused. Thread-safe.

#include "AccountService.h"
#include "AlbumStore.h"
#include "MemoryBudget.h"
#include "ServiceDispatch.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace telvaris::service {

struct AlbumOptions {
    size_t maxPictureBytes = 8 * 1024 * 1024;
    size_t maxAlbums = 1000;       // per account
    size_t maxPhotos = 20000;      // per album
    size_t maxPages = 1000;        // per account
    // What decoding one picture may hold (a progressive JPEG holds all its coefficients, so a
    // small file can ask for hundreds of megabytes), what the decodes in flight may hold
    // together, and how long a decode waits for its share before the request is refused.
    size_t maxDecodeBytes = 64 * 1024 * 1024;
    size_t decodeBudgetBytes = 128 * 1024 * 1024;
    std::chrono::milliseconds decodeWait{10'000};
};

// An album's or a page's own name: UTF-8 of 1 to 100 characters, no controls, no blank at
// either end, no "/" or "\", not "." or "..".
bool isValidAlbumName(std::string_view name);
// A photo's name as the client lists it: UTF-8 of at most 255 bytes without controls.
bool isValidPhotoName(std::string_view name);

// A list reply: the records, then the names, each an array of quoted lines ending with a
// line that holds a lone quote; "<" and ">" in names as "&#60;" and "&#62;".
std::string listReply(const std::vector<std::pair<std::string, std::string>>& recordsAndNames);
// Characters 1 to 8 the code, 9 to 44 the object, 45 to 80 the content.
std::string objectRecord(std::string_view code, const std::string& objectId, const std::string& contentId);

class AlbumService {
public:
    AlbumService(AccountService& accounts, AlbumStore& store, AlbumOptions options = {});

    void registerActions(ServiceDispatch& dispatch);

    ServiceAnswer foldersList(const ServiceCall& call);
    ServiceAnswer webPagesList(const ServiceCall& call);
    ServiceAnswer newFolder(const ServiceCall& call);
    ServiceAnswer newImage(const ServiceCall& call);
    ServiceAnswer newWebPage(const ServiceCall& call);
    ServiceAnswer albumContents(const ServiceCall& call);
    ServiceAnswer returnUidAsFile(const ServiceCall& call);
    ServiceAnswer eraseUid(const ServiceCall& call);

    // A published page or one of its pictures: `plainUser` and `path` as the address holds
    // them ("images/summer", "images/summer/UID.jpg", "images/summer/full/UID.jpg");
    // `prefix` is what the page's own links begin with. Nothing when there is no such page.
    std::optional<ServiceAnswer> webPage(const std::string& plainUser, const std::string& path, const std::string& prefix);

private:
    enum class Fit { Fitted, NotJpeg, TooCostly, Busy };

    std::optional<Account> account(const ServiceCall& call);
    // Answered when the password does not fit: the word the client looks for, and a status
    // that makes an upload or a listing count as failed.
    ServiceAnswer refused(const ServiceCall& call) const;
    ServiceAnswer folders(const std::string& owner);
    Fit fitPicture(const std::string& stored, int width, int height, std::string* fitted);

    AccountService& m_accounts;
    AlbumStore& m_store;
    AlbumOptions m_options;
    MemoryBudget m_decodes;
};

} // namespace telvaris::service
