/*
 * This helper makes a folder unwritable for the object's lifetime. It sets mode 0555, and when
 * running as root, where the mode bits do not stop writes, it also sets the filesystem's immutable
 * flag through ioctl. The constructor then tries to create a probe file, and active() is true only
 * if that create failed. Tests assert active() before relying on the folder. The destructor clears
 * the flag and sets mode 0755, not whatever mode the folder had before.
 */
#pragma once
// Test support: a folder in which nothing can be created or replaced, for root too (an
// immutable folder), for as long as the object lives.

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder) : m_folder(QFile::encodeName(folder))
    {
        ::chmod(m_folder.constData(), 0555);
        if (::geteuid() == 0)
            setImmutable(true);
        const QByteArray probe = m_folder + "/.probe";
        const int handle = ::open(probe.constData(), O_CREAT | O_WRONLY, 0644);
        m_active = handle < 0;
        if (handle >= 0) {
            ::close(handle);
            ::unlink(probe.constData());
        }
    }
    ~ReadOnlyFolder()
    {
        if (::geteuid() == 0)
            setImmutable(false);
        ::chmod(m_folder.constData(), 0755);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool active() const { return m_active; }

private:
    // If the folder cannot be opened or its flags cannot be read, this does nothing, and the probe
    // then decides active().
    void setImmutable(bool on)
    {
        const int handle = ::open(m_folder.constData(), O_RDONLY | O_DIRECTORY);
        if (handle < 0)
            return;
        int flags = 0;
        if (::ioctl(handle, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ::ioctl(handle, FS_IOC_SETFLAGS, &flags);
        }
        ::close(handle);
    }

    QByteArray m_folder;
    bool m_active = false;
};
