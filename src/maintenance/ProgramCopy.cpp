/*
 * Copies the running installation into a chosen folder so that it can run from there. The photos
 * and placements tables are closed first, and the copy is done in this order: the program rows,
 * the data, images and backup folders, a one-time initialDatabase seed, the tables switched as one
 * set, and then the pictures one by one. The user may then start the new copy. RowCopier keeps the
 * first error of any row without stopping later rows, and that error is checked only once all rows
 * have run. Each Outcome names the step that ended the run.
 */
#include "ProgramCopy.h"

#include "Catalogue.h"
#include "ClosedTables.h"
#include "ProgramLaunch.h"
#include "StagedCopy.h"
#include "Translator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace telvaris {

namespace {

const QString TargetName = QStringLiteral("TelvarisPhotoManager");
const QString DataFolderName = QStringLiteral("PhotosTelvarisDatabase");

// Returns the first path that exists, or the first path when none exists, so the list must not be
// empty. For example, when the home folder lacks a dictionary but the shipped folder has one, the
// shipped path is returned.
QString firstExisting(const QStringList& paths)
{
    for (const QString& path : paths)
        if (QFileInfo::exists(path))
            return path;
    return paths.first();
}

// Copies one row; a failure is remembered, and the next rows still run.
class RowCopier {
public:
    // A null display is allowed and shows no progress.
    explicit RowCopier(ProgressDisplay* progress) : m_progress(progress) {}

    // The number of files copied.
    int copy(const ProgramCopyRow& row, StagedCopy::Renaming renaming = StagedCopy::Renaming::EachFile)
    {
        // Each row gets its own StagedCopy, so any staged files a row left uncommitted are removed
        // when it goes out of scope, before the next row starts.
        StagedCopy copy(m_progress, renaming);
        const QFileInfo source(row.source);
        // A missing source file is dropped by stageFiles and counts as zero files with no error,
        // which is how absent libraries or reports are skipped.
        const bool written = source.isDir() ? copy.stageFolder(row.source, row.destination, row.title)
                                            : copy.stageFiles({source}, row.destination, row.title);
        // Only the first failure is kept; a later row's error never replaces it.
        if (!(written && copy.commit()) && m_error.isEmpty())
            m_error = copy.error();
        return copy.committedCount();
    }
    bool failed() const { return !m_error.isEmpty(); }

private:
    ProgressDisplay* m_progress;
    QString m_error;
};

} // namespace

QString programCopyDialogTitle()
{
    return TranslateText(QStringLiteral("Where do you want to copy TPM to"));
}

QString programCopyProposedName()
{
    return TranslateText(QStringLiteral("TelvarisPhotoManager directory"));
}

QString programCopyInitialFolder()
{
    return QDir::homePath() + QLatin1Char('/') + TargetName;
}

// For example, "/media/usb/" becomes "/media/usb/TelvarisPhotoManager". The check is a plain
// substring test, so "/media/usb/TelvarisPhotoManager2" or "/x/TelvarisPhotoManager/y" is left as
// chosen.
QString programCopyTarget(const QString& chosenFolder)
{
    QString target = QDir::cleanPath(chosenFolder);
    if (!target.contains(TargetName, Qt::CaseSensitive))
        target = QDir(target).filePath(TargetName);
    return target;
}

std::vector<ProgramCopyRow> programFileRows(const HomeFolder& home, const QString& executable, const QString& target)
{
    const QString programFolder = QFileInfo(executable).absolutePath();
    const QString shipped = shippedDataFolder(programFolder);
    // Prefers the home folder's copy of a file over the shipped one.
    const auto shippedFile = [&](const QString& name) {
        return firstExisting({home.file(name), shipped + QLatin1Char('/') + name});
    };
    const auto beside = [&](const QString& name) { return programFolder + QLatin1Char('/') + name; };
    return {
        {executable, target, TranslateText(QStringLiteral("Program"))},
        {home.settingsFile(), target, TranslateText(QStringLiteral("Initial settings"))},
        {shippedFile(QStringLiteral("inglPort.tra")), target, TranslateText(QStringLiteral("Translations"))},
        {beside(QStringLiteral("midas.dll")), target, QStringLiteral("midas.dll")},
        {beside(QStringLiteral("ssleay32.dll")), target, QStringLiteral("ssleay32.dll")},
        {beside(QStringLiteral("libeay32.dll")), target, QStringLiteral("libeay32.dll")},
        {shippedFile(QStringLiteral("ReportPhotoTelvaris4x7.rav")), target, QStringLiteral("Report 1")},
        {shippedFile(QStringLiteral("ReportPhotoTelvaris2x3.rav")), target, QStringLiteral("Report 2")},
        {shippedFile(QStringLiteral("ReportPhotoTelvaris2x2.rav")), target, QStringLiteral("Report 3")},
        {shippedFile(QStringLiteral("ReportPhotoTelvaris1x1.rav")), target, QStringLiteral("Report 4")},
    };
}

ProgramCopy::ProgramCopy(Catalogue& catalogue, const HomeFolder& home, MaintenanceView& view)
    : m_catalogue(catalogue)
    , m_home(home)
    , m_view(view)
    , m_executable(QCoreApplication::applicationFilePath())
    , m_launch(LaunchProgramWindow)
{
}

// SenderDisabled enables the control again on every return. The reopen result is ignored, so the
// outcome always comes from the copy itself.
ProgramCopy::Outcome ProgramCopy::BitBtnCopyExeFilesToDirectoryClick(MaintenanceSender sender,
                                                                       const QString& chosenFolder)
{
    const SenderDisabled disabled(m_view, sender);
    ClosedTables tables(m_catalogue, ClosedTables::Scope::PhotosAndPlacements);
    // A table that could not be written would be copied as it was before.
    if (Status status = tables.close(); !status) {
        m_view.showMessage(TranslateText(QStringLiteral("The catalogue could not be written:")) + u' ' + status.message());
        return Outcome::WriteFailed;
    }
    const Outcome outcome = copyInto(programCopyTarget(chosenFolder));
    (void)tables.reopen();
    return outcome;
}

ProgramCopy::Outcome ProgramCopy::copyInto(const QString& target)
{
    // An existing folder is reused, and mkpath also creates any missing parent folders.
    if (!QFileInfo(target).isDir() && !QDir().mkpath(target)) {
        m_view.showMessage(TranslateText(QStringLiteral("Could not create directory. Check if it is a writable medium.")));
        return Outcome::TargetFailed;
    }
    // Failures of the program rows do not stop the copy here; they are reported only after the
    // tables and pictures have run.
    RowCopier rows(m_view.progress());
    for (const ProgramCopyRow& row : programFileRows(m_home, m_executable, target))
        rows.copy(row);

    const QDir targetDir(target);
    const QString data = targetDir.filePath(DataFolderName);
    // The data, images and backup folders are made only when the data folder is missing; an
    // existing data folder is used as it is.
    if (!QFileInfo::exists(data)) {
        const QDir root;
        if (!root.mkdir(data) || !root.mkdir(data + QStringLiteral("/images"))
            || !root.mkdir(targetDir.filePath(QStringLiteral("backup")))) {
            m_view.showMessage(
                TranslateText(QStringLiteral("Could not create directory for data. Check if it is a writable medium.")));
            return Outcome::DataFolderFailed;
        }
    }
    // Here a folder is a portable installation, and so the copy's own home, when it holds
    // `initialDatabase` beside the program.
    const QString seed = targetDir.filePath(QStringLiteral("initialDatabase"));
    // The seed is filled only when this call created the folder, so a seed already in the target
    // is never overwritten.
    if (!QFileInfo::exists(seed) && QDir().mkdir(seed)) {
        const QString ownSeed = isPortableInstallation(m_home.path())
            ? m_home.initialDatabaseFolder()
            : shippedDataFolder(QFileInfo(m_executable).absolutePath()) + QStringLiteral("/initialDatabase");
        // An empty title makes ShownProgress open no window for this row.
        rows.copy({ownSeed, seed, QString()});
    }

    // Together renames all table files through one switch list. A result of zero means no table
    // was copied, and in that case the pictures are skipped.
    const bool tablesCopied =
        rows.copy({m_home.dataFolder(), data, TranslateText(QStringLiteral("Database"))}, StagedCopy::Renaming::Together) > 0;
    const bool picturesCopied = tablesCopied
        && rows.copy({m_home.pictureStore(), data + QStringLiteral("/images"), TranslateText(QStringLiteral("Images"))}) > 0;
    // A copy that failed somewhere is never called successful.
    if (rows.failed()) {
        m_view.showMessage(TranslateText(
            QStringLiteral("Could not write all files. Check if there is space and that it is a writable medium.")));
        return Outcome::WriteFailed;
    }
    if (!picturesCopied)
        return Outcome::NothingToCopy;
    if (!m_view.askYesNo(TranslateText(QStringLiteral("Copy successful. Want to execute from new directory for test?"))))
        return Outcome::Copied;
    const QString program = targetDir.filePath(QFileInfo(m_executable).fileName());
    // The copy gets its own home through --home. A process id of 0 means it did not start, which
    // is reported as Copied.
    return m_launch(program, {QStringLiteral("--home"), target}) != 0 ? Outcome::Launched : Outcome::Copied;
}

} // namespace telvaris
