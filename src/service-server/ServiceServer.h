#pragma once
// telvaris-service's HTTPS side: cpp-httplib with OpenSSL on one address and port. The
// request address /dllFunctionAsp.html (any letter case, GET or POST, form or multipart)
// goes to the dispatch; /reset serves the one-time link; the static pages are plain
// HTML. Bodies and parameters are bounded; a malformed request gets an error page.
// start() and stop() from one thread; requests are answered on the server's pool.

#include "AccountService.h"
#include "AlbumService.h"
#include "ServiceDispatch.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace telvaris::service {

struct ServerOptions {
    std::string address = "0.0.0.0";
    int port = 443; // 0: any free port
    std::string certFile;
    std::string keyFile;
    std::string domain = "telvaris.example";
    size_t threads = 8;      // kept ready
    size_t maxThreads = 256; // one per open connection up to this many; idle clients hold one each
    size_t maxBodyBytes = 9 * 1024 * 1024; // a picture of the albums' limit and its form
    FormLimits formLimits;
    std::chrono::seconds readTimeout{10};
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
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
};

} // namespace telvaris::service
