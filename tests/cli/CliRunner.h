/*
 * Helpers that start the programs built into TELVARIS_BIN as child processes and collect their
 * exit code and UTF-8 output. cli() runs telvaris-cli, and run() takes any binary and environment.
 */
#pragma once
// Runs the programs under test as real processes.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace telvaris::testing {

inline QString binary(const char* name)
{
    return QStringLiteral(TELVARIS_BIN "/") + QLatin1String(name);
}

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

inline Outcome run(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
    // A crash, or a kill after 30 seconds without finishing, gives exit code -1 in place of a real
    // code.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

inline Outcome cli(const QStringList& arguments)
{
    return run(binary("telvaris-cli"), arguments);
}

} // namespace telvaris::testing
