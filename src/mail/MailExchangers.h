#pragma once
// Finding the servers that accept mail for a domain: its MX records in order of
// preference, else the domain's own address records, each server with the IPv4 addresses
// it has. Asks the DNS server given (tests use one on loopback) or the system's resolver.
// Blocking, bounded by a time-out; any thread.

#include <QList>
#include <QString>
#include <QStringList>

namespace telvaris {

struct MailExchanger {
    QString host;          // lower-cased
    QStringList addresses; // IPv4, as text
};

struct DnsQuery {
    QString server; // "ADDRESS" or "ADDRESS:PORT"; empty asks the system's resolver
    int timeoutMs = 5000;
};

// Empty with `error` set when the look-up failed; empty without error when the domain
// has neither MX nor A records.
QList<MailExchanger> FindMailExchangers(const QString& domain, const DnsQuery& query, QString* error);

} // namespace telvaris
