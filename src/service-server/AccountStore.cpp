#include "AccountStore.h"

namespace telvaris::service {

namespace {

QString text(std::string_view value)
{
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

std::string utf8(const SqliteStatement& statement, int column)
{
    return std::string(statement.utf8(column));
}

} // namespace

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

std::unique_ptr<AccountStore> AccountStore::open(const std::string& path, std::string* error)
{
    Result<SqliteDatabase> opened = SqliteDatabase::open(text(path), SqliteDatabase::Access::ReadWriteCreate);
    if (!opened) {
        *error = opened.status().message().toStdString();
        return nullptr;
    }
    const Status created = opened->execute(QStringLiteral(
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA busy_timeout=5000;"
            "CREATE TABLE IF NOT EXISTS accounts(key TEXT PRIMARY KEY, name TEXT NOT NULL, hash TEXT NOT NULL,"
            " email TEXT NOT NULL DEFAULT '', created INTEGER NOT NULL DEFAULT (strftime('%s','now')));"
            "CREATE TABLE IF NOT EXISTS resets(digest TEXT PRIMARY KEY, key TEXT NOT NULL, expires INTEGER NOT NULL);"));
    if (!created) {
        *error = created.message().toStdString();
        return nullptr;
    }
    return std::unique_ptr<AccountStore>(new AccountStore(std::move(*opened)));
}

std::optional<Account> AccountStore::find(std::string_view name)
{
    std::lock_guard lock(m_mutex);
    Result<SqliteStatement> query = m_db.prepare(QStringLiteral("SELECT name, hash, email FROM accounts WHERE key = ?1"));
    if (!query)
        return std::nullopt;
    query->bindText(1, text(accountKey(name)));
    if (query->step() != SqliteStep::Row)
        return std::nullopt;
    return Account{utf8(*query, 0), utf8(*query, 1), utf8(*query, 2)};
}

CreateOutcome AccountStore::create(const Account& account)
{
    std::lock_guard lock(m_mutex);
    Result<SqliteStatement> insert = m_db.prepare(
            QStringLiteral("INSERT OR IGNORE INTO accounts(key, name, hash, email) VALUES (?1, ?2, ?3, ?4)"));
    if (!insert)
        return CreateOutcome::Failed;
    const qint64 before = m_db.totalChanges();
    insert->bindText(1, text(accountKey(account.name)));
    insert->bindText(2, text(account.name));
    insert->bindText(3, text(account.passwordHash));
    insert->bindText(4, text(account.email));
    if (!insert->execute())
        return CreateOutcome::Failed;
    return m_db.totalChanges() > before ? CreateOutcome::Created : CreateOutcome::Taken;
}

bool AccountStore::setPasswordHash(std::string_view name, const std::string& hash)
{
    std::lock_guard lock(m_mutex);
    Result<SqliteStatement> update = m_db.prepare(QStringLiteral("UPDATE accounts SET hash = ?2 WHERE key = ?1"));
    if (!update)
        return false;
    const qint64 before = m_db.totalChanges();
    update->bindText(1, text(accountKey(name)));
    update->bindText(2, text(hash));
    return update->execute().isOk() && m_db.totalChanges() > before;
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
    return update->execute().isOk() && m_db.totalChanges() > before;
}

bool AccountStore::storeResetToken(std::string_view name, const std::string& digest, std::int64_t expiresAt)
{
    std::lock_guard lock(m_mutex);
    SqliteTransaction transaction(m_db);
    if (!transaction.begin())
        return false;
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
    query->reset();
    remove->bindText(1, text(digest));
    if (!remove->execute() || !transaction.commit())
        return std::nullopt;
    if (expires < now)
        return std::nullopt;
    return name;
}

} // namespace telvaris::service
