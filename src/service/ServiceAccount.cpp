/*
 * Holds the program's single ServiceClient and the logged-in flag, and turns the account
 * operations into requests through ask(). The credentials are read through the two callbacks each
 * time a request is built, so they follow the edits at that moment. login() and ShowLoggedIn() set
 * the flag, record the completed action and emit loggedIn(). logout() reverses this without
 * sending any request.
 */
#include "ServiceAccount.h"

#include "CommonRoutines.h"
#include "CompletedAction.h"

#include <QUrl>

namespace telvaris {

ServiceAccount::ServiceAccount(ServiceSettings settings, const QString& workFolder, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)),
      m_client(std::make_unique<ServiceClient>(QUrl(m_settings.requestUrl()), m_settings.caFile, workFolder))
{
    m_client->setPlainHttpAllowed(m_settings.allowHttp);
}

ServiceAccount::~ServiceAccount() = default;

void ServiceAccount::setCredentials(std::function<QString()> user, std::function<QString()> password)
{
    m_user = std::move(user);
    m_password = std::move(password);
}

QString ServiceAccount::user() const
{
    // An unset callback gives an empty name instead of calling an empty std::function.
    return m_user ? m_user() : QString();
}

QString ServiceAccount::password() const
{
    return m_password ? m_password() : QString();
}

bool ServiceAccount::EnsureLoggedIn()
{
    // The prompt runs only when logged out and when a prompt has been set. The flag is read again
    // afterwards because the prompt may have logged in.
    if (!m_loggedIn && m_loginPrompt)
        m_loginPrompt();
    return m_loggedIn;
}

std::optional<QString> ServiceAccount::ask(const ServiceSlots& parameters)
{
    const std::optional<ServiceReply> reply = m_client->request(parameters);
    if (!reply)
        return std::nullopt;
    // Only the reply's text is passed on to callers.
    return reply->text();
}

ServiceAccount::LoginResult ServiceAccount::login()
{
    const std::optional<QString> reply = ask(LoginRequest(user(), password()));
    if (!reply)
        return LoginResult::ExchangeFailed;
    if (LoginRefused(*reply))
        return LoginResult::Refused;
    // Any reply without "Login failed" counts as a login.
    ShowLoggedIn();
    return LoginResult::LoggedIn;
}

void ServiceAccount::ShowLoggedIn()
{
    // The flag is set before the signal, so listeners see LoggedInToService() already true.
    setCompletedAction(QLatin1String(UserLoggedInAction));
    m_loggedIn = true;
    emit loggedIn();
}

void ServiceAccount::logout()
{
    setCompletedAction(QLatin1String(UserLoggedOutAction));
    // The flag is cleared before the signal, so listeners that empty their lists see the
    // logged-out state.
    m_loggedIn = false;
    emit loggedOut();
}

std::optional<AccountMessage> ServiceAccount::sendPasswordByMail()
{
    const std::optional<QString> reply = ask({{1, QStringLiteral("Send Password by Mail")}, {5, user()}});
    if (!reply)
        return std::nullopt;
    return PasswordMailMessage(*reply);
}

std::optional<PasswordChangeAnswer> ServiceAccount::changePassword(const QString& oldPassword, const QString& newPassword,
                                                                   const QString& confirmation)
{
    const std::optional<QString> reply =
            ask(ChangePasswordRequest(user(), password(), oldPassword, newPassword, confirmation));
    if (!reply)
        return std::nullopt;
    return ReadPasswordChangeAnswer(*reply);
}

QString ServiceAccount::mailboxAddress() const
{
    return PlainNameFromTitle(user()) + u'@' + m_settings.domain;
}

} // namespace telvaris
