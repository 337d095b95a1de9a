#pragma once
// The user's account on the online service as the whole program sees it: the one client
// every request goes through, the service's settings, the logged-in state and the
// operations of the Internet page without their windows. The user name and password are
// the Internet page's edits, read when a request is sent and never kept or written here.
//
// Other parts that need the account call EnsureLoggedIn() first and do nothing when it
// returns false; they empty their lists on loggedOut() and fill them on loggedIn().
// Owned by the program; user-interface thread only.

#include "AccountOperations.h"
#include "ServiceClient.h"
#include "ServiceSettings.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace telvaris {

class ServiceAccount : public QObject {
    Q_OBJECT
public:
    // `workFolder`: where an upload's work file is written.
    ServiceAccount(ServiceSettings settings, const QString& workFolder, QObject* parent = nullptr);
    ~ServiceAccount() override;

    ServiceClient& client() { return *m_client; }
    const ServiceSettings& settings() const { return m_settings; }

    // Where the user name and password come from: the Internet page's edits.
    void setCredentials(std::function<QString()> user, std::function<QString()> password);
    QString user() const;
    QString password() const;

    bool LoggedInToService() const { return m_loggedIn; }
    // When not logged in, asks the user to log in (the login window, set by the windows)
    // and waits for that to end; true when logged in afterwards.
    bool EnsureLoggedIn();
    void setLoginPrompt(std::function<void()> prompt) { m_loginPrompt = std::move(prompt); }

    // Sends `parameters`; the reply's text, or nothing when the exchange failed (the client
    // has shown its message then).
    std::optional<QString> ask(const ServiceSlots& parameters);

    enum class LoginResult { ExchangeFailed, Refused, LoggedIn };
    // "LOGIN" with the user name and password; a login runs ShowLoggedIn().
    LoginResult login();
    // Logged in without a request, as after a registration.
    void ShowLoggedIn();
    // No request: the state is dropped and every list of the service empties.
    void logout();

    // "Send Password by Mail"; nothing when the exchange failed.
    std::optional<AccountMessage> sendPasswordByMail();
    // "CHANGEPASSWORD" with the current login; nothing when the exchange failed.
    std::optional<PasswordChangeAnswer> changePassword(const QString& oldPassword, const QString& newPassword,
                                                       const QString& confirmation);

    // The user's mailbox at the service: the plain user name + "@" + the service's domain.
    QString mailboxAddress() const;

signals:
    void loggedIn();
    void loggedOut();

private:
    ServiceSettings m_settings;
    std::unique_ptr<ServiceClient> m_client;
    std::function<QString()> m_user;
    std::function<QString()> m_password;
    std::function<void()> m_loginPrompt;
    bool m_loggedIn = false;
};

} // namespace telvaris
