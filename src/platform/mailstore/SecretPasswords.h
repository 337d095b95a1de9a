#pragma once
// Mail account passwords in the desktop's secret store (the Secret Service over D-Bus,
// through libsecret), filed under the user, server and port. Without a secret service
// every call answers Unavailable at once and the caller asks the user instead. Blocking
// D-Bus calls; the thread that owns the mail source.

#include <QString>

namespace telvaris {

struct SecretLookup {
    enum class Kind {
        Found,
        None,        // the store answers but holds no password for the account
        Unavailable, // no secret service, or it refused (a locked keyring the user left locked)
    };
    Kind kind = Kind::Unavailable;
    QString password;
};

class SecretPasswords {
public:
    static SecretLookup lookup(const QString& user, const QString& server, int port);
    // False when no secret service took it.
    static bool store(const QString& user, const QString& server, int port, const QString& password);
};

} // namespace telvaris
