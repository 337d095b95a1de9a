#pragma once
// Recovery after an interrupted start. The program's start-up calls these, in this order,
// after it holds the home folder (HomeSession::open, which also seeds the data folder) and
// before it opens any table:
//
//   RecoverInterruptedStart(home)    when the `startingUp` marker survived the previous
//                                    start, restores the program's own `backup` folder
//                                    into the data folder, silently; otherwise makes the
//                                    marker. Failures are swallowed: start-up goes on.
//   ... the tables are opened, the settings read, the splash dismissed ...
//   RemoveStartingUpMarker(home)     once the main window is shown.
//
// The command line calls RecoverLeftBehindStart() before it opens the catalogue.
// Main thread only.

#include "HomeFolder.h"

namespace telvaris {

class ProgressDisplay;

enum class StartupRecovery {
    MarkerCreated,  // a normal start: the marker now exists
    Restored,       // the previous start was interrupted; the data folder was restored
    RestoreFailed,  // the previous start was interrupted and the restore failed
};

// Step of the start-up sequence between seeding the data folder and opening the tables.
// `progress` may show the copies; the start-up passes none.
StartupRecovery RecoverInterruptedStart(const HomeFolder& home, ProgressDisplay* progress = nullptr);

bool StartingUpMarkerExists(const HomeFolder& home);
// Errors are ignored, as the start-up does with folder errors.
void CreateStartingUpMarker(const HomeFolder& home);
void RemoveStartingUpMarker(const HomeFolder& home);

// For the command line: when a start of the program was interrupted (the marker is there
// while the command holds the home folder), restores the program's own backup into the
// data folder and removes the marker, so the next start does not restore again over what
// the command changes. False, with the marker kept, when the restore failed; `error` then
// says why.
bool RecoverLeftBehindStart(const HomeFolder& home, QString* error, ProgressDisplay* progress = nullptr);

} // namespace telvaris
