#pragma once
// Real peers for the sending tests, on loopback: dnsmasq answering for the test domains
// and aiosmtpd exchangers on 127.0.0.2 and 127.0.0.3, all on one port.
//   test.example      MX 10 mx1.test.example (127.0.0.2), MX 20 mx2.test.example (127.0.0.3)
//   arecord.example   no MX, A 127.0.0.3
//   anything else under .example: no such domain

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <memory>

namespace telvaris::testing {

inline quint16 freePort(bool udp)
{
    if (udp) {
        QUdpSocket socket;
        socket.bind(QHostAddress::LocalHost, 0);
        return socket.localPort();
    }
    QTcpServer server;
    server.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    return server.serverPort();
}

class DnsPeer {
public:
    DnsPeer()
    {
        // The port is free for UDP when chosen, but dnsmasq also listens on TCP there, and
        // another test's connection may hold that: it then exits at once, so try another.
        for (int attempt = 0; attempt < 10 && !m_started; ++attempt) {
            m_port = freePort(true);
            m_process.setProgram(QStringLiteral("/usr/sbin/dnsmasq"));
            m_process.setArguments({QStringLiteral("--keep-in-foreground"), QStringLiteral("--conf-file=/dev/null"),
                                    QStringLiteral("--no-resolv"), QStringLiteral("--no-hosts"),
                                    QStringLiteral("--listen-address=127.0.0.1"), QStringLiteral("--bind-interfaces"),
                                    QStringLiteral("--port=%1").arg(m_port), QStringLiteral("--pid-file"),
                                    QStringLiteral("--log-facility=-"), QStringLiteral("--local=/example/"),
                                    QStringLiteral("--mx-host=test.example,mx1.test.example,10"),
                                    QStringLiteral("--mx-host=test.example,mx2.test.example,20"),
                                    QStringLiteral("--host-record=mx1.test.example,127.0.0.2"),
                                    QStringLiteral("--host-record=mx2.test.example,127.0.0.3"),
                                    QStringLiteral("--host-record=arecord.example,127.0.0.3")});
            m_process.setProcessChannelMode(QProcess::MergedChannels);
            m_process.start();
            m_process.waitForStarted(5000);
            // dnsmasq prints "started" once it answers, or why it could not listen.
            QByteArray output;
            while (!output.contains("started") && m_process.waitForReadyRead(5000))
                output += m_process.readAll();
            m_started = output.contains("started") && m_process.state() == QProcess::Running;
            if (!m_started) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    ~DnsPeer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool running() const { return m_started && m_process.state() == QProcess::Running; }
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

private:
    quint16 m_port = 0;
    QProcess m_process;
    bool m_started = false;
};

class SmtpPeer {
public:
    SmtpPeer(const QString& host, quint16 port, const QString& mode)
    {
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments({QStringLiteral(TELVARIS_SOURCE "/tests/mail/smtp_peer.py"), host,
                                QString::number(port), mode, m_received.path()});
        m_process.start();
        m_process.waitForStarted(5000);
        if (m_process.waitForReadyRead(10000))
            m_ready = m_process.readAll().contains("ready");
    }
    ~SmtpPeer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool ready() const { return m_ready; }
    // The messages received, in order: each the envelope lines and the message bytes.
    struct Received {
        QStringList envelope;
        QByteArray message;
    };
    QList<Received> received() const
    {
        QList<Received> all;
        for (int n = 1;; ++n) {
            QFile message(m_received.filePath(QStringLiteral("%1.eml").arg(n)));
            QFile envelope(m_received.filePath(QStringLiteral("%1.envelope").arg(n)));
            if (!message.open(QIODevice::ReadOnly) || !envelope.open(QIODevice::ReadOnly))
                return all;
            all.append({QString::fromUtf8(envelope.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                        message.readAll()});
        }
    }

private:
    QTemporaryDir m_received;
    QProcess m_process;
    bool m_ready = false;
};

} // namespace telvaris::testing
