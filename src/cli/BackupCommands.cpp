// telvaris-cli backup | restore: the backup tab's two buttons without a window.

#include "BackupRun.h"
#include "Catalogue.h"
#include "CliCommand.h"
#include "HomeSession.h"
#include "ProgressDisplay.h"
#include "SettingsFile.h"
#include "Translator.h"

#include <unistd.h>

namespace telvaris {

namespace {

QString tr(const char* english)
{
    return TranslateText(QString::fromUtf8(english));
}

// The progress window's captions as lines, on a terminal only.
class CaptionLines : public ProgressDisplay {
public:
    // Whether standard error is a terminal is asked once, so captions are printed only there and
    // never reach a redirected error output.
    explicit CaptionLines(QTextStream& err) : m_err(err), m_onTerminal(isatty(STDERR_FILENO) == 1) {}
    void show(const QString& caption, std::function<int()>, bool) override
    {
        // The comma operator keeps both the write and the flush under the one if.
        if (m_onTerminal)
            m_err << caption << '\n', m_err.flush();
    }
    void refresh() override {}
    void close() override {}
    // A command-line run is never cancelled from here.
    bool cancelRequested() const override { return false; }

private:
    QTextStream& m_err;
    bool m_onTerminal;
};

// The message boxes become lines: the completion on the standard output, the rest on
// the error output.
class CommandLineView : public MaintenanceView {
public:
    explicit CommandLineView(QTextStream& err) : m_progress(err) {}
    ProgressDisplay* progress() override { return &m_progress; }
    // Messages during the run are dropped; runBackupOrRestore prints the outcome's message and
    // warning at the end instead.
    void showMessage(const QString&) override {}
    // Every question is answered no.
    bool askYesNo(const QString&) override { return false; }

private:
    CaptionLines m_progress;
};

// Runs one backup or restore against the home folder's catalogue and prints the outcome. For a
// backup, it also stores the new counters in the settings file.
ExitCode runBackupOrRestore(CliContext& context, const QStringList& arguments, MaintenanceSender sender)
{
    // At most one argument is allowed, and it must not begin with "--". The last argument is
    // named, so "backup a b" reports b.
    if (arguments.size() > 1 || (!arguments.isEmpty() && arguments.first().startsWith(QLatin1String("--")))) {
        context.err << tr("Unknown option:") << ' ' << arguments.last() << '\n';
        return ExitCode::Usage;
    }
    const HomeFolder& home = context.session->home();
    SettingsFileRead settings = readSettingsFile(home.settingsFile(), defaultSettings(home.path()));
    // Without an argument, the folder is the backup folder from the settings, which were read with
    // the home folder's defaults.
    const QString folderText = arguments.isEmpty() ? settings.values.backupFolder : arguments.first();

    Catalogue catalogue(home.dataFolder());
    // The initializer list is built before the loop, so all three opens run before any status is
    // checked; the first failure is reported.
    for (const Status& status : {catalogue.OpenMainTables(), catalogue.OpenPhotosSentTable(), catalogue.OpenPeopleTables()}) {
        if (!status) {
            context.err << tr("The catalogue cannot be opened:") << ' ' << status.message() << '\n';
            return ExitCode::Failed;
        }
    }
    // The counter and the last backup time are handed in before the run and read back at the end
    // for the settings file.
    catalogue.setPhotosStoredSinceBackup(settings.values.photosStoredSinceBackup);
    CommandLineView view(context.err);
    BackupRun run(catalogue, home, view);
    run.setLastBackupTime(settings.values.lastBackupTime);
    const MaintenanceOutcome outcome = run.BitBtnBackupClick(sender, folderText);
    // The tables are closed whatever the outcome, before the outcome is looked at.
    const Status closed = catalogue.CloseTables();
    if (!closed)
        context.err << tr("The catalogue could not be written:") << ' ' << closed.message() << '\n';
    // An outcome other than Completed fails the command, with its message on the error output.
    if (outcome.kind != MaintenanceOutcome::Kind::Completed) {
        context.err << outcome.message << '\n';
        return ExitCode::Failed;
    }
    context.out << outcome.message << '\n';
    if (!outcome.warning.isEmpty())
        context.err << outcome.warning << '\n';
    // A backup is whole without what this command could not write in the home folder (a
    // full home disk): it says so and still counts as made.
    if (!closed && sender == MaintenanceSender::BitBtnRestore)
        return ExitCode::Failed;
    // The counters of the automatic backup live in the settings file; a first start
    // (no file yet) still offers the language choice.
    if (sender == MaintenanceSender::BitBtnBackup && settings.found) {
        settings.values.photosStoredSinceBackup = catalogue.photosStoredSinceBackup();
        settings.values.lastBackupTime = run.lastBackupTime();
        // A settings write that fails is reported but leaves the exit as Done.
        QString error;
        if (!writeSettingsFile(home.settingsFile(), settings.values, &error))
            context.err << error << '\n';
    }
    return ExitCode::Done;
}

} // namespace

std::vector<CliCommand> backupCommands()
{
    const QString folderLine =
        QStringLiteral("Without FOLDER, the backup folder chosen in the program (at first the home folder's backup).");
    // Both commands share runBackupOrRestore and differ only in the sender passed.
    return {
        {QStringLiteral("backup"), QStringLiteral("backs the catalogue up into a folder"),
         {QStringLiteral("backup [FOLDER]"), QString(),
          QStringLiteral("Copies the catalogue and its pictures into FOLDER and into the home folder's backup folder."),
          folderLine},
         true,
         [](CliContext& context, const QStringList& arguments) {
             return runBackupOrRestore(context, arguments, MaintenanceSender::BitBtnBackup);
         },
         true},
        {QStringLiteral("restore"), QStringLiteral("restores the catalogue from a backup folder"),
         {QStringLiteral("restore [FOLDER]"), QString(),
          QStringLiteral("Copies the catalogue and its pictures from FOLDER back into the home folder, replacing the tables."),
          folderLine},
         true,
         [](CliContext& context, const QStringList& arguments) {
             return runBackupOrRestore(context, arguments, MaintenanceSender::BitBtnRestore);
         },
         true},
    };
}

} // namespace telvaris
