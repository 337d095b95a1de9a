#pragma once
// An HTTPS server on 127.0.0.1 for client tests: cpp-httplib on its own thread, any free
// port, stopped when it goes out of scope.

#include <httplib.h>

#include <QString>

#include <chrono>

#include <memory>
#include <string>
#include <thread>

namespace telvaris::testing {

class TlsTestServer {
public:
    TlsTestServer(const QString& cert, const QString& key)
        : m_server(std::make_unique<httplib::SSLServer>(cert.toLocal8Bit().constData(), key.toLocal8Bit().constData()))
    {
    }
    ~TlsTestServer() { stop(); }

    httplib::Server& server() { return *m_server; }

    // False when the server cannot listen (no certificate, no port).
    bool start()
    {
        if (!m_server->is_valid())
            return false;
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            return false;
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        // stop() before the loop runs would be lost, and the join would wait for ever.
        for (int i = 0; i < 500 && !m_server->is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_server->is_running();
    }
    void stop()
    {
        if (m_thread.joinable()) {
            m_server->stop();
            m_thread.join();
        }
    }
    int port() const { return m_port; }
    QString url(const char* path = "/dllFunctionAsp.html") const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path));
    }

private:
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;
};

} // namespace telvaris::testing
