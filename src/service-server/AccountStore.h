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
#include <vector>

namespace telvaris::service {

struct Account {
    std::string name;         // as registered
    std::string passwordHash; // crypto_pwhash_str's encoding
    std::string email;        // empty when the account has none
    // The folder name its mailbox and web pages are served under; empty while the account
    // shares its folded name with another and an administrator has not bound it.
    std::string folder = {};
};

enum class CreateOutcome { Created, Taken, Failed };

// Two names that differ only in letter case or in blanks against underscores are the same
// account.
std::string accountKey(std::string_view name);
// The account's name as its mailbox and home page name use it (the client's plain name):
// accents folded too, so "José Silva" and "Jose Silva" fold to one folder and cannot both
// be accounts.
std::string plainAccountName(std::string_view name);

// Accounts whose names fold to one folder, left from before names were checked so; the
// folder is served to `bound` only, or to none while it is empty.
struct FolderCollision {
    std::string folder;
    std::vector<std::string> names; // in the order they were made
    std::string bound;
};

class AccountStore {
public:
    // Opens or creates the file; nothing and `error` set when it cannot be used. A file from
    // before folders were bound gets each account bound to its folder where no other account
    // folds to the same one.
    static std::unique_ptr<AccountStore> open(const std::string& path, std::string* error);

    std::optional<Account> find(std::string_view name);
    // Taken: the name, or its folded folder name, belongs to an account already. A new
    // account's folder is its own from the start.
    CreateOutcome create(const Account& account);
    // Whether create() would say Taken.
    bool isTaken(std::string_view name);
    // Also forgets the account's pending reset links, so a link mailed before the change
    // cannot undo it.
    bool setPasswordHash(std::string_view name, const std::string& hash);
    bool setEmail(std::string_view name, const std::string& email);

    // Replaces any earlier token of the account; `digest` is what tokenDigest gave.
    bool storeResetToken(std::string_view name, const std::string& digest, std::int64_t expiresAt);
    // The account's name when `digest` is a stored token not expired at `now`; the token is
    // used up either way.
    std::optional<std::string> takeResetToken(const std::string& digest, std::int64_t now);

    // The key of the account that folder `folder` is served to; nothing when none is bound.
    std::optional<std::string> ownerOfFolder(std::string_view folder);
    std::vector<FolderCollision> collisions();
    // Gives the account its folder and takes it from the others that fold to it; false when
    // there is no such account or it cannot be stored.
    bool bindFolder(std::string_view name);

private:
    explicit AccountStore(SqliteDatabase database) : m_db(std::move(database)) {}
    Status bindUnnamedAccounts();

    std::mutex m_mutex;
    SqliteDatabase m_db;
};

} // namespace telvaris::service
