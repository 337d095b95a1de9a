#pragma once
// One running copy per home folder: the program and every command-line run hold this
// lock for as long as they work on the folder. Owned by the thread that made it.

#include <QLockFile>
#include <QString>
#include <optional>

namespace telvaris {

class InstanceLock {
public:
    explicit InstanceLock(const QString& lockFilePath);

    // Takes the lock unless a live process holds it; a lock left by a dead process is
    // taken over.
    bool tryAcquire();

    struct Holder {
        qint64 processId = 0;
        QString application;
    };
    // Who holds the lock, after tryAcquire() failed.
    std::optional<Holder> holder() const;

private:
    QLockFile m_lock;
};

// The message shown when another copy holds the home folder.
QString homeFolderInUseMessage(const QString& homeFolder, const std::optional<InstanceLock::Holder>& holder);

} // namespace telvaris
