#pragma once
// The service's accounts and the one-time password-reset tokens, in one SQLite file.
// Every statement binds its values; no SQL is built from request text. One connection
// guarded by a mutex: any thread.

#include "table/SqliteDatabase.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace telvaris::service {

struct Account {
    std::string name;         // as registered
    std::string passwordHash; // crypto_pwhash_str's encoding
    std::string email;        // empty when the account has none
};

enum class CreateOutcome { Created, Taken, Failed };

// Two names that differ only in letter case or in blanks against underscores are the same
// account, as they would be the same mailbox.
std::string accountKey(std::string_view name);

class AccountStore {
public:
    // Opens or creates the file; nothing and `error` set when it cannot be used.
    static std::unique_ptr<AccountStore> open(const std::string& path, std::string* error);

    std::optional<Account> find(std::string_view name);
    CreateOutcome create(const Account& account);
    bool setPasswordHash(std::string_view name, const std::string& hash);
    bool setEmail(std::string_view name, const std::string& email);

    // Replaces any earlier token of the account; `digest` is what tokenDigest gave.
    bool storeResetToken(std::string_view name, const std::string& digest, std::int64_t expiresAt);
    // The account's name when `digest` is a stored token not expired at `now`; the token is
    // used up either way.
    std::optional<std::string> takeResetToken(const std::string& digest, std::int64_t now);

private:
    explicit AccountStore(SqliteDatabase database) : m_db(std::move(database)) {}

    std::mutex m_mutex;
    SqliteDatabase m_db;
};

} // namespace telvaris::service
