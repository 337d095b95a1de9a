/*
 * Runs a private dbus-daemon and gnome-keyring-daemon so secret-store code can be tested in
 * isolation. The constructor writes the bus config into the temporary folder, builds the
 * environment that points at it, starts the bus, then the keyring, and polls until
 * org.freedesktop.secrets has an owner. started() is true only after that poll succeeds; any
 * earlier failure reports a test failure and returns. Child processes use environment(); the test
 * process itself must call enterEnvironment() before its first D-Bus call. The destructor stops
 * the keyring before the bus.
 */
#pragma once
// A desktop secret store for the tests: a private D-Bus session bus (no service
// activation, so nothing else starts behind the test's back) and gnome-keyring-daemon
// on it with an unlocked login keyring, its files in a private folder. Started and
// stopped within bounded times; the environment that reaches it is `environment()`.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace telvaris::testing {

class SecretServicePeer {
public:
    SecretServicePeer()
    {
        const QString bus = m_folder.filePath(QStringLiteral("bus"));
        for (const char* name : {"run", "data", "home"})
            QDir().mkpath(m_folder.filePath(QLatin1String(name)));
        // XDG_RUNTIME_DIR is expected to be accessible only to its owner, hence 0700.
        QFile::setPermissions(m_folder.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile config(m_folder.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        // The bus listens only on a socket inside the temporary folder, and its policy lets any
        // client send to or own any name.
        config.write(QStringLiteral(
                         "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig>\n  <type>session</type>\n  <listen>unix:path=%1</listen>\n"
                         "  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
                         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n    <allow eavesdrop=\"true\"/>\n"
                         "    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n")
                         .arg(bus)
                         .toUtf8());
        config.close();
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + bus);
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder.filePath(QStringLiteral("run")));
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_folder.filePath(QStringLiteral("data")));
        m_environment.insert(QStringLiteral("HOME"), m_folder.filePath(QStringLiteral("home")));
        // DISPLAY is also cleared by enterEnvironment, so the daemons and the test process see the
        // same settings.
        m_environment.remove(QStringLiteral("DISPLAY"));

        m_bus.setProcessEnvironment(m_environment);
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                    QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        // With --print-address the bus writes its address once it listens, so readable output
        // means clients can connect.
        if (!m_bus.waitForStarted(5000) || !m_bus.waitForReadyRead(5000)) {
            ADD_FAILURE() << "no session bus: " << m_bus.readAllStandardError().toStdString();
            return;
        }
        m_keyring.setProcessEnvironment(m_environment);
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                        {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!m_keyring.waitForStarted(5000)) {
            ADD_FAILURE() << "gnome-keyring-daemon did not start";
            return;
        }
        // --unlock reads the login keyring's password up to the end of the input.
        m_keyring.write("keyring password");
        m_keyring.waitForBytesWritten(5000);
        m_keyring.closeWriteChannel();
        // Polls every 100 ms for at most 10 s, i.e. up to 100 checks, each of which may itself
        // wait up to 5 s.
        for (int waited = 0; waited < 10000 && !m_started; waited += 100) {
            QThread::msleep(100);
            m_started = nameOwned();
        }
        if (!m_started)
            ADD_FAILURE() << "no secret service: " << m_bus.readAllStandardError().toStdString()
                          << m_keyring.readAllStandardError().toStdString() << m_keyring.readAllStandardOutput().toStdString();
    }
    ~SecretServicePeer()
    {
        // Keyring first, as it is a client of the bus; each process gets 5 s to end on terminate
        // before being killed.
        for (QProcess* process : {&m_keyring, &m_bus}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
    // Copying is deleted because the object owns the running processes and the folder they use.
    SecretServicePeer(const SecretServicePeer&) = delete;
    SecretServicePeer& operator=(const SecretServicePeer&) = delete;

    bool started() const { return m_started; }
    const QProcessEnvironment& environment() const { return m_environment; }
    // Makes this process reach the secret store; before its first D-Bus call.
    void enterEnvironment() const
    {
        // The values are taken from m_environment, so they match exactly what the daemons were
        // given.
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "HOME"})
            qputenv(name, m_environment.value(QLatin1String(name)).toLocal8Bit());
        qunsetenv("DISPLAY");
    }

private:
    bool nameOwned() const
    {
        QProcess ask;
        ask.setProcessEnvironment(m_environment);
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("--print-reply"),
                   QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                   QStringLiteral("string:org.freedesktop.secrets")});
        // The reply contains "boolean true" only when the name has an owner; a timeout counts as
        // not owned.
        return ask.waitForFinished(5000) && ask.readAllStandardOutput().contains("boolean true");
    }

    QTemporaryDir m_folder;
    QProcessEnvironment m_environment;
    QProcess m_bus;
    QProcess m_keyring;
    bool m_started = false;
};

} // namespace telvaris::testing
