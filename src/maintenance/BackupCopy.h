#pragma once
// The copies of a backup and of a restore between the data folder D, the backup folder B
// and the program's own backup folder P, each with its picture store `images`. No table
// is touched here: the caller closes them first. User-interface thread.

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
    enum class Kind { Copied, SameFolder, Failed };
    Kind kind = Kind::Copied;
    QString error; // translated, for Failed
};

// "Backup" or "Restore": the word of the titles, never translated.
QString operationWord(BackupDirection direction);

// Creates B and B/images when they are missing (errors are left to the copies) and tells
// whether the copy would read and write the same folder.
bool prepareBackupFolders(const BackupFolders& folders);

// Backup: D into B, D/images into B/images, then the same into P unless B is P.
// Restore: B into D, B/images into D/images; every table file of B is checked to be a
// table this program reads before anything of D is replaced.
// Each destination's table files are replaced together only once the folder's files and
// its pictures are all written, so a failure leaves the previous tables where they were.
// Files of the destination that the source lacks are kept.
BackupCopyResult copyBackupFolders(BackupDirection direction, const BackupFolders& folders,
                                   ProgressDisplay* progress);

} // namespace telvaris
