#pragma once
// Copying the installation, program and catalogue, to another folder or medium so that it
// runs from there (BitBtnCopyExeFilesToDirectoryClick, File > "Export Program and Data").
// The window asks for the folder and supplies a MaintenanceView. Owned by the main
// window; user-interface thread only.

#include "HomeFolder.h"
#include "MaintenanceView.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace telvaris {

class Catalogue;

// The folder dialog's title, proposed name and first folder.
QString programCopyDialogTitle();
QString programCopyProposedName();
QString programCopyInitialFolder();

// T: the chosen folder, with "TelvarisPhotoManager" appended unless the path holds that
// name already (in this letter case).
QString programCopyTarget(const QString& chosenFolder);

// One copy of the table of the operation: the files to copy and where, in order.
struct ProgramCopyRow {
    QString source;      // a file, or a folder whose plain files are copied
    QString destination; // a folder
    QString title;       // of the progress window, translated where it should be
};

// Rows 1 to 10: the program, its settings, its dictionary, three libraries of the
// original platform and the four report layouts. A row whose file does not exist here
// copies nothing.
std::vector<ProgramCopyRow> programFileRows(const HomeFolder& home, const QString& executable, const QString& target);

class ProgramCopy {
public:
    using Launcher = std::function<qint64(const QString& program, const QStringList& arguments)>;

    ProgramCopy(Catalogue& catalogue, const HomeFolder& home, MaintenanceView& view);

    // The running program by default.
    void setExecutable(const QString& path) { m_executable = path; }
    void setLauncher(Launcher launcher) { m_launch = std::move(launcher); }

    enum class Outcome {
        Launched,        // the user said Yes and the copy started
        Copied,          // the user said No, or the copy did not start
        NothingToCopy,   // an empty data folder or picture store ended it silently
        TargetFailed,    // T could not be created
        DataFolderFailed,
        WriteFailed,     // some file could not be written
    };

    // Copies into the folder the user chose; the photos and placements tables are closed
    // for the copy and always opened again.
    Outcome BitBtnCopyExeFilesToDirectoryClick(MaintenanceSender sender, const QString& chosenFolder);

private:
    Outcome copyInto(const QString& target);

    Catalogue& m_catalogue;
    HomeFolder m_home;
    MaintenanceView& m_view;
    QString m_executable;
    Launcher m_launch;
};

} // namespace telvaris
