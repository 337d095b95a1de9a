#pragma once
// The settings file's lines as the main window shows them: applied at start in the file's
// order, collected at close. User-interface thread only.

#include "SettingsFile.h"

namespace telvaris {

class TFormPhotoManager;

// Lines 2 to 12: the two active pages, the server port, switch and password, the colour, the
// service user, the backup folder, choice and thresholds.
void applySettingsToWindow(TFormPhotoManager& window, const PhotoSettings& settings);
// The automatic backup choice the "Database backup" page shows, 0 to 3.
int checkedBackupChoice(TFormPhotoManager& window);

// The same lines read back from the window; the others are taken from `unshown`.
PhotoSettings collectSettingsFromWindow(TFormPhotoManager& window, const PhotoSettings& unshown);

} // namespace telvaris
