#pragma once
// The account operations without their windows: which request each sends, which words of
// the reply it tests, what the user is told, the registration window's steps and price
// table, and the logged-in state. Messages come back in English with a flag saying whether
// they pass through the translation lookup; the window shows them. User-interface thread.

#include "ServiceSlots.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace telvaris {

// Sends one request; the reply's text, or nothing when the exchange failed (the client has
// then shown its own message).
using ServiceAsk = std::function<std::optional<QString>(const ServiceSlots& parameters)>;

struct AccountMessage {
    QString english;
    bool translated = true;
};

// CompletedAction values of the account operations.
inline constexpr char UserLoggedInAction[] = "User is Logged in";
inline constexpr char UserLoggedOutAction[] = "User is Logged out";
inline constexpr char NewUserFormAction[] = "Form New User";

ServiceSlots LoginRequest(const QString& user, const QString& password);
// "Login failed" in exactly that case; any other reply is a login.
bool LoginRefused(const QString& reply);
AccountMessage LoginRefusedMessage();

// The forgotten-password reply as the user is told it.
AccountMessage PasswordMailMessage(const QString& reply);

ServiceSlots ChangePasswordRequest(const QString& user, const QString& password, const QString& oldPassword,
                                   const QString& newPassword, const QString& confirmation);
struct PasswordChangeAnswer {
    QString message; // shown as it is
    bool changed = false;
};
// The text after the line that holds "<BODY" up to the first "<BR>": empty means changed.
// A reply without "<BODY" is "Not defined answer from server"; one without a line end after
// it is shown from "<BODY" on.
PasswordChangeAnswer ReadPasswordChangeAnswer(const QString& reply);

// The registration window's price table: 10 rows of 3 texts, row 0 the header.
using PriceTable = std::array<std::array<const char*, 3>, 10>;
const PriceTable& UserNamePrices();
// The row the typed name's length falls on (one character counts as two); -1 for none.
int HighlightedPriceRow(const QString& text);

class NewUserRegistration {
public:
    enum Step { UserNameStep = 0, PasswordStep = 1, ConfirmationStep = 2 };

    struct Display {
        bool masked = false;
        bool prices = false; // PanelPrecos and LabelUserName
        bool passwordLabel = false;
        bool confirmationLabel = false;
        bool pressEnter = false;
        bool new1 = false;
        bool sites = false;
        QString site1, site2, site3;
    };

    // The window opens: nothing entered or created yet.
    void opened();
    // The window closes: back to the first step; what was entered is dropped unless an
    // account was created with it.
    void closed();

    // The Enter button with the edit's text; returns the edit's new text. Tells the user
    // through `tell`; after a created account, closeRequested() is true.
    QString enter(const QString& editText, const ServiceAsk& ask, const std::function<void(const AccountMessage&)>& tell);

    Display display(const QString& editText, const QString& domain) const;

    Step step() const { return m_step; }
    const QString& chosenName() const { return m_name; }
    const QString& chosenPassword() const { return m_password; }
    bool created() const { return m_created; }
    bool closeRequested() const { return m_closeRequested; }

private:
    Step m_step = UserNameStep;
    QString m_name;
    QString m_password;
    bool m_created = false;
    bool m_closeRequested = false;
};

} // namespace telvaris
