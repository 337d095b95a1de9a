/*
 * Reads and writes the mail source choice as strings in ExtraSettings, and turns it into a
 * MailStore: a maildir, mbox or IMAP store, or an UnusableStore carrying the reason when a
 * required value is empty. An IMAP store gets an AccountPassword, which holds state across its
 * password(), accepted() and rejected() calls. It takes the password from the desktop's secret
 * store when allowed and otherwise asks the prompt. It saves a typed password only after the
 * server accepted it, and after a stored password is refused it asks the prompt for the rest of
 * the run.
 */
#include "MailSettings.h"

#include "ExtraSettings.h"
#include "ImapStore.h"
#include "MaildirStore.h"
#include "MboxStore.h"
#include "SecretPasswords.h"

#include <QDir>

namespace telvaris {

namespace {

const QString SourceKey = QStringLiteral("mail.source");
const QString MaildirKey = QStringLiteral("mail.maildir");
const QString MboxKey = QStringLiteral("mail.mbox");
const QString HostKey = QStringLiteral("mail.imap.host");
const QString PortKey = QStringLiteral("mail.imap.port");
const QString UserKey = QStringLiteral("mail.imap.user");
const QString MailboxKey = QStringLiteral("mail.imap.mailbox");
const QString CaFileKey = QStringLiteral("mail.imap.cafile");

// A store that only says why it cannot be opened.
class UnusableStore : public MailStore {
public:
    explicit UnusableStore(QString reason) : m_reason(std::move(reason)) {}
    Status open() override { return Status::error(Status::Code::Failed, m_reason); }
    // Every entry point reports the same reason, so the caller sees it no matter which call it
    // makes first.
    Status startWalk(const QString&) override { return open(); }
    WalkStep next() override { return {WalkStep::Kind::Failed, {}, m_reason}; }
    Result<StoredMessage> fetch(const QString&) override { return open(); }

private:
    QString m_reason;
};

// From the desktop's secret store when it holds one, else asked once per run and asked
// again only after the server refused it. A password the user typed goes into the secret
// store once the server accepted it.
class AccountPassword : public ImapCredentials {
public:
    AccountPassword(PasswordPrompt prompt, const ImapAccount& account, SecretStore secrets)
        : m_prompt(std::move(prompt)), m_user(account.user), m_host(account.host), m_port(account.port)
        , m_useSecrets(secrets == SecretStore::Use)
    {
    }
    // The order is: the cached password, then the secret store (unless it is ignored or already
    // refused this run), then the prompt. A cancelled prompt, or no prompt at all, returns an
    // empty string.
    QString password() override
    {
        if (!m_password.isEmpty())
            return m_password;
        if (m_useSecrets && !m_storedRefused) {
            const SecretLookup stored = SecretPasswords::lookup(m_user, m_host, m_port);
            // A lookup that found nothing, or found an empty password, falls through to the
            // prompt.
            if (stored.kind == SecretLookup::Kind::Found && !stored.password.isEmpty()) {
                m_password = stored.password;
                m_fromSecrets = true;
                return m_password;
            }
        }
        // This is cleared so that accepted() knows the password was typed and saves it.
        m_fromSecrets = false;
        if (m_prompt)
            m_password = m_prompt(m_user, m_host);
        return m_password;
    }
    void accepted() override
    {
        // A failed save leaves m_fromSecrets false, so a later rejection does not count it as a
        // stored password.
        if (m_useSecrets && !m_fromSecrets && SecretPasswords::store(m_user, m_host, m_port, m_password))
            m_fromSecrets = true;
    }
    bool rejected() override
    {
        // A stored password the server refused is not offered again this run; the user is
        // asked at once, and what they type replaces it once accepted.
        const bool wasStored = m_fromSecrets;
        if (wasStored)
            m_storedRefused = true;
        m_fromSecrets = false;
        m_password.clear();
        // Returns true only when the refused password came from the secret store and a prompt
        // exists. Example: a stored password is refused, true is returned, and the next password()
        // skips the store and prompts. A typed password that is refused returns false.
        return wasStored && m_prompt;
    }

private:
    PasswordPrompt m_prompt;
    QString m_user;
    QString m_host;
    int m_port;
    bool m_useSecrets;
    bool m_fromSecrets = false;
    bool m_storedRefused = false;
    QString m_password;
};

} // namespace

QString MailSourceSettings::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Maildir: return QStringLiteral("maildir");
    case Kind::Mbox: return QStringLiteral("mbox");
    case Kind::Imap: return QStringLiteral("imap");
    }
    return {};
}

MailSourceSettings MailSourceSettings::read(const ExtraSettings& extra)
{
    MailSourceSettings settings;
    // Any unknown text keeps the default Maildir kind. Example: " IMAP " is trimmed and
    // lower-cased to "imap".
    const QString kind = extra.value(SourceKey, kindName(Kind::Maildir)).trimmed().toLower();
    if (kind == kindName(Kind::Mbox))
        settings.kind = Kind::Mbox;
    else if (kind == kindName(Kind::Imap))
        settings.kind = Kind::Imap;
    settings.maildir = extra.value(MaildirKey, QDir::homePath() + QStringLiteral("/Maildir"));
    settings.mbox = extra.value(MboxKey);
    settings.imapHost = extra.value(HostKey).trimmed();
    bool ok = false;
    // A port that is not a number or is outside 1–65535 keeps 993. Example: "70000" passes toInt
    // but fails the range check.
    const int port = extra.value(PortKey).toInt(&ok);
    if (ok && port > 0 && port < 65536)
        settings.imapPort = port;
    settings.imapUser = extra.value(UserKey);
    settings.imapMailbox = extra.value(MailboxKey, settings.imapMailbox);
    settings.imapCaFile = extra.value(CaFileKey);
    return settings;
}

void MailSourceSettings::write(ExtraSettings& extra) const
{
    // Every key is written, including empty ones, so a later read() gets back exactly these values
    // instead of the defaults.
    extra.setValue(SourceKey, kindName(kind));
    extra.setValue(MaildirKey, maildir);
    extra.setValue(MboxKey, mbox);
    extra.setValue(HostKey, imapHost);
    extra.setValue(PortKey, QString::number(imapPort));
    extra.setValue(UserKey, imapUser);
    extra.setValue(MailboxKey, imapMailbox);
    extra.setValue(CaFileKey, imapCaFile);
}

std::unique_ptr<MailStore> createMailStore(const MailSourceSettings& settings, PasswordPrompt prompt, SecretStore secrets)
{
    switch (settings.kind) {
    case MailSourceSettings::Kind::Maildir: return std::make_unique<MaildirStore>(settings.maildir);
    case MailSourceSettings::Kind::Mbox:
        if (settings.mbox.isEmpty())
            return std::make_unique<UnusableStore>(QStringLiteral("No mbox file is chosen."));
        return std::make_unique<MboxStore>(settings.mbox);
    case MailSourceSettings::Kind::Imap: {
        // Both the host and the user are required; the port and mailbox always have values from
        // the struct defaults.
        if (settings.imapHost.isEmpty() || settings.imapUser.isEmpty())
            return std::make_unique<UnusableStore>(QStringLiteral("No IMAP server and user are chosen."));
        ImapAccount account;
        account.host = settings.imapHost;
        account.port = settings.imapPort;
        account.user = settings.imapUser;
        account.mailbox = settings.imapMailbox;
        account.caFile = settings.imapCaFile;
        return std::make_unique<ImapStore>(account, std::make_shared<AccountPassword>(std::move(prompt), account, secrets));
    }
    }
    // Reached only when the kind lies outside the enum's three values; the same holds for the
    // empty string in kindName.
    return nullptr;
}

} // namespace telvaris
