/*
 * Frames HTTP requests on one gate thread and hands only complete ones to worker threads. run
 * polls a wake pipe, the listening socket and every idle connection. acceptWaiting and admit add
 * connections, handshake and receive fill each connection's buffer, and dispatchWhenComplete uses
 * findRequestExtent to refuse a request, send 100 Continue or mark the connection busy and queue
 * serveOne. A worker reads only that request's bytes, then queues the connection on m_returned
 * under m_mutex and writes to the pipe, so that takeReturned, back on the gate thread, waits for
 * the next request or closes it. m_connections and m_perAddress are touched only by the gate
 * thread, and by the destructor once that thread has ended.
 */
#include "ConnectionGate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

namespace telvaris {

namespace {

// Requests up to this size are read whatever the others hold.
constexpr size_t SmallRequestBytes = 64 * 1024;

// Folds ASCII letters only, adding 32 to 'A'..'Z', so "content-LENGTH" matches "Content-Length";
// strings of different sizes never match.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

// Strips spaces and tabs only, from both ends, so " chunked\t" gives "chunked".
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

int millisecondsUntil(GateConnection::Clock::time_point deadline)
{
    // Rounding up keeps a deadline 0.3 ms away at 1 ms rather than 0, which would make poll return
    // at once and spin; past deadlines give 0 and far ones are clamped to fit poll's int timeout.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - GateConnection::Clock::now()).count();
    return int(std::clamp<long long>(left, 0, INT_MAX));
}

// Waits for `events` on `fd` until `deadline`.
bool waitFor(int fd, short events, GateConnection::Clock::time_point deadline)
{
    // On EINTR the timeout is recomputed from the same deadline, so interruptions never lengthen
    // the total wait; any ready descriptor, error conditions included, counts as true.
    for (;;) {
        pollfd waiting{fd, events, 0};
        const int ready = ::poll(&waiting, 1, millisecondsUntil(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// The text and port of a socket address; empty and 0 for other families.
void describe(const sockaddr_storage& socketAddress, std::string& address, int& port)
{
    // Zero-filled, so a family other than the two below leaves the address empty.
    char text[INET6_ADDRSTRLEN] = {};
    port = 0;
    if (socketAddress.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&socketAddress);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        port = ntohs(v4->sin_port);
    } else if (socketAddress.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&socketAddress);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        port = ntohs(v6->sin6_port);
    }
    address = text;
}

// ORs O_NONBLOCK into the current flags, keeping the others.
void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

namespace {

// None covers both a Content-Length body and no body at all.
enum class Framing { None, Chunked };

// The chunks that begin `body`: Complete with their length when the last chunk and the
// trailer have arrived.
RequestExtent findChunkedEnd(std::string_view body, size_t lineLimit, size_t bodyLimit)
{
    const auto refused = [](int status) { return RequestExtent{RequestExtent::State::Refused, 0, status}; };
    // The framing of many tiny chunks may take as many bytes again as their data.
    const size_t wireLimit = 2 * bodyLimit + lineLimit;
    // `at` is the offset past the framing read so far; `data` sums the chunk sizes.
    size_t at = 0;
    size_t data = 0;
    for (;;) {
        // With no CR LF yet the size line is still coming, unless it has already passed lineLimit;
        // then it is refused with 400.
        const size_t lineEnd = body.find("\r\n", at);
        if (lineEnd == std::string_view::npos)
            return body.size() - at > lineLimit ? refused(400) : RequestExtent{};
        const std::string_view line = body.substr(at, lineEnd - at);
        size_t size = 0;
        size_t digits = 0;
        for (; digits < line.size(); ++digits) {
            const char c = line[digits];
            const int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (value < 0)
                break;
            // Checked before each multiply, so size stops growing soon after it passes bodyLimit
            // and cannot overflow. With bodyLimit 65536, "100000" reads 65536 after five digits,
            // 1048576 after the sixth, and is refused at the total check below.
            if (size > bodyLimit)
                return refused(413);
            size = size * 16 + size_t(value);
        }
        // Chunk extensions are allowed and passed by.
        if (digits == 0 || (digits < line.size() && line[digits] != ';' && line[digits] != ' ' && line[digits] != '\t'))
            return refused(400);
        // Summed across chunks, so many chunks that are each under the limit still get 413 once
        // together they pass bodyLimit.
        data += size;
        if (data > bodyLimit)
            return refused(413);
        at = lineEnd + 2;
        // A zero size is the last chunk; only the trailer follows.
        if (size == 0)
            break;
        // A chunk needs its data and a closing CR LF; until they arrive the request is incomplete,
        // unless the bytes already held pass wireLimit.
        if (body.size() < at + size + 2)
            return body.size() > wireLimit ? refused(413) : RequestExtent{};
        if (body.substr(at + size, 2) != "\r\n")
            return refused(400);
        at += size + 2;
        // wireLimit bounds framing overhead: with bodyLimit 64 KiB and lineLimit 32 KiB it is 160
        // KiB.
        if (at > wireLimit)
            return refused(413);
    }
    // Trailer lines up to an empty one.
    for (;;) {
        const size_t lineEnd = body.find("\r\n", at);
        if (lineEnd == std::string_view::npos)
            return body.size() - at > lineLimit ? refused(400) : RequestExtent{};
        // Each trailer line is bounded like a size line; the empty one ends the request, at a
        // length counted from the body's start.
        if (lineEnd - at > lineLimit)
            return refused(400);
        const bool empty = lineEnd == at;
        at = lineEnd + 2;
        if (empty)
            return {RequestExtent::State::Complete, at};
    }
}

} // namespace

RequestExtent findRequestExtent(std::string_view received, size_t headLimit, size_t bodyLimit)
{
    const auto refused = [](int status) { return RequestExtent{RequestExtent::State::Refused, 0, status}; };
    // The head's end as the library that parses it sees it: an empty line ending in CR LF.
    const size_t blank = received.find("\n\r\n");
    // blank + 3 is the head's length through its final CR LF. A head not ended within headLimit is
    // TooLong only once more than headLimit bytes have arrived, and Incomplete until then.
    if (blank == std::string_view::npos || blank + 3 > headLimit)
        return {received.size() > headLimit ? RequestExtent::State::TooLong : RequestExtent::State::Incomplete, 0};
    const size_t headLength = blank + 3;

    // Ends with the newline before the blank line, so every header line below has a terminating
    // '\n' and find never returns npos in the loop.
    std::string_view lines = received.substr(0, blank + 1);
    lines.remove_prefix(std::min(lines.size(), lines.find('\n') + 1)); // the request line
    std::optional<size_t> contentLength;
    Framing framing = Framing::None;
    bool expectsContinue = false;
    while (!lines.empty()) {
        const size_t end = lines.find('\n');
        std::string_view line = lines.substr(0, end);
        lines.remove_prefix(end + 1);
        // Lines ending in a bare LF are passed by, like lines without a colon.
        if (line.empty() || line.back() != '\r')
            continue; // the library skips such lines too
        line.remove_suffix(1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (equalsIgnoringCase(name, "Transfer-Encoding")) {
            // The library knows no other coding, and reads only the first such header.
            if (framing == Framing::Chunked)
                return refused(400);
            if (!equalsIgnoringCase(value, "chunked"))
                return refused(501);
            framing = Framing::Chunked;
        } else if (equalsIgnoringCase(name, "Expect")) {
            // When Expect repeats, the last one decides.
            expectsContinue = equalsIgnoringCase(value, "100-continue");
        } else if (equalsIgnoringCase(name, "Content-Length")) {
            // Digits only, and not empty. Once past bodyLimit the value stops growing, so an
            // endless digit string cannot overflow and still ends in 413. Repeated headers must
            // agree in value, so "5" and "05" pass together.
            size_t length = 0;
            bool valid = !value.empty();
            for (char digit : value) {
                valid = valid && digit >= '0' && digit <= '9';
                length = length > bodyLimit ? length : length * 10 + size_t(digit - '0');
            }
            if (!valid || (contentLength && *contentLength != length))
                return refused(400);
            contentLength = length;
        }
    }
    RequestExtent extent;
    if (framing == Framing::Chunked) {
        // A chunked body's own framing counts; a length beside it means nothing.
        extent = findChunkedEnd(received.substr(headLength), headLimit, bodyLimit);
    } else if (contentLength.value_or(0) > bodyLimit) {
        // Refused from the head alone, so an oversized sized body is never buffered.
        return refused(413);
    } else {
        // No Content-Length means no body. With a 120-byte head and Content-Length 30, the request
        // is Complete once 150 bytes are held, with length 30 here and 150 after the head is added
        // below.
        const size_t total = headLength + contentLength.value_or(0);
        if (received.size() >= total)
            extent = {RequestExtent::State::Complete, total - headLength};
    }
    if (extent.state == RequestExtent::State::Complete)
        extent.length += headLength;
    // Only a head that has ended and is awaiting its body asks for Continue; a complete or refused
    // request never does.
    extent.expectsContinue = expectsContinue && extent.state == RequestExtent::State::Incomplete;
    return extent;
}

// Drops the used-up prefix, grows the buffer by `limit`, reads into the tail, then shrinks it back
// to what arrived, which is none on failure. TLS results are mapped onto socket ones: WANT_READ
// and WANT_WRITE become EAGAIN, a close_notify becomes 0 like end of stream, and anything else
// becomes ECONNRESET.
ssize_t GateConnection::receive(size_t limit)
{
    // Pipelined requests could otherwise keep a used-up prefix growing.
    m_buffer.erase(0, m_consumed);
    m_consumed = 0;
    const size_t old = m_buffer.size();
    m_buffer.resize(old + limit);
    ssize_t received;
    if (m_tls) {
        // SSL_get_error reads the thread's error queue, so stale entries are cleared before the
        // call.
        ERR_clear_error();
        const int count = SSL_read(m_tls, m_buffer.data() + old, int(std::min<size_t>(limit, INT_MAX)));
        received = count;
        if (count <= 0) {
            const int error = SSL_get_error(m_tls, count);
            // Lets run poll for POLLOUT when TLS must write before it can read.
            m_wantsWrite = error == SSL_ERROR_WANT_WRITE;
            received = error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
            errno = error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? EAGAIN : ECONNRESET;
        }
    } else {
        do
            received = ::recv(m_fd, m_buffer.data() + old, limit, MSG_DONTWAIT);
        while (received < 0 && errno == EINTR);
    }
    m_buffer.resize(old + size_t(std::max<ssize_t>(received, 0)));
    return received;
}

ssize_t GateConnection::sendNow(const char* data, size_t size)
{
    if (m_tls) {
        ERR_clear_error();
        // SSL_MODE_ENABLE_PARTIAL_WRITE, set on the context, lets this return a count below
        // `size`, as send does.
        const int sent = SSL_write(m_tls, data, int(std::min<size_t>(size, INT_MAX)));
        if (sent > 0)
            return sent;
        const int error = SSL_get_error(m_tls, sent);
        errno = error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? EAGAIN : EPIPE;
        return -1;
    }
    ssize_t sent;
    do
        sent = ::send(m_fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (sent < 0 && errno == EINTR);
    return sent;
}

// Non-blocking: a WANT result returns 0, with m_wantsWrite telling run which event to poll for.
int GateConnection::handshake()
{
    ERR_clear_error();
    const int done = SSL_do_handshake(m_tls);
    if (done == 1) {
        m_handshaking = false;
        m_wantsWrite = false;
        return 1;
    }
    const int error = SSL_get_error(m_tls, done);
    m_wantsWrite = error == SSL_ERROR_WANT_WRITE;
    return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? 0 : -1;
}

void GateConnection::releaseUsed()
{
    m_buffer.erase(0, m_consumed);
    m_consumed = 0;
    // A connection that once held a large request does not keep that memory while it idles.
    if (m_buffer.capacity() > 256 * 1024)
        m_buffer.shrink_to_fit();
}

ssize_t GateConnection::read(char* data, size_t size)
{
    // Bounded by m_requestLeft too, so a worker never reads into a pipelined next request and gets
    // 0 at its end. With 10 request bytes left, 50 pending and 4096 asked for, it returns 10.
    const size_t count = std::min({size, pending(), m_requestLeft});
    std::copy_n(m_buffer.data() + m_consumed, count, data);
    m_consumed += count;
    m_requestLeft -= count;
    return ssize_t(count);
}

ssize_t GateConnection::write(const char* data, size_t size)
{
    // The deadline is fixed once, so repeated EAGAIN rounds share one write timeout.
    const Clock::time_point deadline = Clock::now() + m_writeTimeout;
    for (;;) {
        const ssize_t sent = sendNow(data, size);
        if (sent >= 0)
            return sent;
        // TLS may need to read before it can write again.
        const short events = m_tls && SSL_want_read(m_tls) ? POLLIN : POLLOUT;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(m_fd, events, deadline))
            return -1;
    }
}

void GateConnection::localAddress(std::string& address, int& port) const
{
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        local.ss_family = AF_UNSPEC;
    describe(local, address, port);
}

bool GateConnection::waitWritable()
{
    return waitFor(m_fd, POLLOUT, Clock::now() + m_writeTimeout);
}

// `error` is written only on failure; m_context then stays null and isValid is false.
TlsCertificate::TlsCertificate(const std::string& certificateFile, const std::string& keyFile, std::string* error)
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context) {
        *error = "TLS cannot start";
        return;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // Renegotiation would let a client make the server write while it only reads.
    SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    // RELEASE_BUFFERS frees a connection's TLS buffers while it idles, and partial writes match
    // sendNow's count semantics.
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
    // check_private_key rejects a key that does not match the certificate.
    if (SSL_CTX_use_certificate_chain_file(context, certificateFile.c_str()) != 1
        || SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_check_private_key(context) != 1) {
        *error = "the certificate or its key cannot be used: " + certificateFile + ", " + keyFile;
        SSL_CTX_free(context);
        return;
    }
    m_context = context;
}

TlsCertificate::~TlsCertificate()
{
    // SSL_CTX_free accepts null, so an invalid certificate is destroyed the same way.
    SSL_CTX_free(m_context);
}

// At least one worker is kept, and the maximum never falls below that count.
ConnectionGate::ConnectionGate(int listeningSocket, Limits limits, Serve serve, std::shared_ptr<TlsCertificate> certificate)
    : m_limits(limits), m_serve(std::move(serve)), m_certificate(std::move(certificate)), m_listening(listeningSocket),
      m_workers(std::max<size_t>(m_limits.workers, 1), std::max(m_limits.workers, m_limits.maxWorkers))
{
    // A burst of connections waits in the kernel's queue, not in SYN retries.
    ::listen(m_listening, SOMAXCONN);
    setNonBlocking(m_listening);
    // A self-pipe: writing a byte to it wakes the gate thread's poll from another thread.
    int pipeEnds[2];
    if (::pipe(pipeEnds) == 0) {
        m_wakeRead = pipeEnds[0];
        m_wakeWrite = pipeEnds[1];
        setNonBlocking(m_wakeRead);
        setNonBlocking(m_wakeWrite);
        ::fcntl(m_wakeRead, F_SETFD, FD_CLOEXEC);
        ::fcntl(m_wakeWrite, F_SETFD, FD_CLOEXEC);
    }
    // Started in the body, after every member, the worker pool included, has been constructed.
    m_thread = std::thread([this] { run(); });
}

// Order matters: the flag makes run return, wake breaks its poll, and the join ends the gate
// thread before this thread touches m_connections.
ConnectionGate::~ConnectionGate()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    wake();
    if (m_thread.joinable())
        m_thread.join();
    // The requests being served finish their replies; those still queued are dropped.
    m_workers.shutdown();
    // close erases the entry, so the first one is taken each time.
    while (!m_connections.empty())
        close(m_connections.begin()->first);
    ::close(m_listening);
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
}

void ConnectionGate::wake()
{
    const char byte = 0;
    // A full non-blocking pipe drops the byte; the bytes already in it still wake poll.
    [[maybe_unused]] const ssize_t written = ::write(m_wakeWrite, &byte, 1);
}

void ConnectionGate::run()
{
    std::vector<pollfd> polled;
    std::vector<GateConnection*> waiting;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return;
        }
        Clock::time_point now = Clock::now();
        // Index 0 is the wake pipe and 1 the listening socket, with no events asked for while
        // accepting is paused.
        polled.assign({{m_wakeRead, POLLIN, 0}, {m_listening, short(now >= m_acceptPausedUntil ? POLLIN : 0), 0}});
        waiting.clear();
        // The poll timeout runs to the earliest of the accept pause's end and any connection's
        // expiry.
        Clock::time_point next = now >= m_acceptPausedUntil ? Clock::time_point::max() : m_acceptPausedUntil;
        size_t buffered = 0;
        // Only idle connections count; a busy one's bytes are being served.
        for (const auto& [connection, owned] : m_connections)
            if (!connection->m_busy)
                buffered += connection->pending();
        bool tlsHasMore = false;
        for (const auto& [connection, owned] : m_connections) {
            if (connection->m_busy)
                continue;
            // Large bodies wait while the waiting requests hold too much; heads and small
            // forms go on.
            const bool reads = connection->pending() < SmallRequestBytes || buffered < m_limits.bufferedBytes;
            short events = connection->m_wantsWrite ? POLLOUT : reads ? POLLIN : 0;
            polled.push_back({connection->m_fd, events, 0});
            // waiting[i] matches polled[i + 2].
            waiting.push_back(connection);
            next = std::min(next, connection->m_expires);
            // Bytes TLS has decrypted already never wake the poll.
            tlsHasMore = tlsHasMore || (reads && connection->m_tls && !connection->m_handshaking && SSL_pending(connection->m_tls) > 0);
        }
        // Plaintext TLS already holds never wakes poll, so poll must not block while some exists.
        const int timeout = tlsHasMore ? 0 : next == Clock::time_point::max() ? -1 : millisecondsUntil(next);
        if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) {
            // Short of kernel memory: try again in a moment rather than stop serving.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }

        now = Clock::now();
        for (size_t i = 0; i < waiting.size(); ++i) {
            GateConnection* connection = waiting[i];
            // Requires requested events, so a throttled connection is not read through its TLS
            // buffer.
            const bool tlsReady = polled[i + 2].events && connection->m_tls && !connection->m_handshaking
                                  && SSL_pending(connection->m_tls) > 0;
            // Expiry comes first: a connection past its time closes even if bytes have arrived.
            if (connection->m_expires <= now)
                close(connection); // too slow, or idle for too long
            else if (!polled[i + 2].revents && !tlsReady)
                continue;
            else if (connection->m_handshaking)
                handshake(connection, now);
            else
                receive(connection, now);
        }
        // Runs after the connections, so returned ones are polled from the next round.
        if (polled[0].revents) {
            char drained[64];
            // The pipe is non-blocking, so this ends when it is empty.
            while (::read(m_wakeRead, drained, sizeof drained) > 0) {
            }
            takeReturned(now);
        }
        if (polled[1].revents)
            acceptWaiting(now);
    }
}

void ConnectionGate::acceptWaiting(Clock::time_point now)
{
    // At most 64 per round, so a flood of connections cannot stall reading the others.
    for (int accepted = 0; accepted < 64; ++accepted) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(m_listening, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of file descriptors: give the rest of the program a moment to close some.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                m_acceptPausedUntil = now + std::chrono::milliseconds(100);
            return;
        }
        std::string address;
        int port = 0;
        describe(peer, address, port);
        admit(fd, std::move(address), port, now);
    }
}

// Busy connections are never chosen; handshaking and draining ones may be. Null when none
// qualifies.
GateConnection* ConnectionGate::longestWaiting(const std::string* address) const
{
    GateConnection* found = nullptr;
    for (const auto& [connection, owned] : m_connections)
        if (!connection->m_busy && (!address || connection->m_address == *address)
            && (!found || connection->m_waitingSince < found->m_waitingSince))
            found = connection;
    return found;
}

void ConnectionGate::admit(int fd, std::string address, int port, Clock::time_point now)
{
    // Over a limit, the newcomer takes the place of the connection that has waited longest
    // for a request, since the busy ones are in the middle of a reply. Clients open new
    // connections when they have something to ask; idle ones are the cheapest to lose.
    if (const auto count = m_perAddress.find(address); count != m_perAddress.end() && count->second >= m_limits.connectionsPerAddress) {
        GateConnection* victim = longestWaiting(&address);
        if (!victim) {
            ::close(fd);
            return;
        }
        close(victim);
    }
    if (m_connections.size() >= m_limits.connections) {
        GateConnection* victim = longestWaiting(nullptr);
        if (!victim) {
            ::close(fd);
            return;
        }
        close(victim);
    }
    SSL* tls = nullptr;
    if (m_certificate) {
        tls = SSL_new(m_certificate->m_context);
        if (!tls || SSL_set_fd(tls, fd) != 1) {
            SSL_free(tls);
            ::close(fd);
            return;
        }
        SSL_set_accept_state(tls);
    }
    // TCP_NODELAY keeps small replies from waiting on Nagle's algorithm.
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // Not make_unique, which cannot reach the private constructor that friendship opens only to
    // this class.
    auto connection = std::unique_ptr<GateConnection>(new GateConnection(fd, std::move(address), port));
    connection->m_writeTimeout = m_limits.writeTimeout;
    connection->m_tls = tls;
    connection->m_handshaking = tls != nullptr;
    GateConnection* raw = connection.get();
    ++m_perAddress[raw->m_address];
    // Keyed by its own pointer, so close can find and erase it by that pointer.
    m_connections.emplace(raw, std::move(connection));
    if (raw->m_handshaking) {
        // m_requestStart is set here so that the handshake's time counts against the request
        // timeout once it is done.
        raw->m_waitingSince = raw->m_requestStart = now;
        raw->m_expires = now + std::min(m_limits.handshakeTimeout, m_limits.requestTimeout);
        handshake(raw, now);
    } else {
        startWaiting(raw, now);
    }
}

void ConnectionGate::handshake(GateConnection* connection, Clock::time_point now)
{
    const int state = connection->handshake();
    if (state < 0) {
        close(connection);
    } else if (state > 0) {
        // The request's time runs from the connection's start, handshake included.
        connection->m_expires = connection->m_requestStart + m_limits.requestTimeout;
        receive(connection, now);
    }
}

// Dispatches at once because pipelined bytes already held may form a whole next request.
void ConnectionGate::startWaiting(GateConnection* connection, Clock::time_point now)
{
    connection->m_busy = false;
    connection->m_continueSent = false;
    connection->m_requestLeft = 0;
    connection->releaseUsed();
    connection->m_waitingSince = now;
    connection->m_requestStart = now;
    // A new connection has the whole request time from its start; a kept-alive one may idle
    // a little, and its request time starts with its first byte.
    connection->m_expires = now + (connection->m_served == 0 || connection->pending() > 0 ? m_limits.requestTimeout
                                                                                            : m_limits.keepAliveTimeout);
    dispatchWhenComplete(connection, now);
}

void ConnectionGate::receive(GateConnection* connection, Clock::time_point now)
{
    // Each read is dropped at once, so draining holds no memory; the expiry set in refuse ends it
    // at the latest.
    if (connection->m_draining) {
        // A refused request's body, dropped so that closing does not reset the connection
        // before the client has read why.
        connection->m_buffer.clear();
        connection->m_consumed = 0;
        const ssize_t received = connection->receive(16 * 1024);
        if (received == 0 || (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            close(connection);
        return;
    }
    // One byte past the limits is enough to tell a request that is too long.
    const size_t limit = longestRequest(m_limits.headLimit, m_limits.bodyLimit) + 1;
    const bool wasIdle = connection->pending() == 0;
    ssize_t received = 0;
    // At most four 16 KiB reads per wakeup, so one fast client cannot hold the gate thread.
    for (int round = 0; round < 4 && connection->pending() < limit; ++round) {
        received = connection->receive(std::min<size_t>(limit - connection->pending(), 16 * 1024));
        if (received <= 0)
            break;
    }
    // Only the last round's result decides; an EAGAIN after bytes arrived leaves the connection
    // open.
    if (received == 0 || (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        close(connection);
        return;
    }
    // A kept-alive connection's request clock restarts with the next request's first byte,
    // replacing its keep-alive expiry.
    if (wasIdle && connection->pending() > 0 && connection->m_served > 0) {
        connection->m_requestStart = now;
        connection->m_expires = now + m_limits.requestTimeout;
    }
    if (m_limits.bodyBytesPerSecond > 0) {
        // Recomputed from m_requestStart each time, so it grows with the bytes held: at 10000
        // bytes per second, 50000 bytes add 5000 ms.
        const auto allowance = std::chrono::milliseconds(connection->pending() * 1000 / m_limits.bodyBytesPerSecond);
        connection->m_expires = connection->m_requestStart + m_limits.requestTimeout + allowance;
    }
    dispatchWhenComplete(connection, now);
}

void ConnectionGate::dispatchWhenComplete(GateConnection* connection, Clock::time_point now)
{
    const RequestExtent extent = findRequestExtent(connection->pendingBytes(), m_limits.headLimit, m_limits.bodyLimit);
    if (extent.state == RequestExtent::State::Refused) {
        refuse(connection, extent.status, now);
        return;
    }
    if (extent.state == RequestExtent::State::Incomplete) {
        // Sent once per request; startWaiting clears m_continueSent.
        if (extent.expectsContinue && !connection->m_continueSent) {
            // Small enough to send now; a client that does not read it is dropped at its time.
            static constexpr std::string_view Continue = "HTTP/1.1 100 Continue\r\n\r\n";
            if (connection->sendNow(Continue.data(), Continue.size()) != ssize_t(Continue.size())) {
                close(connection);
                return;
            }
            connection->m_continueSent = true;
        }
        return;
    }
    // An over-long head is answered from what arrived, and the connection closes.
    const bool tooLong = extent.state == RequestExtent::State::TooLong;
    // A too-long head hands the worker everything that has arrived, and the connection then
    // closes.
    connection->m_requestLeft = tooLong ? connection->pending() : extent.length;
    // With requestsPerConnection at 100, the request served when m_served is 99 is the last.
    connection->m_lastRequest = tooLong || connection->m_served + 1 >= m_limits.requestsPerConnection;
    // Set before queuing, so run stops polling it and only the worker touches it until it is
    // returned.
    connection->m_busy = true;
    m_workers.enqueue([this, connection] { serveOne(connection); });
}

void ConnectionGate::refuse(GateConnection* connection, int status, Clock::time_point now)
{
    // Content-Length counts the reason and its newline: "Bad Request\n" is 12 bytes.
    const char* reason = status == 413 ? "Payload Too Large" : status == 501 ? "Not Implemented" : "Bad Request";
    const std::string reply = "HTTP/1.1 " + std::to_string(status) + ' ' + reason
                              + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(std::strlen(reason) + 1)
                              + "\r\nConnection: close\r\n\r\n" + reason + '\n';
    // A refusal fits any socket's buffer; one that cannot go at once is not worth waiting for.
    if (connection->sendNow(reply.data(), reply.size()) != ssize_t(reply.size())) {
        close(connection);
        return;
    }
    // The reply is followed by a half-close, a close_notify under TLS or SHUT_WR otherwise, before
    // the body is drained.
    if (connection->m_tls)
        SSL_shutdown(connection->m_tls);
    else
        ::shutdown(connection->m_fd, SHUT_WR);
    connection->m_draining = true;
    // Cleared so that run polls a draining connection for POLLIN.
    connection->m_wantsWrite = false;
    connection->m_buffer.clear();
    connection->m_consumed = 0;
    connection->m_expires = now + std::min(m_limits.keepAliveTimeout, std::chrono::milliseconds(2000));
}

// Runs on a worker. When stopping, it returns without queuing the connection, which the destructor
// then closes.
void ConnectionGate::serveOne(GateConnection* connection)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
    }
    bool keep = false;
    try {
        // A throw from Serve leaves keep false, so the connection closes.
        keep = m_serve(*connection, connection->m_lastRequest) && !connection->m_lastRequest;
    } catch (...) {
    }
    // A body the library did not read is passed by: the gate knows where the request ends.
    connection->m_consumed += connection->m_requestLeft;
    connection->m_requestLeft = 0;
    ++connection->m_served;
    {
        std::lock_guard lock(m_mutex);
        m_returned.emplace_back(connection, keep);
    }
    // Called after the lock is released.
    wake();
}

void ConnectionGate::takeReturned(Clock::time_point now)
{
    std::vector<std::pair<GateConnection*, bool>> returned;
    {
        std::lock_guard lock(m_mutex);
        // Swapped out, so the lock is held only briefly and startWaiting and close run without it.
        returned.swap(m_returned);
    }
    for (const auto& [connection, keep] : returned) {
        if (keep)
            startWaiting(connection, now);
        else
            close(connection);
    }
}

void ConnectionGate::close(GateConnection* connection)
{
    if (connection->m_tls) {
        // A last close_notify when it goes out at once; nothing is waited for.
        if (!connection->m_handshaking && !connection->m_draining)
            SSL_shutdown(connection->m_tls);
        SSL_free(connection->m_tls);
    }
    ::close(connection->m_fd);
    if (const auto count = m_perAddress.find(connection->m_address); count != m_perAddress.end() && --count->second == 0)
        m_perAddress.erase(count);
    // Destroys the GateConnection; the pointer is invalid after this.
    m_connections.erase(connection);
}

} // namespace telvaris
