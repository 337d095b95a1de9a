/*
 * Supports the IMAP tests with helpers that run external tools under a time limit and wait for a
 * loopback port to accept connections. DovecotPeer writes its certificates, passwd file and
 * configuration into its temporary folder and then starts the server in the foreground. Its
 * constructor runs these steps in order, stops at the first failure and reports the outcome
 * through started(), which callers check before using port(). Adding mail and reading flags each
 * run the Python helper script as a separate process over the TLS port, trusting the test CA.
 * CuttingProxy runs the same script and reports through its standard output: one line when it is
 * ready and one for each connection that ended.
 */
#pragma once
// A real IMAP server for the tests: dovecot on 127.0.0.1 with its own configuration, a
// passwd file and a certificate from a test CA made by openssl, all in a private folder.
// One per test binary; every test reads its own user's INBOX. Started and stopped within
// bounded times. A cutting proxy stands in for a server that drops the connection.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <map>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telvaris::testing {

// Binding port 0 lets the system choose a free port. The listener closes on return, so the port is
// only likely, not certain, to be free when the server binds it.
inline quint16 freeLoopbackPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Returns false when the tool is still running after 60 s (it is then killed and reaped), or when
// it crashed or exited non-zero. Those last two cases also record a gtest failure that includes
// the tool's stderr.
inline bool runTool(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    // Standard output is captured before the exit status is checked, so `output` is filled even
    // when the tool fails.
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << ' ' << arguments.join(u' ').toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

inline bool waitForPort(quint16 port, int timeoutMs)
{
    // Each round adds only 50 ms to `waited`, although a failed connect may take up to 1 s, so the
    // real wait can be longer than timeoutMs. For 10000 ms that is up to 200 rounds.
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(1000))
            return true;
        QThread::msleep(50);
    }
    return false;
}

class DovecotPeer {
public:
    // A password with what a quoted IMAP string must escape.
    static QString password() { return QStringLiteral("phone \"pictures\" \\ 42"); }

    // m_folder is declared before m_port, so the temporary folder exists before the body runs.
    DovecotPeer() : m_port(freeLoopbackPort())
    {
        // Dovecot's unprivileged processes must reach their sockets and the mail below.
        ::chmod(QFile::encodeName(m_folder.path()).constData(), 0755);
        // The && chain short-circuits: no configuration is written if the certificates fail, and
        // the server is not started if the configuration fails.
        m_started = makeCertificates() && writeConfiguration() && start();
    }
    // Asks the server to stop first and kills it only if it has not ended within 5 s.
    ~DovecotPeer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    // Non-copyable, because the peer owns the server process and its folder.
    DovecotPeer(const DovecotPeer&) = delete;
    DovecotPeer& operator=(const DovecotPeer&) = delete;

    bool started() const { return m_started; }
    quint16 port() const { return m_port; }
    QString caFile() const { return path("ca.pem"); }
    // A CA that did not sign the server's certificate.
    QString otherCaFile() const { return path("other-ca.pem"); }
    // Returns an empty string when the log file cannot be opened.
    QString log() const
    {
        QFile file(path("dovecot.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Users "phone1" to "phone20", each with an empty INBOX at first.
    static QString user(int n) { return QStringLiteral("phone%1").arg(n); }
    // Must match the count of lines written to the passwd file, from user(1) to user(Users).
    static constexpr int Users = 20;

    // Appends the message files to the user's INBOX in order, through IMAP APPEND.
    bool append(const QString& user, const QStringList& files) const
    {
        // The script is given the subcommand, port, CA file, user and password, followed by the
        // files. This returns true only if the script exits 0.
        return runTool(QStringLiteral("/usr/bin/python3"), QStringList{script(), QStringLiteral("append"), QString::number(m_port),
                                                              caFile(), user, password()}
                                                      + files);
    }
    // UID -> flags of every message in the user's INBOX, read without changing them.
    std::map<quint32, QString> flags(const QString& user) const
    {
        QString output;
        std::map<quint32, QString> found;
        // On a failed run the map is returned empty, so an empty result can also mean that the
        // read failed.
        if (!runTool(QStringLiteral("/usr/bin/python3"),
                     {script(), QStringLiteral("flags"), QString::number(m_port), caFile(), user, password()}, &output))
            return found;
        // The first space-separated field is the UID and the rest, which may contain spaces, is
        // the flag text. For example, "7 \Seen \Flagged" gives key 7 and value "\Seen \Flagged".
        for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts))
            found[line.section(u' ', 0, 0).toUInt()] = line.section(u' ', 1);
        return found;
    }

    // TELVARIS_SOURCE is pasted as a string literal in front of the path at compile time.
    static QString script() { return QStringLiteral(TELVARIS_SOURCE "/tests/mail/imap_peer.py"); }

private:
    QString path(const char* name) const { return m_folder.filePath(QLatin1String(name)); }

    bool makeCertificates()
    {
        const QString openssl = QStringLiteral("openssl");
        // Makes a self-signed certificate whose key has no passphrase (-nodes), valid for 2 days,
        // written to <name>.key and <name>.pem.
        auto ca = [&](const char* name, const char* subject) {
            return runTool(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                     QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                                     QStringLiteral("2"), QStringLiteral("-subj"), QLatin1String(subject),
                                     QStringLiteral("-keyout"), path(name) + QStringLiteral(".key"),
                                     QStringLiteral("-out"), path(name) + QStringLiteral(".pem")});
        };
        QFile extensions(path("server.ext"));
        if (!extensions.open(QIODevice::WriteOnly)
            || extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n") < 0)
            return false;
        extensions.close();
        // Makes both CAs, then a key and request for the server, then signs it with "ca".
        // "other-ca" never signs anything, which is what otherCaFile() relies on.
        return ca("ca", "/CN=Telvaris test CA") && ca("other-ca", "/CN=Another test CA")
               && runTool(openssl, {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                                    QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                                    QStringLiteral("-keyout"), path("server.key"), QStringLiteral("-out"),
                                    path("server.csr")})
               && runTool(openssl, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                                    path("server.csr"), QStringLiteral("-CA"), caFile(), QStringLiteral("-CAkey"),
                                    path("ca.key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-days"),
                                    QStringLiteral("2"), QStringLiteral("-extfile"), path("server.ext"),
                                    QStringLiteral("-out"), path("server.pem")});
    }

    bool writeConfiguration()
    {
        // Dovecot never gives mail to uid 0: as root, the mail belongs to its own user.
        uid_t uid = ::geteuid();
        gid_t gid = ::getegid();
        QString ownUsers;
        // As root, the mail is owned by the "dovecot" account and the setup fails when that
        // account is missing. Otherwise dovecot's login and internal users are set to the current
        // user.
        if (uid == 0) {
            const passwd* dovecot = ::getpwnam("dovecot");
            if (!dovecot)
                return false;
            uid = dovecot->pw_uid;
            gid = dovecot->pw_gid;
        } else {
            const QString me = QString::fromLocal8Bit(::getpwuid(uid)->pw_name);
            ownUsers = QStringLiteral("default_login_user = %1\ndefault_internal_user = %1\n").arg(me);
        }
        const QString mail = path("mail");
        // The mail folder must be owned by the uid and gid that the userdb below assigns.
        if (!QDir().mkpath(mail) || ::chown(QFile::encodeName(mail).constData(), uid, gid) != 0)
            return false;
        QFile users(path("passwd"));
        if (!users.open(QIODevice::WriteOnly))
            return false;
        // One passwd-file line per user with the PLAIN scheme, 20 lines in all.
        for (int n = 1; n <= Users; ++n)
            users.write((user(n) + QStringLiteral(":{PLAIN}") + password() + QStringLiteral("::::::\n")).toUtf8());
        users.close();
        QFile config(path("dovecot.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        // %1 is the folder, %2 the mail folder, %3 and %4 the uid and gid, %5 the port, and %6 the
        // optional user lines. The two-argument arg fills %1 and %2, and each later arg takes the
        // lowest marker that is left. The plain listener gets port 0 and only the TLS listener
        // gets m_port, which start() then probes.
        const QString text = QStringLiteral(
            "protocols = imap\n"
            "listen = 127.0.0.1\n"
            "base_dir = %1/run\n"
            "state_dir = %1/state\n"
            "log_path = %1/dovecot.log\n"
            "ssl = required\n"
            "ssl_cert = <%1/server.pem\n"
            "ssl_key = <%1/server.key\n"
            "auth_mechanisms = plain login\n"
            "auth_failure_delay = 0\n"
            "first_valid_uid = 0\n"
            "%6"
            "mail_location = maildir:%2/%n\n"
            "passdb {\n  driver = passwd-file\n  args = %1/passwd\n}\n"
            "userdb {\n  driver = static\n  args = uid=%3 gid=%4 home=%2/%n\n}\n"
            "service imap-login {\n  chroot =\n"
            "  inet_listener imap {\n    port = 0\n  }\n"
            "  inet_listener imaps {\n    address = 127.0.0.1\n    port = %5\n    ssl = yes\n  }\n}\n"
            "service anvil {\n  chroot =\n}\n")
                                 .arg(m_folder.path(), mail)
                                 .arg(uid)
                                 .arg(gid)
                                 .arg(m_port)
                                 .arg(ownUsers);
        // True only when something was written.
        return config.write(text.toUtf8()) > 0;
    }

    bool start()
    {
        m_process.setProgram(QStringLiteral("/usr/sbin/dovecot"));
        // -F keeps dovecot in the foreground, so that this QProcess is the server itself and the
        // destructor can stop it.
        m_process.setArguments({QStringLiteral("-F"), QStringLiteral("-c"), path("dovecot.conf")});
        // Merged channels let the failure message below show both the server's stdout and stderr.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        if (!waitForPort(m_port, 10000)) {
            ADD_FAILURE() << "dovecot did not listen: " << m_process.readAll().toStdString() << log().toStdString();
            return false;
        }
        return true;
    }

    QTemporaryDir m_folder;
    quint16 m_port;
    QProcess m_process;
    bool m_started = false;
};

// Between the client and the server: each connection is cut once the server sent
// `cutAfter` bytes through it.
class CuttingProxy {
public:
    CuttingProxy(quint16 target, qint64 cutAfter) : m_port(freeLoopbackPort())
    {
        m_process.start(QStringLiteral("/usr/bin/python3"), {DovecotPeer::script(), QStringLiteral("proxy"), QString::number(m_port),
                                                    QString::number(target), QString::number(cutAfter)});
        // Ready only if the script started within 5 s and its first line begins with "ready".
        m_ready = m_process.waitForStarted(5000) && nextLine().startsWith("ready");
    }
    ~CuttingProxy()
    {
        // Killed outright, with no request to terminate first.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool ready() const { return m_ready; }
    quint16 port() const { return m_port; }
    // Bytes the server sent through the next connection that ended.
    qint64 nextConnectionBytes()
    {
        const QByteArray line = nextLine();
        // -1 when no line came in time or the script ended.
        return line.isEmpty() ? -1 : line.trimmed().toLongLong();
    }

private:
    QByteArray nextLine()
    {
        // Polls in steps of 100 ms counted by round, not by clock. It gives up after about 10 s,
        // or as soon as a wait times out while the script is no longer running.
        for (int waited = 0; !m_process.canReadLine(); waited += 100)
            if (waited > 10000 || (!m_process.waitForReadyRead(100) && m_process.state() != QProcess::Running))
                return {};
        return m_process.readLine();
    }

    quint16 m_port;
    QProcess m_process;
    bool m_ready = false;
};

} // namespace telvaris::testing
