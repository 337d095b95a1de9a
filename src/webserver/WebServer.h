#pragma once
// The HTTP server: cpp-httplib on one port of all local addresses (or one address), at
// most 10 requests served at once, sessions by cookie, and every GET, HEAD and POST
// answered by AnswerServerRequest from the snapshot last published. Connections wait for
// their requests at a gate (ConnectionGate) rather than on the serving threads, and wrong
// passwords are throttled per client address (LoginThrottle).
//
// Owned by the thread that owns the catalogue: start(), stop(), publish() and
// setPassword() are called there; requests are answered on the server's own threads.

#include "AnswerServerRequest.h"
#include "ConnectionGate.h"
#include "LoginThrottle.h"
#include "SessionStore.h"
#include "ServerSnapshot.h"
#include "table/Status.h"

#include <QString>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace telvaris {

class GatedHttpServer;

inline constexpr char ServerSoftwareName[] = "TELVARIS Photo manager byBRIX";
inline constexpr char SessionCookieName[] = "TELVARISSESSION";

class WebServer {
public:
    struct Options {
        std::string address = "0.0.0.0";             // all local addresses
        int connections = 10;                        // requests served at once; more wait their turn
        // Time for a whole request, head and body, to arrive.
        std::chrono::milliseconds requestTimeout = std::chrono::seconds(10);
        // Open connections of one client address, and of all together; a newcomer over a
        // limit takes the place of the connection that has waited longest for a request.
        size_t connectionsPerAddress = 64;
        size_t connectionLimit = 512;
        LoginThrottle::Policy loginThrottle;
        std::chrono::milliseconds sessionLifetime = std::chrono::seconds(50);
        QString serviceDomain = QString(DefaultServiceDomain);
    };

    WebServer();
    explicit WebServer(Options options);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Listens on `port` (0: any free port) and serves on background threads. An error
    // carries the system's reason (the port is taken, not allowed, out of range).
    Status start(int port);
    // Stops listening, lets the requests in progress finish and closes the connections.
    void stop();
    bool isActive() const { return m_server != nullptr; }
    // The port listened on; 0 while inactive.
    int port() const { return m_port; }
    const std::string& address() const { return m_options.address; }

    // Makes `snapshot` what later requests see; the previous one lives on until the
    // requests that hold it end.
    void publish(std::shared_ptr<const ServerSnapshot> snapshot);
    void setPassword(const QString& password);

private:
    struct Shared; // what connection threads read: snapshot, password, sessions
    Options m_options;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<GatedHttpServer> m_server;
    std::unique_ptr<ConnectionGate> m_gate;
    int m_port = 0;
};

// An HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT").
std::string httpDate(const QDateTime& moment);

} // namespace telvaris
