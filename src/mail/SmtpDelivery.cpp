/*
 * Delivers a built message by SMTP through libcurl. SendBySmtp runs one transfer on a worker
 * thread while the calling thread polls every 25 ms, passes the byte count to the progress
 * callback and, on a cancel, shuts the socket down. Transfer is the state the two threads share.
 * The socket callbacks record the open socket under a mutex, so the shutdown only touches a
 * descriptor that is still open. DeliverToMailExchanger looks up the exchangers of the sender's
 * domain and tries each of their addresses in turn, until one accepts or the caller cancels.
 */
#include "SmtpDelivery.h"

#include <curl/curl.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace telvaris {

namespace {

// The transfer runs on a worker thread so that the caller keeps reporting progress (and
// its window keeps painting) and can cancel at any moment: libcurl waits for the
// server's answer to the end of the data without calling back, so a cancel shuts the
// socket down from outside.
struct Transfer {
    // Not owned; the message must outlive the transfer, which SendBySmtp ensures by joining the
    // worker before it returns.
    const QByteArray* message = nullptr;
    qint64 position = 0; // worker only
    // Written by the progress callback on the worker, read by the polling loop on the calling
    // thread.
    std::atomic<qint64> sent{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    // Guards socket between the worker's open and close callbacks and shutDown on the calling
    // thread.
    std::mutex socketMutex;
    curl_socket_t socket = CURL_SOCKET_BAD;

    void shutDown()
    {
        std::lock_guard lock(socketMutex);
        // Shutting down rather than closing makes libcurl's pending wait fail at once, while the
        // descriptor is still left for libcurl to close.
        if (socket != CURL_SOCKET_BAD)
            ::shutdown(socket, SHUT_RDWR);
    }
};

size_t readMessage(char* buffer, size_t size, size_t count, void* argument)
{
    auto* transfer = static_cast<Transfer*>(argument);
    const qint64 left = transfer->message->size() - transfer->position;
    // Each call copies what fits; returning 0 at the end tells libcurl the data is complete. For a
    // 100-byte message and a 64-byte buffer the calls return 64, then 36, then 0.
    const qint64 chunk = std::min<qint64>(left, qint64(size * count));
    memcpy(buffer, transfer->message->constData() + transfer->position, size_t(chunk));
    transfer->position += chunk;
    return size_t(chunk);
}

int noteProgress(void* argument, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto* transfer = static_cast<Transfer*>(argument);
    transfer->sent = qint64(uploaded);
    // A non-zero return makes libcurl abort the transfer.
    return transfer->cancel ? 1 : 0;
}

curl_socket_t openSocket(void* argument, curlsocktype, curl_sockaddr* address)
{
    auto* transfer = static_cast<Transfer*>(argument);
    std::lock_guard lock(transfer->socketMutex);
    // A cancel that arrives before the connection exists is caught here, because shutDown had no
    // socket to act on yet.
    if (transfer->cancel)
        return CURL_SOCKET_BAD;
    // SOCK_CLOEXEC keeps the socket out of any process started while it is open.
    transfer->socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    return transfer->socket;
}

int closeSocket(void* argument, curl_socket_t socket)
{
    auto* transfer = static_cast<Transfer*>(argument);
    std::lock_guard lock(transfer->socketMutex);
    // Forgetting the socket before closing it keeps shutDown away from a descriptor number the
    // system may hand out again.
    if (transfer->socket == socket)
        transfer->socket = CURL_SOCKET_BAD;
    return ::close(socket);
}

} // namespace

QString MailDomainOf(const QString& address)
{
    QString domain = address.toLower();
    const qsizetype at = domain.indexOf(QLatin1Char('@'));
    if (at < 0)
        return {};
    domain = domain.mid(at + 1);
    domain = domain.left(domain.indexOf(QLatin1Char('>')) < 0 ? domain.size() : domain.indexOf(QLatin1Char('>')));
    domain = domain.left(domain.indexOf(QLatin1Char(' ')) < 0 ? domain.size() : domain.indexOf(QLatin1Char(' ')));
    return domain;
}

SmtpResult SendBySmtp(const QString& host, const QString& hostAddress, const QString& sender,
                      const QStringList& recipients, const QByteArray& message, const DeliverySettings& settings,
                      const DeliveryProgress& progress)
{
    static std::once_flag once;
    // curl_global_init must run before any handle is made and is not thread-safe, hence the once
    // flag.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    SmtpResult result;
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.failure = QStringLiteral("libcurl cannot be started");
        return result;
    }
    const QByteArray port = QByteArray::number(settings.smtpPort);
    // The URL keeps the host name; CURLOPT_RESOLVE pins that name and port to hostAddress.
    const QByteArray url = "smtp://" + host.toUtf8() + ':' + port;
    // The exchanger's name was resolved through the configured DNS server; TLS still checks
    // the certificate against that name.
    curl_slist* resolve = curl_slist_append(nullptr, (host.toUtf8() + ':' + port + ':' + hostAddress.toUtf8()).constData());
    // The lists and byte arrays handed to libcurl must stay alive until curl_easy_perform returns;
    // they are freed only after the join.
    curl_slist* rcpt = nullptr;
    for (const QString& recipient : recipients)
        rcpt = curl_slist_append(rcpt, ('<' + recipient.toUtf8() + '>').constData());
    const QByteArray from = '<' + sender.toUtf8() + '>';

    Transfer transfer;
    transfer.message = &message;
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    // STARTTLS is used when the server offers it, otherwise the message goes unencrypted.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, noteProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &transfer);
    // Signals cannot serve for timeouts on a worker thread, so libcurl is told to raise none.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(settings.connectTimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(settings.stepTimeoutSeconds));
    // A server that stops reading the data counts as a silent step too.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(settings.stepTimeoutSeconds));

    CURLcode code = CURLE_OK;
    std::thread worker([&] {
        code = curl_easy_perform(curl);
        transfer.finished = true;
    });
    while (!transfer.finished) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        // Once cancelled, the callback is not asked again; the loop only waits for the worker,
        // which the shutdown makes fail quickly.
        if (!transfer.cancel && progress && !progress(transfer.sent)) {
            transfer.cancel = true;
            transfer.shutDown();
        }
    }
    worker.join();
    // A cancel counts as not accepted even when libcurl had already finished successfully.
    result.accepted = code == CURLE_OK && !transfer.cancel;
    result.cancelled = transfer.cancel;
    if (!result.accepted)
        result.failure = host + QStringLiteral(": ") + QString::fromUtf8(curl_easy_strerror(code));
    curl_slist_free_all(rcpt);
    curl_slist_free_all(resolve);
    curl_easy_cleanup(curl);
    return result;
}

QString DeliverToMailExchanger(const QString& senderAddress, const QStringList& recipients,
                               const QByteArray& message, const DeliverySettings& settings,
                               const DeliveryProgress& progress)
{
    const QString noSuccess = QStringLiteral("No Sucess");
    if (senderAddress.isEmpty())
        return noSuccess;
    QString lookupError;
    const QList<MailExchanger> exchangers = FindMailExchangers(MailDomainOf(senderAddress), settings.dns, &lookupError);
    if (!lookupError.isEmpty())
        return noSuccess;
    // Each address of each exchanger is tried in the look-up's order; a refusal or a timeout moves
    // on to the next.
    for (const MailExchanger& exchanger : exchangers) {
        for (const QString& address : exchanger.addresses) {
            const SmtpResult sent = SendBySmtp(exchanger.host, address, senderAddress, recipients, message, settings,
                                               progress);
            if (sent.accepted)
                return {};
            // A cancel ends the whole delivery instead of trying the next server.
            if (sent.cancelled)
                return QStringLiteral("SENT TO SERVER FAILED of ") + senderAddress;
        }
    }
    // The per-server failure texts are not returned; every exchanger failing gives the same text
    // as a cancel.
    return QStringLiteral("SENT TO SERVER FAILED of ") + senderAddress;
}

} // namespace telvaris
