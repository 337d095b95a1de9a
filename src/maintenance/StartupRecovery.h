#pragma once
// Recovery after an interrupted start. The program's start-up calls these, in this order,
// after it holds the home folder (HomeSession::open, which also seeds the data folder) and
// before it opens any table:
//
//   RecoverInterruptedStart(home)    completes or clears copies that were killed; when
//                                    the `startingUp` marker survived the previous start,
//                                    checks the catalogue as its open does and, only when
//                                    a table is damaged or the check fails, restores the
//                                    program's own `backup` folder into the data folder,
//                                    keeping the catalogue it replaces aside; otherwise
//                                    makes the marker. Failures do not stop the start; the
//                                    report says what happened.
//   ... the tables are opened, the settings read, the splash dismissed ...
//   RemoveStartingUpMarker(home)     once the main window is shown.
//
// Saves are atomic, so a killed start leaves a catalogue as sound as its last save: one
// that passes the check is kept, without a word.
//
// The command line calls FinishInterruptedCopies() for every command, RecoverLeftBehindStart()
// before a command that changes the catalogue and CheckLeftBehindStart() before one that
// only reads, which never restores. Main thread only.

#include "HomeFolder.h"

#include <QDateTime>
#include <QString>

namespace telvaris {

class ProgressDisplay;

struct StartupRecoveryReport {
    enum class Kind {
        NormalStart,      // no start was interrupted (the program's start now made the marker)
        Kept,             // the previous start was interrupted; the catalogue passed its check
        NotChecked,       // the previous start was interrupted; a table could not be read (not
                          // damage, e.g. no permission): nothing was done, the open says why
        NothingToRestore, // the catalogue failed its check, but there is no backup
        Restored,         // the catalogue failed its check; the data folder was restored
        RestoreFailed,    // the catalogue failed its check and the restore failed
        RestoreDue,       // the catalogue failed its check; a command that only reads left it
    };
    Kind kind = Kind::NormalStart;
    QString reason;       // which table is damaged or which check failed, translated
    QDateTime backupTime; // Restored: when the restored backup was made
    qint64 photos = 0;    // Restored: the photos of the restored catalogue
    QString keptFolder;   // Restored: where the replaced catalogue's tables were kept
    QString error;        // RestoreFailed: why, translated

    // What the user is told, translated; empty when there is nothing to say.
    QString message() const;
};

// Completes the switches of copies that were killed after their deciding point, and
// removes what copies killed earlier left, in the data folder and the program's own
// backup folder.
void FinishInterruptedCopies(const HomeFolder& home);

// Step of the start-up sequence between seeding the data folder and opening the tables.
// `progress` shows the copies of a restore.
StartupRecoveryReport RecoverInterruptedStart(const HomeFolder& home, ProgressDisplay* progress = nullptr);

bool StartingUpMarkerExists(const HomeFolder& home);
// Errors are ignored, as the start-up does with folder errors.
void CreateStartingUpMarker(const HomeFolder& home);
void RemoveStartingUpMarker(const HomeFolder& home);

// For a command that changes the catalogue: when a start of the program was interrupted
// (the marker is there while the command holds the home folder), checks and when needed
// restores the catalogue as the start would, and removes the marker, so the next start
// does not restore over what the command changes. RestoreFailed and NotChecked keep the
// marker.
StartupRecoveryReport RecoverLeftBehindStart(const HomeFolder& home, ProgressDisplay* progress = nullptr);

// For a command that only reads, when the marker is there: a catalogue that passes its
// check is kept and the marker removed; one that fails is left as it is (RestoreDue), for
// the next start or command that changes the catalogue to restore.
StartupRecoveryReport CheckLeftBehindStart(const HomeFolder& home);

} // namespace telvaris
