#pragma once
// The service mailboxes without their window: the folder choice, sent by its fixed English
// name at the chosen position whatever language the choice is shown in; the message list
// with each message's identifier; the count label's text as the list grows; and the two
// browser addresses. User-interface thread.

#include "ServiceAlbums.h"

#include <QStringList>

namespace telvaris {

// "none", "Arrived", "Inbox", "Outbox", "Sent Items", "Spam", "Deleted".
const QStringList& MailBoxNames();

struct ServiceMessage {
    QString text;
    QString id; // characters 45 to 80 of the record
};

class ServiceMailboxes {
public:
    // `showCount` gets the count label's text: "Downloading...", "Error" (both English, for
    // the translation lookup), then the number of messages listed so far.
    ServiceMailboxes(ServiceExchange exchange, std::function<void(const QString& count)> showCount = {});

    void setAccount(const QString& user, const QString& password);
    // Logout: back to "none", nothing listed.
    void clear();

    int chosenFolder() const { return m_chosen; }
    const QList<ServiceMessage>& messages() const { return m_messages; }
    const QString& count() const { return m_count; }

    // ComboBoxMailBoxesChange: lists the folder at `position` of MailBoxNames; "none" lists
    // nothing and asks nothing. False when the exchange failed.
    bool chooseFolder(int position);

    // The message view page at the service, in the browser.
    static QString messageAddress(const ServiceSettings& settings, const QString& user, const QString& messageId);
    // The mail program instructions, in the display language.
    static QString instructionsAddress(const ServiceSettings& settings, const QString& user, bool english);

private:
    void setCount(const QString& count);

    ServiceExchange m_exchange;
    std::function<void(const QString&)> m_showCount;
    QString m_user;
    QString m_password;
    int m_chosen = 0;
    QList<ServiceMessage> m_messages;
    QString m_count = QStringLiteral("0");
};

} // namespace telvaris
