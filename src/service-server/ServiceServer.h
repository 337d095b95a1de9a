#pragma once
// telvaris-service's HTTPS side: a ConnectionGate with its TLS layer on one address and
// port, cpp-httplib parsing the requests it hands over. The request address
// /dllFunctionAsp.html (any letter case, GET or POST, form or multipart) goes to the
// dispatch; /reset serves the one-time link; the static pages are plain HTML. Bodies and
// parameters are bounded; a malformed request gets an error page. start() and stop() from
// one thread; requests are answered on the gate's workers.

#include "AccountService.h"
#include "AlbumService.h"
#include "ServiceDispatch.h"

#include <chrono>
#include <memory>
#include <string>

namespace telvaris {
class ConnectionGate;
class GatedHttpServer;
}

namespace telvaris::service {

struct ServerOptions {
    std::string address = "0.0.0.0";
    int port = 443; // 0: any free port
    std::string certFile;
    std::string keyFile;
    std::string domain = "telvaris.example";
    size_t threads = 8;      // kept ready
    size_t maxThreads = 256; // requests served at once; a client's request takes one only once it has arrived
    size_t maxBodyBytes = 9 * 1024 * 1024; // a picture of the albums' limit and its form
    FormLimits formLimits;
    std::chrono::milliseconds handshakeTimeout{10000};
    // For a request's head and body to arrive, plus a second for every 16 KB of it, so
    // that a picture sent at 128 kbit/s or faster always arrives.
    std::chrono::milliseconds requestTimeout{20000};
    size_t bodyBytesPerSecond = 16 * 1024;
    std::chrono::milliseconds writeTimeout{10000};
    // Open connections of one client address, and of all together; a newcomer over a limit
    // takes the place of the connection that has waited longest for a request.
    size_t connectionsPerAddress = 64;
    size_t connectionLimit = 1024;
};

class ServiceServer {
public:
    ServiceServer(ServerOptions options, const ServiceDispatch& dispatch, AccountService& accounts);
    ~ServiceServer();
    ServiceServer(const ServiceServer&) = delete;
    ServiceServer& operator=(const ServiceServer&) = delete;

    // Listens and serves on a thread of its own; false with `error` when it cannot.
    bool start(std::string* error);
    void stop();
    int port() const { return m_port; }
    // Serves the albums' published pages too; before start().
    void setAlbums(AlbumService* albums) { m_albums = albums; }

private:
    void route();

    ServerOptions m_options;
    const ServiceDispatch& m_dispatch;
    AccountService& m_accounts;
    AlbumService* m_albums = nullptr;
    std::unique_ptr<GatedHttpServer> m_server;
    std::unique_ptr<ConnectionGate> m_gate;
    int m_port = 0;
};

} // namespace telvaris::service
