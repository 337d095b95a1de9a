/*
 * Hands a message to the desktop's mail program by running xdg-email with the subject, body, one
 * "--attach" per file and the addresses last. It waits up to 10 seconds for the program to start
 * and up to 2 minutes for it to return, killing it after that. The exit code becomes the return
 * value, and any code other than 0 also sets a translated error text.
 */
#include "MailProgram.h"

#include "Translator.h"

#include <QProcess>
#include <QStandardPaths>

namespace telvaris {

int HandToMailProgram(const QString& subject, const QString& body, const QStringList& attachments,
                      const QStringList& addresses, QString* error)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty()) {
        *error = TranslateText(QStringLiteral("No mail program can be reached: xdg-email (package xdg-utils) is missing."));
        return -1;
    }
    // "--utf8" declares every following argument to be UTF-8, which is what QProcess passes for
    // QStrings on a UTF-8 locale.
    QStringList arguments = {QStringLiteral("--utf8"), QStringLiteral("--subject"), subject, QStringLiteral("--body"), body};
    for (const QString& file : attachments)
        arguments << QStringLiteral("--attach") << file;
    // An address starting with a dash is refused by xdg-email as an unknown option.
    arguments << addresses;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        *error = TranslateText(QStringLiteral("No mail program can be reached: xdg-email (package xdg-utils) is missing."));
        return -1;
    }
    // The compose window stays with the user; xdg-email itself returns once it is open.
    if (!process.waitForFinished(120000)) {
        // The process is killed so it does not outlive the call; its exit status is then not
        // NormalExit, so the code below becomes -1.
        process.kill();
        process.waitForFinished();
    }
    // A crash or kill gives -1, the same value as a program that never started, so callers cannot
    // tell the two apart.
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (code == 3)
        *error = TranslateText(QStringLiteral("No default mail program is set up on this computer."));
    else if (code != 0)
        *error = TranslateText(QStringLiteral("Error sending mail")) + QStringLiteral(" (") + QString::number(code)
                 + QStringLiteral(").");
    return code;
}

} // namespace telvaris
