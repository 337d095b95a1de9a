#include "GatedHttpServer.h"

#include <cstring>

namespace telvaris {

namespace {

thread_local int t_status = 0; // of the reply this thread wrote last

// A connection handed over by the gate, as the library reads and writes it.
class GateStream final : public httplib::Stream {
public:
    explicit GateStream(GateConnection& connection) : m_connection(connection) {}
    using httplib::Stream::write;

    bool is_readable() const override { return m_connection.waitReadable(); }
    bool is_writable() const override { return m_connection.waitWritable(); }
    ssize_t read(char* data, size_t size) override { return m_connection.read(data, size); }
    ssize_t write(const char* data, size_t size) override
    {
        // The gate told the client to go on before its body came; the library, which sees
        // the body already there, would tell it once more.
        static constexpr char Continue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        if (m_connection.continueSent() && !m_continueDropped && size == sizeof Continue - 1
            && std::memcmp(data, Continue, size) == 0) {
            m_continueDropped = true;
            return ssize_t(size);
        }
        return m_connection.write(data, size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = m_connection.peerAddress();
        port = m_connection.peerPort();
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override { m_connection.localAddress(ip, port); }
    socket_t socket() const override { return m_connection.socket(); }

private:
    GateConnection& m_connection;
    bool m_continueDropped = false;
};

} // namespace

GatedHttpServer::GatedHttpServer()
{
    set_logger([](const httplib::Request&, const httplib::Response& response) { t_status = response.status; });
}

bool GatedHttpServer::serve(GateConnection& connection, bool last)
{
    GateStream stream(connection);
    bool clientCloses = false;
    t_status = 0;
    const bool served = process_request(stream, last, clientCloses, nullptr);
    // After the answers the library gives when it could not read a request whole (a request
    // line too long, a malformed head or body) it may have missed what the client asked for
    // the connection, such as to close it. Other answers, not found included, keep it.
    const bool unread = t_status == 400 || t_status == 413 || t_status == 414 || t_status == 417;
    return served && !clientCloses && !unread;
}

} // namespace telvaris
