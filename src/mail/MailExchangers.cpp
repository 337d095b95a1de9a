/*
 * Looks up a domain's mail exchangers with c-ares, driving one channel by hand with select until
 * each answer arrives or the deadline passes. FindMailExchangers asks for MX records and sorts the
 * hosts by preference, then asks each host's A records through the same Resolver; with no MX hosts
 * it asks the domain's own A records. Every query of one look-up draws on the single
 * QDeadlineTimer started with the Resolver, so timeoutMs bounds the whole look-up, not each query.
 * A host whose addresses are not found is left out, and the look-up does not fail.
 */
#include "MailExchangers.h"

#include <QDeadlineTimer>

#include <ares.h>
#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <sys/select.h>

#include <algorithm>
#include <mutex>

namespace telvaris {

namespace {

// Filled by keepAnswer; done tells the loop in ask that the callback ran, whatever the status.
struct Answer {
    bool done = false;
    int status = ARES_SUCCESS;
    QByteArray bytes;
};

// Copies the reply so the Answer still holds it after the callback returns; on failure only the
// status is kept and bytes stay empty.
void keepAnswer(void* argument, int status, int /*timeouts*/, unsigned char* buffer, int length)
{
    auto* answer = static_cast<Answer*>(argument);
    answer->done = true;
    answer->status = status;
    if (status == ARES_SUCCESS && buffer && length > 0)
        answer->bytes = QByteArray(reinterpret_cast<const char*>(buffer), length);
}

class Resolver {
public:
    Resolver(const DnsQuery& query, QString* error)
        : m_deadline(query.timeoutMs)
    {
        // The library is initialised once per process, whichever thread builds the first Resolver.
        static std::once_flag once;
        std::call_once(once, [] { ares_library_init(ARES_LIB_INIT_ALL); });
        ares_options options{};
        // Each try waits half the budget, at least 100 ms: with 5000 ms that is two tries of 2500
        // ms.
        options.timeout = std::max(100, query.timeoutMs / 2);
        options.tries = 2;
        if (ares_init_options(&m_channel, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES) != ARES_SUCCESS) {
            m_channel = nullptr;
            *error = QStringLiteral("The resolver cannot be started.");
            return;
        }
        // An empty server keeps the system's configuration; a bad address destroys the channel so
        // ready() is false.
        if (!query.server.isEmpty()
            && ares_set_servers_ports_csv(m_channel, query.server.toLatin1().constData()) != ARES_SUCCESS) {
            *error = QStringLiteral("Not a DNS server address: ") + query.server;
            ares_destroy(m_channel);
            m_channel = nullptr;
        }
    }
    ~Resolver()
    {
        if (m_channel)
            ares_destroy(m_channel);
    }
    bool ready() const { return m_channel != nullptr; }

    Answer ask(const QString& name, int type)
    {
        Answer answer;
        // keepAnswer receives &answer, so done flips in place when ares_process or ares_cancel
        // delivers a result.
        ares_query(m_channel, name.toUtf8().constData(), ns_c_in, type, keepAnswer, &answer);
        while (!answer.done) {
            if (m_deadline.hasExpired()) {
                ares_cancel(m_channel); // calls keepAnswer with ARES_ECANCELLED
                break;
            }
            fd_set readable, writable;
            FD_ZERO(&readable);
            FD_ZERO(&writable);
            const int count = ares_fds(m_channel, &readable, &writable);
            // With no sockets pending, waiting could never end.
            if (count == 0)
                break;
            timeval most{0, 100 * 1000};
            timeval wait{};
            // The wait is the sooner of c-ares's next time-out and 100 ms, so the deadline is
            // checked at least every tenth of a second.
            timeval* until = ares_timeout(m_channel, &most, &wait);
            select(count, &readable, &writable, nullptr, until);
            ares_process(m_channel, &readable, &writable);
        }
        // Left undone after a break: reported as a time-out.
        if (!answer.done)
            answer.status = ARES_ETIMEOUT;
        return answer;
    }

    QStringList addressesOf(const QString& host, Answer* raw = nullptr)
    {
        Answer answer = ask(host, ns_t_a);
        QStringList addresses;
        if (answer.status == ARES_SUCCESS) {
            // At most 32 records are kept; count comes back as the number parsed.
            ares_addrttl records[32];
            int count = 32;
            hostent* parsed = nullptr;
            if (ares_parse_a_reply(reinterpret_cast<const unsigned char*>(answer.bytes.constData()),
                                   int(answer.bytes.size()), &parsed, records, &count) == ARES_SUCCESS) {
                for (int i = 0; i < count; ++i) {
                    char text[INET_ADDRSTRLEN] = {};
                    inet_ntop(AF_INET, &records[i].ipaddr, text, sizeof text);
                    addresses.append(QString::fromLatin1(text));
                }
            }
            if (parsed)
                ares_free_hostent(parsed);
        }
        // The raw Answer lets a caller tell an absent record from a failed query.
        if (raw)
            *raw = answer;
        return addresses;
    }

private:
    ares_channel m_channel = nullptr;
    QDeadlineTimer m_deadline;
};

bool isAbsence(int status)
{
    // No data for the type, or no such name: an absence, not a failure.
    return status == ARES_ENODATA || status == ARES_ENOTFOUND;
}

} // namespace

QList<MailExchanger> FindMailExchangers(const QString& domain, const DnsQuery& query, QString* error)
{
    QString why;
    Resolver resolver(query, &why);
    if (!resolver.ready()) {
        *error = why;
        return {};
    }
    const Answer mx = resolver.ask(domain, ns_t_mx);
    if (mx.status != ARES_SUCCESS && !isAbsence(mx.status)) {
        *error = QString::fromUtf8(ares_strerror(mx.status));
        return {};
    }
    struct Preferred {
        int preference;
        QString host;
    };
    QList<Preferred> hosts;
    if (mx.status == ARES_SUCCESS) {
        ares_mx_reply* replies = nullptr;
        const int parsed = ares_parse_mx_reply(reinterpret_cast<const unsigned char*>(mx.bytes.constData()),
                                               int(mx.bytes.size()), &replies);
        // An answer without MX records leaves hosts empty, which falls back to the domain itself.
        if (parsed != ARES_SUCCESS && parsed != ARES_ENODATA) {
            *error = QString::fromUtf8(ares_strerror(parsed));
            return {};
        }
        for (ares_mx_reply* reply = replies; reply; reply = reply->next)
            hosts.append({reply->priority, QString::fromUtf8(reply->host).toLower()});
        if (replies)
            ares_free_data(replies);
        // Stable, so equal preferences keep the answer's order: 20 a, 10 b, 10 c becomes b, c, a.
        std::stable_sort(hosts.begin(), hosts.end(),
                         [](const Preferred& a, const Preferred& b) { return a.preference < b.preference; });
    }

    QList<MailExchanger> exchangers;
    if (hosts.isEmpty()) {
        // Without MX records the domain itself is its exchanger.
        Answer a;
        const QStringList addresses = resolver.addressesOf(domain, &a);
        if (a.status != ARES_SUCCESS && !isAbsence(a.status)) {
            *error = QString::fromUtf8(ares_strerror(a.status));
            return {};
        }
        if (!addresses.isEmpty())
            exchangers.append({domain.toLower(), addresses});
        return exchangers;
    }
    for (const Preferred& preferred : hosts) {
        // Failures here only drop that host; errors are reported for the domain's own look-up
        // above.
        const QStringList addresses = resolver.addressesOf(preferred.host);
        if (!addresses.isEmpty())
            exchangers.append({preferred.host, addresses});
    }
    return exchangers;
}

} // namespace telvaris
