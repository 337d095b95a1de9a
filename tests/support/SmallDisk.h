#pragma once
// Test support: a small memory disk (tmpfs) mounted for the life of the object, to meet
// a full disk (ENOSPC) for real. Mounting needs the right to (root); without it the disk
// is not mounted and the test says so.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

class SmallDisk {
public:
    SmallDisk(const QString& folder, qint64 bytes) : m_folder(folder)
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes);
        m_mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString path() const { return m_folder; }

    // Writes one file until the disk is full, down to the last byte, then gives
    // `leaveFree` bytes back.
    void fill(qint64 leaveFree = 0)
    {
        const int file = ::open(QFile::encodeName(filler()).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (file < 0)
            return;
        const QByteArray chunk(1 << 16, 'x');
        qint64 written = 0;
        for (qint64 size = chunk.size(); size > 0; size /= 2) {
            // A short write still put its bytes on the disk: count them, or the room given
            // back below would be larger than asked.
            for (ssize_t put = size; put == size;) {
                put = ::write(file, chunk.constData(), size_t(size));
                written += std::max<ssize_t>(put, 0);
            }
        }
        if (leaveFree > 0)
            (void)::ftruncate(file, off_t(std::max<qint64>(written - leaveFree, 0)));
        ::close(file);
    }
    void makeRoom() { QFile::remove(filler()); }

private:
    QString filler() const { return m_folder + QStringLiteral("/filler"); }

    QString m_folder;
    bool m_mounted = false;
};
