/*
 * Keeps album objects in one SQLite table and picture bytes in per-owner folders under the
 * pictures folder. Each query method takes the mutex, prepares its statement and binds the owner,
 * so every row it reads or changes carries that owner. A failed prepare or step comes back as an
 * empty list, nothing, zero or false rather than as an error. erase gathers what it must clean up
 * through find and list before taking the mutex itself, because std::mutex is not recursive, and
 * removes picture files only after its transaction commits.
 */
#include "AlbumStore.h"

#include "PasswordHash.h"
#include "ServiceUid.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace telvaris::service {

namespace {

// Hands the bytes to Qt with an explicit length, since a string_view need not end in a zero.
QString text(std::string_view value)
{
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

const char* kindName(ObjectKind kind)
{
    switch (kind) {
    case ObjectKind::Folder: return "folder";
    case ObjectKind::Image: return "image";
    case ObjectKind::Page: return "page";
    }
    // Reached only for a value outside the enum.
    return "";
}

// Any stored text other than "image" or "page" reads back as a folder.
ObjectKind kindOf(std::string_view name)
{
    return name == "image" ? ObjectKind::Image : name == "page" ? ObjectKind::Page : ObjectKind::Folder;
}

// Column positions follow Columns: id, kind, name, parent, content.
ServiceObject objectOf(const SqliteStatement& row)
{
    return {std::string(row.utf8(0)), kindOf(row.utf8(1)), std::string(row.utf8(2)), std::string(row.utf8(3)),
            std::string(row.utf8(4))};
}

// Ends in a space so a WHERE clause can be appended directly.
const char Columns[] = "SELECT id, kind, name, parent, content FROM objects ";

} // namespace

std::optional<std::string> checkedUid(std::string_view text)
{
    return checkedServiceUid(text);
}

std::string newObjectId()
{
    // Dashes go in before hex characters 8, 12, 16 and 20, giving the 8-4-4-4 grouping of GUID
    // text, and a to f are upper-cased to match the stored ids.
    std::string hex = randomToken(16);
    std::string id;
    for (size_t i = 0; i < hex.size(); ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            id += '-';
        const char c = hex[i];
        id += (c >= 'a' && c <= 'f') ? char(c - 'a' + 'A') : c;
    }
    return id;
}

std::unique_ptr<AlbumStore> AlbumStore::open(const std::string& folder, std::string* error)
{
    const std::string pictures = folder + "/pictures";
    // Only the last level is made, so `folder` itself must already exist; an existing pictures
    // folder is accepted as it is.
    if (mkdir(pictures.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = "the picture folder cannot be made: " + pictures;
        return nullptr;
    }
    Result<SqliteDatabase> opened =
            SqliteDatabase::open(text(folder + "/albums.sqlite"), SqliteDatabase::Access::ReadWriteCreate);
    if (!opened) {
        *error = opened.status().message().toStdString();
        return nullptr;
    }
    // WAL with full sync makes each commit durable, and the five-second busy timeout lets a
    // statement wait on a lock instead of failing at once. The autoincremented seq records
    // insertion order for the ORDER BY seq queries, and the two indexes serve the owner, kind and
    // parent lookups and the owner and content photo lookup.
    const Status created = opened->execute(QStringLiteral(
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA busy_timeout=5000;"
            "CREATE TABLE IF NOT EXISTS objects(seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE,"
            " owner TEXT NOT NULL, kind TEXT NOT NULL, name TEXT NOT NULL, parent TEXT NOT NULL DEFAULT '',"
            " content TEXT NOT NULL DEFAULT '');"
            "CREATE INDEX IF NOT EXISTS objects_owner ON objects(owner, kind, parent);"
            "CREATE INDEX IF NOT EXISTS objects_content ON objects(owner, content);"));
    if (!created) {
        *error = created.message().toStdString();
        return nullptr;
    }
    return std::unique_ptr<AlbumStore>(new AlbumStore(std::move(*opened), pictures));
}

std::vector<ServiceObject> AlbumStore::list(const std::string& owner, ObjectKind kind, const std::string& parent)
{
    std::lock_guard lock(m_mutex);
    std::vector<ServiceObject> found;
    // An empty parent (?3 = '') matches every parent, so list(owner, kind) returns all objects of
    // that kind.
    Result<SqliteStatement> query = m_db.prepare(
            text(std::string(Columns) + "WHERE owner = ?1 AND kind = ?2 AND (?3 = '' OR parent = ?3) ORDER BY seq"));
    if (!query)
        return found;
    query->bindText(1, text(owner));
    query->bindText(2, QString::fromLatin1(kindName(kind)));
    query->bindText(3, text(parent));
    while (query->step() == SqliteStep::Row)
        found.push_back(objectOf(*query));
    return found;
}

std::optional<ServiceObject> AlbumStore::find(const std::string& owner, const std::string& id)
{
    std::lock_guard lock(m_mutex);
    Result<SqliteStatement> query = m_db.prepare(text(std::string(Columns) + "WHERE owner = ?1 AND id = ?2"));
    if (!query)
        return std::nullopt;
    query->bindText(1, text(owner));
    query->bindText(2, text(id));
    if (query->step() != SqliteStep::Row)
        return std::nullopt;
    return objectOf(*query);
}

std::optional<ServiceObject> AlbumStore::findByName(const std::string& owner, ObjectKind kind, const std::string& name)
{
    std::lock_guard lock(m_mutex);
    // SQLite's built-in lower() folds only ASCII letters, so the name match ignores case just for
    // those; among several matches the oldest row wins.
    Result<SqliteStatement> query = m_db.prepare(
            text(std::string(Columns) + "WHERE owner = ?1 AND kind = ?2 AND lower(name) = lower(?3) ORDER BY seq LIMIT 1"));
    if (!query)
        return std::nullopt;
    query->bindText(1, text(owner));
    query->bindText(2, QString::fromLatin1(kindName(kind)));
    query->bindText(3, text(name));
    if (query->step() != SqliteStep::Row)
        return std::nullopt;
    return objectOf(*query);
}

std::optional<ServiceObject> AlbumStore::findPhoto(const std::string& owner, const std::string& uid)
{
    std::lock_guard lock(m_mutex);
    // A photo's UID is its content column; the oldest photo holding that UID is returned.
    Result<SqliteStatement> query = m_db.prepare(
            text(std::string(Columns) + "WHERE owner = ?1 AND content = ?2 AND kind = 'image' ORDER BY seq LIMIT 1"));
    if (!query)
        return std::nullopt;
    query->bindText(1, text(owner));
    query->bindText(2, text(uid));
    if (query->step() != SqliteStep::Row)
        return std::nullopt;
    return objectOf(*query);
}

size_t AlbumStore::count(const std::string& owner, ObjectKind kind, const std::string& parent)
{
    std::lock_guard lock(m_mutex);
    // Same parent rule as list: an empty parent counts across all parents.
    Result<SqliteStatement> query = m_db.prepare(
            QStringLiteral("SELECT count(*) FROM objects WHERE owner = ?1 AND kind = ?2 AND (?3 = '' OR parent = ?3)"));
    if (!query)
        return 0;
    query->bindText(1, text(owner));
    query->bindText(2, QString::fromLatin1(kindName(kind)));
    query->bindText(3, text(parent));
    return query->step() == SqliteStep::Row ? size_t(query->int64(0)) : 0;
}

bool AlbumStore::add(const std::string& owner, const ServiceObject& object)
{
    std::lock_guard lock(m_mutex);
    // The UNIQUE id column makes a second insert of the same id fail, which is returned as false.
    Result<SqliteStatement> insert = m_db.prepare(QStringLiteral(
            "INSERT INTO objects(id, owner, kind, name, parent, content) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
    if (!insert)
        return false;
    insert->bindText(1, text(object.id));
    insert->bindText(2, text(owner));
    insert->bindText(3, QString::fromLatin1(kindName(object.kind)));
    insert->bindText(4, text(object.name));
    insert->bindText(5, text(object.parent));
    insert->bindText(6, text(object.content));
    return insert->execute().isOk();
}

bool AlbumStore::erase(const std::string& owner, const std::string& id)
{
    // Looked up before the lock is taken, because find and list lock m_mutex themselves.
    const std::optional<ServiceObject> object = find(owner, id);
    if (!object)
        return false;
    std::vector<std::string> pictures;
    // Picture UIDs are gathered before the rows go, since a deleted folder's photos can no longer
    // be listed afterwards.
    if (object->kind == ObjectKind::Image)
        pictures.push_back(object->content);
    else if (object->kind == ObjectKind::Folder) {
        for (const ServiceObject& photo : list(owner, ObjectKind::Image, object->id))
            pictures.push_back(photo.content);
    }
    {
        std::lock_guard lock(m_mutex);
        SqliteTransaction transaction(m_db);
        // Removes the object and every row whose parent is its id, so a folder takes its direct
        // children with it in one transaction.
        Result<SqliteStatement> remove =
                m_db.prepare(QStringLiteral("DELETE FROM objects WHERE owner = ?1 AND (id = ?2 OR parent = ?2)"));
        if (!transaction.begin() || !remove)
            return false;
        remove->bindText(1, text(owner));
        remove->bindText(2, text(id));
        if (!remove->execute() || !transaction.commit())
            return false;
    }
    // Runs after the commit and outside the lock; a UID still held by another photo object of the
    // owner keeps its file.
    for (const std::string& uid : pictures)
        removeUnusedPicture(owner, uid);
    return true;
}

void AlbumStore::removeUnusedPicture(const std::string& owner, const std::string& uid)
{
    // findPhoto runs after the rows are gone, so only a UID that no remaining photo holds loses
    // its file; a failed std::remove is ignored.
    if (!findPhoto(owner, uid))
        std::remove(picturePath(owner, uid).c_str());
}

std::string AlbumStore::picturePath(const std::string& owner, const std::string& uid) const
{
    // The owner's folder is the first 32 characters of tokenDigest(owner), so the owner's key text
    // itself never appears in a path.
    return m_pictures + "/" + tokenDigest(owner).substr(0, 32) + "/" + uid + ".jpg";
}

std::string AlbumStore::readPicture(const std::string& owner, const std::string& uid) const
{
    // A UID that fails the check reads as empty, as does a file that cannot be opened.
    const std::optional<std::string> checked = checkedUid(uid);
    if (!checked)
        return {};
    std::ifstream file(picturePath(owner, *checked), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool AlbumStore::writePicture(const std::string& owner, const std::string& uid, const std::string& bytes) const
{
    const std::optional<std::string> checked = checkedUid(uid);
    if (!checked)
        return false;
    const std::string folder = m_pictures + "/" + tokenDigest(owner).substr(0, 32);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    const std::string path = picturePath(owner, *checked);
    // The temporary name lies in the same folder and has a random part, so concurrent writers of
    // one UID never share a file and the rename stays on one file system.
    const std::string beside = path + "." + randomToken(8) + ".part";
    {
        std::ofstream file(beside, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), std::streamsize(bytes.size()));
        // Flushed before the check, so a failed write shows in the stream state; the file closes
        // at the end of the block, before the rename.
        file.flush();
        if (!file) {
            std::remove(beside.c_str());
            return false;
        }
    }
    // rename replaces any existing picture in one step; if it fails, the partial file is removed
    // and the old picture stays.
    if (std::rename(beside.c_str(), path.c_str()) != 0) {
        std::remove(beside.c_str());
        return false;
    }
    return true;
}

} // namespace telvaris::service
