/*
 * Helpers shared by the stores: an identifier cleaned for use in a source name, a temporary-folder
 * prefix that carries this process's id, and a sweep that deletes entries with that prefix whose
 * process has ended.
 */
#include "MailStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace telvaris {

QString SafeMailMessageId(const QString& messageId)
{
    QString safe;
    safe.reserve(messageId.size());
    for (QChar c : messageId)
        if (c.category() != QChar::Other_Control)
            safe.append(c);
    safe.replace(u'\\', u'|');
    safe.replace(u':', u';');
    safe.replace(u')', u']');
    return safe;
}

QString PrivateWorkPrefix()
{
    return QDir::tempPath() + QStringLiteral("/telvaris-mail-") + QString::number(QCoreApplication::applicationPid()) + u'-';
}

void RemoveLeftoverWorkFiles()
{
    const QDir temp(QDir::tempPath());
    const uint me = ::getuid();
    for (const QFileInfo& entry : temp.entryInfoList({QStringLiteral("telvaris-mail-*")},
                                                     QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        bool ok = false;
        // The process id is the third field split on "-": in "telvaris-mail-4242-abc.eml" it is
        // 4242. Links and other users' entries are skipped.
        const qint64 pid = entry.fileName().section(u'-', 2, 2).toLongLong(&ok);
        if (!ok || pid <= 0 || entry.isSymLink() || entry.ownerId() != me)
            continue;
        // Signal 0 only probes the process, and only ESRCH proves it gone, so a failure such as
        // EPERM keeps the entry.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue; // its process still runs
        if (entry.isDir())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

} // namespace telvaris
