#pragma once
// The mail source the e-mail import reads, as chosen on the "Setup" page and kept under
// the "mail." keys of TelvarisExtra.ini. No password is ever kept there. Plain values;
// any thread.

#include "MailStore.h"

#include <QString>

#include <functional>
#include <memory>

namespace telvaris {

class ExtraSettings;

struct MailSourceSettings {
    enum class Kind { Maildir, Mbox, Imap };

    Kind kind = Kind::Maildir;
    QString maildir;   // default: ~/Maildir
    QString mbox;
    QString imapHost;
    int imapPort = 993;
    QString imapUser;
    QString imapMailbox = QStringLiteral("INBOX");
    // A certificate authority trusted besides the system's, for a server with its own.
    QString imapCaFile;

    static MailSourceSettings read(const ExtraSettings& extra);
    void write(ExtraSettings& extra) const;

    static QString kindName(Kind kind);
    bool operator==(const MailSourceSettings&) const = default;
};

// Asks for the IMAP password when the desktop's secret store has none; empty: cancelled.
using PasswordPrompt = std::function<QString(const QString& user, const QString& host)>;

// Ignore: the prompt alone gives the password (one given on the command line).
enum class SecretStore { Use, Ignore };

std::unique_ptr<MailStore> createMailStore(const MailSourceSettings& settings, PasswordPrompt prompt = {},
                                           SecretStore secrets = SecretStore::Use);

} // namespace telvaris
