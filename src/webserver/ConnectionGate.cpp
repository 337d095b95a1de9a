/*
 * Serves connections on one listening socket with a poll thread and a pool of worker threads. The
 * poll thread accepts and reads into each connection's buffer until findRequestExtent reports a
 * whole request. It then marks the connection busy and queues it. A worker runs the serve
 * callback, which reads and writes through the GateConnection, and returns it with a keep flag
 * through m_returned and a byte on the wake pipe. m_ready, m_returned and m_stopping are shared
 * under m_mutex; the connection maps belong to the poll thread.
 */
#include "ConnectionGate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>

namespace telvaris {

namespace {

// Folds only ASCII letters, which is all that header names need.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Rounded up, so a deadline 0.2 ms away waits 1 ms instead of polling with 0. A past deadline
// gives 0, and a far one is capped at INT_MAX.
int millisecondsUntil(GateConnection::Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - GateConnection::Clock::now()).count();
    return int(std::clamp<long long>(left, 0, INT_MAX));
}

// Waits for `events` on `fd` until `deadline`.
bool waitFor(int fd, short events, GateConnection::Clock::time_point deadline)
{
    // A signal restarts the wait with the time left to the same deadline; a timeout or any other
    // error gives false.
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
    // Zeroed so that an address of another family yields an empty text.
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

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

// Complete carries the byte count of the first request; Incomplete means more must arrive. TooLong
// means no blank line within headLimit and more than headLimit bytes held. Example: a 120-byte
// head with "Content-Length: 30" is Incomplete until 150 bytes are in, then Complete with 150.
RequestExtent findRequestExtent(std::string_view received, size_t headLimit, size_t bodyLimit)
{
    // The head's end as the library that parses it sees it: an empty line ending in CR LF.
    const size_t blank = received.find("\n\r\n");
    // A head ending past headLimit is treated as not yet ended, so it becomes TooLong only once
    // more than headLimit bytes have arrived.
    if (blank == std::string_view::npos || blank + 3 > headLimit)
        return {received.size() > headLimit ? RequestExtent::State::TooLong : RequestExtent::State::Incomplete, 0};
    const size_t headLength = blank + 3;
    const RequestExtent headOnly{RequestExtent::State::Complete, headLength};

    // `lines` keeps each header's final LF but not the blank line, and the request line is
    // dropped.
    std::string_view lines = received.substr(0, blank + 1);
    lines.remove_prefix(std::min(lines.size(), lines.find('\n') + 1)); // the request line
    std::optional<size_t> contentLength;
    while (!lines.empty()) {
        const size_t end = lines.find('\n');
        std::string_view line = lines.substr(0, end);
        lines.remove_prefix(end + 1);
        if (line.empty() || line.back() != '\r')
            continue; // the library skips such lines too
        line.remove_suffix(1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = line.substr(0, colon);
        // With these headers the body length cannot be read from the head, so only the head
        // counts. The serve callback's reads then go on to the socket for the rest.
        if (equalsIgnoringCase(name, "Transfer-Encoding") || equalsIgnoringCase(name, "Expect"))
            return headOnly;
        if (!equalsIgnoringCase(name, "Content-Length"))
            continue;
        const std::string_view value = trimmed(line.substr(colon + 1));
        size_t length = 0;
        // At most nine digits keep the value below 10^9, so the running sum cannot overflow. A
        // malformed value, one above bodyLimit, or two Content-Length headers that differ also
        // leave only the head.
        bool valid = !value.empty() && value.size() <= 9;
        for (char digit : value) {
            valid = valid && digit >= '0' && digit <= '9';
            length = length * 10 + size_t(digit - '0');
        }
        if (!valid || length > bodyLimit || (contentLength && *contentLength != length))
            return headOnly;
        contentLength = length;
    }
    // Without Content-Length there is no body. Bytes beyond `total` stay buffered as the next
    // pipelined request.
    const size_t total = headLength + contentLength.value_or(0);
    return {received.size() >= total ? RequestExtent::State::Complete : RequestExtent::State::Incomplete,
            received.size() >= total ? total : 0};
}

// Appends up to `limit` bytes without blocking, and returns recv's own result. On end or error the
// buffer shrinks back, so it holds only received bytes.
ssize_t GateConnection::receive(size_t limit)
{
    // Pipelined requests could otherwise keep a used-up prefix growing.
    m_buffer.erase(0, m_consumed);
    m_consumed = 0;
    const size_t old = m_buffer.size();
    m_buffer.resize(old + limit);
    ssize_t received;
    do
        received = ::recv(m_fd, m_buffer.data() + old, limit, MSG_DONTWAIT);
    while (received < 0 && errno == EINTR);
    m_buffer.resize(old + size_t(std::max<ssize_t>(received, 0)));
    return received;
}

ssize_t GateConnection::read(char* data, size_t size)
{
    // Buffered bytes are served first. Only an empty buffer with socket reading allowed waits,
    // until the request's read deadline. 0 means the peer closed or reading is off; -1 means
    // timeout or error; EAGAIN after a wakeup loops.
    while (pending() == 0) {
        if (!m_readsSocket)
            return 0;
        if (!waitFor(m_fd, POLLIN, m_readDeadline))
            return -1;
        const ssize_t received = receive(16 * 1024);
        if (received == 0)
            return 0;
        if (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
    }
    const size_t count = std::min(size, pending());
    std::copy_n(m_buffer.data() + m_consumed, count, data);
    m_consumed += count;
    return ssize_t(count);
}

ssize_t GateConnection::write(const char* data, size_t size)
{
    // One deadline covers the whole call: each EAGAIN waits for room with the time that remains. A
    // partial send returns its count for the caller to continue. MSG_NOSIGNAL keeps a closed peer
    // from raising SIGPIPE.
    const Clock::time_point deadline = Clock::now() + m_writeTimeout;
    for (;;) {
        const ssize_t sent = ::send(m_fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0)
            return sent;
        if (errno == EINTR)
            continue;
        if ((errno != EAGAIN && errno != EWOULDBLOCK) || !waitFor(m_fd, POLLOUT, deadline))
            return -1;
    }
}

void GateConnection::localAddress(std::string& address, int& port) const
{
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    // On failure the family is set to unspecified, so the result is an empty address and port 0.
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        local.ss_family = AF_UNSPEC;
    describe(local, address, port);
}

bool GateConnection::waitReadable()
{
    // Buffered bytes count as readable without touching the socket, as in read().
    return pending() > 0 || (m_readsSocket && waitFor(m_fd, POLLIN, m_readDeadline));
}

bool GateConnection::waitWritable()
{
    return waitFor(m_fd, POLLOUT, Clock::now() + m_writeTimeout);
}

ConnectionGate::ConnectionGate(int listeningSocket, Limits limits, Serve serve)
    : m_limits(limits), m_serve(std::move(serve)), m_listening(listeningSocket)
{
    // A burst of connections waits in the kernel's queue, not in SYN retries.
    ::listen(m_listening, SOMAXCONN);
    // Non-blocking, so the accept loop ends on EAGAIN instead of blocking the poll thread.
    setNonBlocking(m_listening);
    int pipeEnds[2];
    // The pipe lets workers and the destructor interrupt the poll thread's wait.
    if (::pipe(pipeEnds) == 0) {
        m_wakeRead = pipeEnds[0];
        m_wakeWrite = pipeEnds[1];
        setNonBlocking(m_wakeRead);
        setNonBlocking(m_wakeWrite);
        ::fcntl(m_wakeRead, F_SETFD, FD_CLOEXEC);
        ::fcntl(m_wakeWrite, F_SETFD, FD_CLOEXEC);
    }
    // At least one worker, even when the limits ask for none.
    for (size_t i = 0; i < std::max<size_t>(m_limits.workers, 1); ++i)
        m_workers.emplace_back([this] { work(); });
    m_thread = std::thread([this] { run(); });
}

ConnectionGate::~ConnectionGate()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    wake();
    m_readyChanged.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // The requests being served finish their replies; nothing more is read for them.
    for (const auto& [connection, owned] : m_connections)
        if (connection->m_busy)
            ::shutdown(connection->m_fd, SHUT_RD);
    for (std::thread& worker : m_workers)
        worker.join();
    for (const auto& [connection, owned] : m_connections)
        ::close(connection->m_fd);
    m_connections.clear();
    ::close(m_listening);
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
}

void ConnectionGate::wake()
{
    // Non-blocking: when the pipe is full a wakeup is already pending, so the result is ignored.
    const char byte = 0;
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
        // Slot 0 is the wake pipe and slot 1 the listener, which asks for nothing while accepting
        // is paused. Busy connections are left out because their worker owns the socket;
        // waiting[i] matches polled[i + 2].
        polled.assign({{m_wakeRead, POLLIN, 0}, {m_listening, short(now >= m_acceptPausedUntil ? POLLIN : 0), 0}});
        waiting.clear();
        Clock::time_point next = now >= m_acceptPausedUntil ? Clock::time_point::max() : m_acceptPausedUntil;
        for (const auto& [connection, owned] : m_connections) {
            if (connection->m_busy)
                continue;
            polled.push_back({connection->m_fd, POLLIN, 0});
            waiting.push_back(connection);
            next = std::min(next, connection->m_expires);
        }
        // The wait ends at the nearest of the pause's end and the idle connections' expiries; with
        // neither, poll waits until woken.
        const int timeout = next == Clock::time_point::max() ? -1 : millisecondsUntil(next);
        if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) {
            // Short of kernel memory: try again in a moment rather than stop serving.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }

        now = Clock::now();
        for (size_t i = 0; i < waiting.size(); ++i) {
            GateConnection* connection = waiting[i];
            // Expiry is checked before readiness, so a connection past its deadline is closed even
            // if data arrived.
            if (connection->m_expires <= now)
                close(connection); // too slow, or idle for too long
            else if (polled[i + 2].revents)
                receive(connection, now);
        }
        // All bytes are drained because several returns may share one wakeup; takeReturned takes
        // all of them.
        if (polled[0].revents) {
            char drained[64];
            while (::read(m_wakeRead, drained, sizeof drained) > 0) {
            }
            takeReturned(now);
        }
        // Accepting comes after closes and returns, so places freed this round count against the
        // limits.
        if (polled[1].revents)
            acceptWaiting(now);
    }
}

void ConnectionGate::acceptWaiting(Clock::time_point now)
{
    // At most 64 per round, so a flood of connections cannot starve the others; EAGAIN ends the
    // round.
    for (int accepted = 0; accepted < 64; ++accepted) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(m_listening, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // Resource shortages pause accepting for 100 ms; any other error just ends this round.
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

// Among idle connections, optionally from one address, picks the one whose wait began earliest;
// null when every candidate is busy.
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
    // The overall limit follows the same rule across all addresses, after the per-address one.
    if (m_connections.size() >= m_limits.connections) {
        GateConnection* victim = longestWaiting(nullptr);
        if (!victim) {
            ::close(fd);
            return;
        }
        close(victim);
    }
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // m_connections owns the connection, keyed by its raw pointer, which the queues and run() pass
    // around.
    auto connection = std::unique_ptr<GateConnection>(new GateConnection(fd, std::move(address), port));
    connection->m_writeTimeout = m_limits.writeTimeout;
    GateConnection* raw = connection.get();
    ++m_perAddress[raw->m_address];
    m_connections.emplace(raw, std::move(connection));
    startWaiting(raw, now);
}

void ConnectionGate::startWaiting(GateConnection* connection, Clock::time_point now)
{
    connection->m_busy = false;
    connection->m_readsSocket = true;
    connection->m_waitingSince = now;
    // A new connection has the whole request time from its start; a kept-alive one may idle
    // a little, and its request time starts with its first byte.
    connection->m_expires = now + (connection->m_served == 0 || connection->pending() > 0 ? m_limits.requestTimeout
                                                                                            : m_limits.keepAliveTimeout);
    // Bytes of a pipelined next request may already be buffered, so it can be dispatched now
    // without waiting for the socket.
    dispatchWhenComplete(connection, now);
}

void ConnectionGate::receive(GateConnection* connection, Clock::time_point now)
{
    // One byte past the limits is enough to tell a head that is too long.
    const size_t room = m_limits.headLimit + m_limits.bodyLimit + 1 - connection->pending();
    const bool wasIdle = connection->pending() == 0;
    // At most 16 KiB per call, and never more than one byte past head plus body limits in total.
    const ssize_t received = connection->receive(std::min<size_t>(room, 16 * 1024));
    if (received == 0 || (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        close(connection);
        return;
    }
    // The first byte of a kept-alive connection's next request swaps the short idle time for the
    // full request time.
    if (received > 0 && wasIdle && connection->m_served > 0)
        connection->m_expires = now + m_limits.requestTimeout;
    dispatchWhenComplete(connection, now);
}

void ConnectionGate::dispatchWhenComplete(GateConnection* connection, Clock::time_point now)
{
    const RequestExtent extent = findRequestExtent(connection->pendingBytes(), m_limits.headLimit, m_limits.bodyLimit);
    if (extent.state == RequestExtent::State::Incomplete)
        return;
    // An over-long head is answered from what arrived, and the connection closes.
    const bool tooLong = extent.state == RequestExtent::State::TooLong;
    // A too-long head is served once from what is buffered, without reading the socket, and is the
    // last request. So is the one that reaches requestsPerConnection: with a limit of 100, the
    // request after 99 served ones.
    connection->m_readsSocket = !tooLong;
    connection->m_lastRequest = tooLong || connection->m_served + 1 >= m_limits.requestsPerConnection;
    // The callback's reads through read() and waitReadable() stop at this deadline.
    connection->m_readDeadline = now + m_limits.requestTimeout;
    connection->m_busy = true;
    {
        std::lock_guard lock(m_mutex);
        m_ready.push_back(connection);
    }
    m_readyChanged.notify_one();
}

void ConnectionGate::work()
{
    for (;;) {
        GateConnection* connection = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_readyChanged.wait(lock, [this] { return m_stopping || !m_ready.empty(); });
            // The queue is empty here only when stopping; queued connections are still served
            // during a stop.
            if (m_ready.empty())
                return;
            connection = m_ready.front();
            m_ready.pop_front();
        }
        bool keep = false;
        try {
            // Kept only when the callback asks and this was not the last request; an exception
            // counts as not kept.
            keep = m_serve(*connection, connection->m_lastRequest) && !connection->m_lastRequest;
        } catch (...) {
        }
        ++connection->m_served;
        {
            std::lock_guard lock(m_mutex);
            m_returned.emplace_back(connection, keep);
        }
        // The poll thread takes the connection back only after this wakeup.
        wake();
    }
}

void ConnectionGate::takeReturned(Clock::time_point now)
{
    std::vector<std::pair<GateConnection*, bool>> returned;
    {
        std::lock_guard lock(m_mutex);
        // Swapped out so the connections are restarted or closed without holding the lock.
        returned.swap(m_returned);
    }
    for (const auto& [connection, keep] : returned) {
        if (keep)
            startWaiting(connection, now);
        else
            close(connection);
    }
}

// Closes the socket, lowers the address's count and drops it at zero, then destroys the
// GateConnection. The pointer must not be used afterwards; run() rebuilds its lists every round.
void ConnectionGate::close(GateConnection* connection)
{
    ::close(connection->m_fd);
    if (const auto count = m_perAddress.find(connection->m_address); count != m_perAddress.end() && --count->second == 0)
        m_perAddress.erase(count);
    m_connections.erase(connection);
}

} // namespace telvaris
