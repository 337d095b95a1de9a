#pragma once
// The command-line companion: the program's logic without a window. Main thread only.

#include <QStringList>
#include <QTextStream>

namespace telvaris {

// Runs one command line (without the program name); returns the process exit code:
// 0 done, 1 failed, 2 the command line was wrong.
int runCli(const QStringList& arguments, QTextStream& out, QTextStream& err);

} // namespace telvaris
