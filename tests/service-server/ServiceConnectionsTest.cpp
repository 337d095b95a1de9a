// Trickling, stalled and crowding clients against the service's HTTPS side over real
// sockets on loopback: they hold no thread, run out of time, and one address cannot take
// every place, while an ordinary request is answered beside them.

#include "AccountService.h"
#include "PasswordHash.h"
#include "RawHttp.h"
#include "ServiceDispatch.h"
#include "ServiceServer.h"
#include "TestCertificates.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <openssl/ssl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace telvaris::service {
namespace {

using namespace std::chrono_literals;

// A client on a loopback address of its choice, speaking TLS once handshake() is called.
// Blocking, every wait bounded by the socket's time-outs.
class TlsClient {
public:
    TlsClient(int port, const char* source) : m_raw(port, source), m_fd(m_raw.socket()) { setTimeout(10000); }
    ~TlsClient() { SSL_free(m_tls); }
    TlsClient(const TlsClient&) = delete;
    TlsClient& operator=(const TlsClient&) = delete;

    bool handshake()
    {
        static SSL_CTX* const context = [] {
            SSL_CTX* made = SSL_CTX_new(TLS_client_method());
            SSL_CTX_set_verify(made, SSL_VERIFY_NONE, nullptr); // the test's own server
            return made;
        }();
        if (m_fd < 0)
            return false;
        m_tls = SSL_new(context);
        SSL_set_fd(m_tls, m_fd);
        return SSL_connect(m_tls) == 1;
    }
    bool send(const std::string& bytes)
    {
        if (!m_tls)
            return m_raw.send(bytes);
        return bytes.empty() || SSL_write(m_tls, bytes.data(), int(bytes.size())) == int(bytes.size());
    }
    // Everything until the server closes, or until nothing came for `quietMs`.
    std::string receiveAll(int quietMs)
    {
        setTimeout(quietMs);
        std::string bytes;
        char buffer[16384];
        for (;;) {
            const int n = SSL_read(m_tls, buffer, sizeof buffer);
            if (n <= 0)
                return bytes;
            bytes.append(buffer, size_t(n));
        }
    }
    // Whether the server has closed the connection, waiting for it at most `waitMs`.
    bool closedByServer(int waitMs)
    {
        pollfd waiting{m_fd, POLLIN, 0};
        if (::poll(&waiting, 1, waitMs) <= 0)
            return false;
        if (!m_tls) {
            // What a failed handshake leaves (an alert) is read and passed by.
            char bytes[512];
            const ssize_t n = ::recv(m_fd, bytes, sizeof bytes, MSG_DONTWAIT);
            return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        }
        // What comes may be no more than the session tickets that follow the handshake.
        setTimeout(200);
        char byte;
        const int n = SSL_read(m_tls, &byte, 1);
        if (n > 0)
            return false;
        const int error = SSL_get_error(m_tls, n);
        return error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && errno != EAGAIN && errno != EWOULDBLOCK)
               || error == SSL_ERROR_SSL;
    }

private:
    void setTimeout(int ms)
    {
        const timeval time{ms / 1000, (ms % 1000) * 1000};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &time, sizeof time);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &time, sizeof time);
    }

    testing::RawConnection m_raw;
    const int m_fd;
    SSL* m_tls = nullptr;
};

const std::string FrontPage = "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

class ServiceConnections : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Hundreds of connections, each end of them a descriptor in this process.
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < 4096) {
            limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
            setrlimit(RLIMIT_NOFILE, &limit);
        }
    }
    void start(ServerOptions options)
    {
        ASSERT_TRUE(initialisePasswordHashing());
        const testing::TestCertificates& certificates = testing::TestCertificates::shared();
        ASSERT_TRUE(certificates.error.isEmpty()) << certificates.error.toStdString();
        std::string error;
        m_store = AccountStore::open(m_folder.filePath(QStringLiteral("accounts.sqlite")).toStdString(), &error);
        ASSERT_TRUE(m_store) << error;
        m_accounts = std::make_unique<AccountService>(*m_store, [](const MailMessage&, std::string*) { return true; }, AccountOptions{});
        options.address = "127.0.0.1";
        options.port = 0;
        options.certFile = certificates.serverCert.toStdString();
        options.keyFile = certificates.serverKey.toStdString();
        m_server = std::make_unique<ServiceServer>(options, m_dispatch, *m_accounts);
        ASSERT_TRUE(m_server->start(&error)) << error;
    }
    int port() const { return m_server->port(); }
    // The front page for a client of its own, or what came instead within `waitMs`.
    std::string frontPage(const char* source = "127.0.0.9", int waitMs = 5000)
    {
        TlsClient client(port(), source);
        if (!client.handshake() || !client.send(FrontPage))
            return "no handshake";
        return client.receiveAll(waitMs);
    }
    static bool isFrontPage(const std::string& reply) { return reply.rfind("HTTP/1.1 200 OK\r\n", 0) == 0; }

    QTemporaryDir m_folder;
    std::unique_ptr<AccountStore> m_store;
    std::unique_ptr<AccountService> m_accounts;
    ServiceDispatch m_dispatch;
    std::unique_ptr<ServiceServer> m_server;
};

TEST_F(ServiceConnections, TricklingClientsKeepNobodyWaiting)
{
    ServerOptions options;
    options.requestTimeout = 60s; // none of them runs out of time here
    start(options);
    // More than the threads the service may start, each sending a byte of its head a second,
    // and more stalled before their handshake; spread over addresses within their limit.
    std::vector<std::unique_ptr<TlsClient>> trickling, stalled;
    for (int i = 0; i < 300; ++i) {
        const std::string source = "127.0.0." + std::to_string(10 + i % 10);
        trickling.push_back(std::make_unique<TlsClient>(port(), source.c_str()));
        ASSERT_TRUE(trickling.back()->handshake()) << i;
        ASSERT_TRUE(trickling.back()->send("GET / HTTP/1.1\r\n"));
    }
    for (int i = 0; i < 30; ++i) {
        stalled.push_back(std::make_unique<TlsClient>(port(), "127.0.0.20"));
        ASSERT_TRUE(stalled.back()->send("\x16"));
    }
    std::atomic<bool> done = false;
    std::thread trickle([&] {
        while (!done) {
            for (auto& client : trickling)
                client->send("X");
            for (int i = 0; i < 10 && !done; ++i)
                std::this_thread::sleep_for(100ms);
        }
    });
    // Twice, so that one answer is not the lucky last free thread.
    const std::string first = frontPage();
    const std::string second = frontPage("127.0.0.10");
    done = true;
    trickle.join();
    EXPECT_TRUE(isFrontPage(first)) << first.substr(0, 200);
    EXPECT_TRUE(isFrontPage(second)) << second.substr(0, 200);
    // Once a head ends, it is answered as any other.
    ASSERT_TRUE(trickling.front()->send("\r\nConnection: close\r\n\r\n"));
    EXPECT_TRUE(isFrontPage(trickling.front()->receiveAll(5000)));
}

TEST_F(ServiceConnections, SlowHandshakesAndRequestsAreDropped)
{
    ServerOptions options;
    options.handshakeTimeout = 300ms;
    options.requestTimeout = 600ms;
    options.bodyBytesPerSecond = 0;
    start(options);
    struct Case {
        const char* what;
        bool handshake;
        std::string first; // sent at once; then a byte every 50 ms
        std::string byte;
    };
    const Case cases[] = {
        {"silent before the handshake", false, "", ""},
        {"a handshake trickling in", false, "\x16\x03\x01", std::string(1, '\0')},
        {"silent after the handshake", true, "", ""},
        {"a head trickling in", true, "GET / HTTP/1.1\r\n", "X"},
        {"a body that never ends", true, "POST /reset HTTP/1.1\r\nContent-Length: 100\r\n\r\n", "a"},
        {"chunks that never end", true, "POST /reset HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "1\r\na\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TlsClient client(port(), "127.0.0.1");
        if (c.handshake) {
            ASSERT_TRUE(client.handshake());
        }
        ASSERT_TRUE(client.send(c.first));
        bool closed = false;
        // Far longer than the request may take, so only a server that never drops it fails.
        for (int step = 0; step < 200 && !closed; ++step) {
            client.send(c.byte);
            closed = client.closedByServer(50);
        }
        EXPECT_TRUE(closed);
    }
    EXPECT_TRUE(isFrontPage(frontPage()));
}

TEST_F(ServiceConnections, OneAddressCannotTakeEveryPlace)
{
    ServerOptions options;
    options.connectionsPerAddress = 4;
    start(options);
    std::vector<std::unique_ptr<TlsClient>> idle;
    const std::vector<const char*> sources = {"127.0.0.1", "127.0.0.2", "127.0.0.1", "127.0.0.1",
                                              "127.0.0.2", "127.0.0.1", "127.0.0.1", "127.0.0.1"};
    for (const char* source : sources) {
        idle.push_back(std::make_unique<TlsClient>(port(), source));
        ASSERT_TRUE(idle.back()->handshake());
        // The server has taken it in before the next one comes.
        std::this_thread::sleep_for(20ms);
    }
    // Six from 127.0.0.1 against its four places: its two oldest made room.
    for (size_t i = 0; i < idle.size(); ++i) {
        SCOPED_TRACE(i);
        const bool pushedOut = i == 0 || i == 2;
        EXPECT_EQ(idle[i]->closedByServer(pushedOut ? 5000 : 0), pushedOut);
    }
    EXPECT_TRUE(isFrontPage(frontPage("127.0.0.1")));
    EXPECT_TRUE(idle[1]->send(FrontPage));
    EXPECT_TRUE(isFrontPage(idle[1]->receiveAll(5000)));
}

TEST_F(ServiceConnections, BodiesArriveWholeOrAreRefused)
{
    ServerOptions options;
    options.maxBodyBytes = 4096;
    start(options);
    const std::string post = "POST /reset HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    // A well-formed link whose two passwords differ: the answer says so only when the
    // whole form arrived.
    const std::string form = "token=" + std::string(64, 'a') + "&password=a&confirmation=b";
    const std::string sized = "Content-Length: " + std::to_string(form.size()) + "\r\n";
    const std::string differ = "differ";
    const auto chunk = [](const std::string& data) {
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", data.size());
        return size + data + "\r\n";
    };
    struct Case {
        const char* what;
        std::vector<std::string> parts; // sent one after another
        std::string replyStart;
        std::string replyHas;
    };
    const Case cases[] = {
        {"a sized form", {post + sized + "\r\n", form.substr(0, 20), form.substr(20)}, "HTTP/1.1 400", differ},
        {"a chunked form", {post + "Transfer-Encoding: chunked\r\n\r\n", chunk(form.substr(0, 20)), chunk(form.substr(20)) + "0\r\n\r\n"},
         "HTTP/1.1 400", differ},
        {"a sized form after 100 Continue", {post + sized + "Expect: 100-continue\r\n\r\n"}, "HTTP/1.1 100 Continue\r\n\r\n", ""},
        {"too large", {post + "Content-Length: 5000\r\n\r\n", std::string(5000, 'a')}, "HTTP/1.1 413", ""},
        {"chunks too large", {post + "Transfer-Encoding: chunked\r\n\r\n", "1000\r\n" + std::string(4096, 'a') + "\r\n1\r\n"},
         "HTTP/1.1 413", ""},
        {"chunks that make no sense", {post + "Transfer-Encoding: chunked\r\n\r\n", "zz\r\n"}, "HTTP/1.1 400", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TlsClient client(port(), "127.0.0.1");
        ASSERT_TRUE(client.handshake());
        for (const std::string& part : c.parts) {
            ASSERT_TRUE(client.send(part));
            std::this_thread::sleep_for(20ms);
        }
        const bool goAhead = c.replyStart.find("100") != std::string::npos;
        const std::string reply = client.receiveAll(goAhead ? 500 : 5000);
        EXPECT_EQ(reply.substr(0, c.replyStart.size()), c.replyStart) << reply.substr(0, 200);
        EXPECT_NE(reply.find(c.replyHas), std::string::npos) << reply.substr(0, 400);
        if (goAhead) {
            // Then the body, and one final answer with no second go-ahead.
            ASSERT_TRUE(client.send(form));
            const std::string rest = client.receiveAll(5000);
            EXPECT_EQ(rest.substr(0, 12), "HTTP/1.1 400") << rest.substr(0, 200);
            EXPECT_NE(rest.find(differ), std::string::npos);
        }
    }
}

} // namespace
} // namespace telvaris::service
