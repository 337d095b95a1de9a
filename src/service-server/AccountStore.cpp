/*
 * Keeps the service's accounts and password-reset tokens in one SQLite file, behind one connection
 * that each public method locks through `m_mutex`. Each name is stored under two derived forms:
 * `accountKey` gives the row's primary key, and `plainAccountName` gives the `plain` folder name.
 * `open` creates the schema and adds the `plain` and `bound` columns to older files. It then runs
 * `bindUnnamedAccounts` before the store is handed out. The partial unique index on `plain WHERE
 * bound = 1` allows at most one bound account per folder, and `create`, `bindFolder` and the
 * migration all work within that rule.
 */
#include "AccountStore.h"

#include "CommonRoutines.h"

namespace telvaris::service {

namespace {

// Builds the QString from the view's pointer and length, so the view need not be NUL-terminated.
QString text(std::string_view value)
{
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// Copies the column's text into a `std::string` owned by the caller.
std::string utf8(const SqliteStatement& statement, int column)
{
    return std::string(statement.utf8(column));
}

} // namespace

// Only ASCII `A`–`Z` are lowered and only the space becomes `_`; every other byte, including each
// byte of a UTF-8 sequence, is kept as it is. For example, "Ann Lee" and "ann_Lee" both give
// "ann_lee", while "José" and "jose" stay different keys.
std::string accountKey(std::string_view name)
{
    std::string key;
    key.reserve(name.size());
    for (const char c : name) {
        if (c >= 'A' && c <= 'Z')
            key += char(c - 'A' + 'a');
        else if (c == ' ')
            key += '_';
        else
            key += c;
    }
    return key;
}

std::string plainAccountName(std::string_view name)
{
    // Goes through QString because `PlainNameFromTitle` works on Qt strings; the folded result can
    // be empty.
    return PlainNameFromTitle(text(name)).toStdString();
}

std::unique_ptr<AccountStore> AccountStore::open(const std::string& path, std::string* error)
{
    // `error` must not be null: every failure path writes to it and returns nullptr.
    Result<SqliteDatabase> opened = SqliteDatabase::open(text(path), SqliteDatabase::Access::ReadWriteCreate);
    if (!opened) {
        *error = opened.status().message().toStdString();
        return nullptr;
    }
    // WAL with `synchronous=FULL` makes each committed change durable. The 5000 ms busy timeout
    // makes a statement wait for another connection's lock instead of failing at once. `created`
    // defaults to the current Unix time in seconds.
    const Status created = opened->execute(QStringLiteral(
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA busy_timeout=5000;"
            "CREATE TABLE IF NOT EXISTS accounts(key TEXT PRIMARY KEY, name TEXT NOT NULL, hash TEXT NOT NULL,"
            " email TEXT NOT NULL DEFAULT '', created INTEGER NOT NULL DEFAULT (strftime('%s','now')));"
            "CREATE TABLE IF NOT EXISTS resets(digest TEXT PRIMARY KEY, key TEXT NOT NULL, expires INTEGER NOT NULL);"));
    if (!created) {
        *error = created.message().toStdString();
        return nullptr;
    }
    // `plain` is the folded folder name; `bound` says the folder is this account's. Added to
    // a file of an earlier version, which keeps reading it.
    const Result<qint64> hasPlain = opened->queryInt64(
            QStringLiteral("SELECT count(*) FROM pragma_table_info('accounts') WHERE name = 'plain'"));
    // The check has three outcomes: a failed query passes its status on, an existing `plain`
    // column means nothing to do, and otherwise `plain` and `bound` are added together in one
    // execute.
    const Status columns = !hasPlain ? hasPlain.status()
                           : *hasPlain > 0
                                   ? Status::ok()
                                   : opened->execute(QStringLiteral(
                                             "ALTER TABLE accounts ADD COLUMN plain TEXT NOT NULL DEFAULT '';"
                                             "ALTER TABLE accounts ADD COLUMN bound INTEGER NOT NULL DEFAULT 0;"));
    // The second index is what keeps one folder bound to at most one account; it is skipped, and
    // the earlier failure kept, when the columns could not be added.
    const Status indexed = columns ? opened->execute(QStringLiteral(
                                             "CREATE INDEX IF NOT EXISTS accounts_plain ON accounts(plain);"
                                             "CREATE UNIQUE INDEX IF NOT EXISTS accounts_folder ON accounts(plain) WHERE bound = 1;"))
                                   : columns;
    if (!indexed) {
        *error = indexed.message().toStdString();
        return nullptr;
    }
    std::unique_ptr<AccountStore> store(new AccountStore(std::move(*opened)));
    // A failure here discards the new store, so a caller never gets one with rows that still lack
    // a folder name.
    if (const Status named = store->bindUnnamedAccounts(); !named) {
        *error = named.message().toStdString();
        return nullptr;
    }
    return store;
}

Status AccountStore::bindUnnamedAccounts()
{
    // Rows without a folder name: from before the column, or made by an earlier version since.
    SqliteTransaction transaction(m_db);
    if (Status begun = transaction.begin(); !begun)
        return begun;
    Result<SqliteStatement> unnamed = m_db.prepare(QStringLiteral("SELECT key, name FROM accounts WHERE plain = ''"));
    Result<SqliteStatement> name = m_db.prepare(QStringLiteral("UPDATE accounts SET plain = ?2 WHERE key = ?1"));
    // Which of two accounts that fold alike owns the folder cannot be told (the first to use
    // it may be the one that should not), so only an account alone with its folder gets it.
    Result<SqliteStatement> bind = m_db.prepare(QStringLiteral(
            "UPDATE accounts SET bound = 1 WHERE key = ?1 AND NOT EXISTS"
            " (SELECT 1 FROM accounts AS other WHERE other.plain = accounts.plain AND other.key <> accounts.key)"));
    if (!unnamed)
        return unnamed.status();
    if (!name)
        return name.status();
    if (!bind)
        return bind.status();
    std::vector<std::string> keys;
    // The first pass only fills in `plain` and collects the keys. Binding has to wait until every
    // row has its folder name, because the NOT EXISTS test compares against other rows' `plain`.
    // Take "José A" and "Jose A": if the first were bound while the second still held '', it would
    // look alone and wrongly get the folder.
    while (unnamed->step() == SqliteStep::Row) {
        keys.push_back(utf8(*unnamed, 0));
        name->bindText(1, text(keys.back()));
        name->bindText(2, text(plainAccountName(unnamed->utf8(1))));
        if (Status named = name->execute(); !named)
            return named;
    }
    // Resets the SELECT before the second pass runs its UPDATEs on the same table.
    unnamed->reset();
    // A key is bound only when no other row shares its folded name; otherwise `bound` stays 0 and
    // the folder is held for an administrator.
    for (const std::string& key : keys) {
        bind->bindText(1, text(key));
        if (Status bound = bind->execute(); !bound)
            return bound;
    }
    return transaction.commit();
}

// A missing account and a statement that cannot be prepared both give nullopt.
std::optional<Account> AccountStore::find(std::string_view name)
{
    std::lock_guard lock(m_mutex);
    // The folder is reported only for a bound account, so an account that shares its folded name
    // reads with an empty `folder`.
    Result<SqliteStatement> query = m_db.prepare(QStringLiteral(
            "SELECT name, hash, email, CASE WHEN bound = 1 THEN plain ELSE '' END FROM accounts WHERE key = ?1"));
    if (!query)
        return std::nullopt;
    query->bindText(1, text(accountKey(name)));
    if (query->step() != SqliteStep::Row)
        return std::nullopt;
    return Account{utf8(*query, 0), utf8(*query, 1), utf8(*query, 2), utf8(*query, 3)};
}

// A name that folds to an empty folder name fails before any lock or statement.
CreateOutcome AccountStore::create(const Account& account)
{
    const std::string plain = plainAccountName(account.name);
    if (plain.empty())
        return CreateOutcome::Failed;
    std::lock_guard lock(m_mutex);
    // One statement, so another process adding an account between a check and the insert
    // cannot slip a second account onto the folder.
    Result<SqliteStatement> insert = m_db.prepare(QStringLiteral(
            "INSERT INTO accounts(key, name, hash, email, plain, bound) SELECT ?1, ?2, ?3, ?4, ?5, 1"
            " WHERE NOT EXISTS (SELECT 1 FROM accounts WHERE key = ?1 OR plain = ?5)"));
    if (!insert)
        return CreateOutcome::Failed;
    // The INSERT succeeds whether or not a row was added, so the change counter taken before it
    // tells Created from Taken.
    const qint64 before = m_db.totalChanges();
    insert->bindText(1, text(accountKey(account.name)));
    insert->bindText(2, text(account.name));
    insert->bindText(3, text(account.passwordHash));
    insert->bindText(4, text(account.email));
    insert->bindText(5, text(plain));
    if (!insert->execute())
        return CreateOutcome::Failed;
    // Taken covers a matching key and a matching folder name, whether or not that other account is
    // bound.
    return m_db.totalChanges() > before ? CreateOutcome::Created : CreateOutcome::Taken;
}

bool AccountStore::isTaken(std::string_view name)
{
    std::lock_guard lock(m_mutex);
    Result<SqliteStatement> query =
            m_db.prepare(QStringLiteral("SELECT 1 FROM accounts WHERE key = ?1 OR plain = ?2 LIMIT 1"));
    // A statement that cannot be prepared reports the name as taken, so a failure never reads as a
    // free name.
    if (!query)
        return true;
    query->bindText(1, text(accountKey(name)));
    query->bindText(2, text(plainAccountName(name)));
    // Both a found row and a step error count as taken; only a clean Done means free.
    return query->step() != SqliteStep::Done;
}

bool AccountStore::setPasswordHash(std::string_view name, const std::string& hash)
{
    std::lock_guard lock(m_mutex);
    SqliteTransaction transaction(m_db);
    Result<SqliteStatement> update = m_db.prepare(QStringLiteral("UPDATE accounts SET hash = ?2 WHERE key = ?1"));
    Result<SqliteStatement> forget = m_db.prepare(QStringLiteral("DELETE FROM resets WHERE key = ?1"));
    if (!transaction.begin() || !update || !forget)
        return false;
    const qint64 before = m_db.totalChanges();
    update->bindText(1, text(accountKey(name)));
    update->bindText(2, text(hash));
    // An update that touches no row means there is no such account; false is returned before the
    // reset rows are removed or anything is committed.
    if (!update->execute() || m_db.totalChanges() == before)
        return false;
    forget->bindText(1, text(accountKey(name)));
    // The new hash and the removal of the account's reset tokens are committed together or not at
    // all.
    return forget->execute().isOk() && transaction.commit().isOk();
}

bool AccountStore::setEmail(std::string_view name, const std::string& email)
{
    std::lock_guard lock(m_mutex);
    Result<SqliteStatement> update = m_db.prepare(QStringLiteral("UPDATE accounts SET email = ?2 WHERE key = ?1"));
    if (!update)
        return false;
    const qint64 before = m_db.totalChanges();
    update->bindText(1, text(accountKey(name)));
    update->bindText(2, text(email));
    // True only when a row actually changed, so an unknown name gives false.
    return update->execute().isOk() && m_db.totalChanges() > before;
}

bool AccountStore::storeResetToken(std::string_view name, const std::string& digest, std::int64_t expiresAt)
{
    std::lock_guard lock(m_mutex);
    SqliteTransaction transaction(m_db);
    if (!transaction.begin())
        return false;
    // Besides the account's earlier token, this removes every token that expired more than 24
    // hours before the new one expires. For example, `expiresAt` 1000000 removes tokens whose
    // `expires` is below 913600.
    Result<SqliteStatement> forget = m_db.prepare(QStringLiteral("DELETE FROM resets WHERE key = ?1 OR expires < ?2"));
    Result<SqliteStatement> insert = m_db.prepare(QStringLiteral("INSERT INTO resets(digest, key, expires) VALUES (?1, ?2, ?3)"));
    if (!forget || !insert)
        return false;
    forget->bindText(1, text(accountKey(name)));
    forget->bindInt64(2, expiresAt - 24 * 3600);
    insert->bindText(1, text(digest));
    insert->bindText(2, text(accountKey(name)));
    insert->bindInt64(3, expiresAt);
    return forget->execute().isOk() && insert->execute().isOk() && transaction.commit().isOk();
}

std::optional<std::string> AccountStore::takeResetToken(const std::string& digest, std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    SqliteTransaction transaction(m_db);
    if (!transaction.begin())
        return std::nullopt;
    // The join means a token whose account row is gone is not found, and it is also not deleted
    // here.
    Result<SqliteStatement> query = m_db.prepare(QStringLiteral(
            "SELECT accounts.name, resets.expires FROM resets JOIN accounts ON accounts.key = resets.key"
            " WHERE resets.digest = ?1"));
    Result<SqliteStatement> remove = m_db.prepare(QStringLiteral("DELETE FROM resets WHERE digest = ?1"));
    if (!query || !remove)
        return std::nullopt;
    query->bindText(1, text(digest));
    if (query->step() != SqliteStep::Row)
        return std::nullopt;
    const std::string name = utf8(*query, 0);
    const std::int64_t expires = query->int64(1);
    // Resets the SELECT before deleting the row it read.
    query->reset();
    remove->bindText(1, text(digest));
    // The token is deleted and committed before its expiry is checked, so an expired token is
    // spent as well.
    if (!remove->execute() || !transaction.commit())
        return std::nullopt;
    if (expires < now)
        return std::nullopt;
    return name;
}

std::optional<std::string> AccountStore::ownerOfFolder(std::string_view folder)
{
    std::lock_guard lock(m_mutex);
    // An empty folder is refused, so a bound row whose folded name is empty is never returned.
    Result<SqliteStatement> query = m_db.prepare(QStringLiteral("SELECT key FROM accounts WHERE plain = ?1 AND bound = 1"));
    if (!query || folder.empty())
        return std::nullopt;
    query->bindText(1, text(folder));
    if (query->step() != SqliteStep::Row)
        return std::nullopt;
    return utf8(*query, 0);
}

std::vector<FolderCollision> AccountStore::collisions()
{
    std::lock_guard lock(m_mutex);
    std::vector<FolderCollision> found;
    // Only folded names held by more than one row are selected. They are ordered by folder, then
    // by creation time, then by rowid, so rows of one folder arrive next to each other in the
    // order they were made.
    Result<SqliteStatement> query = m_db.prepare(QStringLiteral(
            "SELECT plain, name, bound FROM accounts WHERE plain IN"
            " (SELECT plain FROM accounts GROUP BY plain HAVING count(*) > 1) ORDER BY plain, created, rowid"));
    if (!query)
        return found;
    while (query->step() == SqliteStep::Row) {
        // A new entry starts whenever the folder changes from the previous row; `bound` stays
        // empty when no row of the group is bound.
        if (found.empty() || found.back().folder != query->utf8(0))
            found.push_back({utf8(*query, 0), {}, {}});
        found.back().names.push_back(utf8(*query, 1));
        if (query->int64(2) == 1)
            found.back().bound = found.back().names.back();
    }
    return found;
}

bool AccountStore::bindFolder(std::string_view name)
{
    std::lock_guard lock(m_mutex);
    SqliteTransaction transaction(m_db);
    // The others first: one folder is bound to one account at every step.
    Result<SqliteStatement> release = m_db.prepare(QStringLiteral(
            "UPDATE accounts SET bound = 0 WHERE key <> ?1 AND plain = (SELECT plain FROM accounts WHERE key = ?1)"));
    Result<SqliteStatement> bind = m_db.prepare(QStringLiteral("UPDATE accounts SET bound = 1 WHERE key = ?1"));
    if (!transaction.begin() || !release || !bind)
        return false;
    release->bindText(1, text(accountKey(name)));
    bind->bindText(1, text(accountKey(name)));
    if (!release->execute())
        return false;
    // The counter is read after the release, so only the bind's own change counts. An unknown
    // account gives false without commit.
    const qint64 before = m_db.totalChanges();
    return bind->execute().isOk() && m_db.totalChanges() > before && transaction.commit().isOk();
}

} // namespace telvaris::service
