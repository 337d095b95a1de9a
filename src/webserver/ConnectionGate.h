#pragma once
// The accept side of the web server. One thread takes connections off the listening socket
// and holds each one, without a worker, until a whole request has arrived: its head, and its
// body when the head announces a small one. Only then does a worker serve it, and a
// kept-alive connection comes back here between requests, so idle and slow clients never
// hold one of the few workers. Bounds the time a request may take to arrive and the
// connections of one client address and of all clients together.
//
// Created and destroyed on the server's owner thread; `Serve` runs on the workers.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <unordered_map>
#include <vector>

namespace telvaris {

// How much of a connection's received bytes the next request takes.
struct RequestExtent {
    enum class State {
        Incomplete, // its head has not ended yet, or the body it announces is still coming
        Complete,   // `length` bytes: the head, and the body when it is small and sized
        TooLong,    // the head goes past the limit
    };
    State state = State::Incomplete;
    size_t length = 0;
};

// Finds where the request that begins `received` ends. The head ends at its first empty
// line. A body is counted in only when the head gives its Content-Length, no more than
// `bodyLimit`, and neither a Transfer-Encoding nor an Expect; every other body is read by
// the worker, which also answers the malformed and the oversized.
RequestExtent findRequestExtent(std::string_view received, size_t headLimit, size_t bodyLimit);

// One client connection as the worker serving it sees it. Only that worker touches it
// while it serves.
class GateConnection {
public:
    using Clock = std::chrono::steady_clock;

    // The request's bytes the gate has read, then more from the socket until the
    // request's time is up: the count read, 0 at the end of the stream, -1 when the time
    // ran out or the connection failed.
    ssize_t read(char* data, size_t size);
    // Writes some of `data`, waiting no longer than the write timeout for room: the count
    // written, -1 on a timeout or a failure.
    ssize_t write(const char* data, size_t size);
    // Whether bytes can be read, or room to write appears, before the time is up.
    bool waitReadable();
    bool waitWritable();

    int socket() const { return m_fd; }
    const std::string& peerAddress() const { return m_address; }
    int peerPort() const { return m_port; }
    // The address and port the client connected to; empty and 0 when unknown.
    void localAddress(std::string& address, int& port) const;

private:
    friend class ConnectionGate;
    GateConnection(int fd, std::string address, int port) : m_fd(fd), m_address(std::move(address)), m_port(port) {}

    size_t pending() const { return m_buffer.size() - m_consumed; }
    std::string_view pendingBytes() const { return std::string_view(m_buffer).substr(m_consumed); }
    // Appends what the socket has now, at most `limit` bytes: the count, 0 at the end of
    // the stream, -1 when nothing is there yet (errno EAGAIN) or on a failure.
    ssize_t receive(size_t limit);

    const int m_fd;
    const std::string m_address;
    const int m_port;
    std::string m_buffer;     // received bytes; those before m_consumed are used up
    size_t m_consumed = 0;
    bool m_readsSocket = true; // false: the request is what was buffered, nothing more
    Clock::time_point m_readDeadline;
    std::chrono::milliseconds m_writeTimeout{0};

    // The gate's bookkeeping, touched on its thread only while the connection waits.
    bool m_busy = false;        // a worker has it
    bool m_lastRequest = false; // closes after the request being served
    size_t m_served = 0;
    Clock::time_point m_waitingSince;
    Clock::time_point m_expires;
};

class ConnectionGate {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        size_t workers = 10;                                  // requests served at once
        std::chrono::milliseconds requestTimeout{10000};      // for a whole request to arrive
        std::chrono::milliseconds keepAliveTimeout{5000};     // for the first byte of the next one
        std::chrono::milliseconds writeTimeout{5000};         // for room to write a reply
        size_t connectionsPerAddress = 64;
        size_t connections = 512;
        size_t headLimit = 32 * 1024;
        size_t bodyLimit = 64 * 1024;
        size_t requestsPerConnection = 100;
    };
    // Serves the request that has arrived on `connection`; `last` when the connection closes
    // after it. Returns whether the connection may carry another request.
    using Serve = std::function<bool(GateConnection& connection, bool last)>;

    // Takes over `listeningSocket`, bound and listening, and starts serving.
    ConnectionGate(int listeningSocket, Limits limits, Serve serve);
    // Stops accepting, lets the requests being served finish and closes every connection.
    ~ConnectionGate();
    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;

private:
    void run();
    void work();
    void acceptWaiting(Clock::time_point now);
    void admit(int fd, std::string address, int port, Clock::time_point now);
    // The connection that has waited longest for a request, of `address` or of anyone.
    GateConnection* longestWaiting(const std::string* address) const;
    void startWaiting(GateConnection* connection, Clock::time_point now);
    void receive(GateConnection* connection, Clock::time_point now);
    void dispatchWhenComplete(GateConnection* connection, Clock::time_point now);
    void takeReturned(Clock::time_point now);
    void close(GateConnection* connection);
    void wake();

    const Limits m_limits;
    const Serve m_serve;
    int m_listening = -1;
    int m_wakeRead = -1, m_wakeWrite = -1;
    Clock::time_point m_acceptPausedUntil;

    // The gate thread's own: every open connection, and how many each address has.
    std::unordered_map<GateConnection*, std::unique_ptr<GateConnection>> m_connections;
    std::unordered_map<std::string, size_t> m_perAddress;

    std::mutex m_mutex; // guards what follows
    bool m_stopping = false;
    std::deque<GateConnection*> m_ready;                          // for the workers
    std::vector<std::pair<GateConnection*, bool>> m_returned;     // from the workers: keep open?
    std::condition_variable m_readyChanged;

    std::thread m_thread;
    std::vector<std::thread> m_workers;
};

} // namespace telvaris
