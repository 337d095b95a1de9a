#include "MaildirMessages.h"

#include "PasswordHash.h"
#include "ServiceDispatch.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sys/stat.h>

namespace telvaris::service {

namespace {

void initialiseGmime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The parser recurses once per nested container: a message that declares too many is not
// taken apart at all.
bool tooDeep(const std::string& raw)
{
    size_t containers = 0;
    std::string lower(raw.size(), '\0');
    std::transform(raw.begin(), raw.end(), lower.begin(), [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); });
    for (size_t at = lower.find("multipart/"); at != std::string::npos; at = lower.find("multipart/", at + 1)) {
        if (++containers > 64)
            return true;
    }
    return false;
}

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
    if (raw.empty() || raw.size() > MaxMessageBytes || tooDeep(raw))
        return;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.data(), raw.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    parsed.message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
}

std::string owned(char* text)
{
    std::string copy = text ? text : "";
    g_free(text);
    return copy;
}

std::string sender(GMimeMessage* message)
{
    InternetAddressList* from = g_mime_message_get_from(message);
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
    if (!GMIME_IS_PART(part))
        return;
    GMimeContentType* type = g_mime_object_get_content_type(part);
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
    g_mime_data_wrapper_write_to_stream(content, decoded);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(decoded));
    // Pictures go inline, so the page needs no second request that would need the password again.
    if (bytes && bytes->len > 0 && parts.pictureBytes + bytes->len <= MaxMessageBytes) {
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
    const std::string hex = tokenDigest(fileName.substr(0, fileName.find(':')));
    std::string id;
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
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    if (files.size() > most)
        files.resize(most);
    std::vector<MaildirEntry> entries;
    for (const auto& [path, time] : files) {
        MaildirEntry entry;
        entry.path = path;
        entry.id = maildirMessageId(path.substr(path.rfind('/') + 1));
        Parsed parsed;
        parse(readFile(path), parsed);
        if (parsed.message) {
            const char* subject = g_mime_message_get_subject(parsed.message);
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
    for (const auto& file : files) {
        if (maildirMessageId(file.first.substr(file.first.rfind('/') + 1)) == id)
            return file.first;
    }
    return {};
}

std::string messageViewPage(const std::string& path)
{
    Parsed parsed;
    parse(readFile(path), parsed);
    std::string body = "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>Telvaris</title>"
                       "<style>body{font-family:sans-serif}pre{white-space:pre-wrap}</style></head><body>\r\n";
    if (!parsed.message)
        return body + "<p>This message cannot be read.</p>\r\n</body></html>\r\n";
    const char* subject = g_mime_message_get_subject(parsed.message);
    body += "<h2>" + htmlEscape(subject ? subject : "") + "</h2>\r\n<p>" + htmlEscape(sender(parsed.message)) + "<br>"
            + htmlEscape(dateOf(parsed.message)) + "</p>\r\n";
    PageParts parts;
    g_mime_message_foreach(parsed.message, addPart, &parts);
    return body + parts.text + parts.pictures + "</body></html>\r\n";
}

} // namespace telvaris::service
