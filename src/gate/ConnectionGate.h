#pragma once
// The accept side of an HTTP server. One thread takes connections off the listening socket,
// makes their TLS handshake when the server speaks TLS, and holds each one, without a
// worker, until a whole request has arrived: its head and its body, sized or chunked. Only
// then does a worker serve it, and a kept-alive connection comes back here between
// requests, so idle and slow clients never hold a worker. Bounds the time a handshake and
// a request may take to arrive, the bytes held for bodies, and the connections of one
// client address and of all clients together; a request too large or malformed to frame is
// refused here.
//
// Created and destroyed on the server's owner thread; `Serve` runs on the workers.

#include "ConnectionThreads.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <unordered_map>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace telvaris {

// How much of a connection's received bytes the next request takes.
struct RequestExtent {
    enum class State {
        Incomplete, // its head has not ended yet, or its body is still coming
        Complete,   // `length` bytes: the head and its body
        TooLong,    // the head goes past the limit
        Refused,    // the body cannot be framed or is too large: answered with `status`
    };
    State state = State::Incomplete;
    size_t length = 0;
    int status = 0;
    // The head has ended and asks for "100 Continue" before its body, which fits.
    bool expectsContinue = false;
};

// Finds where the request that begins `received` ends. The head ends at its first empty
// line. Its body is the Content-Length it gives, or the chunks when its Transfer-Encoding
// is chunked, no more than `bodyLimit` bytes of data (chunked framing may take as many
// again). A body larger than that is refused with 413, one whose length cannot be told
// with 400, any other transfer coding with 501.
RequestExtent findRequestExtent(std::string_view received, size_t headLimit, size_t bodyLimit);
// The most bytes a request can take before findRequestExtent stops waiting for more.
constexpr size_t longestRequest(size_t headLimit, size_t bodyLimit)
{
    return 3 * headLimit + 2 * bodyLimit;
}

// The server's certificate and key for the gate's TLS layer. Made on the owner thread;
// the gate shares it with nothing else.
class TlsCertificate {
public:
    // Reads a PEM certificate chain and its private key; invalid when either cannot be
    // used, with the reason in `error`.
    TlsCertificate(const std::string& certificateFile, const std::string& keyFile, std::string* error);
    ~TlsCertificate();
    TlsCertificate(const TlsCertificate&) = delete;
    TlsCertificate& operator=(const TlsCertificate&) = delete;
    bool isValid() const { return m_context != nullptr; }

private:
    friend class ConnectionGate;
    SSL_CTX* m_context = nullptr;
};

// One client connection as the worker serving it sees it. Only that worker touches it
// while it serves.
class GateConnection {
public:
    using Clock = std::chrono::steady_clock;

    // The request's bytes the gate has read, nothing past its end: the count read, 0 at
    // the request's end.
    ssize_t read(char* data, size_t size);
    // Writes some of `data`, through TLS when the server speaks it, waiting no longer than
    // the write timeout for room: the count written, -1 on a timeout or a failure.
    ssize_t write(const char* data, size_t size);
    // Whether bytes of the request are left, and whether room to write appears in time.
    bool waitReadable() const { return m_requestLeft > 0; }
    bool waitWritable();
    // The gate has already told the client to go on with its body.
    bool continueSent() const { return m_continueSent; }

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
    // Sends what fits now, without waiting: the count, -1 when nothing could go.
    ssize_t sendNow(const char* data, size_t size);
    // Moves the TLS handshake on: 1 done, 0 waiting for the socket, -1 failed.
    int handshake();
    // Lets go of the buffer a large request took.
    void releaseUsed();

    const int m_fd;
    const std::string m_address;
    const int m_port;
    SSL* m_tls = nullptr;      // owned; none for plain HTTP
    std::string m_buffer;      // received bytes; those before m_consumed are used up
    size_t m_consumed = 0;
    size_t m_requestLeft = 0;  // of the request being served, not yet read
    std::chrono::milliseconds m_writeTimeout{0};

    // The gate's bookkeeping, touched on its thread only while the connection waits.
    bool m_busy = false;        // a worker has it
    bool m_handshaking = false;
    bool m_wantsWrite = false;  // TLS waits for room to write before it can go on
    bool m_continueSent = false;
    bool m_draining = false;    // refused: its reply went out, what still comes is dropped
    bool m_lastRequest = false; // closes after the request being served
    size_t m_served = 0;
    Clock::time_point m_waitingSince;
    Clock::time_point m_requestStart;
    Clock::time_point m_expires;
};

class ConnectionGate {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        size_t workers = 10;                                  // threads kept for serving requests
        size_t maxWorkers = 10;                               // requests served at once
        std::chrono::milliseconds handshakeTimeout{10000};    // for the TLS handshake
        std::chrono::milliseconds requestTimeout{10000};      // for a whole request to arrive
        // Each byte received adds the time this rate takes to send it, so that a large body
        // sent at this rate or faster always has time to arrive; 0 adds none.
        size_t bodyBytesPerSecond = 0;
        std::chrono::milliseconds keepAliveTimeout{5000};     // for the first byte of the next one
        std::chrono::milliseconds writeTimeout{5000};         // for room to write a reply
        size_t connectionsPerAddress = 64;
        size_t connections = 512;
        size_t headLimit = 32 * 1024;
        size_t bodyLimit = 64 * 1024;
        // Waiting requests hold at most this many bytes together; a request past 64 KB
        // is not read further while they hold more.
        size_t bufferedBytes = 64 * 1024 * 1024;
        size_t requestsPerConnection = 100;
    };
    // Serves the request that has arrived on `connection`; `last` when the connection closes
    // after it. Returns whether the connection may carry another request.
    using Serve = std::function<bool(GateConnection& connection, bool last)>;

    // Takes over `listeningSocket`, bound and listening, and starts serving; through TLS
    // with `certificate` when one is given.
    ConnectionGate(int listeningSocket, Limits limits, Serve serve, std::shared_ptr<TlsCertificate> certificate = nullptr);
    // Stops accepting, lets the requests being served finish and closes every connection.
    ~ConnectionGate();
    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;

private:
    void run();
    void serveOne(GateConnection* connection);
    void acceptWaiting(Clock::time_point now);
    void admit(int fd, std::string address, int port, Clock::time_point now);
    // The connection that has waited longest for a request, of `address` or of anyone.
    GateConnection* longestWaiting(const std::string* address) const;
    void startWaiting(GateConnection* connection, Clock::time_point now);
    void handshake(GateConnection* connection, Clock::time_point now);
    void receive(GateConnection* connection, Clock::time_point now);
    void dispatchWhenComplete(GateConnection* connection, Clock::time_point now);
    void refuse(GateConnection* connection, int status, Clock::time_point now);
    void takeReturned(Clock::time_point now);
    void close(GateConnection* connection);
    void wake();

    const Limits m_limits;
    const Serve m_serve;
    const std::shared_ptr<TlsCertificate> m_certificate;
    int m_listening = -1;
    int m_wakeRead = -1, m_wakeWrite = -1;
    Clock::time_point m_acceptPausedUntil;

    // The gate thread's own: every open connection, and how many each address has.
    std::unordered_map<GateConnection*, std::unique_ptr<GateConnection>> m_connections;
    std::unordered_map<std::string, size_t> m_perAddress;

    std::mutex m_mutex; // guards what follows
    bool m_stopping = false;
    std::vector<std::pair<GateConnection*, bool>> m_returned;     // from the workers: keep open?

    std::thread m_thread;
    ConnectionThreads m_workers;
};

} // namespace telvaris
