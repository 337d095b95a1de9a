// Helper of BackupKillTest: telvaris-cli killed with SIGKILL at a chosen step of its
// copies.
//
//   copy_crash_child STEP ARGUMENTS...
//
// STEP > 0: dies right after that many steps that changed a folder (a file written, the
// list of a switch written, a rename, the list removed). Otherwise the command runs to
// its end and the error output's last line is "steps N".

#include "Cli.h"
#include "StagedCopy.h"

#include <QGuiApplication>
#include <QTextStream>

#include <csignal>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc < 2)
        return 2;
    const int dieAt = std::atoi(argv[1]);
    int steps = 0;
    telvaris::setCopyStepObserver([&] {
        if (++steps == dieAt)
            std::raise(SIGKILL);
    });
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int code = telvaris::runCli(application.arguments().mid(2), out, err);
    err << "steps " << steps << '\n';
    return code;
}
