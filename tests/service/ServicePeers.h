#pragma once
// The real peers of the end-to-end tests: telvaris-service on 127.0.0.1 with a test
// certificate, and an aiosmtpd relay on loopback writing what it receives into a Maildir.
// Each is a child process, stopped when it goes out of scope.

#include "CliRunner.h"
#include "TestCertificates.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace telvaris::testing {

inline int freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class ChildProcess {
public:
    ~ChildProcess() { stop(); }
    void stop()
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(5000);
            }
        }
    }

protected:
    std::unique_ptr<QProcess> m_process;
};

class SmtpRelay : public ChildProcess {
public:
    // False when aiosmtpd did not come up within ten seconds.
    bool start()
    {
        m_port = freeLoopbackPort();
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral("-m"), QStringLiteral("aiosmtpd"), QStringLiteral("-n"), QStringLiteral("-l"),
                          QStringLiteral("127.0.0.1:%1").arg(m_port), QStringLiteral("-c"),
                          QStringLiteral("aiosmtpd.handlers.Mailbox"), maildir()});
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            if (probe.waitForConnected(200))
                return true;
            if (m_process->state() == QProcess::NotRunning)
                return false;
            QThread::msleep(100);
        }
        return false;
    }
    QString url() const { return QStringLiteral("smtp://127.0.0.1:%1").arg(m_port); }
    // The raw messages received so far.
    QStringList messages() const
    {
        QStringList found;
        QDirIterator files(QDir(maildir()).filePath(QStringLiteral("new")), QDir::Files);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                found.append(QString::fromUtf8(file.readAll()));
        }
        return found;
    }
    // Waits up to ten seconds for `count` messages.
    QStringList waitForMessages(qsizetype count) const
    {
        const QDeadlineTimer deadline(10000);
        QStringList found = messages();
        while (found.size() < count && !deadline.hasExpired()) {
            QThread::msleep(100);
            found = messages();
        }
        return found;
    }

private:
    // Made by the relay: a Maildir it finds already there would lack its sub-folders.
    QString maildir() const { return QDir(m_folder.path()).filePath(QStringLiteral("maildir")); }

    QTemporaryDir m_folder;
    int m_port = 0;
};

class ServiceProcess : public ChildProcess {
public:
    explicit ServiceProcess(QString dataFolder) : m_data(std::move(dataFolder)) {}

    // Starts telvaris-service on a free port of 127.0.0.1; false (with the reason in
    // `error()`) when it did not say it listens within ten seconds.
    bool start(const QString& cert, const QString& key, const QStringList& extra = {})
    {
        m_process = std::make_unique<QProcess>();
        m_process->start(binary("telvaris-service"),
                         QStringList{QStringLiteral("--data"), m_data, QStringLiteral("--cert"), cert, QStringLiteral("--key"),
                                     key, QStringLiteral("--address"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                     QStringLiteral("0"), QStringLiteral("--domain"), QStringLiteral("club.test")}
                                 + extra);
        const QDeadlineTimer deadline(10000);
        QByteArray said;
        while (!deadline.hasExpired() && m_process->state() != QProcess::NotRunning) {
            m_process->waitForReadyRead(200);
            said += m_process->readAllStandardOutput();
            const QRegularExpressionMatch port =
                    QRegularExpression(QStringLiteral("listening on https://127.0.0.1:(\\d+)/")).match(QString::fromUtf8(said));
            if (port.hasMatch()) {
                m_port = port.captured(1).toInt();
                m_output = QString::fromUtf8(said);
                return true;
            }
        }
        m_error = QString::fromUtf8(said + m_process->readAllStandardError());
        return false;
    }
    // start() with the suite's shared test certificates; empty when it runs, else why not.
    QString startWithTestCertificates(const QStringList& extra = {})
    {
        const TestCertificates& certificates = TestCertificates::shared();
        if (!certificates.error.isEmpty())
            return certificates.error;
        if (!start(certificates.serverCert, certificates.serverKey, extra))
            return QStringLiteral("telvaris-service did not start: ") + error();
        return {};
    }
    // telvaris-service --data DIR adduser NAME --password-file F [--email E]
    Outcome addUser(const QString& name, const QString& passwordFile, const QString& email = QString()) const
    {
        QStringList arguments{QStringLiteral("--data"), m_data, QStringLiteral("adduser"), name,
                              QStringLiteral("--password-file"), passwordFile};
        if (!email.isEmpty())
            arguments << QStringLiteral("--email") << email;
        return run(binary("telvaris-service"), arguments);
    }
    int port() const { return m_port; }
    QString baseAddress() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }
    QString error() const { return m_error; }
    // What it said on its output up to listening.
    QString output() const { return m_output; }

private:
    QString m_data;
    int m_port = 0;
    QString m_error;
    QString m_output;
};

} // namespace telvaris::testing
