#pragma once
// The service's albums, their photos and the web pages made from them, in one SQLite file,
// and the pictures in a folder per account. Every object belongs to one account and is
// found only together with its owner's key, so one user never reaches another's objects.
// Pictures are named by their checked UID inside a folder named by a digest of the owner's
// key: no request text ever becomes part of a path. One connection guarded by a mutex; any
// thread.

#include "table/SqliteDatabase.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvaris::service {

enum class ObjectKind { Folder, Image, Page };

struct ServiceObject {
    std::string id;      // 36 characters, upper-case GUID text
    ObjectKind kind = ObjectKind::Folder;
    std::string name;    // a folder's "images/" + album, a photo's name, a page's name
    std::string parent;  // a photo's folder, a page's album
    std::string content; // a folder's own id, a photo's UID, a page's layout
};

// The rule the program applies to the UIDs it is sent (ServiceUid.h); upper-cased.
std::optional<std::string> checkedUid(std::string_view text);
std::string newObjectId();

class AlbumStore {
public:
    // Opens or creates `folder`/albums.sqlite and `folder`/pictures; nothing and `error` set
    // when it cannot be used.
    static std::unique_ptr<AlbumStore> open(const std::string& folder, std::string* error);

    std::vector<ServiceObject> list(const std::string& owner, ObjectKind kind, const std::string& parent = {});
    std::optional<ServiceObject> find(const std::string& owner, const std::string& id);
    std::optional<ServiceObject> findByName(const std::string& owner, ObjectKind kind, const std::string& name);
    // The owner's photo object of that UID (the first one, when several albums hold it).
    std::optional<ServiceObject> findPhoto(const std::string& owner, const std::string& uid);
    size_t count(const std::string& owner, ObjectKind kind, const std::string& parent = {});
    bool add(const std::string& owner, const ServiceObject& object);
    // Erases the object; a folder takes its photos and pages with it, and a picture that no
    // photo object of the owner refers to any more is removed.
    bool erase(const std::string& owner, const std::string& id);

    // The stored picture of the owner's photo `uid`; empty when there is none.
    std::string readPicture(const std::string& owner, const std::string& uid) const;
    // Written beside and renamed, so a reader never sees half a picture.
    bool writePicture(const std::string& owner, const std::string& uid, const std::string& bytes) const;

private:
    AlbumStore(SqliteDatabase database, std::string pictures) : m_db(std::move(database)), m_pictures(std::move(pictures)) {}
    std::string picturePath(const std::string& owner, const std::string& uid) const;
    void removeUnusedPicture(const std::string& owner, const std::string& uid);

    std::mutex m_mutex;
    SqliteDatabase m_db;
    std::string m_pictures;
};

} // namespace telvaris::service
