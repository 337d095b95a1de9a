/*
 * Lists the messages of one service mailbox folder and builds two browser addresses for it.
 * chooseFolder empties the list, posts a list request with the account stored by setAccount and
 * the folder's English name, then appends each parsed entry with the content identifier taken from
 * its record. Every count change goes through setCount, which keeps the text and passes it to the
 * optional callback. clear returns to position 0, "none". The two address builders are static and
 * use only the settings, the user name and their arguments.
 */
#include "ServiceMailboxes.h"

#include "CommonRoutines.h"

#include <QUrl>
#include <QUrlQuery>

namespace telvaris {

const QStringList& MailBoxNames()
{
    // The position is the contract: chooseFolder sends the name at the chosen index, and index 0
    // means no folder at all. The list is built once, on the first call.
    static const QStringList names = {QStringLiteral("none"),       QStringLiteral("Arrived"), QStringLiteral("Inbox"),
                                      QStringLiteral("Outbox"),     QStringLiteral("Sent Items"),
                                      QStringLiteral("Spam"),       QStringLiteral("Deleted")};
    return names;
}

ServiceMailboxes::ServiceMailboxes(ServiceExchange exchange, std::function<void(const QString&)> showCount)
    : m_exchange(std::move(exchange)), m_showCount(std::move(showCount))
{
}

void ServiceMailboxes::setAccount(const QString& user, const QString& password)
{
    m_user = user;
    m_password = password;
}

// The callback is optional, so the text is always stored but only passed on when a callback was
// given.
void ServiceMailboxes::setCount(const QString& count)
{
    m_count = count;
    if (m_showCount)
        m_showCount(count);
}

void ServiceMailboxes::clear()
{
    m_chosen = 0;
    m_messages.clear();
    // Going through setCount, not the field, tells the label as well.
    setCount(QStringLiteral("0"));
}

bool ServiceMailboxes::chooseFolder(int position)
{
    // A position outside the list, such as -1 or 7 with seven names, falls back to 0. That lists
    // nothing and returns true.
    m_chosen = position >= 0 && position < MailBoxNames().size() ? position : 0;
    m_messages.clear();
    // The label is emptied first, so choosing "none" leaves it empty rather than "0".
    setCount(QString());
    if (m_chosen == 0)
        return true;
    setCount(QStringLiteral("Downloading..."));
    // Slot 3 is the password, so the client may refuse to send this over plain http. That case, a
    // failed exchange and a refusal all come back as no reply.
    const std::optional<ServiceReply> reply = m_exchange.request({{1, QStringLiteral("FETCH LIST OF OBJECTS")},
                                                                  {2, m_user},
                                                                  {3, m_password},
                                                                  {4, QStringLiteral("HTML")},
                                                                  {5, QStringLiteral("MailSMTP")},
                                                                  {6, MailBoxNames()[m_chosen]}});
    if (!reply) {
        setCount(QStringLiteral("Error"));
        return false;
    }
    setCount(QStringLiteral("0"));
    // The count is reported after each entry. With three entries the label goes "0", "1", "2",
    // "3".
    for (const ServiceListEntry& entry : ParseServiceArrays(reply->text())) {
        m_messages.append({entry.text, ServiceRecordContentId(entry.object.text)});
        setCount(QString::number(m_messages.size()));
    }
    return true;
}

QString ServiceMailboxes::messageAddress(const ServiceSettings& settings, const QString& user, const QString& messageId)
{
    const QString base = settings.webAddress.isEmpty() ? QStringLiteral("https://www.") + settings.host : settings.webAddress;
    QUrl address(base + QStringLiteral("/dllfunctionasp.html"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("h1"), QStringLiteral("ACT UID"));
    query.addQueryItem(QStringLiteral("h2"), PlainNameFromTitle(user));
    query.addQueryItem(QStringLiteral("h11"), messageId);
    address.setQuery(query);
    // The query items are percent-encoded in the returned text, so blanks in a user name survive
    // the trip to the browser.
    return address.toString(QUrl::FullyEncoded);
}

QString ServiceMailboxes::instructionsAddress(const ServiceSettings& settings, const QString& user, bool english)
{
    // The user name is percent-encoded by hand because it is appended to the path as raw text.
    // Only the page name depends on the language.
    return settings.wwwPage(u'/' + QString::fromLatin1(english ? "outlookinstructions" : "instrucoesoutlook")
                            + QStringLiteral(".html?h5=") + QString::fromUtf8(QUrl::toPercentEncoding(PlainNameFromTitle(user))));
}

} // namespace telvaris
