#include "InstanceLock.h"

#include "Translator.h"

namespace telvaris {

InstanceLock::InstanceLock(const QString& lockFilePath)
    : m_lock(lockFilePath)
{
    // A lock is stale only when its process is gone, never because of its age: the
    // program may run for weeks.
    m_lock.setStaleLockTime(0);
}

bool InstanceLock::tryAcquire()
{
    return m_lock.isLocked() || m_lock.tryLock(0);
}

std::optional<InstanceLock::Holder> InstanceLock::holder() const
{
    Holder holder;
    QString hostName;
    if (!m_lock.getLockInfo(&holder.processId, &hostName, &holder.application))
        return std::nullopt;
    return holder;
}

QString homeFolderInUseMessage(const QString& homeFolder, const std::optional<InstanceLock::Holder>& holder)
{
    QString text = TranslateText(QStringLiteral("Another copy of Telvaris Photo Manager is working on the folder "))
        + homeFolder;
    if (holder)
        text += QStringLiteral(" (") + holder->application + QStringLiteral(", ")
            + TranslateText(QStringLiteral("process")) + QLatin1Char(' ') + QString::number(holder->processId)
            + QLatin1Char(')');
    return text + QLatin1Char('.');
}

} // namespace telvaris
