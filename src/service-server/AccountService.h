#pragma once
// The account requests: LOGIN, "Exists Telvaris", "Create user", "Send Password by Mail"
// and CHANGEPASSWORD, and the one-time reset link that the mail carries. Replies hold the
// words the client looks for ("Login failed", "ALREADY TAKEN.", "FAILED", "NO EMAIL",
// "NO PASSWORD", the text between the body line and the first <BR>) and never echo a name
// or a password. Wrong passwords are slowed per account and per client address, new
// accounts per address and reset mails per account; a refusal says how long to wait.
// Thread-safe.

#include "AccountStore.h"
#include "LoginThrottle.h"
#include "RateLimit.h"
#include "ServiceDispatch.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace telvaris::service {

struct MailMessage {
    std::string to;
    std::string subject;
    std::string body;
};
// Sends a message; false with `error` set when the relay did not take it.
using MailSender = std::function<bool(const MailMessage& message, std::string* error)>;

struct AccountOptions {
    std::string publicUrl;                        // where the reset link points, e.g. "https://host:8443"
    std::chrono::seconds resetLifetime{3600};
    LoginThrottle::Policy throttle = defaultThrottle();
    RateLimit::Policy newAccounts{10, std::chrono::hours(1)}; // per client address
    RateLimit::Policy resetMails{3, std::chrono::hours(1)};   // per account
    std::function<std::int64_t()> now;            // seconds since the epoch; the system clock when empty

    static LoginThrottle::Policy defaultThrottle()
    {
        LoginThrottle::Policy policy;
        policy.freeFailures = 5;
        policy.firstPause = std::chrono::seconds(20); // what the client tells the user to wait
        policy.longestPause = std::chrono::minutes(10);
        policy.memory = std::chrono::hours(1);
        return policy;
    }
};

// 3 to 64 characters of UTF-8 text, no blank at either end, none of the characters that a
// page, a mail address or a path would read otherwise.
bool isValidAccountName(std::string_view name);
// One '@' between non-empty parts, no blanks, controls or address punctuation, at most 254 bytes.
bool isValidEmail(std::string_view email);
constexpr size_t MaxPasswordBytes = 1024;

class AccountService {
public:
    AccountService(AccountStore& store, MailSender sendMail, AccountOptions options);

    void registerActions(ServiceDispatch& dispatch);
    // Before the first request: the port may be known only once the server listens.
    void setPublicUrl(std::string url) { m_options.publicUrl = std::move(url); }

    ServiceAnswer login(const ServiceCall& call);
    ServiceAnswer exists(const ServiceCall& call);
    ServiceAnswer createUser(const ServiceCall& call);
    ServiceAnswer sendPasswordByMail(const ServiceCall& call);
    ServiceAnswer changePassword(const ServiceCall& call);

    // The reset link's page: a form for the new password when `token` is still good.
    ServiceAnswer resetForm(const std::string& token);
    ServiceAnswer resetPassword(const std::string& token, const std::string& password, const std::string& confirmation);

    // The account when `password` is its password, for the other services' requests, which
    // all carry the password again. A password verified once is remembered for a few
    // minutes as a keyed digest in memory, so an album of two hundred uploads does not
    // cost two hundred slow hashes; a changed password forgets it at once.
    std::optional<Account> verify(const std::string& name, const std::string& password, const std::string& address);
    // What a request whose password did not fit gets: "Login failed", and while the account
    // or the address is held back, how long that lasts.
    ServiceAnswer refusedLogin(const std::string& name, const std::string& address, int status = 403) const;

    // The key of the account whose mailbox and web pages are served under `folder`.
    std::optional<std::string> ownerOfFolder(const std::string& folder) { return m_store.ownerOfFolder(folder); }

private:
    // The account when `password` is its password and neither the account nor the address
    // is held back by earlier failures.
    std::optional<Account> authenticate(const std::string& name, const std::string& password,
                                        const std::string& address);
    // Waits until the attempt may be weighed without passing what the throttles allow with
    // the attempts already being weighed; false when it is held back.
    bool beginAttempt(const std::string& key, const std::string& address);
    void endAttempt(const std::string& key, const std::string& address, bool succeeded);
    std::int64_t now() const;

    AccountStore& m_store;
    MailSender m_sendMail;
    AccountOptions m_options;
    LoginThrottle m_byAccount;
    LoginThrottle m_byAddress;
    std::mutex m_attemptsMutex;
    std::condition_variable m_attemptEnded;
    std::map<std::string, int> m_weighingByAccount; // passwords being weighed now
    std::map<std::string, int> m_weighingByAddress;
    RateLimit m_newAccounts;
    RateLimit m_resetMails;

    struct Verified {
        std::string digest;
        std::int64_t until = 0;
        Account account;
    };
    std::string verifiedDigest(const std::string& key, const std::string& password) const;
    void forgetVerified(const std::string& name);
    std::mutex m_verifiedMutex;
    std::map<std::string, Verified> m_verified; // by account key
    std::string m_verifiedKey;                  // random, made at start
};

} // namespace telvaris::service
