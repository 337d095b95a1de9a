#pragma once
// The resident memory of this process, for the benchmarks that report memory.

#include <QFile>

namespace telvaris::bench {

// In kilobytes, as /proc/self/status says; -1 where it cannot be read.
inline long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace telvaris::bench
