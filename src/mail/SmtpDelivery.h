#pragma once
// Handing a built message to the mail exchangers of the sender's domain by SMTP, one
// server after the other until one accepts it. Blocking; the progress callback runs on
// the calling thread every few milliseconds (also while a server is silent), may let the
// caller's window paint, and cancels the delivery at once by returning false.

#include "MailExchangers.h"

#include <QByteArray>
#include <QStringList>
#include <functional>

namespace telvaris {

struct DeliverySettings {
    DnsQuery dns;
    int smtpPort = 25;
    int connectTimeoutSeconds = 30;
    // How long one SMTP step may wait for the server; RFC 5321 allows a server up to
    // five minutes for most replies.
    int stepTimeoutSeconds = 300;
};

// Bytes of the message sent so far; false cancels.
using DeliveryProgress = std::function<bool(qint64 sentBytes)>;

struct SmtpResult {
    bool accepted = false;
    bool cancelled = false;
    QString failure; // what went wrong, for the log
};

// One server: MAIL FROM the sender, RCPT TO every recipient, the message as DATA; STARTTLS
// when the server offers it. `hostAddress` is the address to connect to for `host`.
SmtpResult SendBySmtp(const QString& host, const QString& hostAddress, const QString& sender,
                      const QStringList& recipients, const QByteArray& message, const DeliverySettings& settings,
                      const DeliveryProgress& progress);

// Empty when a mail exchanger of the sender's domain accepted the message; "No Sucess"
// when the sender is empty or the look-up failed; else "SENT TO SERVER FAILED of " + the
// sender. Never relays through a server that is not an exchanger of that domain.
QString DeliverToMailExchanger(const QString& senderAddress, const QStringList& recipients,
                               const QByteArray& message, const DeliverySettings& settings,
                               const DeliveryProgress& progress = {});

// The sender address's domain: lower-cased, after its first "@", cut before the first
// ">" and then the first blank.
QString MailDomainOf(const QString& address);

} // namespace telvaris
