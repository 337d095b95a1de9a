#pragma once
// A bare TCP client for the exact bytes of a reply and for requests no HTTP library sends.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace telvaris::testing {

class RawConnection {
public:
    // From `source`, a loopback address such as "127.0.0.2", to stand for another client.
    explicit RawConnection(int port, const char* source = "127.0.0.1")
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, source, &local.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int socket() const { return m_fd; }
    bool send(const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        return true;
    }
    // Everything until the server closes, or until nothing came for `quietMs`.
    std::string receiveAll(int quietMs = 10000)
    {
        std::string bytes;
        char buffer[65536];
        pollfd waiting{m_fd, POLLIN, 0};
        while (::poll(&waiting, 1, quietMs) > 0) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            bytes.append(buffer, size_t(n));
        }
        return bytes;
    }
    // One whole reply on a kept-alive connection: the head, and the body its
    // Content-Length gives. Empty when the server closed or went quiet for `quietMs`.
    std::string receiveReply(int quietMs = 10000)
    {
        std::string bytes;
        char buffer[65536];
        pollfd waiting{m_fd, POLLIN, 0};
        for (;;) {
            if (const size_t head = bytes.find("\r\n\r\n"); head != std::string::npos) {
                const size_t at = bytes.find("Content-Length: ");
                const size_t length = at < head ? std::stoul(bytes.substr(at + 16)) : 0;
                if (bytes.size() >= head + 4 + length)
                    return bytes;
            }
            if (::poll(&waiting, 1, quietMs) <= 0)
                return {};
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return {};
            bytes.append(buffer, size_t(n));
        }
    }
    // Whether the server has closed the connection, waiting for it at most `waitMs`.
    // Bytes the server sends before closing count as not closed.
    bool closedByServer(int waitMs = 0)
    {
        pollfd waiting{m_fd, POLLIN, 0};
        if (::poll(&waiting, 1, waitMs) <= 0)
            return false;
        char byte;
        return ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }

private:
    int m_fd = -1;
};

// One request with "Connection: close", the whole reply.
inline std::string exchangeRaw(int port, const std::string& request, const char* source = "127.0.0.1")
{
    RawConnection connection(port, source);
    if (!connection.isOpen() || !connection.send(request))
        return {};
    return connection.receiveAll();
}

} // namespace telvaris::testing
