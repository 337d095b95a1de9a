#pragma once
// Starting another program, such as a copy of this one. Main thread.

#include <QString>
#include <QStringList>

namespace telvaris {

// Starts `program` with `arguments` in the program's own folder, detached: it outlives
// this process. The home folder variable of this process is not passed on, so a copy of
// the program finds its own home. Returns the new process's id, or 0 when it did not
// start.
qint64 LaunchProgramWindow(const QString& program, const QStringList& arguments);

} // namespace telvaris
