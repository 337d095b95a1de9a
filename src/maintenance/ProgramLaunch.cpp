/*
 * Starts a program detached, in its own folder and with this process's environment minus
 * TELVARIS_HOME, and returns its process id or 0.
 */
#include "ProgramLaunch.h"

#include <QFileInfo>
#include <QProcess>

namespace telvaris {

qint64 LaunchProgramWindow(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The caller passes the home folder as an argument instead.
    environment.remove(QStringLiteral("TELVARIS_HOME"));
    process.setProcessEnvironment(environment);
    qint64 id = 0;
    return process.startDetached(&id) ? id : 0;
}

} // namespace telvaris
