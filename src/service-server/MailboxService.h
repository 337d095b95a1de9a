#pragma once
// The service mailboxes: each account's Maildir under the data folder, filled by the
// host's mail server or any delivery agent. "FETCH LIST OF OBJECTS" with "MailSMTP" lists a
// folder chosen by its fixed English name; "ACT UID", opened in the browser, shows one
// message to its owner only, who proves it with the account's password (HTTP Basic over
// TLS), since the address carries no password. Thread-safe.

#include "AccountService.h"
#include "AlbumService.h"
#include "AlbumStore.h"
#include "ServiceDispatch.h"

#include <optional>
#include <string>

namespace telvaris::service {

// The Maildir folder below an account's mailbox for a folder name of the client's fixed
// list: "Arrived" is the mailbox itself, where mail is delivered; the others are Maildir++
// folders. Nothing for any other name.
std::optional<std::string> maildirFolderOf(std::string_view mailboxName);

class MailboxService {
public:
    // `maildirs`: the folder that holds one Maildir per account, named by its plain name.
    MailboxService(AccountService& accounts, AlbumStore& store, std::string maildirs, size_t mostMessages = 5000);

    // Also takes "FETCH LIST OF OBJECTS" without "MailSMTP" to `albums`.
    void registerActions(ServiceDispatch& dispatch, AlbumService& albums);

    ServiceAnswer list(const ServiceCall& call);
    ServiceAnswer view(const ServiceCall& call);

    // The account's Maildir; nothing while its folder is held (see Account::folder).
    std::optional<std::string> mailboxOf(const Account& account);

private:
    AccountService& m_accounts;
    AlbumStore& m_store;
    std::string m_maildirs;
    size_t m_mostMessages;
};

} // namespace telvaris::service
