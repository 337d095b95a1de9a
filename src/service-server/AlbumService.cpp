/*
 * Answers the album client's actions (album, photo and web-page lists, creation, picture fetch and
 * erasure) and renders a user's published album pages by folder name. Each action first checks the
 * caller through `m_accounts`, then works only on objects stored under that account's key in
 * `m_store`. Every picture that is stored or served at a reduced size goes through `fitPicture`.
 * That function reserves decode memory from the shared `m_decodes` budget before decoding, and a
 * reservation that cannot be had in time becomes a 503 busy answer. A web page object records its
 * album as parent and its layout as text. `webPage` reads both back to build the page and to serve
 * only that album's photos.
 */
#include "AlbumService.h"

#include "CommonRoutines.h"
#include "codecs/JpegDecoder.h"
#include "codecs/JpegEncoder.h"

#include <algorithm>
#include <charconv>

namespace telvaris::service {

namespace {

// Every album's stored name begins with this prefix, so `albumName` strips exactly its length.
const char AlbumsFolder[] = "images/";
const char AlbumEnding[] = " (images)";
// The same text is answered when nothing was erased, whatever the reason.
const char ObjectNotErased[] = "1 object not erased";
// The largest side, in pixels, that a stored picture or a requested size may have.
constexpr int ReducedSide = 640;

ServiceAnswer page(std::string_view message, int status = 200)
{
    ServiceAnswer answer;
    answer.status = status;
    answer.body = messagePage(message);
    return answer;
}

// Control characters here are bytes below 0x20 and 0x7F; bytes above 0x7F, such as those of UTF-8
// sequences, pass.
bool hasControl(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// Compares byte by byte with `std::tolower`, so only ASCII letters match regardless of case.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

std::string albumName(const ServiceObject& folder)
{
    return folder.name.substr(std::string_view(AlbumsFolder).size());
}

// A page name is "images/" and an album name as the client makes it plain; it becomes part
// of an address, so nothing that would end or escape a path segment is taken.
bool isValidPageName(std::string_view name)
{
    // The prefix may come in any letter case, but the album part must pass `isValidAlbumName` and
    // also contain no space, `?`, `#`, `%`, quote, `<`, `>` or `&`.
    if (!startsWithNoCase(name, AlbumsFolder))
        return false;
    const std::string_view own = name.substr(std::string_view(AlbumsFolder).size());
    return isValidAlbumName(own) && own.find_first_of(" ?#%\"<>&'") == std::string_view::npos;
}

struct Layout {
    int columns = 4;
    int width = 180;
    int height = 180;
};

// "PhotoAlbum 4 180 180"; what cannot be read keeps its default, and every number its bounds.
Layout readLayout(std::string_view text)
{
    // Reads up to three space-separated numbers after the first word, in the order columns, width,
    // height. A word that is not wholly an integer keeps its default, and a readable one is
    // clamped to its bounds. For example, "PhotoAlbum 20 9 x" gives columns 12, width 16 and
    // height 180.
    Layout layout;
    int* fields[] = {&layout.columns, &layout.width, &layout.height};
    const int lowest[] = {1, 16, 16};
    const int highest[] = {12, ReducedSide, ReducedSide};
    size_t at = text.find(' ');
    for (size_t i = 0; i < 3 && at != std::string_view::npos; ++i) {
        const size_t start = at + 1;
        at = text.find(' ', start);
        const std::string_view word = text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        int value = 0;
        // The check on `end` rejects words with trailing characters, such as "12px".
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (error == std::errc() && end == word.data() + word.size())
            *fields[i] = std::clamp(value, lowest[i], highest[i]);
    }
    return layout;
}

std::string layoutText(const Layout& layout)
{
    // Writes the three numbers back in the form `readLayout` reads, so a stored layout always
    // reads back to the same values.
    return "PhotoAlbum " + std::to_string(layout.columns) + " " + std::to_string(layout.width) + " "
           + std::to_string(layout.height);
}

QByteArray bytesOf(const std::string& text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

ServiceAnswer busy()
{
    ServiceAnswer answer = page("FAILED: the service is busy; try again in a moment.", 503);
    // Tells the client to retry after ten seconds.
    answer.headers.emplace_back("Retry-After", "10");
    return answer;
}

ServiceAnswer jpegAnswer(std::string bytes)
{
    ServiceAnswer answer;
    answer.contentType = "image/jpeg";
    answer.body = std::move(bytes);
    return answer;
}

} // namespace

bool isValidAlbumName(std::string_view name)
{
    // An album name must be valid UTF-8 of at most 400 bytes and 100 code points. It must not be
    // empty, contain control characters, be "." or "..", start or end with a space, or contain a
    // slash or backslash.
    if (name.empty() || name.size() > 400 || !isValidUtf8(name) || hasControl(name) || name == "." || name == ".."
        || name.front() == ' ' || name.back() == ' ' || name.find_first_of("/\\") != std::string_view::npos)
        return false;
    return utf8CodePoints(name) <= 100;
}

bool isValidPhotoName(std::string_view name)
{
    // A photo name may be empty; it is only limited to 255 bytes of valid UTF-8 without control
    // characters.
    return name.size() <= 255 && isValidUtf8(name) && !hasControl(name);
}

std::string objectRecord(std::string_view code, const std::string& objectId, const std::string& contentId)
{
    // The code is cut or space-padded to exactly eight characters, so "FOLDER" becomes "FOLDER"
    // plus two spaces, followed directly by the two ids.
    std::string record(code.substr(0, 8));
    record.resize(8, ' ');
    return record + objectId + contentId;
}

std::string listReply(const std::vector<std::pair<std::string, std::string>>& recordsAndNames)
{
    std::string reply = "<HTML><HEAD><META charset=\"utf-8\"><TITLE>Telvaris</TITLE></HEAD><BODY>\r\n<SCRIPT>\r\n"
                        "var records = new Array(\r\n";
    for (const auto& item : recordsAndNames)
        reply += "\"" + item.first + "\"\r\n";
    reply += "\"\r\n);\r\nvar names = new Array(\r\n";
    // In names, `<` and `>` are replaced by numeric character references; the records are written
    // as they are.
    for (const auto& item : recordsAndNames) {
        std::string name;
        for (const char c : item.second)
            name += c == '<' ? std::string("&#60;") : c == '>' ? std::string("&#62;") : std::string(1, c);
        reply += "\"" + name + "\"\r\n";
    }
    reply += "\"\r\n);\r\n</SCRIPT>\r\n</BODY></HTML>\r\n";
    return reply;
}

// `m_decodes` is sized from `decodeBudgetBytes` and is shared by every decode this service makes.
AlbumService::AlbumService(AccountService& accounts, AlbumStore& store, AlbumOptions options)
    : m_accounts(accounts), m_store(store), m_options(options), m_decodes(options.decodeBudgetBytes)
{
}

// The picture within `width` x `height`, as a JPEG; the stored bytes themselves when they
// fit already. What the decode will hold is read from the header before it starts.
AlbumService::Fit AlbumService::fitPicture(const std::string& stored, int width, int height, std::string* fitted)
{
    // The decode's memory cost is read from the header at the target size before any memory is
    // reserved. Bytes that are not a readable JPEG header give NotJpeg.
    const QByteArray bytes = bytesOf(stored);
    const std::optional<JpegDecodeCost> cost = jpegDecodeCost(bytes, QSize(width, height));
    if (!cost)
        return Fit::NotJpeg;
    // Over the whole budget it could never start, so it is refused as too costly, not as busy.
    if (size_t(cost->total()) > std::min(m_options.maxDecodeBytes, m_decodes.total()))
        return Fit::TooCostly;
    // This waits up to `decodeWait` for room in the budget. The reservation is kept in scope
    // through the decode and the re-encode.
    const std::optional<MemoryBudget::Reservation> share = m_decodes.reserve(size_t(cost->total()), m_options.decodeWait);
    if (!share)
        return Fit::Busy;
    const JpegPicture decoded = decodeJpeg(bytes, QSize(width, height));
    if (decoded.outcome != JpegPicture::Outcome::Decoded)
        return Fit::NotJpeg;
    // A source that already fits is returned byte for byte, without re-encoding.
    if (decoded.sourceSize.width() <= width && decoded.sourceSize.height() <= height) {
        *fitted = stored;
        return Fit::Fitted;
    }
    // Scaling keeps the aspect ratio within the box, and the result is encoded as a baseline JPEG
    // at quality 80.
    const QImage reduced = decoded.image.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QByteArray jpeg = encodeBaselineJpeg(reduced, 80);
    fitted->assign(jpeg.constData(), size_t(jpeg.size()));
    return Fit::Fitted;
}

void AlbumService::registerActions(ServiceDispatch& dispatch)
{
    dispatch.add("GET FOLDERS LIST", [this](const ServiceCall& call) { return foldersList(call); });
    dispatch.add("GET WEB PAGES LIST", [this](const ServiceCall& call) { return webPagesList(call); });
    dispatch.add("NEW DATA", [this](const ServiceCall& call) { return newFolder(call); });
    // "NEW DATA" is registered twice: as an exact action for albums and as a prefix for photos.
    // "New Data" in mixed case is a separate action for web pages.
    dispatch.addPrefix("NEW DATA", [this](const ServiceCall& call) { return newImage(call); });
    dispatch.add("New Data", [this](const ServiceCall& call) { return newWebPage(call); });
    dispatch.add("FETCH LIST OF OBJECTS", [this](const ServiceCall& call) { return albumContents(call); });
    dispatch.add("ReturnUIDasFile", [this](const ServiceCall& call) { return returnUidAsFile(call); });
    dispatch.add("ERASEUID", [this](const ServiceCall& call) { return eraseUid(call); });
}

std::optional<Account> AlbumService::account(const ServiceCall& call)
{
    // The caller is checked with request parameters 2 and 3 and the client's address; every action
    // below starts here.
    return m_accounts.verify(call.parameters[2], call.parameters[3], call.clientAddress);
}

ServiceAnswer AlbumService::refused(const ServiceCall& call) const
{
    return m_accounts.refusedLogin(call.parameters[2], call.clientAddress);
}

ServiceAnswer AlbumService::folders(const std::string& owner)
{
    std::vector<std::pair<std::string, std::string>> items;
    // Each album's record carries its id twice, and its shown name has the album suffix added.
    for (const ServiceObject& folder : m_store.list(owner, ObjectKind::Folder))
        items.emplace_back(objectRecord("FOLDER", folder.id, folder.id), albumName(folder) + AlbumEnding);
    ServiceAnswer answer;
    answer.body = listReply(items);
    return answer;
}

ServiceAnswer AlbumService::foldersList(const ServiceCall& call)
{
    const std::optional<Account> user = account(call);
    return user ? folders(accountKey(user->name)) : refused(call);
}

ServiceAnswer AlbumService::webPagesList(const ServiceCall& call)
{
    const std::optional<Account> user = account(call);
    if (!user)
        return refused(call);
    std::string body = "<HTML><HEAD><META charset=\"utf-8\"><TITLE>Telvaris</TITLE></HEAD><BODY>\r\n";
    for (const ServiceObject& webPage : m_store.list(accountKey(user->name), ObjectKind::Page))
        body += "<A HREF=\"dllFunctionAsp.html?h1=WEBPAGE&h11=" + webPage.id + "\">" + htmlEscape(webPage.name)
                + "</A><BR>\r\n";
    body += "</BODY></HTML>\r\n";
    ServiceAnswer answer;
    answer.body = body;
    return answer;
}

ServiceAnswer AlbumService::newFolder(const ServiceCall& call)
{
    const std::optional<Account> user = account(call);
    if (!user)
        return refused(call);
    const std::string owner = accountKey(user->name);
    const std::string& path = call.parameters[7];
    // Only the "Folder" kind under the albums prefix is accepted; the prefix is matched in any
    // case but stored in its lower-case form.
    if (call.parameters[6] != "Folder" || !startsWithNoCase(path, AlbumsFolder))
        return page("FAILED: only albums can be made.", 400);
    const std::string name = path.substr(std::string_view(AlbumsFolder).size());
    if (!isValidAlbumName(name))
        return page("FAILED: that album name cannot be used.", 400);
    const std::string folderName = AlbumsFolder + name;
    // Making an album that already exists is not an error: nothing is added and the list is
    // answered. The album limit applies only to new albums.
    if (!m_store.findByName(owner, ObjectKind::Folder, folderName)) {
        if (m_store.count(owner, ObjectKind::Folder) >= m_options.maxAlbums)
            return page("FAILED: too many albums.", 413);
        const std::string id = newObjectId();
        // A new album's content field holds its own id.
        if (!m_store.add(owner, {id, ObjectKind::Folder, folderName, {}, id}))
            return page("FAILED: the album could not be stored.", 500);
    }
    return folders(owner);
}

ServiceAnswer AlbumService::newImage(const ServiceCall& call)
{
    const std::optional<Account> user = account(call);
    if (!user)
        return refused(call);
    const std::string owner = accountKey(user->name);
    // The characters after the first eight of parameter 1 (the length of "NEW DATA") must form a
    // valid uid.
    const std::optional<std::string> uid = checkedUid(std::string_view(call.parameters[1]).substr(8));
    if (!uid || call.parameters[6] != "Image")
        return page("FAILED: the request names no photo.", 400);
    if (!isValidPhotoName(call.parameters[7]))
        return page("FAILED: that photo name cannot be used.", 400);
    const std::optional<ServiceObject> folder = m_store.find(owner, call.parameters[9]);
    if (!folder || folder->kind != ObjectKind::Folder)
        return page("FAILED: there is no such album.", 404);
    if (!call.file || call.file->empty())
        return page("FAILED: the request carries no picture.", 400);
    // The size limit is checked on the bytes sent, before any decode.
    if (call.file->size() > m_options.maxPictureBytes)
        return page("FAILED: the picture is too large.", 413);
    std::string stored;
    // The picture is stored reduced to at most 640 by 640; each way it cannot be fitted maps to
    // its own status.
    switch (fitPicture(*call.file, ReducedSide, ReducedSide, &stored)) {
    case Fit::Fitted: break;
    case Fit::NotJpeg: return page("FAILED: the file is not a JPEG picture.", 415);
    case Fit::TooCostly: return page("FAILED: the picture has too many pixels to be read.", 413);
    case Fit::Busy: return busy();
    }

    const std::vector<ServiceObject> photos = m_store.list(owner, ObjectKind::Image, folder->id);
    const bool known = std::any_of(photos.begin(), photos.end(), [&](const ServiceObject& photo) { return photo.content == *uid; });
    // The album limit applies only to a uid not yet in the album, so sending a known photo again
    // works in a full album.
    if (!known && photos.size() >= m_options.maxPhotos)
        return page("FAILED: the album is full.", 413);
    if (!m_store.writePicture(owner, *uid, stored))
        return page("FAILED: the picture could not be stored.", 500);
    // A photo sent again replaces its picture and stays in the album once.
    if (!known && !m_store.add(owner, {newObjectId(), ObjectKind::Image, call.parameters[7], folder->id, *uid}))
        return page("FAILED: the photo could not be stored.", 500);
    return page("1 object stored.");
}

ServiceAnswer AlbumService::newWebPage(const ServiceCall& call)
{
    const std::optional<Account> user = account(call);
    if (!user)
        return refused(call);
    const std::string owner = accountKey(user->name);
    const std::string& name = call.parameters[7];
    if (call.parameters[6] != "TelvPage" || !isValidPageName(name))
        return page("FAILED: that page name cannot be used.", 400);
    const std::optional<ServiceObject> album = m_store.find(owner, call.parameters[9]);
    if (!album || album->kind != ObjectKind::Folder)
        return page("FAILED: there is no such album.", 404);
    // A page is refused while the account's folder is unbound, since its pages are served under
    // that folder.
    if (user->folder.empty())
        return page("FAILED: the home page is held until the administrator settles which account its name belongs to.", 409);
    // A page of the same name is erased first and its limit slot reused; only a new name counts
    // against `maxPages`.
    if (const std::optional<ServiceObject> old = m_store.findByName(owner, ObjectKind::Page, name))
        m_store.erase(owner, old->id);
    else if (m_store.count(owner, ObjectKind::Page) >= m_options.maxPages)
        return page("FAILED: too many web pages.", 413);
    // The layout from parameter 10 is normalised through `readLayout` before it is stored.
    if (!m_store.add(owner, {newObjectId(), ObjectKind::Page, name, album->id, layoutText(readLayout(call.parameters[10]))}))
        return page("FAILED: the page could not be stored.", 500);
    return page("Web page created.");
}

ServiceAnswer AlbumService::albumContents(const ServiceCall& call)
{
    const std::optional<Account> user = account(call);
    if (!user)
        return refused(call);
    const std::string owner = accountKey(user->name);
    // Parameter 6 is looked up only among the caller's own objects.
    const std::optional<ServiceObject> folder = m_store.find(owner, call.parameters[6]);
    std::vector<std::pair<std::string, std::string>> items;
    // Another account's album reads as an empty one: nothing tells it exists.
    if (folder && folder->kind == ObjectKind::Folder) {
        for (const ServiceObject& photo : m_store.list(owner, ObjectKind::Image, folder->id))
            items.emplace_back(objectRecord("IMAGE", photo.id, photo.content), photo.name);
    }
    ServiceAnswer answer;
    answer.body = listReply(items);
    return answer;
}

ServiceAnswer AlbumService::returnUidAsFile(const ServiceCall& call)
{
    const std::optional<Account> user = account(call);
    if (!user)
        return refused(call);
    const std::string owner = accountKey(user->name);
    // The uid must be well formed and belong to one of the caller's photos before any bytes are
    // read.
    const std::optional<std::string> uid = checkedUid(call.parameters[5]);
    if (!uid || !m_store.findPhoto(owner, *uid))
        return page("There is no such photo.", 404);
    const std::string stored = m_store.readPicture(owner, *uid);
    int width = ReducedSide;
    int height = ReducedSide;
    // `std::from_chars` leaves the value untouched on failure, so an unreadable size stays 640. A
    // readable one is clamped to 16–640, so "2000" becomes 640.
    std::from_chars(call.parameters[6].data(), call.parameters[6].data() + call.parameters[6].size(), width);
    std::from_chars(call.parameters[7].data(), call.parameters[7].data() + call.parameters[7].size(), height);
    std::string picture;
    const Fit fit = fitPicture(stored, std::clamp(width, 16, ReducedSide), std::clamp(height, 16, ReducedSide), &picture);
    if (fit == Fit::Busy)
        return busy();
    if (fit != Fit::Fitted)
        return page("The photo cannot be read.", 500);
    return jpegAnswer(picture);
}

ServiceAnswer AlbumService::eraseUid(const ServiceCall& call)
{
    const std::optional<Account> user = account(call);
    if (!user)
        return refused(call);
    // Parameter 11 names the object; erasing is limited to the caller's own objects.
    if (!m_store.erase(accountKey(user->name), call.parameters[11]))
        return page(ObjectNotErased);
    return page("1 object erased");
}

std::optional<ServiceAnswer> AlbumService::webPage(const std::string& plainUser, const std::string& path,
                                                   const std::string& prefix)
{
    // The folder must be bound to an account; an unbound or unknown folder gives nothing.
    const std::optional<std::string> owner = m_accounts.ownerOfFolder(plainUser);
    if (!owner)
        return std::nullopt;
    // The page itself, or one of its pictures below it.
    std::string pageName = path;
    std::string picture;
    bool full = false;
    const size_t last = path.rfind('/');
    // A path ending in ".jpg" names a picture below its page. For "images/Trip/full/ab.jpg", the
    // picture is "ab", the page is "images/Trip" and `full` is set.
    if (last != std::string::npos && path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0) {
        picture = path.substr(last + 1, path.size() - last - 5);
        pageName = path.substr(0, last);
        if (pageName.size() > 5 && pageName.compare(pageName.size() - 5, 5, "/full") == 0) {
            full = true;
            pageName.resize(pageName.size() - 5);
        }
    }
    // The page part must pass the same check as when the page was made, so any other path gives
    // nothing.
    if (!isValidPageName(pageName))
        return std::nullopt;
    const std::optional<ServiceObject> webPage = m_store.findByName(*owner, ObjectKind::Page, pageName);
    if (!webPage)
        return std::nullopt;
    const std::optional<ServiceObject> album = m_store.find(*owner, webPage->parent);
    if (!album)
        return std::nullopt;
    const Layout layout = readLayout(webPage->content);
    const std::vector<ServiceObject> photos = m_store.list(*owner, ObjectKind::Image, album->id);

    if (!picture.empty()) {
        // Only the photos of the published album are reachable through its page.
        const std::optional<std::string> uid = checkedUid(picture);
        // The uid must be one of this album's photos, so other pictures of the owner cannot be
        // reached through the page.
        if (!uid || std::none_of(photos.begin(), photos.end(), [&](const ServiceObject& photo) { return photo.content == *uid; }))
            return std::nullopt;
        const std::string stored = m_store.readPicture(*owner, *uid);
        // The full-size form serves the stored bytes without decoding them.
        if (full)
            return stored.empty() ? std::nullopt : std::optional<ServiceAnswer>(jpegAnswer(stored));
        std::string bytes;
        // Thumbnails are fitted to the page's stored layout width and height.
        const Fit fit = fitPicture(stored, layout.width, layout.height, &bytes);
        if (fit == Fit::Busy)
            return busy();
        if (fit != Fit::Fitted)
            return std::nullopt;
        return jpegAnswer(bytes);
    }

    const std::string title = htmlEscape(albumName(*album));
    // Picture links are built from `prefix` and the page's stored name; each photo's uid is its
    // file name.
    const std::string base = prefix + webPage->name + "/";
    std::string body = "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>" + title
                       + "</title>\r\n<style>body{font-family:sans-serif;background:#fff8ee}td{text-align:center;"
                         "vertical-align:top;padding:8px}img{border:1px solid #888}</style></head><body>\r\n<h1>"
                       + title + "</h1>\r\n<table>\r\n";
    for (size_t i = 0; i < photos.size(); ++i) {
        // A new row starts every `columns` photos. With 4 columns and 6 photos, rows begin at
        // photos 0 and 4, and the last row is closed after the loop.
        if (i % size_t(layout.columns) == 0)
            body += i == 0 ? "<tr>" : "</tr>\r\n<tr>";
        const std::string name = htmlEscape(photos[i].name);
        body += "<td><a href=\"" + base + "full/" + photos[i].content + ".jpg\"><img src=\"" + base + photos[i].content
                + ".jpg\" alt=\"" + name + "\" style=\"max-width:" + std::to_string(layout.width)
                + "px;max-height:" + std::to_string(layout.height) + "px\"></a><br>" + name + "</td>";
    }
    body += photos.empty() ? "</table>\r\n" : "</tr>\r\n</table>\r\n";
    body += "</body></html>\r\n";
    ServiceAnswer answer;
    answer.body = body;
    // The policy lets the page load images only from its own origin and use inline styles, and
    // blocks everything else.
    answer.headers.emplace_back("Content-Security-Policy", "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'");
    return answer;
}

} // namespace telvaris::service
