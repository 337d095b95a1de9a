#pragma once
// Copies files into a folder without ever leaving a half-written file there: each file is
// written under a hidden temporary name beside its final name, and only when every file
// of the copy has been written are they renamed into place, so a failure (a full or
// read-only medium) keeps what the destination held. Owned by the operation that copies;
// the thread that runs it.

#include <QByteArray>
#include <QFileInfoList>
#include <QString>

#include <functional>
#include <vector>

namespace telvaris {

class ProgressDisplay;

class StagedCopy {
public:
    // Together: files wait for commit(). EachFile: every file is renamed into place as
    // soon as it is written, for many independent files such as pictures.
    enum class Renaming { Together, EachFile };

    // `progress` shows each step that has a caption; it may be null.
    explicit StagedCopy(ProgressDisplay* progress = nullptr, Renaming renaming = Renaming::Together);
    // Removes whatever was written and not committed.
    ~StagedCopy();
    StagedCopy(const StagedCopy&) = delete;
    StagedCopy& operator=(const StagedCopy&) = delete;

    // Writes every plain file lying directly in `sourceFolder` (hidden files and folders
    // are not plain) into `destinationFolder` under temporary names. A missing source
    // copies nothing. With a caption the progress display shows it and the share written.
    // False on the first failure; error() says why.
    bool stageFolder(const QString& sourceFolder, const QString& destinationFolder, const QString& caption);
    // The same for the files named; names that do not exist are skipped.
    bool stageFiles(const QFileInfoList& files, const QString& destinationFolder, const QString& caption);
    // Writes `bytes` as the file `fileName` of `destinationFolder`, to be committed with the rest.
    bool stageBytes(const QByteArray& bytes, const QString& fileName, const QString& destinationFolder);

    // Together: the files that the commit replaces are moved into this sub-folder of
    // their folder instead of being overwritten; files already there are replaced.
    void keepReplacedFilesIn(const QString& subFolderName) { m_asideFolder = subFolderName; }
    // Where the last commit moved the files it replaced; empty when it replaced none.
    QString replacedFilesFolder() const { return m_replacedFilesFolder; }

    // Renames every staged file into place, replacing files of the same name and deleting
    // nothing else. A table's rollback journal left in the destination belongs to the
    // file being replaced and would be played back into the new one, so it goes too,
    // unless the copy brings its own. Together: the list of renames is written to the
    // destination first, and the files switch once it is there; a copy killed after that
    // point is completed by finishInterruptedSwitch(), never left half-switched.
    bool commit();
    // Removes the staged files; the destination keeps what it had.
    void discard();

    // Files staged since the last commit or discard.
    int stagedCount() const { return int(m_staged.size()); }
    // The temporary file that holds `fileName` until the commit; empty when not staged.
    QString stagedPath(const QString& fileName) const;
    // The SHA-256 of the staged `fileName`; empty when not staged.
    QByteArray stagedHash(const QString& fileName) const;
    // The names of the staged files.
    QStringList stagedNames() const;
    // Files renamed into place so far.
    int committedCount() const { return m_committed; }
    // A translated description of the first failure; empty when none.
    const QString& error() const { return m_error; }

private:
    struct Staged {
        QString temporary;
        QString final;
        QByteArray sha256;
    };
    bool stageOne(const QFileInfo& source, const QString& destinationFolder);
    bool renameEach();
    bool switchTogether();
    bool fail(const QString& error);

    ProgressDisplay* m_progress;
    Renaming m_renaming;
    QString m_asideFolder;
    QString m_replacedFilesFolder;
    std::vector<Staged> m_staged;
    int m_committed = 0;
    QString m_error;
};

// The plain files directly in `folder`, by name.
QFileInfoList plainFilesIn(const QString& folder);

// Completes the switch of files that a copy killed after its deciding point left in
// `folder`. False when a switch is still pending (the folder cannot be written).
bool finishInterruptedSwitch(const QString& folder);

// Completes an interrupted switch, then removes the temporary files that a copy killed
// half-way left in `folder`.
void removeLeftoverStagedFiles(const QString& folder);

// A translated reason for a failed write, from the system's error number: a full disk
// says so.
QString writeFailureReason(int errorNumber);

// For the tests that kill a copy at chosen points: called after every step that changes
// a destination folder (a file written, the list of renames written, a rename, the list
// removed). Not for the program's own use.
void setCopyStepObserver(std::function<void()> observer);

} // namespace telvaris
