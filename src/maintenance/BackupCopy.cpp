#include "BackupCopy.h"

#include "BackupRules.h"
#include "CatalogueLayouts.h"
#include "StagedCopy.h"
#include "Translator.h"
#include "table/TableFile.h"

#include <QDir>

namespace telvaris {

namespace {

QString images(const QString& folder)
{
    return folder + QStringLiteral("/images");
}

QString shown(const QString& folder)
{
    return QDir::toNativeSeparators(folder);
}

// Restoring a file that is not one of our tables would leave a catalogue that cannot be
// opened, with the tables it replaced gone.
bool checkRestoredTables(const StagedCopy& tables, QString* error)
{
    const TableSchema schemas[] = {photosLayout().schema(), placementsLayout().schema(), photosSentLayout().schema(),
                                   peopleLayout().schema(), photosPeopleLayout().schema()};
    for (const TableSchema& schema : schemas) {
        const QString staged = tables.stagedPath(schema.fileName);
        if (staged.isEmpty())
            continue;
        TableFile file(schema);
        file.setPath(staged);
        const auto opened = file.open();
        file.close();
        if (!opened) {
            *error = TranslateText(QStringLiteral("This file is not a catalogue table that can be restored:")) + u' '
                + schema.fileName + QStringLiteral(" (") + opened.status().message() + u')';
            return false;
        }
    }
    return true;
}

// One folder and its pictures: the pictures first, each complete as it lands, then the
// tables together, so that tables never name pictures that did not arrive.
bool copyFolderPair(BackupDirection direction, const QString& source, const QString& destination,
                    const QString& tablesTitle, const QString& picturesTitle, ProgressDisplay* progress,
                    QString* error)
{
    QDir().mkpath(images(destination));
    StagedCopy tables(progress);
    StagedCopy pictures(progress, StagedCopy::Renaming::EachFile);
    const bool copied = tables.stageFolder(source, destination, tablesTitle)
        && pictures.stageFolder(images(source), images(destination), picturesTitle)
        && (direction == BackupDirection::Backup || checkRestoredTables(tables, error)) && tables.commit();
    if (!copied && error->isEmpty())
        *error = !tables.error().isEmpty() ? tables.error() : pictures.error();
    return copied;
}

} // namespace

QString operationWord(BackupDirection direction)
{
    return direction == BackupDirection::Restore ? QStringLiteral("Restore") : QStringLiteral("Backup");
}

bool prepareBackupFolders(const BackupFolders& folders)
{
    QDir().mkpath(folders.backup);
    QDir().mkpath(images(folders.backup));
    return isSameFolder(folders.backup, folders.data);
}

BackupCopyResult copyBackupFolders(BackupDirection direction, const BackupFolders& folders, ProgressDisplay* progress)
{
    const QString word = operationWord(direction);
    const bool restore = direction == BackupDirection::Restore;
    const QString source = restore ? folders.backup : folders.data;
    const QString destination = restore ? folders.data : folders.backup;
    if (isSameFolder(source, destination))
        return {BackupCopyResult::Kind::SameFolder, {}};

    QString error;
    // Only the second title's " to " passes through the lookup.
    if (!copyFolderPair(direction, source, destination, word + QStringLiteral(" to ") + shown(destination),
                        word + TranslateText(QStringLiteral(" to ")) + shown(images(destination)), progress, &error))
        return {BackupCopyResult::Kind::Failed, error};
    if (!restore && !isSameFolder(destination, folders.program)) {
        if (!copyFolderPair(direction, folders.data, folders.program, word + QStringLiteral(" to ") + shown(folders.program),
                            word + QStringLiteral(" to ") + shown(images(folders.program)), progress, &error))
            return {BackupCopyResult::Kind::Failed, error};
    }
    return {BackupCopyResult::Kind::Copied, {}};
}

} // namespace telvaris
