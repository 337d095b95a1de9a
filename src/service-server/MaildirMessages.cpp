/*
 * Lists Maildir messages and renders one as an HTML page, parsing with GMime. A listing reads only
 * each file's header block, while a rendering reads the whole file up to MaxMessageBytes. Both go
 * through parse, which first runs tooDeep over the raw text, so that text with more than
 * MaxContainers multiparts or attached messages never reaches the recursive parser. A message is
 * named by maildirMessageId, a GUID-shaped digest of its file name, and findMaildirMessage finds
 * it again by recomputing that digest for each file in new and cur.
 */
#include "MaildirMessages.h"

#include "PasswordHash.h"
#include "ServiceDispatch.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <fstream>
#include <limits>
#include <mutex>
#include <string_view>
#include <sys/stat.h>

namespace telvaris::service {

namespace {

void initialiseGmime()
{
    // g_mime_init runs once per process, on whichever thread parses first.
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

constexpr size_t MaxHeaderBytes = 64 * 1024;
constexpr size_t MaxContainers = 64;

// At most `most` bytes from the start of the file; nothing when it is larger than `whole`
// (its size is asked of the file system, so a huge file is never read to find that out).
std::string readFile(const std::string& path, size_t most, size_t whole = std::numeric_limits<size_t>::max())
{
    // A missing file, a non-regular file or one over `whole` bytes gives an empty string, which
    // parse treats as no message.
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || size_t(status.st_size) > whole)
        return {};
    std::ifstream file(path, std::ios::binary);
    std::string text(std::min(size_t(status.st_size), most), '\0');
    file.read(text.data(), std::streamsize(text.size()));
    // Trimmed to what was actually read, in case the file shrank after stat.
    text.resize(size_t(file.gcount()));
    return text;
}

// The header block of a message: up to its first empty line, or its last whole line within
// the bytes read.
std::string headerBlock(std::string text)
{
    // npos is the largest size_t, so min picks whichever separator comes first, or npos when there
    // is neither. Example: "A: b\nC: d\n\nbody" finds the pair at 9 and keeps "A: b\nC: d\n".
    const size_t blank = std::min(text.find("\n\n"), text.find("\n\r\n"));
    if (blank != std::string::npos)
        text.resize(blank + 1);
    else if (const size_t last = text.rfind('\n'); last != std::string::npos)
        text.resize(last + 1);
    // The added CRLF is the empty line that ends the headers, so the parser stops there even when
    // the block was cut short.
    return text + "\r\n";
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size()
           && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
                  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
              });
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

enum class Entity { Leaf, Multipart, Message };

// What a Content-Type value makes of its entity, and a multipart's boundary.
Entity entityOf(std::string_view contentType, std::string* boundary)
{
    const std::string_view type = trimmed(contentType.substr(0, contentType.find(';')));
    // Counted as the parser might take it: whatever follows could be a message's headers.
    if (startsWithNoCase(type, "message/"))
        return Entity::Message;
    if (!startsWithNoCase(type, "multipart/"))
        return Entity::Leaf;
    for (size_t at = contentType.find(';'); at != std::string_view::npos; at = contentType.find(';', at + 1)) {
        const std::string_view parameter = trimmed(contentType.substr(at + 1));
        if (!startsWithNoCase(parameter, "boundary="))
            continue;
        // Skips the nine characters of "boundary="; a quoted value runs to the next quote, a bare
        // one to the next semicolon, space or tab.
        std::string_view value = parameter.substr(9);
        if (!value.empty() && value.front() == '"') {
            value.remove_prefix(1);
            value = value.substr(0, value.find('"'));
        } else {
            value = value.substr(0, value.find_first_of("; \t"));
        }
        boundary->assign(value);
        // A multipart without a usable boundary counts as a leaf, since no part line could be
        // matched to it.
        return boundary->empty() ? Entity::Leaf : Entity::Multipart;
    }
    return Entity::Leaf;
}

// The parser recurses once per container it meets (a multipart with its boundary, an attached
// message), so they are counted as it finds them: headers read part by part, boundaries
// followed. The same words in a text or a subject count for nothing.
bool tooDeep(std::string_view raw)
{
    std::vector<std::string> boundaries; // of the multiparts around the line being read
    bool inHeaders = true;
    bool inContentType = false;
    std::string contentType;
    size_t containers = 0;
    // Reads line by line; while inHeaders holds, the entity's Content-Type and its folded lines
    // are collected until the empty line that ends the block.
    for (size_t at = 0; at < raw.size();) {
        const size_t end = std::min(raw.find('\n', at), raw.size());
        std::string_view line = raw.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() > 2 && line[0] == '-' && line[1] == '-') {
            // "--boundary" opens a part, "--boundary--" closes the multipart; the innermost first.
            const std::string_view marker = line.substr(2);
            // Gives what follows the boundary of `level`, or "?" when the line does not start with
            // it, so a level that does not match never looks like an opening or a closing.
            const auto rest = [&](size_t level) {
                const std::string& boundary = boundaries[level - 1];
                return marker.substr(0, boundary.size()) == boundary ? trimmed(marker.substr(boundary.size()))
                                                                     : std::string_view("?");
            };
            size_t level = boundaries.size();
            // The search runs from the innermost boundary outwards; a line that matches none falls
            // through as ordinary text.
            while (level > 0 && !rest(level).empty() && rest(level) != "--")
                --level;
            if (level > 0) {
                const bool closing = rest(level) == "--";
                // Opening a part at `level` drops every boundary inside it, and closing drops its
                // own as well; the text after a closing is body of the outer part.
                boundaries.resize(closing ? level - 1 : level);
                inHeaders = !closing;
                inContentType = false;
                contentType.clear();
                continue;
            }
        }
        if (!inHeaders)
            continue;
        if (!line.empty()) {
            if (line[0] == ' ' || line[0] == '\t') {
                if (inContentType)
                    contentType.append(line);
            } else {
                inContentType = startsWithNoCase(line, "content-type:");
                if (inContentType)
                    contentType.assign(line.substr(13));
            }
            continue;
        }
        std::string boundary;
        const Entity entity = entityOf(contentType, &boundary);
        if (entity != Entity::Leaf && ++containers > MaxContainers)
            return true;
        if (entity == Entity::Multipart)
            boundaries.push_back(boundary);
        // An attached message's own headers follow at once.
        inHeaders = entity == Entity::Message;
        inContentType = false;
        contentType.clear();
    }
    return false;
}

// Owns the parsed message and releases it when it goes out of scope, so every return path frees
// it.
struct Parsed {
    GMimeMessage* message = nullptr;
    ~Parsed()
    {
        if (message)
            g_object_unref(message);
    }
};

void parse(const std::string& raw, Parsed& parsed)
{
    initialiseGmime();
    // An empty text or one with too many containers leaves parsed.message null.
    if (raw.empty() || tooDeep(raw))
        return;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.data(), raw.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    parsed.message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
}

// Takes a g_malloc'd string, copies it and frees it; a null pointer becomes an empty string.
std::string owned(char* text)
{
    std::string copy = text ? text : "";
    g_free(text);
    return copy;
}

std::string sender(GMimeMessage* message)
{
    InternetAddressList* from = g_mime_message_get_from(message);
    // FALSE asks for the address list in display form rather than header-encoded.
    return from ? owned(internet_address_list_to_string(from, nullptr, FALSE)) : std::string();
}

std::string dateOf(GMimeMessage* message)
{
    GDateTime* date = g_mime_message_get_date(message);
    return date ? owned(g_date_time_format(date, "%Y-%m-%d %H:%M")) : std::string();
}

std::string oneLine(std::string text)
{
    for (char& c : text) {
        // Control bytes and DEL become spaces, so no header can break the one-line listing entry;
        // bytes from 0x80 up stay, which keeps UTF-8 intact.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    }
    return text;
}

struct PageParts {
    std::string text;
    std::string pictures;
    size_t pictureBytes = 0;
};

void addPart(GMimeObject*, GMimeObject* part, gpointer data)
{
    auto& parts = *static_cast<PageParts*>(data);
    // Containers are skipped; only leaf parts add to the page.
    if (!GMIME_IS_PART(part))
        return;
    GMimeContentType* type = g_mime_object_get_content_type(part);
    // Inline text/plain is escaped into a pre block; text/plain attachments and other text types
    // reach the image check and are dropped.
    if (GMIME_IS_TEXT_PART(part) && g_mime_content_type_is_type(type, "text", "plain")
        && !g_mime_part_is_attachment(GMIME_PART(part))) {
        parts.text += "<pre>" + htmlEscape(owned(g_mime_text_part_get_text(GMIME_TEXT_PART(part)))) + "</pre>\r\n";
        return;
    }
    const std::string mimeType = owned(g_mime_content_type_get_mime_type(type));
    if (mimeType != "image/jpeg" && mimeType != "image/png" && mimeType != "image/gif")
        return;
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
    if (!content)
        return;
    GMimeStream* decoded = g_mime_stream_mem_new();
    // Writing through the data wrapper undoes the transfer encoding, so the bytes are the picture
    // itself.
    g_mime_data_wrapper_write_to_stream(content, decoded);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(decoded));
    // Pictures go inline, so the page needs no second request that would need the password again.
    if (bytes && bytes->len > 0 && parts.pictureBytes + bytes->len <= MaxMessageBytes) {
        // Reached only while the running total stays within MaxMessageBytes; a picture that would
        // pass it is left out, though a later, smaller one may still fit.
        parts.pictureBytes += bytes->len;
        parts.pictures += "<p><img style=\"max-width:100%\" alt=\"\" src=\"data:" + mimeType + ";base64,"
                          + owned(g_base64_encode(bytes->data, bytes->len)) + "\"></p>\r\n";
    }
    g_object_unref(decoded);
}

void listFolder(const std::string& folder, std::vector<std::pair<std::string, time_t>>& files)
{
    DIR* directory = opendir(folder.c_str());
    if (!directory)
        return;
    while (const dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        // Names starting with a dot, "." and ".." among them, are skipped, and stat admits only
        // regular files, following links.
        if (name.empty() || name[0] == '.')
            continue;
        const std::string path = folder + "/" + name;
        struct stat status {};
        if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            files.emplace_back(path, status.st_mtime);
    }
    closedir(directory);
}

} // namespace

std::string maildirMessageId(const std::string& fileName)
{
    // Only the part before ':' is hashed, so the id stays the same when the Maildir info suffix
    // changes, as when a message moves from new to cur.
    const std::string hex = tokenDigest(fileName.substr(0, fileName.find(':')));
    std::string id;
    // The first 32 digest characters take the 8-4-4-4-12 GUID layout, 36 characters in all.
    for (size_t i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            id += '-';
        const char c = hex[i];
        id += (c >= 'a' && c <= 'f') ? char(c - 'a' + 'A') : c;
    }
    return id;
}

std::vector<MaildirEntry> listMaildir(const std::string& folder, size_t most)
{
    std::vector<std::pair<std::string, time_t>> files;
    listFolder(folder + "/new", files);
    listFolder(folder + "/cur", files);
    // Newest first, so that the limit leaves out the oldest. A Maildir name begins with its
    // delivery time, which orders the messages of one second.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        const std::string_view nameA = std::string_view(a.first).substr(a.first.rfind('/') + 1);
        const std::string_view nameB = std::string_view(b.first).substr(b.first.rfind('/') + 1);
        return a.second != b.second ? a.second > b.second : nameA > nameB;
    });
    // Example: with most at 5000 and 6000 files, the 1000 with the oldest times are left out.
    if (files.size() > most)
        files.resize(most);
    std::vector<MaildirEntry> entries;
    for (const auto& [path, time] : files) {
        MaildirEntry entry;
        entry.path = path;
        entry.id = maildirMessageId(path.substr(path.rfind('/') + 1));
        // The headers alone say what the line shows, whatever the size of the message.
        Parsed parsed;
        // MaxHeaderBytes bounds each file read, and headerBlock closes the headers for the parser.
        parse(headerBlock(readFile(path, MaxHeaderBytes)), parsed);
        if (parsed.message) {
            const char* subject = g_mime_message_get_subject(parsed.message);
            // Date, sender and subject are joined by two spaces; a file that does not parse shows
            // its file name instead.
            entry.display = oneLine(dateOf(parsed.message) + "  " + sender(parsed.message) + "  " + (subject ? subject : ""));
        } else {
            entry.display = oneLine(path.substr(path.rfind('/') + 1));
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string findMaildirMessage(const std::string& folder, const std::string& id)
{
    std::vector<std::pair<std::string, time_t>> files;
    listFolder(folder + "/new", files);
    listFolder(folder + "/cur", files);
    // A linear scan that recomputes each file's id; the first match is returned, or an empty
    // string when none matches.
    for (const auto& file : files) {
        if (maildirMessageId(file.first.substr(file.first.rfind('/') + 1)) == id)
            return file.first;
    }
    return {};
}

std::string messageViewPage(const std::string& path)
{
    Parsed parsed;
    // A file larger than MaxMessageBytes is not read at all and shows as unreadable.
    parse(readFile(path, MaxMessageBytes, MaxMessageBytes), parsed);
    std::string body = "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>Telvaris</title>"
                       "<style>body{font-family:sans-serif}pre{white-space:pre-wrap}</style></head><body>\r\n";
    if (!parsed.message)
        return body + "<p>This message cannot be read.</p>\r\n</body></html>\r\n";
    const char* subject = g_mime_message_get_subject(parsed.message);
    body += "<h2>" + htmlEscape(subject ? subject : "") + "</h2>\r\n<p>" + htmlEscape(sender(parsed.message)) + "<br>"
            + htmlEscape(dateOf(parsed.message)) + "</p>\r\n";
    PageParts parts;
    g_mime_message_foreach(parsed.message, addPart, &parts);
    // All text parts come first and all pictures after them, whatever their order in the message.
    return body + parts.text + parts.pictures + "</body></html>\r\n";
}

} // namespace telvaris::service
