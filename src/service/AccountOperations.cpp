/*
 * Builds the account requests as numbered slot lists, reads the service's replies by searching
 * them for fixed words, and runs the three-step new-user registration. The free functions keep no
 * state. NewUserRegistration keeps the step, the chosen name and password, and two flags between
 * calls. A window calls opened(), then enter() for each Enter press with a ServiceAsk that sends
 * requests and a tell callback for messages, reads display() to choose what to show, and calls
 * closed() when it shuts. After closed(), the name and password are kept only when created() is
 * true.
 */
#include "AccountOperations.h"

#include "CommonRoutines.h"
#include "Translator.h"

namespace telvaris {

ServiceSlots LoginRequest(const QString& user, const QString& password)
{
    // Slot 1 names the operation and slots 2 and 3 carry the credentials. ChangePasswordRequest
    // and the registration requests use the same slot layout.
    return {{1, QStringLiteral("LOGIN")}, {2, user}, {3, password}, {8, QStringLiteral("DO NOT GENERATE MENU")}};
}

bool LoginRefused(const QString& reply)
{
    // The test is case-sensitive, so a reply that says "login failed" in lower case counts as a
    // login.
    return reply.contains(QLatin1String("Login failed"), Qt::CaseSensitive);
}

AccountMessage LoginRefusedMessage()
{
    // Only the English text is given, so translated keeps its default of true.
    return {QStringLiteral("User name and password are not valid. Wait 20 seconds and try again.")};
}

AccountMessage PasswordMailMessage(const QString& reply)
{
    // Upper-casing once makes both tests case-insensitive. "NO EMAIL" is tested first, so a reply
    // holding both phrases reports the missing address. Any other reply, even an empty one, is
    // reported as sent.
    const QString upper = reply.toUpper();
    if (upper.contains(QLatin1String("NO EMAIL")))
        return {QStringLiteral("The e-mail address was not found")};
    if (upper.contains(QLatin1String("NO PASSWORD")))
        return {QStringLiteral("No password was found")};
    return {QStringLiteral("The password was sent to you by e-mail.")};
}

ServiceSlots ChangePasswordRequest(const QString& user, const QString& password, const QString& oldPassword,
                                   const QString& newPassword, const QString& confirmation)
{
    return {{1, QStringLiteral("CHANGEPASSWORD")}, {2, user}, {3, password}, {7, oldPassword}, {8, newPassword},
            {9, confirmation}};
}

PasswordChangeAnswer ReadPasswordChangeAnswer(const QString& reply)
{
    // Every early return below keeps this default message with changed false.
    PasswordChangeAnswer answer{QStringLiteral("Not defined answer from server"), false};
    // The search runs on an upper-cased copy so that "<body" also matches, and the index found is
    // then used on the original reply.
    const qsizetype body = reply.toUpper().indexOf(QLatin1String("<BODY"));
    if (body < 0)
        return answer;
    QString rest = reply.mid(body);
    // Without a line end the tag itself stays in the text, so such a reply is shown rather
    // than taken for a success.
    if (const qsizetype lineEnd = rest.indexOf(QLatin1String("\r\n")); lineEnd >= 0)
        rest.remove(0, lineEnd + 2);
    // Everything from the first "<BR>" on is cut. For example, "<BODY>\r\nWrong password<BR>"
    // leaves "Wrong password", while "<BODY>\r\n<BR>" leaves nothing and so counts as changed.
    if (const qsizetype br = rest.toUpper().indexOf(QLatin1String("<BR>")); br >= 0)
        rest.truncate(br);
    if (rest.isEmpty())
        return {QStringLiteral("SUCCESS: password changed."), true};
    answer.message = rest;
    return answer;
}

const PriceTable& UserNamePrices()
{
    // Row i, for i from 2 to 9, covers names of 11 - i characters, and row 1 covers 10 or more.
    // HighlightedPriceRow depends on this order.
    static const PriceTable table = {{{"Characters", "Price per month", "Paying one year"},
                                      {"10+", "FREE", ""},
                                      {"9", "$1", "$10"},
                                      {"8", "$2", "$20"},
                                      {"7", "$5", "$50"},
                                      {"6", "$10", "$100"},
                                      {"5", "$20", "$200"},
                                      {"4", "$50", "$500"},
                                      {"3", "$100", "$1000"},
                                      {"1-2", "Reserved", ""}}};
    return table;
}

int HighlightedPriceRow(const QString& text)
{
    // The length is counted after trimming, so leading or trailing spaces do not move the
    // highlight.
    qsizetype length = text.trimmed().size();
    // One character maps to the "1-2" row, the same as two characters.
    if (length == 1)
        length = 2;
    if (length >= 10)
        return 1;
    // For example, 6 characters give row 5 ("6", "$10") and 2 characters give row 9 ("1-2").
    if (length >= 2)
        return int(11 - length);
    // Only an empty or all-space text reaches this line.
    return -1;
}

void NewUserRegistration::opened()
{
    // Opening always starts fresh at the name step, with no close pending, whatever the last
    // session left behind.
    m_step = UserNameStep;
    m_name.clear();
    m_password.clear();
    m_created = false;
    m_closeRequested = false;
}

void NewUserRegistration::closed()
{
    m_step = UserNameStep;
    // A created account's name and password are read once the window has closed.
    if (!m_created) {
        m_name.clear();
        m_password.clear();
    }
    // A close request served by this closing must not close the next opening of the window.
    m_closeRequested = false;
}

QString NewUserRegistration::enter(const QString& editText, const ServiceAsk& ask,
                                   const std::function<void(const AccountMessage&)>& tell)
{
    // Every check and every stored value uses the trimmed text, so the password kept is the
    // trimmed entry.
    const QString text = editText.trimmed();
    if (text.isEmpty()) {
        // This message keeps translated at its default of true, while the step messages below pass
        // false. The step stays where it was.
        tell({QStringLiteral("No empty strings allowed.")});
        return text;
    }
    switch (m_step) {
    case UserNameStep: {
        // Names shorter than 3 characters are refused before any request is sent.
        if (text.size() < 3) {
            tell({QStringLiteral("Username must have at least 3 characters."), false});
            return text;
        }
        // Asks the service whether the name exists; slot 5 carries the name.
        const std::optional<QString> reply = ask({{1, QStringLiteral("Exists Telvaris")}, {5, text}});
        // On a failed exchange the step and the edit's text stay as they were. The client has
        // already shown its own message.
        if (!reply)
            return text;
        // Any reply without "ALREADY TAKEN." (in any case) accepts the name.
        if (reply->toUpper().contains(QLatin1String("ALREADY TAKEN."))) {
            tell({QStringLiteral("That name is already taken. Choose another."), false});
            return text;
        }
        m_name = text;
        m_step = PasswordStep;
        // Returning an empty string clears the edit for the next step.
        return QString();
    }
    case PasswordStep:
        // The password is stored without any check; only the confirmation step compares against
        // it.
        m_password = text;
        m_step = ConfirmationStep;
        return QString();
    case ConfirmationStep: {
        // On a mismatch the flow goes back to the password step, not the name step, and the edit
        // is cleared. The earlier password stays in m_password until the next entry overwrites it.
        if (text != m_password) {
            tell({QStringLiteral("Passwords do not match. Please, try again."), false});
            m_step = PasswordStep;
            return QString();
        }
        const std::optional<QString> reply =
                ask({{1, QStringLiteral("Create user")}, {2, m_name}, {3, m_password},
                     {7, QStringLiteral("DO NOT CREATE RANDOM")}, {8, QStringLiteral("DO NOT GENERATE MENU")}});
        if (!reply)
            return text;
        // Unlike the name check, this test is case-sensitive.
        if (reply->contains(QLatin1String("FAILED"), Qt::CaseSensitive)) {
            tell({QStringLiteral("Problems creating new user.  Please, try again."), false});
            return text;
        }
        // Names longer than 9 characters fall on the table's free "10+" row. Shorter names are
        // told that payment comes later.
        tell({m_name.size() > 9 ? QStringLiteral("Success!  Welcome to the Telvaris community.")
                                : QStringLiteral("Success!  Payment will be asked for later.")});
        m_created = true;
        // The window reads closeRequested() after enter() returns. closed() then keeps the name
        // and password, because m_created is set.
        m_closeRequested = true;
        return text;
    }
    }
    // This line is reached only for a step value outside the enum.
    return text;
}

NewUserRegistration::Display NewUserRegistration::display(const QString& editText, const QString& domain) const
{
    Display shown;
    // Only the first step shows the text unmasked, together with the price panel. The later steps
    // mask it and show the press-enter hint.
    shown.masked = m_step != UserNameStep;
    shown.prices = m_step == UserNameStep;
    shown.passwordLabel = m_step == PasswordStep;
    shown.confirmationLabel = m_step == ConfirmationStep;
    shown.pressEnter = m_step != UserNameStep;
    const QString trimmed = editText.trimmed();
    // new1 shows below three characters and sites from three on, which matches the minimum name
    // length that enter() enforces.
    shown.new1 = m_step == UserNameStep && trimmed.size() <= 2;
    shown.sites = m_step == UserNameStep && trimmed.size() > 2;
    // The three addresses are built in every step from the edit's current text, whichever flags
    // are set.
    const QString plain = PlainNameFromTitle(trimmed);
    shown.site1 = TranslateText(QStringLiteral("Your E-mail will be: ")) + plain + u'@' + domain;
    shown.site2 = TranslateText(QStringLiteral("Your Homepage will be: ")) + plain + u'.' + domain;
    shown.site3 = TranslateText(QStringLiteral("Your FTP drive will be: ftp://")) + plain + u'@' + domain;
    return shown;
}

} // namespace telvaris
