// telvaris-cli import: files and folders into the catalogue, with a progress line.

#include "Catalogue.h"
#include "CliCommand.h"
#include "ExtraSettings.h"
#include "HomeSession.h"
#include "Importer.h"
#include "ImportingCatalogue.h"
#include "SettingsFile.h"
#include "Translator.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace telvaris {

namespace {

QString tr(const char* english)
{
    return TranslateText(QString::fromUtf8(english));
}

// Where the e-mail import resumes in a home without a settings file: the command line may
// work there before the program's first start, which must still find no settings file.
const QString KeptMailIdKey = QStringLiteral("mail.lastScannedMailId");

// The counters on one line of the terminal, rewritten a few times a second.
class ProgressLine : public ImportObserver {
public:
    explicit ProgressLine(QTextStream& err) : m_err(err), m_onTerminal(isatty(STDERR_FILENO) == 1) { m_clock.start(); }

    void countersChanged(const ImportCounters& counters) override
    {
        m_counters = counters;
        if (m_onTerminal && m_clock.elapsed() - m_shownAt >= 200)
            show();
    }
    void importEnded(const QString&) override
    {
        if (m_onTerminal) {
            show();
            m_err << '\n';
            m_err.flush();
        }
    }

private:
    void show()
    {
        m_shownAt = m_clock.elapsed();
        const double seconds = std::max<double>(double(m_shownAt) / 1000, 0.001);
        m_err << '\r' << tr("Scanned") << ' ' << m_counters.Scanned << "  " << tr("Imported") << ' '
              << m_counters.Imported() << "  " << tr("Existing") << ' ' << m_counters.Existing << "  "
              << tr("Invalid") << ' ' << m_counters.Invalid << "  "
              << QString::number(m_counters.Scanned / seconds, 'f', 1) << ' ' << tr("files per second");
        m_err.flush();
    }

    QTextStream& m_err;
    bool m_onTerminal;
    QElapsedTimer m_clock;
    qint64 m_shownAt = -1000;
    ImportCounters m_counters;
};

ExitCode runImport(CliContext& context, const QStringList& arguments)
{
    bool includeSubFolders = true;
    QStringList paths;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--no-subfolders"))
            includeSubFolders = false;
        else if (argument.startsWith(QLatin1String("--")))
            return context.err << tr("Unknown option:") << ' ' << argument << '\n', ExitCode::Usage;
        else
            paths.append(argument);
    }
    if (paths.isEmpty()) {
        context.err << tr("Name the files or folders to import.") << '\n';
        return ExitCode::Usage;
    }
    for (const QString& path : paths) {
        if (!QFileInfo::exists(path)) {
            context.err << tr("There is no file or folder") << ' ' << path << '\n';
            return ExitCode::Failed;
        }
    }

    ImportingCatalogue opened(context.session->home());
    if (!opened.open(context.err))
        return ExitCode::Failed;
    ProgressLine progress(context.err);
    Importer importer(opened.catalogue(), context.session->home().emailAttachmentsFolder(), &progress);
    importer.ImportAsOneRun([&] {
        for (const QString& path : paths) {
            const QFileInfo info(path);
            if (info.isDir())
                importer.ImportFolder(includeSubFolders, info.absoluteFilePath());
            else
                importer.ImportFolder(false, info.absolutePath(), info.fileName());
        }
    });
    return opened.close(context, importer);
}

} // namespace

ImportingCatalogue::ImportingCatalogue(const HomeFolder& home) : m_home(home), m_catalogue(home.dataFolder())
{
}

bool ImportingCatalogue::open(QTextStream& err)
{
    if (Status status = m_catalogue.OpenMainTables(); !status) {
        err << tr("The catalogue cannot be opened:") << ' ' << status.message() << '\n';
        return false;
    }
    m_catalogue.RefreshSearchData();
    // The automatic backup counts the photos stored since the last one, wherever they came from.
    m_settings = readSettingsFile(m_home.settingsFile(), defaultSettings(m_home.path()));
    m_catalogue.setPhotosStoredSinceBackup(m_settings.values.photosStoredSinceBackup);
    m_lastScannedMailId = m_settings.values.lastScannedMailId;
    // A settings file written since takes the place over.
    m_keptMailId = ExtraSettings::read(m_home.extraSettingsFile()).value(KeptMailIdKey);
    if (m_lastScannedMailId.isEmpty())
        m_lastScannedMailId = m_keptMailId;
    return true;
}

ExitCode ImportingCatalogue::close(CliContext& context, const Importer& importer)
{
    for (const ImportSkip& skipped : importer.skipped())
        context.err << skipped.path << ": " << skipped.reason << '\n';
    if (Status status = m_catalogue.CloseTables(); !status) {
        context.err << tr("The catalogue could not be written:") << ' ' << status.message() << '\n';
        return ExitCode::Failed;
    }
    // Without a settings file the program has not started here yet, and its first start
    // must still find none.
    bool inSettingsFile = m_settings.found;
    if (m_settings.found && (m_catalogue.photosStoredSinceBackup() != m_settings.values.photosStoredSinceBackup
                             || m_lastScannedMailId != m_settings.values.lastScannedMailId)) {
        m_settings.values.photosStoredSinceBackup = m_catalogue.photosStoredSinceBackup();
        m_settings.values.lastScannedMailId = m_lastScannedMailId;
        QString error;
        inSettingsFile = writeSettingsFile(m_home.settingsFile(), m_settings.values, &error);
        if (!inSettingsFile)
            context.err << error << '\n';
    }
    if (const QString kept = inSettingsFile ? QString() : m_lastScannedMailId; kept != m_keptMailId) {
        // Read again just before: the program may have changed other settings meanwhile. A
        // file that cannot be read is not replaced by one that holds only this.
        QString error;
        ExtraSettings extra = ExtraSettings::read(m_home.extraSettingsFile(), &error);
        if (error.isEmpty()) {
            extra.setValue(KeptMailIdKey, kept);
            extra.write(m_home.extraSettingsFile(), &error);
        }
        if (!error.isEmpty())
            context.err << error << '\n';
    }
    context.out << importer.summaryMessage() << '\n';
    if (!importer.failure().isEmpty()) {
        context.err << importer.failure() << '\n';
        return ExitCode::Failed;
    }
    return ExitCode::Done;
}

CliCommand importCommand()
{
    return {QStringLiteral("import"), QStringLiteral("imports pictures from files and folders"),
            {QStringLiteral("Imports every picture of the files and folders named, with their sub-folders."),
             QStringLiteral("A picture already in the catalogue under the same folder and name is counted as existing."),
             QString(),
             QStringLiteral("  --no-subfolders     leaves the sub-folders of the folders named out")},
            true, runImport};
}

} // namespace telvaris
