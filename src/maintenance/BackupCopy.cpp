#include "BackupCopy.h"

#include "BackupRules.h"
#include "BackupSet.h"
#include "CatalogueLayouts.h"
#include "StagedCopy.h"
#include "Translator.h"
#include "table/TableFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <unordered_set>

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

BackupCopyResult ended(BackupCopyResult::Kind kind, const QString& error)
{
    BackupCopyResult result;
    result.kind = kind;
    result.error = error;
    return result;
}

QString writeErrorIn(const QString& folder)
{
    return TranslateText(QStringLiteral("Cannot write")) + u' ' + shown(folder) + QStringLiteral(": ") + writeFailureReason(errno);
}

// The plain files of a folder that a copy carries. The set's description is made anew for
// each set, never carried over from another; the journals of a save that a crash
// interrupted belong to the files where they lie (a journal names its super-journal by
// its full path), and the next open there undoes the save.
QFileInfoList carriedFiles(const QString& folder)
{
    static const QRegularExpression journal(QStringLiteral("(-journal|-wal|-shm|-mj[0-9A-Fa-f]+)$"));
    QFileInfoList files = plainFilesIn(folder);
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const QFileInfo& file) {
                                   return file.fileName() == backupSetFileName() || journal.match(file.fileName()).hasMatch();
                               }),
                files.end());
    return files;
}

int scanColumn(const TableSchema& schema, const QString& name)
{
    for (size_t i = 0; i < schema.columns.size(); ++i)
        if (schema.columns[i].name == name)
            return int(i) + 1; // the key comes first
    return -1;
}

const TableSchema* schemaOf(const QString& fileName)
{
    static const TableSchema schemas[] = {photosLayout().schema(), placementsLayout().schema(),
                                          photosSentLayout().schema(), peopleLayout().schema(),
                                          photosPeopleLayout().schema()};
    for (const TableSchema& schema : schemas)
        if (schema.fileName == fileName)
            return &schema;
    return nullptr;
}

// What the staged tables of a set hold, as far as the checks need.
struct SetContents {
    QSet<QString> pictures; // the reduced copies its photos name
    qint64 photos = 0;
    qint64 placementsWithoutPhoto = 0;
    qint64 photosWithoutPicture = 0;
};

Status readFailure(const QString& fileName, const Status& status)
{
    return Status::error(status.code(), TranslateText(QStringLiteral("This file is not a catalogue table that can be restored:"))
                                            + u' ' + fileName + QStringLiteral(" (") + status.message() + u')');
}

// Restoring a file that is not one of our tables would leave a catalogue that cannot be
// opened, with the tables it replaced gone; tables that disagree would show placements
// without photos or photos without pictures.
Status checkTablesAreOurs(const StagedCopy& tables)
{
    for (const QString& name : catalogueTableFiles()) {
        const QString staged = tables.stagedPath(name);
        if (staged.isEmpty())
            continue;
        TableFile file(*schemaOf(name));
        file.setPath(staged);
        const auto opened = file.open();
        file.close();
        if (!opened)
            return readFailure(name, opened.status());
    }
    return Status::ok();
}

// Reads every row of the table file at `path`; `row` sees the statement on each.
Status forEachRow(const TableSchema& schema, const QString& path, const std::function<void(const SqliteStatement&)>& row)
{
    TableFile file(schema);
    file.setPath(path);
    const auto opened = file.open();
    if (!opened)
        return readFailure(schema.fileName, opened.status());
    if (!opened->existed)
        return Status::ok();
    auto scan = file.scan();
    if (!scan)
        return readFailure(schema.fileName, scan.status());
    for (;;) {
        const SqliteStep step = scan->step();
        if (step == SqliteStep::Done)
            return Status::ok();
        if (step == SqliteStep::Failed)
            return readFailure(schema.fileName, scan->error());
        row(*scan);
    }
}

Status readSetContents(const StagedCopy& tables, const QStringList& pictureFolders, SetContents* contents)
{
    QSet<QString> pictures;
    for (const QString& folder : pictureFolders)
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            pictures.insert(name);

    std::unordered_set<qint64> photoNumbers;
    const TableSchema& photos = photosLayout().schema();
    const int thumbnail = scanColumn(photos, QStringLiteral("Thumbnail"));
    const int uid = scanColumn(photos, QStringLiteral("UID"));
    Status read = forEachRow(photos, tables.stagedPath(photos.fileName), [&](const SqliteStatement& row) {
        photoNumbers.insert(row.int64(0));
        // A photo without a reduced copy has an empty marker and no picture to miss.
        if (thumbnail <= 0 || uid <= 0 || row.text(thumbnail).isEmpty())
            return;
        const QString picture = row.text(uid);
        contents->pictures.insert(picture);
        if (!pictures.contains(picture))
            ++contents->photosWithoutPicture;
    });
    if (!read)
        return read;
    contents->photos = qint64(photoNumbers.size());

    const TableSchema& placements = placementsLayout().schema();
    const int photo = scanColumn(placements, QStringLiteral("OrderPhotos"));
    return forEachRow(placements, tables.stagedPath(placements.fileName), [&](const SqliteStatement& row) {
        if (photo > 0 && !photoNumbers.count(row.int64(photo)))
            ++contents->placementsWithoutPhoto;
    });
}

// The reduced copies that the photos table in `folder` names; empty when it cannot be read.
QSet<QString> picturesNamedIn(const QString& folder)
{
    QSet<QString> names;
    const TableSchema& schema = photosLayout().schema();
    const int thumbnail = scanColumn(schema, QStringLiteral("Thumbnail"));
    const int uid = scanColumn(schema, QStringLiteral("UID"));
    if (thumbnail > 0 && uid > 0)
        (void)forEachRow(schema, QDir(folder).filePath(schema.fileName), [&](const SqliteStatement& row) {
            if (!row.text(thumbnail).isEmpty())
                names.insert(row.text(uid));
        });
    return names;
}

bool linkOrCopy(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::create_hard_link(std::filesystem::path(QFile::encodeName(from).toStdString()),
                                      std::filesystem::path(QFile::encodeName(to).toStdString()), error);
    return !error || QFile::copy(from, to);
}

// The catalogue a recovery replaces is kept whole: its tables go into `kept` with the
// switch, and the pictures that only they name are linked into `kept`/images first, so
// that nothing which tidies the picture store of the restored catalogue can take them.
bool keepPicturesOfReplacedTables(const QString& data, const QString& kept, const SetContents& restored)
{
    const QSet<QString> replaced = picturesNamedIn(data);
    for (const QString& name : replaced) {
        if (restored.pictures.contains(name) || name.contains(u'/') || name.startsWith(u'.'))
            continue;
        const QString picture = QDir(images(data)).filePath(name);
        if (!QFileInfo(picture).isFile())
            continue;
        if (!QDir().mkpath(images(kept)))
            return false;
        const QString target = QDir(images(kept)).filePath(name);
        if (!QFileInfo::exists(target) && !linkOrCopy(picture, target))
            return false;
    }
    return true;
}

QString freeFolderName(const QString& parent, const QString& wanted)
{
    QString name = wanted;
    for (int attempt = 2; QFileInfo::exists(QDir(parent).filePath(name)); ++attempt)
        name = wanted + QStringLiteral("-%1").arg(attempt);
    return name;
}

QString inFolder(const QString& text, const QString& folder)
{
    return text + QStringLiteral(" (") + shown(folder) + u')';
}

// The newest of the table files' times: when a set without a description was made.
QDateTime newestTableTime(const QString& folder)
{
    QDateTime newest;
    for (const QString& name : catalogueTableFiles()) {
        const QFileInfo file(QDir(folder).filePath(name));
        if (file.exists() && (!newest.isValid() || file.lastModified() > newest))
            newest = file.lastModified();
    }
    return newest;
}

// The set's description, when the folder has one, and the table files the set must
// hold; NoBackup when the folder holds none of them.
BackupCopyResult readSetFiles(const QString& folder, std::optional<BackupSetDescription>* description,
                              QStringList* required)
{
    const QString describedIn = QDir(folder).filePath(backupSetFileName());
    *required = catalogueTableFiles();
    if (QFileInfo::exists(describedIn)) {
        QFile file(describedIn);
        if (file.open(QIODevice::ReadOnly))
            *description = readBackupSet(file.readAll());
        if (!*description)
            return ended(BackupCopyResult::Kind::Failed,
                         TranslateText(QStringLiteral("The description of the backup is damaged:")) + u' ' + shown(describedIn));
        // A set names the tables it was made with, which always hold the photos and
        // their placements.
        *required = QStringList{photosLayout().fileName(), placementsLayout().fileName()};
        for (const BackupSetFile& entry : (*description)->files)
            if (!required->contains(entry.name))
                required->append(entry.name);
        return {};
    }
    for (const QString& name : *required)
        if (QFileInfo(QDir(folder).filePath(name)).isFile())
            return {};
    return ended(BackupCopyResult::Kind::NoBackup,
                 TranslateText(QStringLiteral("This folder holds no backup:")) + u' ' + shown(folder));
}

QString missingFiles(const StagedCopy& tables, const QStringList& required, const QString& folder)
{
    QStringList missing;
    for (const QString& name : required)
        if (tables.stagedPath(name).isEmpty())
            missing.append(name);
    if (missing.isEmpty())
        return {};
    return inFolder(TranslateText(QStringLiteral("The backup is incomplete; it lacks:")) + u' ' + missing.join(QStringLiteral(", ")),
                    folder);
}

// The tables staged from a set against its description: a file written by another
// backup than the rest is refused.
QString checkAgainstDescription(const StagedCopy& tables, const BackupSetDescription& description, const QString& folder)
{
    QStringList differing;
    for (const BackupSetFile& entry : description.files) {
        const QString staged = tables.stagedPath(entry.name);
        if (staged.isEmpty() || QFileInfo(staged).size() != entry.size || tables.stagedHash(entry.name) != entry.sha256)
            differing.append(entry.name);
    }
    if (differing.isEmpty())
        return {};
    return inFolder(TranslateText(QStringLiteral("The backup's files do not belong together:")) + u' '
                        + differing.join(QStringLiteral(", ")),
                    folder);
}

BackupCopyResult restoreFolderPair(const BackupFolders& folders, const QString& tablesTitle,
                                   const QString& picturesTitle, ProgressDisplay* progress, bool keepReplacedTables)
{
    const QString& source = folders.backup;
    const QString& destination = folders.data;
    if (!QFileInfo(source).isDir())
        return ended(BackupCopyResult::Kind::NoBackup,
                     TranslateText(QStringLiteral("This folder holds no backup:")) + u' ' + shown(source));
    // A backup killed after its deciding point is completed before it is read, and one
    // killed before it leaves nothing behind.
    finishInterruptedCopies(source);
    std::optional<BackupSetDescription> description;
    QStringList required;
    if (BackupCopyResult read = readSetFiles(source, &description, &required); read.kind != BackupCopyResult::Kind::Copied)
        return read;

    QDir().mkpath(images(destination));
    StagedCopy tables(progress);
    StagedCopy pictures(progress, StagedCopy::Renaming::EachFile);
    if (!tables.stageFiles(carriedFiles(source), destination, tablesTitle))
        return ended(BackupCopyResult::Kind::Failed, tables.error());
    if (Status ours = checkTablesAreOurs(tables); !ours)
        return ended(BackupCopyResult::Kind::Failed, ours.message());
    if (const QString missing = missingFiles(tables, required, source); !missing.isEmpty())
        return ended(BackupCopyResult::Kind::Failed, missing);
    if (description)
        if (const QString differing = checkAgainstDescription(tables, *description, source); !differing.isEmpty())
            return ended(BackupCopyResult::Kind::Failed, differing);
    SetContents contents;
    if (Status read = readSetContents(tables, {images(source), images(destination)}, &contents); !read)
        return ended(BackupCopyResult::Kind::Failed, read.message());
    if (contents.placementsWithoutPhoto > 0)
        return ended(BackupCopyResult::Kind::Failed,
                     inFolder(TranslateText(QStringLiteral("The backup's tables do not agree: placements without their photo:"))
                                  + u' ' + QString::number(contents.placementsWithoutPhoto),
                              source));
    if (contents.photosWithoutPicture > 0)
        return ended(BackupCopyResult::Kind::Failed,
                     inFolder(TranslateText(QStringLiteral("The backup lacks pictures of its photos:")) + u' '
                                  + QString::number(contents.photosWithoutPicture),
                              source));

    // The pictures first, each complete as it lands, then the tables together, so that
    // tables never name pictures that did not arrive.
    if (!pictures.stageFolder(images(source), images(destination), picturesTitle))
        return ended(BackupCopyResult::Kind::Failed, pictures.error());
    if (keepReplacedTables) {
        const QString kept = freeFolderName(
            destination, QStringLiteral("replaced-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
        if (!keepPicturesOfReplacedTables(destination, QDir(destination).filePath(kept), contents))
            return ended(BackupCopyResult::Kind::Failed, writeErrorIn(QDir(destination).filePath(kept)));
        tables.keepReplacedFilesIn(kept);
    }
    if (!tables.commit())
        return ended(BackupCopyResult::Kind::Failed, tables.error());

    BackupCopyResult result;
    result.backupTime = description ? description->time.toLocalTime() : newestTableTime(source);
    result.photos = contents.photos;
    result.keptFolder = tables.replacedFilesFolder();
    return result;
}

// One backup set: the pictures first, then the tables with their description, switched
// together.
bool backupFolderPair(const QString& source, const QString& destination, const QString& tablesTitle,
                      const QString& picturesTitle, ProgressDisplay* progress, QString* error)
{
    QDir().mkpath(images(destination));
    StagedCopy tables(progress);
    StagedCopy pictures(progress, StagedCopy::Renaming::EachFile);
    if (!tables.stageFiles(carriedFiles(source), destination, tablesTitle)) {
        *error = tables.error();
        return false;
    }
    if (!pictures.stageFolder(images(source), images(destination), picturesTitle)) {
        *error = pictures.error();
        return false;
    }
    BackupSetDescription description;
    description.time = QDateTime::currentDateTimeUtc();
    for (const QString& name : catalogueTableFiles()) {
        const QString staged = tables.stagedPath(name);
        if (!staged.isEmpty())
            description.files.push_back({name, QFileInfo(staged).size(), tables.stagedHash(name)});
    }
    if (const QString staged = tables.stagedPath(photosLayout().fileName()); !staged.isEmpty()) {
        TableFile file(photosLayout().schema());
        file.setPath(staged);
        if (const auto opened = file.open())
            description.photos = opened->rowCount;
    }
    if (!tables.stageBytes(describeBackupSet(description), backupSetFileName(), destination) || !tables.commit()) {
        *error = tables.error();
        return false;
    }
    return true;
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

void finishInterruptedCopies(const QString& folder)
{
    removeLeftoverStagedFiles(folder);
    removeLeftoverStagedFiles(images(folder));
}

BackupCopyResult copyBackupFolders(BackupDirection direction, const BackupFolders& folders, ProgressDisplay* progress,
                                   bool keepReplacedTables)
{
    const QString word = operationWord(direction);
    const bool restore = direction == BackupDirection::Restore;
    const QString source = restore ? folders.backup : folders.data;
    const QString destination = restore ? folders.data : folders.backup;
    if (isSameFolder(source, destination))
        return ended(BackupCopyResult::Kind::SameFolder, {});

    // Only the second title's " to " passes through the lookup.
    const QString tablesTitle = word + QStringLiteral(" to ") + shown(destination);
    const QString picturesTitle = word + TranslateText(QStringLiteral(" to ")) + shown(images(destination));
    if (restore)
        return restoreFolderPair(folders, tablesTitle, picturesTitle, progress, keepReplacedTables);

    QString error;
    if (!backupFolderPair(source, destination, tablesTitle, picturesTitle, progress, &error))
        return ended(BackupCopyResult::Kind::Failed, error);
    BackupCopyResult result;
    // The backup the user asked for is whole; the program's own copy is its second copy,
    // which a full home disk must not turn into a failure of the first.
    if (!isSameFolder(destination, folders.program)
        && !backupFolderPair(folders.data, folders.program, word + QStringLiteral(" to ") + shown(folders.program),
                             word + QStringLiteral(" to ") + shown(images(folders.program)), progress, &error))
        result.warning = TranslateText(QStringLiteral("The copy into the home folder's own backup folder was not made:"))
            + u' ' + error;
    return result;
}

} // namespace telvaris
