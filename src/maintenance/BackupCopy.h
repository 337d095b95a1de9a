#pragma once
// The copies of a backup and of a restore between the data folder D, the backup folder B
// and the program's own backup folder P, each with its picture store `images`. No table
// is touched here: the caller closes them first. User-interface thread.

#include <QDateTime>
#include <QString>

namespace telvaris {

class ProgressDisplay;

enum class BackupDirection { Backup, Restore };

struct BackupFolders {
    QString data;    // D
    QString backup;  // B, from the folder text
    QString program; // P
};

struct BackupCopyResult {
    enum class Kind {
        Copied,
        SameFolder,
        NoBackup, // restore: the folder holds no backup at all; nothing was touched
        Failed,   // the destination kept what it had
    };
    Kind kind = Kind::Copied;
    QString error;   // translated, for NoBackup and Failed
    QString warning; // translated: a backup into B whose second copy, into P, failed
    // Restore: when the restored set was made, how many photos it holds, and where the
    // tables it replaced were kept (when asked to keep them).
    QDateTime backupTime;
    qint64 photos = 0;
    QString keptFolder;
};

// "Backup" or "Restore": the word of the titles, never translated.
QString operationWord(BackupDirection direction);

// Creates B and B/images when they are missing (errors are left to the copies) and tells
// whether the copy would read and write the same folder.
bool prepareBackupFolders(const BackupFolders& folders);

// Backup: D into B, D/images into B/images, then the same into P unless B is P; the
// tables of each set are described in B's backupSet.txt.
// Restore: B into D, B/images into D/images. B must hold a whole, consistent set: its
// tables are tables this program reads, match the set's description when it has one
// (else all five are there), every placement's photo is among its photos and every
// photo's picture is in B/images or D/images; anything else is refused before D changes.
// Each destination's table files switch together, once the folder's files and its
// pictures are all written, so a failure or a kill never leaves tables of two sets.
// Files of the destination that the source lacks are kept. `keepReplacedTables`: a
// restore moves the table files it replaces into a "replaced-<time>" folder of D.
BackupCopyResult copyBackupFolders(BackupDirection direction, const BackupFolders& folders, ProgressDisplay* progress,
                                   bool keepReplacedTables = false);

// Completes the switches that copies killed after their deciding point left, and removes
// the temporary files of copies killed earlier, in `folder` and its `images`.
void finishInterruptedCopies(const QString& folder);

} // namespace telvaris
