/*
 * Answers the account actions that a ServiceDispatch routes here, and the reset link's page and
 * form, with accounts read and written through an AccountStore. Every password check goes through
 * authenticate, which takes a place with beginAttempt before the slow verifyPassword and reports
 * the outcome with endAttempt, so the per-account and per-address LoginThrottles count each
 * failure even when guesses arrive together. verify adds a five-minute cache of keyed digests on
 * top of that, and it is dropped whenever a password changes. Account creation and reset mails
 * pass RateLimit::take. Reset tokens are stored only as digests with an expiry and are consumed by
 * resetPassword. Two mutexes guard the shared state: m_attemptsMutex for the throttles and the
 * in-progress maps, and m_verifiedMutex for the cache.
 */
#include "AccountService.h"

#include "PasswordHash.h"

#include <sodium.h>

#include <algorithm>
#include <ctime>

namespace telvaris::service {

namespace {

const char LoginFailed[] = "Login failed";
// createUser answers with these words in two cases: when isTaken reports the name, and when create
// reports Taken because another request stored the same name between that check and the create.
const char NameTaken[] = "FAILED: that name, or one that differs from it only in accents, is already taken.";

// Puts messagePage's text in the body; the answer's other fields keep their defaults.
ServiceAnswer page(std::string_view message)
{
    ServiceAnswer answer;
    answer.body = messagePage(message);
    return answer;
}

// "40 seconds", "10 minutes": never "0", since the client waits before it asks again.
std::string waitText(std::chrono::seconds wait)
{
    const long long seconds = std::max<long long>(1, wait.count());
    if (seconds < 120)
        return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
    // Rounds up to whole minutes, so the stated wait is never shorter than the real one. For
    // example, 121 s gives (121+59)/60 = 3 minutes, while 119 s stays "119 seconds".
    return std::to_string((seconds + 59) / 60) + " minutes";
}

int weighing(const std::map<std::string, int>& attempts, const std::string& key)
{
    const auto found = attempts.find(key);
    // The number of attempts for `key` being weighed now; a missing key means none.
    return found == attempts.end() ? 0 : found->second;
}

void ended(std::map<std::string, int>& attempts, const std::string& key)
{
    const auto found = attempts.find(key);
    // The entry is erased when it reaches zero, so the maps only hold keys with attempts in
    // progress.
    if (found != attempts.end() && --found->second <= 0)
        attempts.erase(found);
}

bool isHexToken(std::string_view token)
{
    // Only exactly 64 lowercase hex characters pass; uppercase letters fail.
    if (token.size() != 64)
        return false;
    for (const char c : token) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::string resetFormPage(const std::string& token, std::string_view note)
{
    // The token is sent back as a hidden field, so the POST to /reset carries it. An empty note
    // adds no paragraph.
    return "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>Telvaris</title></head><body>\r\n"
           "<h1>Telvaris</h1>\r\n"
           + (note.empty() ? std::string() : "<p><b>" + htmlEscape(note) + "</b></p>\r\n")
           + "<form method=\"post\" action=\"/reset\" accept-charset=\"utf-8\">\r\n"
             "<input type=\"hidden\" name=\"token\" value=\"" + htmlEscape(token) + "\">\r\n"
             "<p><label>New password / Nova senha<br><input type=\"password\" name=\"password\"></label></p>\r\n"
             "<p><label>Confirm password / Confirme a senha<br><input type=\"password\" name=\"confirmation\"></label></p>\r\n"
             "<p><input type=\"submit\" value=\"Change password / Mudar a senha\"></p>\r\n"
             "</form></body></html>\r\n";
}

} // namespace

bool isValidAccountName(std::string_view name)
{
    // The byte cap is checked before the code points are counted, and UTF-8 validity before
    // utf8CodePoints. A 64-code-point name made only of 4-byte characters is exactly 256 bytes, so
    // the cap never rejects a name the range allows.
    if (name.empty() || name.size() > 256 || !isValidUtf8(name) || name.front() == ' ' || name.back() == ' ')
        return false;
    const size_t length = utf8CodePoints(name);
    // The length counts code points, not bytes: "José" is 4 code points and 5 bytes and passes,
    // while "ab" fails.
    if (length < 3 || length > 64)
        return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes are tested one at a time. Every forbidden character is ASCII, so the bytes of
        // multi-byte characters (0x80 and above) never match one.
        if (byte < 0x20 || byte == 0x7F)
            return false;
        if (std::string_view("<>&\"'/\\@:;?#%*|`").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

bool isValidEmail(std::string_view email)
{
    const size_t at = email.find('@');
    // at == 0 rejects "@host", at + 1 >= size rejects "user@", and a second '@' after the first
    // rejects the whole address.
    if (email.size() > 254 || at == std::string_view::npos || at == 0 || at + 1 >= email.size()
        || email.find('@', at + 1) != std::string_view::npos)
        return false;
    for (const char c : email) {
        const auto byte = static_cast<unsigned char>(c);
        // byte <= 0x20 covers the space along with the controls. Non-ASCII bytes pass.
        if (byte <= 0x20 || byte == 0x7F || std::string_view("<>(),;:\"[]\\").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

// The throttles and limits are built from m_options.throttle and its siblings. This relies on
// m_options being declared before them in the class. m_verifiedKey is drawn anew at each start.
AccountService::AccountService(AccountStore& store, MailSender sendMail, AccountOptions options)
    : m_store(store), m_sendMail(std::move(sendMail)), m_options(std::move(options)),
      m_byAccount(m_options.throttle), m_byAddress(m_options.throttle), m_newAccounts(m_options.newAccounts),
      m_resetMails(m_options.resetMails), m_verifiedKey(randomToken(32))
{
}

// BLAKE2b keyed with 32 bytes of m_verifiedKey. The NUL after the key keeps the pairs apart: key
// "ab" with password "c" hashes "ab\0c", and key "a" with password "bc" hashes "a\0bc". The digest
// is returned as 32 raw bytes.
std::string AccountService::verifiedDigest(const std::string& key, const std::string& password) const
{
    unsigned char digest[32];
    crypto_generichash_state state;
    crypto_generichash_init(&state, reinterpret_cast<const unsigned char*>(m_verifiedKey.data()), 32, sizeof digest);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size() + 1); // with its NUL
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(password.data()), password.size());
    crypto_generichash_final(&state, digest, sizeof digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

void AccountService::forgetVerified(const std::string& name)
{
    std::lock_guard lock(m_verifiedMutex);
    // The entry is erased by account key, so a cached password for that account stops matching at
    // once.
    m_verified.erase(accountKey(name));
}

std::optional<Account> AccountService::verify(const std::string& name, const std::string& password,
                                               const std::string& address)
{
    constexpr std::int64_t RememberedSeconds = 300;
    if (name.empty() || password.empty() || password.size() > MaxPasswordBytes)
        return std::nullopt;
    const std::string key = accountKey(name);
    const std::string digest = verifiedDigest(key, password);
    const std::int64_t time = now();
    {
        std::lock_guard lock(m_verifiedMutex);
        const auto found = m_verified.find(key);
        // A hit needs an entry that has not expired and a digest that matches in constant time. It
        // then returns without calling authenticate, so neither the throttles nor the store are
        // consulted. A wrong password misses and goes through authenticate, which counts it.
        if (found != m_verified.end() && found->second.until > time
            && sodium_memcmp(found->second.digest.data(), digest.data(), digest.size()) == 0)
            return found->second.account;
    }
    std::optional<Account> account = authenticate(name, password, address);
    if (account) {
        std::lock_guard lock(m_verifiedMutex);
        // Clearing everything past 10000 entries bounds memory; afterwards each account pays one
        // slow hash again.
        if (m_verified.size() > 10000)
            m_verified.clear();
        // Each success replaces the entry and moves its end to 300 s from now.
        m_verified[key] = {digest, time + RememberedSeconds, *account};
    }
    return account;
}

void AccountService::registerActions(ServiceDispatch& dispatch)
{
    // The lambdas capture `this`, so the service must outlive the dispatch's use of them.
    dispatch.add("LOGIN", [this](const ServiceCall& call) { return login(call); });
    dispatch.add("Exists Telvaris", [this](const ServiceCall& call) { return exists(call); });
    dispatch.add("Create user", [this](const ServiceCall& call) { return createUser(call); });
    dispatch.add("Send Password by Mail", [this](const ServiceCall& call) { return sendPasswordByMail(call); });
    dispatch.add("CHANGEPASSWORD", [this](const ServiceCall& call) { return changePassword(call); });
}

std::int64_t AccountService::now() const
{
    return m_options.now ? m_options.now() : std::int64_t(std::time(nullptr));
}

bool AccountService::beginAttempt(const std::string& key, const std::string& address)
{
    // Guesses sent at once must not all be weighed before the first failure is counted: an
    // attempt takes its place first, and waits while as many as the throttles still allow
    // are being weighed. Bounded, so a slow hash cannot hold a request for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::unique_lock lock(m_attemptsMutex);
    for (;;) {
        // The clock is read on every pass because time spent waiting may end a pause or change the
        // tries left.
        const auto clock = LoginThrottle::Clock::now();
        const int accountTries = m_byAccount.triesLeft(key, clock);
        const int addressTries = m_byAddress.triesLeft(address, clock);
        // With no tries left the attempt is refused at once rather than queued.
        if (accountTries == 0 || addressTries == 0)
            return false;
        // If the account has 2 tries left and 1 attempt is being weighed, this one is admitted. A
        // third waits until one ends, then reads triesLeft again, which after a failure may have
        // dropped.
        if (weighing(m_weighingByAccount, key) < accountTries && weighing(m_weighingByAddress, address) < addressTries) {
            ++m_weighingByAccount[key];
            ++m_weighingByAddress[address];
            return true;
        }
        // wait_until releases the lock while waiting. A spurious wake-up only loops again;
        // reaching the 30 s deadline refuses.
        if (m_attemptEnded.wait_until(lock, deadline) == std::cv_status::timeout)
            return false;
    }
}

void AccountService::endAttempt(const std::string& key, const std::string& address, bool succeeded)
{
    {
        // Counted before the place is given up, so a waiting attempt sees the failure.
        std::lock_guard lock(m_attemptsMutex);
        if (succeeded) {
            m_byAccount.succeeded(key);
            m_byAddress.succeeded(address);
        } else {
            const auto clock = LoginThrottle::Clock::now();
            m_byAccount.failed(key, clock);
            m_byAddress.failed(address, clock);
        }
        ended(m_weighingByAccount, key);
        ended(m_weighingByAddress, address);
    }
    // Called after the lock is released. notify_all, because waiters may be on other keys and each
    // one checks its own counts.
    m_attemptEnded.notify_all();
}

std::optional<Account> AccountService::authenticate(const std::string& name, const std::string& password,
                                                    const std::string& address)
{
    if (name.empty() || password.empty() || password.size() > MaxPasswordBytes)
        return std::nullopt;
    const std::string key = accountKey(name);
    // While held back, a password is not even weighed, so guessing gains nothing.
    if (!beginAttempt(key, address))
        return std::nullopt;
    // The store is read only after a place is taken, so an unknown name is counted as a failure
    // like a wrong password.
    std::optional<Account> account = m_store.find(name);
    const bool right = account && verifyPassword(account->passwordHash, password);
    // Each successful beginAttempt is paired with this call, which keeps the in-progress counts
    // balanced.
    endAttempt(key, address, right);
    return right ? account : std::nullopt;
}

ServiceAnswer AccountService::refusedLogin(const std::string& name, const std::string& address, int status) const
{
    const auto clock = LoginThrottle::Clock::now();
    // The longer of the two pauses decides. If it is zero or negative, only the bare words are
    // sent.
    const auto pause = std::max(m_byAccount.pauseLeft(accountKey(name), clock), m_byAddress.pauseLeft(address, clock));
    if (pause <= LoginThrottle::Clock::duration::zero())
        return errorAnswer(status, LoginFailed);
    // Behind one router a whole family shares the address, so say why and for how long.
    return errorAnswer(status, std::string(LoginFailed)
                                       + ": too many wrong passwords for this account or from your address. Try again in "
                                       + waitText(std::chrono::ceil<std::chrono::seconds>(pause)) + ".");
}

ServiceAnswer AccountService::login(const ServiceCall& call)
{
    // parameters[2] is the name and parameters[3] the password; the refusal uses status 200 rather
    // than refusedLogin's default 403.
    if (!authenticate(call.parameters[2], call.parameters[3], call.clientAddress))
        return refusedLogin(call.parameters[2], call.clientAddress, 200);
    return page("Welcome to Telvaris.");
}

ServiceAnswer AccountService::exists(const ServiceCall& call)
{
    const std::string& name = call.parameters[5];
    // A name that cannot be had reads as taken, so the client asks for another at once.
    if (!isValidAccountName(name) || m_store.isTaken(name))
        return page("That name is not available: already taken.");
    return page("That name is available.");
}

ServiceAnswer AccountService::createUser(const ServiceCall& call)
{
    const std::string& name = call.parameters[2];
    const std::string& password = call.parameters[3];
    if (!isValidAccountName(name))
        return page("FAILED: that name cannot be used.");
    if (password.empty() || password.size() > MaxPasswordBytes)
        return page("FAILED: the password is empty or too long.");
    // Also a name whose folder name is another's ("Jose" beside "José"): the two would share
    // a mailbox and a home page.
    if (m_store.isTaken(name))
        return page(NameTaken);
    // Only reached by requests that passed every check above, and placed before the slow
    // hashPassword. A positive wait means refused.
    if (const std::chrono::seconds wait = m_newAccounts.take(call.clientAddress, now()); wait.count() > 0)
        return page("FAILED: too many accounts were made from your address. Try again in " + waitText(wait) + ".");
    const std::string hash = hashPassword(password);
    // An empty hash is answered as busy (503), not as a stored failure.
    if (hash.empty())
        return errorAnswer(503, "The service is busy. Try again later.");
    switch (m_store.create({name, hash, std::string()})) {
    case CreateOutcome::Created:
        return page("Your account was created. Welcome to Telvaris.");
    case CreateOutcome::Taken:
        return page(NameTaken);
    case CreateOutcome::Failed:
        break;
    }
    // Reached only through CreateOutcome::Failed.
    return errorAnswer(500, "The account could not be stored.");
}

ServiceAnswer AccountService::sendPasswordByMail(const ServiceCall& call)
{
    const std::string& name = call.parameters[5];
    // An invalid name is answered as a missing account without reading the store.
    const std::optional<Account> account = isValidAccountName(name) ? m_store.find(name) : std::nullopt;
    if (!account)
        return page("NO PASSWORD: there is no such account.");
    if (account->email.empty())
        return page("NO EMAIL: the account has no e-mail address.");
    // Each mail goes to a real mailbox: a loop of requests must not flood it.
    if (const std::chrono::seconds wait = m_resetMails.take(accountKey(account->name), now()); wait.count() > 0)
        return errorAnswer(429, "Too many password reset mails were sent for this account. Try again in " + waitText(wait) + ".");
    // The store keeps only tokenDigest(token); the raw token appears only in the mailed link.
    const std::string token = randomToken();
    const std::int64_t expires = now() + m_options.resetLifetime.count();
    if (!m_store.storeResetToken(account->name, tokenDigest(token), expires))
        return errorAnswer(500, "The reset could not be stored.");
    const std::string link = m_options.publicUrl + "/reset?token=" + token;
    // Truncating division: the default 3600 s lifetime reads as 60 minutes.
    const long minutes = long(m_options.resetLifetime.count() / 60);
    MailMessage message;
    message.to = account->email;
    message.subject = "Telvaris: choosing a new password / escolher uma nova senha";
    message.body = "Someone, probably you, asked for a new password for the Telvaris account \"" + account->name
                   + "\".\r\nOpen this link within " + std::to_string(minutes)
                   + " minutes to choose one; it works once:\r\n\r\n" + link
                   + "\r\n\r\nIf you did not ask for it, ignore this message: your password stays as it is.\r\n\r\n"
                     "Alguém, provavelmente você, pediu uma nova senha para a conta Telvaris \"" + account->name
                   + "\".\r\nAbra este endereço dentro de " + std::to_string(minutes)
                   + " minutos para escolher uma; funciona uma só vez:\r\n\r\n" + link
                   + "\r\n\r\nSe não a pediu, ignore esta mensagem: a sua senha fica como está.\r\n";
    std::string error;
    // A missing sender gets the same 502 as a refused send, and `error` is not passed on to the
    // client.
    if (!m_sendMail || !m_sendMail(message, &error))
        return errorAnswer(502, "The e-mail could not be sent.");
    return page("A link to choose a new password was sent to you by e-mail.");
}

ServiceAnswer AccountService::changePassword(const ServiceCall& call)
{
    const std::string& name = call.parameters[2];
    const std::string& oldPassword = call.parameters[7];
    const std::string& newPassword = call.parameters[8];
    const std::string& confirmation = call.parameters[9];
    // parameters[3] is the password this request logs in with; 7, 8 and 9 are the old password,
    // the new one and its confirmation.
    const std::optional<Account> account = authenticate(name, call.parameters[3], call.clientAddress);
    if (!account)
        return refusedLogin(name, call.clientAddress, 200);
    // When the old password equals the login password it has already been checked, so a second
    // slow hash is skipped. Otherwise it must authenticate too, and a wrong one counts as a
    // failure.
    if (oldPassword != call.parameters[3] && !authenticate(name, oldPassword, call.clientAddress))
        return page("The old password is not right.");
    if (newPassword.empty())
        return page("The new password is empty.");
    if (newPassword.size() > MaxPasswordBytes)
        return page("The new password is too long.");
    if (newPassword != confirmation)
        return page("The new password and its confirmation differ.");
    const std::string hash = hashPassword(newPassword);
    if (hash.empty())
        return errorAnswer(503, "The service is busy. Try again later.");
    if (!m_store.setPasswordHash(account->name, hash))
        return errorAnswer(500, "The password could not be stored.");
    // Runs after the store is updated, so the old password stops working through verify at once.
    forgetVerified(account->name);
    return page("");
}

ServiceAnswer AccountService::resetForm(const std::string& token)
{
    // Only the shape is checked here; the store is asked whether the link is still good only when
    // the form is sent.
    if (!isHexToken(token))
        return errorAnswer(404, "This link is not valid. / Este endereço não é válido.");
    ServiceAnswer answer;
    answer.body = resetFormPage(token, {});
    return answer;
}

ServiceAnswer AccountService::resetPassword(const std::string& token, const std::string& password,
                                            const std::string& confirmation)
{
    if (!isHexToken(token))
        return errorAnswer(404, "This link is not valid. / Este endereço não é válido.");
    // Checked before the token is used up, so a typing slip does not cost the link.
    if (password.empty() || password.size() > MaxPasswordBytes || password != confirmation) {
        ServiceAnswer answer;
        answer.status = 400;
        answer.body = resetFormPage(token, "The two passwords are empty or differ. / As duas senhas estão vazias ou diferem.");
        return answer;
    }
    // takeResetToken is given the digest and the current time; a nullopt is answered as used or
    // expired.
    const std::optional<std::string> name = m_store.takeResetToken(tokenDigest(token), now());
    if (!name)
        return errorAnswer(404, "This link was used or has expired. / Este endereço já foi usado ou expirou.");
    const std::string hash = hashPassword(password);
    if (hash.empty() || !m_store.setPasswordHash(*name, hash))
        return errorAnswer(500, "The password could not be stored. / Não foi possível guardar a senha.");
    // As in changePassword, any cached old password stops matching.
    forgetVerified(*name);
    return page("Your password was changed. / A sua senha foi mudada.");
}

} // namespace telvaris::service
