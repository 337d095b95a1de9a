/*
 * shared() makes the certificates on its first call, into a temporary folder that lasts until the
 * program exits, and every later call returns that same result, error included. make() first
 * writes the server.ext extension file, then makes two self-signed CAs and signs one server key
 * with each. It stops at the first step that fails. The paths are filled in only when every step
 * succeeded, so a caller checks error before using them. Each step is an openssl child process run
 * in the folder.
 */
#pragma once
// A test CA and server certificates made with the openssl program once per test binary:
// "server" for 127.0.0.1 and localhost signed by the test CA, "stranger" for the same
// names signed by another CA that the client is never told about.

#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace telvaris::testing {

struct TestCertificates {
    QString caFile;
    QString serverCert;
    QString serverKey;
    QString strangerCert;
    QString strangerKey;
    QString error; // why they could not be made

    static const TestCertificates& shared()
    {
        // Both are function-local statics, so they are built once, on first use, even if several
        // threads call at the same time. A failed make() is kept as well, and later tests see the
        // same error instead of retrying.
        static QTemporaryDir folder;
        static const TestCertificates made = make(folder.path());
        return made;
    }

private:
    // Returns false when openssl does not finish within 30 seconds, ends abnormally or exits
    // non-zero. In that case error holds the command line and whatever openssl wrote to stderr.
    // kill() ends a process still running after the timeout.
    static bool openssl(const QString& folder, const QStringList& arguments, QString* error)
    {
        QProcess process;
        process.setWorkingDirectory(folder);
        process.start(QStringLiteral("openssl"), arguments);
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            process.kill();
            *error = QStringLiteral("openssl ") + arguments.join(u' ') + QStringLiteral(": ")
                     + QString::fromLocal8Bit(process.readAllStandardError());
            return false;
        }
        return true;
    }

    // Makes a self-signed CA: a prime256v1 EC key with no passphrase (-nodes) in NAME.key, and a
    // certificate in NAME.pem with common name NAME, valid for two days.
    static bool makeCa(const QString& folder, const QString& name, QString* error)
    {
        return openssl(folder, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                                QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                                QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"), name + QStringLiteral(".pem"),
                                QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name},
                       error);
    }

    static bool makeServer(const QString& folder, const QString& name, const QString& ca, QString* error)
    {
        return openssl(folder, {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                                name + QStringLiteral(".key"), QStringLiteral("-out"), name + QStringLiteral(".csr"),
                                QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
                       error)
               && openssl(folder, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), name + QStringLiteral(".csr"),
                                   QStringLiteral("-CA"), ca + QStringLiteral(".pem"), QStringLiteral("-CAkey"), ca + QStringLiteral(".key"),
                                   QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                                   QStringLiteral("-extfile"), QStringLiteral("server.ext"), QStringLiteral("-out"),
                                   name + QStringLiteral(".pem")},
                          error);
    }

    static TestCertificates make(const QString& folder)
    {
        TestCertificates made;
        // server.ext must exist before makeServer runs, because openssl finds it by a name
        // relative to the folder.
        QFile extensions(QDir(folder).filePath(QStringLiteral("server.ext")));
        if (!extensions.open(QIODevice::WriteOnly)
            || extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                                "extendedKeyUsage=serverAuth\n") < 0) {
            made.error = QStringLiteral("cannot write ") + extensions.fileName();
            return made;
        }
        extensions.close();
        // Both CAs come first because each server is signed by one of them. The short-circuit
        // leaves the failing step's message in error and every path empty.
        if (!makeCa(folder, QStringLiteral("testca"), &made.error) || !makeCa(folder, QStringLiteral("otherca"), &made.error)
            || !makeServer(folder, QStringLiteral("server"), QStringLiteral("testca"), &made.error)
            || !makeServer(folder, QStringLiteral("stranger"), QStringLiteral("otherca"), &made.error))
            return made;
        const QDir dir(folder);
        made.caFile = dir.filePath(QStringLiteral("testca.pem"));
        made.serverCert = dir.filePath(QStringLiteral("server.pem"));
        made.serverKey = dir.filePath(QStringLiteral("server.key"));
        made.strangerCert = dir.filePath(QStringLiteral("stranger.pem"));
        made.strangerKey = dir.filePath(QStringLiteral("stranger.key"));
        return made;
    }
};

} // namespace telvaris::testing
