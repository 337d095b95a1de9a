#include "StagedCopy.h"

#include "ProgressDisplay.h"
#include "Translator.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <memory>

#ifdef Q_OS_WIN
#include <filesystem>
#else
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace telvaris {

namespace {

const QString StagedSuffix = QStringLiteral(".part");
const QString JournalSuffix = QStringLiteral("-journal");

QString stagedName(const QString& fileName)
{
    return QStringLiteral(".%1.tvpm-%2%3")
        .arg(fileName)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
        .arg(StagedSuffix);
}

// Data that only reached the disk cache is lost with the power; a rename must not
// expose a file whose bytes are not there yet.
bool syncToDisk(QFile& file)
{
#ifdef Q_OS_WIN
    return file.flush();
#else
    return file.flush() && ::fsync(file.handle()) == 0;
#endif
}

void syncFolder(const QString& folder)
{
#ifndef Q_OS_WIN
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
#else
    Q_UNUSED(folder);
#endif
}

// Replaces `to` atomically when it exists.
bool replaceFile(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(from.toStdWString()), std::filesystem::path(to.toStdWString()), error);
    return !error;
#else
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

QString writeError(const QString& path, const QString& reason)
{
    return TranslateText(QStringLiteral("Cannot write")) + u' ' + QDir::toNativeSeparators(path) + QStringLiteral(": ")
        + reason;
}

QString readError(const QString& path, const QString& reason)
{
    return TranslateText(QStringLiteral("Cannot read")) + u' ' + QDir::toNativeSeparators(path) + QStringLiteral(": ")
        + reason;
}

// The display's callback may be polled after the copy returned, so it owns its counters.
struct Share {
    qint64 written = 0;
    qint64 total = 0;
    int position = 0;
};

class ShownProgress {
public:
    ShownProgress(ProgressDisplay* display, const QString& caption, qint64 total)
        : m_display(caption.isEmpty() ? nullptr : display), m_share(std::make_shared<Share>())
    {
        m_share->total = total;
        if (!m_display)
            return;
        m_display->show(
            caption,
            [share = m_share] {
                if (share->total > 0)
                    share->position = int(share->written * 100 / share->total);
                else
                    share->position = std::min(share->position + 5, 100);
                return share->position;
            },
            false);
    }
    ~ShownProgress()
    {
        if (m_display)
            m_display->close();
    }
    ShownProgress(const ShownProgress&) = delete;
    ShownProgress& operator=(const ShownProgress&) = delete;

    void fileWritten()
    {
        ++m_share->written;
        if (m_display)
            m_display->refresh();
    }

private:
    ProgressDisplay* m_display;
    std::shared_ptr<Share> m_share;
};

} // namespace

QFileInfoList plainFilesIn(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    return QDir(folder).entryInfoList(QDir::Files, QDir::Name);
}

void removeLeftoverStagedFiles(const QString& folder)
{
    static const QRegularExpression staged(QStringLiteral("^\\..+\\.tvpm-[0-9a-f]{8}\\.part$"));
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries)
        if (staged.match(entry.fileName()).hasMatch())
            QFile::remove(entry.filePath());
}

StagedCopy::StagedCopy(ProgressDisplay* progress, Renaming renaming) : m_progress(progress), m_renaming(renaming) {}

StagedCopy::~StagedCopy()
{
    discard();
}

bool StagedCopy::fail(const QString& error)
{
    if (m_error.isEmpty())
        m_error = error;
    return false;
}

bool StagedCopy::stageFolder(const QString& sourceFolder, const QString& destinationFolder, const QString& caption)
{
    return stageFiles(plainFilesIn(sourceFolder), destinationFolder, caption);
}

bool StagedCopy::stageFiles(const QFileInfoList& files, const QString& destinationFolder, const QString& caption)
{
    QFileInfoList existing;
    for (const QFileInfo& file : files)
        if (file.isFile())
            existing.append(file);
    ShownProgress shown(m_progress, caption, existing.size());
    removeLeftoverStagedFiles(destinationFolder);
    for (const QFileInfo& file : existing) {
        if (!stageOne(file, destinationFolder))
            return false;
        if (m_renaming == Renaming::EachFile && !commit())
            return false;
        shown.fileWritten();
    }
    if (m_renaming == Renaming::EachFile && !existing.isEmpty())
        syncFolder(destinationFolder);
    return true;
}

bool StagedCopy::stageOne(const QFileInfo& source, const QString& destinationFolder)
{
    const QDir destination(destinationFolder);
    const QString final = destination.filePath(source.fileName());
    const QString temporary = destination.filePath(stagedName(source.fileName()));

    QFile in(source.filePath());
    if (!in.open(QIODevice::ReadOnly))
        return fail(readError(source.filePath(), in.errorString()));
    QFile out(temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return fail(writeError(final, out.errorString()));
    m_staged.push_back({temporary, final});

    // A copied program must stay executable; a replaced file keeps its own mode.
    const QFileInfo previous(final);
    // The "user" flags say what this process may do (everything, for root), not the mode.
    constexpr QFile::Permissions modeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    out.setPermissions((previous.exists() ? previous.permissions() : in.permissions()) & modeBits);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = in.read(buffer.data(), buffer.size());
        if (read < 0)
            return fail(readError(source.filePath(), in.errorString()));
        if (read == 0)
            break;
        if (out.write(buffer.constData(), read) != read)
            return fail(writeError(final, out.errorString()));
    }
    if (!syncToDisk(out))
        return fail(writeError(final, out.errorString()));
    out.close();
    if (out.error() != QFileDevice::NoError)
        return fail(writeError(final, out.errorString()));
    return true;
}

QString StagedCopy::stagedPath(const QString& fileName) const
{
    for (const Staged& file : m_staged)
        if (QFileInfo(file.final).fileName() == fileName)
            return file.temporary;
    return {};
}

bool StagedCopy::commit()
{
    int renamed = 0;
    QStringList brought;
    for (const Staged& file : m_staged)
        brought.append(file.final);
    QStringList folders;
    bool ok = true;
    for (const Staged& file : m_staged) {
        if (!ok)
            break;
        const QString journal = file.final + JournalSuffix;
        if (!brought.contains(journal) && QFileInfo::exists(journal) && !QFile::remove(journal)) {
            ok = fail(writeError(journal, TranslateText(QStringLiteral("it cannot be removed"))));
            break;
        }
        if (!replaceFile(file.temporary, file.final)) {
            ok = fail(writeError(file.final, qt_error_string(errno)));
            break;
        }
        ++renamed;
        ++m_committed;
        const QString folder = QFileInfo(file.final).absolutePath();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    // Pictures are synced once at the end of their folder, not after each rename.
    if (m_renaming == Renaming::Together)
        for (const QString& folder : folders)
            syncFolder(folder);
    // Files not renamed after a failure are removed.
    m_staged.erase(m_staged.begin(), m_staged.begin() + renamed);
    discard();
    return ok;
}

void StagedCopy::discard()
{
    for (const Staged& file : m_staged)
        QFile::remove(file.temporary);
    m_staged.clear();
}

} // namespace telvaris
