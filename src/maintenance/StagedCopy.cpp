/*
 * Copies files into a folder by writing each one to a hidden, randomly named ".part" file, syncing
 * it and hashing its bytes, and only then renaming it to its final name. EachFile renames each
 * file as soon as it is staged. Together first writes and syncs a list of all the renames
 * (".tvpm-switch") and then applies it; if that run is cut short, the next finishInterruptedSwitch
 * or commit in the folder completes it. removeLeftoverStagedFiles deletes stale ".part" files
 * except those a pending list still needs. discard, also run on destruction, removes whatever was
 * staged but not renamed. An optional observer runs after each durable step.
 */
#include "StagedCopy.h"

#include "ProgressDisplay.h"
#include "Translator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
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
// The list of renames of a switch in progress, in the folder it switches.
const QString SwitchListName = QStringLiteral(".tvpm-switch");
// The list must start with this line; a file with any other first line switches nothing.
const QByteArray SwitchListHeader = QByteArrayLiteral("telvaris switch 1");

// This is a single process-wide hook, empty by default; it lets a caller run code between the
// steps of a copy or a switch.
std::function<void()>& copyStepObserver()
{
    static std::function<void()> observer;
    return observer;
}

void stepDone()
{
    if (const auto& observer = copyStepObserver())
        observer();
}

// For example, "t.db" becomes ".t.db.tvpm-0a1b2c3d.part": the random value is zero-padded to 8 hex
// digits, the leading dot hides the file on Unix, and the regular expression in
// removeLeftoverStagedFiles matches exactly this form.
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

// Writes every byte, keeping the system's error number of a failure in errno.
bool writeAll(QFile& file, const char* data, qint64 size)
{
#ifdef Q_OS_WIN
    return file.write(data, size) == size;
#else
    // This loop repeats partial writes and retries on EINTR; on any other failure errno is left
    // for writeFailureReason.
    qint64 done = 0;
    while (done < size) {
        const ssize_t written = ::write(file.handle(), data + done, size_t(size - done));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += written;
    }
    return true;
#endif
}

void syncFolder(const QString& folder)
{
#ifndef Q_OS_WIN
    // Syncing the directory itself makes the renames done inside it durable. A folder that cannot
    // be opened is skipped silently.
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
    // On POSIX, rename replaces an existing target in one step and sets errno on failure.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

// One rename of a switch, names relative to the switched folder; `aside` is where the
// replaced file goes, empty to overwrite it.
struct SwitchEntry {
    QString staged;
    QString final;
    QString aside;
};

// readable is false only when the list cannot be opened. A wrong header gives an empty list, and
// lines without exactly three tab-separated fields are skipped, including the empty piece after
// the final newline.
std::vector<SwitchEntry> readSwitchList(const QString& folder, bool* readable)
{
    std::vector<SwitchEntry> entries;
    QFile file(QDir(folder).filePath(SwitchListName));
    *readable = file.open(QIODevice::ReadOnly);
    if (!*readable)
        return entries;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Written whole and renamed into place, so anything else is not ours: it switches nothing.
    if (lines.isEmpty() || lines.first() != SwitchListHeader)
        return entries;
    for (const QByteArray& line : lines.mid(1)) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 3)
            continue;
        SwitchEntry entry{QString::fromUtf8(fields[0]), QString::fromUtf8(fields[1]), QString::fromUtf8(fields[2])};
        // A list naming files outside its own folder is not one this program wrote.
        const auto plainName = [](const QString& name) {
            return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/')
                && !name.contains(u'\\');
        };
        // aside must be exactly "folder/name" with both parts plain names, for example
        // "replaced/t.db"; an empty aside means the file is overwritten.
        const QStringList aside = entry.aside.split(u'/');
        if (plainName(entry.staged) && plainName(entry.final)
            && (entry.aside.isEmpty() || (aside.size() == 2 && plainName(aside[0]) && plainName(aside[1]))))
            entries.push_back(std::move(entry));
    }
    return entries;
}

bool renamePath(const QString& from, const QString& to, int* errorNumber)
{
    if (replaceFile(from, to))
        return true;
    *errorNumber = errno;
    return false;
}

// Does the renames of a written list; each one that is done already (its staged file
// gone) is skipped, so this also completes a switch that was killed half-way. The list
// goes last. False, with the list kept, when a rename fails.
bool applySwitch(const QString& folder, const std::vector<SwitchEntry>& entries, QString* failedPath, int* errorNumber)
{
    // A journal that is itself one of the switched files is neither moved nor removed on its own;
    // it arrives through its own rename.
    const QDir dir(folder);
    QStringList finals;
    for (const SwitchEntry& entry : entries)
        finals.append(entry.final);
    QStringList asideFolders;
    for (const SwitchEntry& entry : entries) {
        const QString staged = dir.filePath(entry.staged);
        const QString final = dir.filePath(entry.final);
        // A missing staged file means this rename already happened, which lets the same list be
        // applied twice without harm.
        if (!QFileInfo::exists(staged))
            continue;
        // For "t.db" the journal is "t.db-journal". An old journal is moved aside with its file or
        // deleted, so it never remains beside the new file.
        const QString journal = final + JournalSuffix;
        const bool journalBrought = finals.contains(entry.final + JournalSuffix);
        if (!entry.aside.isEmpty() && QFileInfo::exists(final)) {
            const QString aside = dir.filePath(entry.aside);
            const QString asideFolder = QFileInfo(aside).absolutePath();
            if (!QDir().mkpath(asideFolder)) {
                *failedPath = asideFolder;
                *errorNumber = errno;
                return false;
            }
            if (!asideFolders.contains(asideFolder))
                asideFolders.append(asideFolder);
            if (!renamePath(final, aside, errorNumber)) {
                *failedPath = final;
                return false;
            }
            if (!journalBrought && QFileInfo::exists(journal) && !renamePath(journal, aside + JournalSuffix, errorNumber)) {
                *failedPath = journal;
                return false;
            }
        } else if (!journalBrought && QFileInfo::exists(journal) && !QFile::remove(journal)) {
            *failedPath = journal;
            *errorNumber = errno;
            return false;
        }
        if (!renamePath(staged, final, errorNumber)) {
            *failedPath = final;
            return false;
        }
        stepDone();
    }
    // The aside folders and the folder are synced before the list is removed, so the list
    // disappears only once every rename is on disk; the second sync makes that removal durable.
    for (const QString& asideFolder : asideFolders)
        syncFolder(asideFolder);
    syncFolder(folder);
    QFile::remove(dir.filePath(SwitchListName));
    syncFolder(folder);
    stepDone();
    return true;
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
    // An empty caption shows no window even when a display is given.
    ShownProgress(ProgressDisplay* display, const QString& caption, qint64 total)
        : m_display(caption.isEmpty() ? nullptr : display), m_share(std::make_shared<Share>())
    {
        m_share->total = total;
        if (!m_display)
            return;
        m_display->show(
            caption,
            [share = m_share] {
                // The position is the share of files written, for example 3 of 8 gives 37. With a
                // total of zero it rises by 5 on each poll and stops at 100.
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

void setCopyStepObserver(std::function<void()> observer)
{
    copyStepObserver() = std::move(observer);
}

// Both a full disk and a full quota (where the system defines one) are reported as a full disk;
// any other error uses the system's text.
QString writeFailureReason(int errorNumber)
{
#ifdef EDQUOT
    if (errorNumber == EDQUOT)
        return TranslateText(QStringLiteral("the disk is full"));
#endif
    if (errorNumber == ENOSPC)
        return TranslateText(QStringLiteral("the disk is full"));
    return qt_error_string(errorNumber);
}

// Returns true when there is no list, false when the list cannot be read, and otherwise whether
// all of its renames succeeded.
bool finishInterruptedSwitch(const QString& folder)
{
    if (!QFileInfo::exists(QDir(folder).filePath(SwitchListName)))
        return true;
    bool readable = false;
    const std::vector<SwitchEntry> entries = readSwitchList(folder, &readable);
    if (!readable)
        return false;
    QString failedPath;
    int errorNumber = 0;
    return applySwitch(folder, entries, &failedPath, &errorNumber);
}

// An empty name returns nothing rather than listing the current directory. Without QDir::Hidden,
// dot files such as staged files and the switch list are not listed.
QFileInfoList plainFilesIn(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    return QDir(folder).entryInfoList(QDir::Files, QDir::Name);
}

void removeLeftoverStagedFiles(const QString& folder)
{
    // A pending switch still needs its staged files.
    QStringList pending;
    // A list that cannot be completed keeps its staged files, so a later attempt still has them.
    if (!finishInterruptedSwitch(folder)) {
        bool readable = false;
        for (const SwitchEntry& entry : readSwitchList(folder, &readable))
            pending.append(entry.staged);
    }
    static const QRegularExpression staged(QStringLiteral("^\\..+\\.tvpm-[0-9a-f]{8}\\.part$"));
    // QDir::Hidden is needed here because staged names start with a dot.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries)
        if (staged.match(entry.fileName()).hasMatch() && !pending.contains(entry.fileName()))
            QFile::remove(entry.filePath());
}

StagedCopy::StagedCopy(ProgressDisplay* progress, Renaming renaming) : m_progress(progress), m_renaming(renaming) {}

StagedCopy::~StagedCopy()
{
    discard();
}

// Keeps the first error and returns false, so callers can simply write return fail(...).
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

// The progress total counts only the sources that are files. Stale staged files are removed before
// the new ones are written. In EachFile mode each file is renamed before the next is staged, and
// the folder is synced once at the end.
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
    // NewOnly never opens a file that already exists. Unbuffered leaves no data in QFile's own
    // buffer alongside the raw writes.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return fail(writeError(final, errno == ENOSPC ? writeFailureReason(errno) : out.errorString()));
    // The file is recorded before any bytes are written, so a failed write leaves a temporary file
    // that discard removes.
    m_staged.push_back({temporary, final, {}});

    // A copied program must stay executable; a replaced file keeps its own mode.
    const QFileInfo previous(final);
    // The "user" flags say what this process may do (everything, for root), not the mode.
    constexpr QFile::Permissions modeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // A replaced file keeps its old mode; a new one takes the source's mode. Both are masked to
    // the owner, group and other bits.
    out.setPermissions((previous.exists() ? previous.permissions() : in.permissions()) & modeBits);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The data is read and written in blocks of 1 MiB.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = in.read(buffer.data(), buffer.size());
        if (read < 0)
            return fail(readError(source.filePath(), in.errorString()));
        if (read == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), read));
        if (!writeAll(out, buffer.constData(), read))
            return fail(writeError(final, writeFailureReason(errno)));
    }
    if (!syncToDisk(out))
        return fail(writeError(final, writeFailureReason(errno)));
    out.close();
    // The hash is stored only after the bytes are synced; stagedHash returns it by final file
    // name.
    m_staged.back().sha256 = hash.result();
    stepDone();
    return true;
}

bool StagedCopy::stageBytes(const QByteArray& bytes, const QString& fileName, const QString& destinationFolder)
{
    const QDir destination(destinationFolder);
    const QString final = destination.filePath(fileName);
    QFile out(destination.filePath(stagedName(fileName)));
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return fail(writeError(final, errno == ENOSPC ? writeFailureReason(errno) : out.errorString()));
    // The hash is taken from the whole array at once, since the bytes are already in memory.
    m_staged.push_back({out.fileName(), final, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)});
    if (!writeAll(out, bytes.constData(), bytes.size()) || !syncToDisk(out))
        return fail(writeError(final, writeFailureReason(errno)));
    out.close();
    stepDone();
    return true;
}

// Matches by final file name and returns the first match. The result is empty when nothing
// matches, including after commit or discard, which clear the list.
QString StagedCopy::stagedPath(const QString& fileName) const
{
    for (const Staged& file : m_staged)
        if (QFileInfo(file.final).fileName() == fileName)
            return file.temporary;
    return {};
}

QByteArray StagedCopy::stagedHash(const QString& fileName) const
{
    for (const Staged& file : m_staged)
        if (QFileInfo(file.final).fileName() == fileName)
            return file.sha256;
    return {};
}

QStringList StagedCopy::stagedNames() const
{
    QStringList names;
    for (const Staged& file : m_staged)
        names.append(QFileInfo(file.final).fileName());
    return names;
}

bool StagedCopy::commit()
{
    const bool ok = m_renaming == Renaming::EachFile ? renameEach() : switchTogether();
    // Any staged files not renamed are removed here. After a failed switch, switchTogether has
    // already cleared the list, so the files its switch list names are kept.
    discard();
    return ok;
}

// Pictures: each is complete as it lands, and the folder is synced once at the end.
bool StagedCopy::renameEach()
{
    int renamed = 0;
    bool ok = true;
    for (const Staged& file : m_staged) {
        const QString journal = file.final + JournalSuffix;
        // An old journal is removed before the new file takes its name.
        if (QFileInfo::exists(journal) && !QFile::remove(journal)) {
            ok = fail(writeError(journal, TranslateText(QStringLiteral("it cannot be removed"))));
            break;
        }
        if (!replaceFile(file.temporary, file.final)) {
            ok = fail(writeError(file.final, writeFailureReason(errno)));
            break;
        }
        ++renamed;
        ++m_committed;
        stepDone();
    }
    // Files not renamed after a failure are removed.
    m_staged.erase(m_staged.begin(), m_staged.begin() + renamed);
    return ok;
}

// The files of one folder switch as one: the list of renames is written and synced
// first; once it is in place the switch is decided, and the renames that follow are
// done again by whoever finds the list (finishInterruptedSwitch).
bool StagedCopy::switchTogether()
{
    if (m_staged.empty())
        return true;
    // One switch list covers a single folder, so every final name must be in the same folder.
    const QString folder = QFileInfo(m_staged.front().final).absolutePath();
    for (const Staged& file : m_staged)
        if (QFileInfo(file.final).absolutePath() != folder)
            return fail(writeError(file.final, QStringLiteral("not in %1").arg(QDir::toNativeSeparators(folder))));
    // A list left by an earlier copy is completed before this one is written over it.
    if (!finishInterruptedSwitch(folder))
        return fail(writeError(QDir(folder).filePath(SwitchListName), TranslateText(QStringLiteral("it cannot be removed"))));

    // Empty means the old files are overwritten. Otherwise it must be a single plain name, or
    // readSwitchList drops the entries when the list is read back.
    const QString& aside = m_asideFolder;
    std::vector<SwitchEntry> entries;
    QByteArray list = SwitchListHeader + '\n';
    for (const Staged& file : m_staged) {
        const QString name = QFileInfo(file.final).fileName();
        SwitchEntry entry{QFileInfo(file.temporary).fileName(), name,
                          aside.isEmpty() ? QString() : aside + u'/' + name};
        list += entry.staged.toUtf8() + '\t' + entry.final.toUtf8() + '\t' + entry.aside.toUtf8() + '\n';
        entries.push_back(std::move(entry));
    }
    const QString listPath = QDir(folder).filePath(SwitchListName);
    {
        // The list is itself staged, synced and renamed into place, so ".tvpm-switch" is either
        // complete or absent.
        QFile out(QDir(folder).filePath(stagedName(SwitchListName)));
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return fail(writeError(listPath, errno == ENOSPC ? writeFailureReason(errno) : out.errorString()));
        const bool written = writeAll(out, list.constData(), list.size()) && syncToDisk(out);
        // errno is saved before close, which may change it.
        const int errorNumber = errno;
        out.close();
        if (!written || !replaceFile(out.fileName(), listPath)) {
            const int reason = written ? errno : errorNumber;
            QFile::remove(out.fileName());
            return fail(writeError(listPath, writeFailureReason(reason)));
        }
    }
    // Once this sync is done the switch is decided: any later run completes it from the list.
    syncFolder(folder);
    stepDone();

    QString failedPath;
    int errorNumber = 0;
    if (!applySwitch(folder, entries, &failedPath, &errorNumber)) {
        // The list stays with the files it still needs: the switch is completed later.
        m_staged.clear();
        return fail(writeError(failedPath, writeFailureReason(errorNumber)));
    }
    m_committed += int(m_staged.size());
    m_staged.clear();
    // Set only when the aside folder exists after the switch.
    if (!aside.isEmpty() && QFileInfo(QDir(folder).filePath(aside)).isDir())
        m_replacedFilesFolder = QDir(folder).filePath(aside);
    return true;
}

void StagedCopy::discard()
{
    // Failures to remove are ignored.
    for (const Staged& file : m_staged)
        QFile::remove(file.temporary);
    m_staged.clear();
}

} // namespace telvaris
