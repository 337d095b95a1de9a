// telvaris-cli: Telvaris Photo Manager without a window.

#include "Cli.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return telvaris::runCli(application.arguments().mid(1), out, err);
}
