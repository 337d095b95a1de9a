/*
 * Answers the two mail requests against each account's Maildir. The listing authenticates with the
 * user name and password carried in the call's parameters, and the message page authenticates with
 * an HTTP Basic header. Both reach the account's Maildir through mailboxOf, which refuses folder
 * names that could leave the maildirs folder, then leave the file work to the MaildirMessages
 * functions. Client folder names reach the file system only through the fixed table in
 * maildirFolderOf.
 */
#include "MailboxService.h"

#include "MaildirMessages.h"

#include <sodium.h>

#include <array>
#include <utility>

namespace telvaris::service {

namespace {

ServiceAnswer askForPassword()
{
    // The same 401 with a Basic challenge answers a missing header, wrong credentials and another
    // user's mailbox alike.
    ServiceAnswer answer = errorAnswer(401, "Log in with your Telvaris user name and password.");
    answer.headers.emplace_back("WWW-Authenticate", "Basic realm=\"Telvaris\", charset=\"UTF-8\"");
    return answer;
}

// "Basic " + base64(user ":" password); nothing when it is not that.
std::optional<std::pair<std::string, std::string>> basicCredentials(const std::string& header)
{
    const std::string scheme = "Basic ";
    // A header over 4096 bytes is refused before any decoding.
    if (header.size() <= scheme.size() || header.size() > 4096 || header.compare(0, scheme.size(), scheme) != 0)
        return std::nullopt;
    const std::string encoded = header.substr(scheme.size());
    // Base64 decodes to fewer bytes than it has characters, so a buffer of the encoded size
    // suffices; length then gives the real size.
    std::string decoded(encoded.size(), '\0');
    size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), encoded.data(), encoded.size(),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL)
        != 0)
        return std::nullopt;
    decoded.resize(length);
    // Split at the first colon, so the password may itself contain colons.
    const size_t colon = decoded.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    return std::make_pair(decoded.substr(0, colon), decoded.substr(colon + 1));
}

} // namespace

std::optional<std::string> maildirFolderOf(std::string_view mailboxName)
{
    static const std::array<std::pair<std::string_view, std::string_view>, 6> folders = {{
            {"Arrived", ""},
            {"Inbox", "/.Inbox"},
            {"Outbox", "/.Outbox"},
            {"Sent Items", "/.Sent"},
            {"Spam", "/.Junk"},
            {"Deleted", "/.Trash"},
    }};
    for (const auto& [name, folder] : folders) {
        if (name == mailboxName)
            return std::string(folder);
    }
    return std::nullopt;
}

MailboxService::MailboxService(AccountService& accounts, AlbumStore& store, std::string maildirs, size_t mostMessages)
    : m_accounts(accounts), m_store(store), m_maildirs(std::move(maildirs)), m_mostMessages(mostMessages)
{
}

void MailboxService::registerActions(ServiceDispatch& dispatch, AlbumService& albums)
{
    dispatch.add("FETCH LIST OF OBJECTS", [this, &albums](const ServiceCall& call) {
        // Only "MailSMTP" in parameter 5 selects the mail listing; every other value goes to the
        // album listing.
        return call.parameters[5] == "MailSMTP" ? list(call) : albums.albumContents(call);
    });
    dispatch.add("ACT UID", [this](const ServiceCall& call) { return view(call); });
}

std::optional<std::string> MailboxService::mailboxOf(const Account& account)
{
    const std::string& folder = account.folder;
    // An empty, "." or ".." name, or one holding a slash or backslash, would not stay one level
    // below m_maildirs.
    if (folder.empty() || folder == "." || folder == ".." || folder.find_first_of("/\\") != std::string::npos)
        return std::nullopt;
    return m_maildirs + "/" + folder;
}

ServiceAnswer MailboxService::list(const ServiceCall& call)
{
    // Parameters 2 and 3 go to verify as user name and password; parameter 6 names the folder.
    const std::optional<Account> account = m_accounts.verify(call.parameters[2], call.parameters[3], call.clientAddress);
    if (!account)
        return m_accounts.refusedLogin(call.parameters[2], call.clientAddress);
    const std::optional<std::string> folder = maildirFolderOf(call.parameters[6]);
    if (!folder)
        return errorAnswer(404, "There is no such mail folder.");
    const std::optional<std::string> mailbox = mailboxOf(*account);
    if (!mailbox)
        return errorAnswer(409, "The mailbox is held until the administrator settles which account its name belongs to.");
    std::vector<std::pair<std::string, std::string>> items;
    // listMaildir caps the reply at m_mostMessages, dropping the oldest; each record uses the
    // message id as both its object and its content.
    for (const MaildirEntry& message : listMaildir(*mailbox + *folder, m_mostMessages))
        items.emplace_back(objectRecord("MAIL", message.id, message.id), message.display);
    ServiceAnswer answer;
    answer.body = listReply(items);
    return answer;
}

ServiceAnswer MailboxService::view(const ServiceCall& call)
{
    const auto credentials = basicCredentials(call.authorization);
    if (!credentials)
        return askForPassword();
    const std::optional<Account> account = m_accounts.verify(credentials->first, credentials->second, call.clientAddress);
    // The address names the mailbox; only its owner's password opens it.
    if (!account || account->folder.empty() || account->folder != call.parameters[2])
        return askForPassword();
    const std::optional<std::string> mailbox = mailboxOf(*account);
    const std::string& id = call.parameters[11];
    // Ids made by maildirMessageId are 36 characters long, so any other length cannot match and
    // goes straight to the 404.
    if (mailbox && id.size() == 36) {
        // Each name is in maildirFolderOf's table, so the dereference always has a value; the
        // folders are searched in this order and the first match is shown.
        for (const std::string_view name : {"Arrived", "Inbox", "Outbox", "Sent Items", "Spam", "Deleted"}) {
            const std::string path = findMaildirMessage(*mailbox + *maildirFolderOf(name), id);
            if (!path.empty()) {
                ServiceAnswer answer;
                answer.body = messageViewPage(path);
                // Blocks scripts and every outside load, allowing only data: images and inline
                // styles, which is what messageViewPage emits.
                answer.headers.emplace_back("Content-Security-Policy",
                                            "default-src 'none'; img-src data:; style-src 'unsafe-inline'");
                return answer;
            }
        }
    }
    return errorAnswer(404, "There is no such message.");
}

} // namespace telvaris::service
