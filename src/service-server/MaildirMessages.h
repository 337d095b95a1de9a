#pragma once
// The messages of a Maildir folder as the service shows them: a list line per message and
// a page with a message's text and its pictures. Files are only read, never renamed.
// A list line reads only the message's headers. Messages larger than the limit, or with more
// containers than a reader should follow, are shown as unreadable. Plain C++ over GMime (no
// Qt here); any thread.

#include <cstddef>
#include <string>
#include <vector>

namespace telvaris::service {

struct MaildirEntry {
    std::string id;      // 36 characters, from the file's unique name, stable across renames
    std::string path;
    std::string display; // date, sender and subject
};

constexpr size_t MaxMessageBytes = 32 * 1024 * 1024;

// The files of `folder`/new and `folder`/cur, newest first; the `most` newest of them.
std::vector<MaildirEntry> listMaildir(const std::string& folder, size_t most);
// The path of the message `id` in `folder`/new or `folder`/cur; empty when there is none.
std::string findMaildirMessage(const std::string& folder, const std::string& id);
// The identifier of a Maildir file name: a digest of the part before ":".
std::string maildirMessageId(const std::string& fileName);
// A whole HTML page: sender, subject, date, the plain text parts and the pictures inline.
std::string messageViewPage(const std::string& path);

} // namespace telvaris::service
