#include "Catalogue.h"

#include "PictureStore.h"
#include "Translator.h"
#include "table/SqliteDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <future>

namespace telvaris {

namespace {
constexpr int PhotosBetweenSaves = 500;

// Only a file SQLite reads as damaged is one to set aside or restore. Anything else (no
// permission, a read-only or full medium, a lock, a newer layout) is an error to report.
bool isDamage(const Status& status)
{
    return status.code() == Status::Code::Corrupt || status.code() == Status::Code::NotADatabase;
}

// SQLite's quick check of every page of the file, the blobs that an open does not read too.
Status quickCheck(const QString& path)
{
    Result<SqliteDatabase> db = SqliteDatabase::open(path, SqliteDatabase::Access::ReadOnly);
    if (!db)
        return db.status();
    Result<SqliteStatement> check = db->prepare(QStringLiteral("PRAGMA quick_check(1)"));
    if (!check)
        return check.status();
    switch (check->step()) {
    case SqliteStep::Row:
        if (const QString verdict = check->text(0); verdict != QLatin1String("ok"))
            return Status::error(Status::Code::Corrupt, verdict);
        return Status::ok();
    case SqliteStep::Done:
        return Status::ok();
    case SqliteStep::Failed:
        break;
    }
    return check->error();
}

qint64 placementsWithoutPhoto(const Table<PlacementRow>& placements, const Table<PhotoRow>& photos)
{
    qint64 count = 0;
    for (const auto& entry : placements.rows())
        if (!photos.find(entry.row.OrderPhotos))
            ++count;
    return count;
}

template <class Row>
qint32 highestPhotoNumber(const Table<Row>& table, qint32 Row::*photo)
{
    qint32 highest = 0;
    for (const auto& entry : table.rows())
        highest = std::max(highest, entry.row.*photo);
    return highest;
}
} // namespace

Catalogue::Catalogue(const QString& dataFolder, Feedback feedback)
    : m_dataFolder(dataFolder)
    , m_feedback(std::move(feedback))
    , m_photos(photosLayout(), dataFolder)
    , m_placements(placementsLayout(), dataFolder)
    , m_photosSent(photosSentLayout(), dataFolder)
    , m_people(peopleLayout(), dataFolder)
    , m_photosPeople(photosPeopleLayout(), dataFolder)
    , m_search(m_index)
{
    installPhotoRules();
    installPlacementRules();
}

Catalogue::~Catalogue()
{
    CloseTables();
}

Status Catalogue::OpenMainTables()
{
    m_placements.setFilter([this](const PlacementRow& row) { return m_search.acceptsPlacement(row.Order); });
    m_placements.setFiltered(true);
    // The two files are independent: the placements are read on a second thread while the
    // photos are read and indexed here. Opening the placements runs a search, which reads
    // only the placement snapshot, never what the photos' indexing writes. Only when a
    // crash interrupted a save of both are they opened one after the other: undoing it in
    // one file, SQLite looks at the other file's journal too. The picture store is listed
    // meanwhile for the check that follows.
    const bool photosFileWasThere = QFile::exists(m_photos.filePath());
    const QString journal = QStringLiteral("-journal");
    const bool interrupted = QFile::exists(m_photos.filePath() + journal) || QFile::exists(m_placements.filePath() + journal);
    std::future<Status> placementsOpened = std::async(interrupted ? std::launch::deferred : std::launch::async,
                                                      [this] { return m_placements.open(); });
    std::future<QStringList> storeListed = std::async(std::launch::async, [folder = pictureStore()] {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    });
    Status photosStatus = openPhotosTable();
    if (photosStatus)
        BuildValueLists();
    const Status placementsStatus = placementsOpened.get();
    const QStringList storeFiles = storeListed.get();
    if (!photosStatus)
        return photosStatus;
    if (!placementsStatus)
        return placementsStatus;
    mendAfterOpen(storeFiles, !photosFileWasThere || !m_damagedPhotosFile.isEmpty());
    return Status::ok();
}

void Catalogue::mendAfterOpen(const QStringList& storeFiles, bool photosFileLost)
{
    m_openCheck = {};
    if (photosFileLost && (m_placements.count() > 0 || !storeFiles.isEmpty())) {
        // Without its photos file the catalogue is not a crash's leftover: the placements
        // and pictures are all that is left to mend it from the kept file or a backup, so
        // nothing is removed. Their photo numbers are kept from new photos instead.
        m_openCheck.photosFileLost = true;
        m_openCheck.placementsWithoutPhoto = placementsWithoutPhoto(m_placements, m_photos);
        reservePhotoNumbers(highestPhotoNumber(m_placements, &PlacementRow::OrderPhotos));
        return;
    }
    // A placement whose photo is missing would show nothing, and the photo's number would
    // be given to the next new photo, whose picture it would then show.
    std::vector<qint64> lost;
    for (const auto& entry : m_placements.rows())
        if (!m_photos.find(entry.row.OrderPhotos))
            lost.push_back(entry.key);
    for (const qint64 key : lost)
        if (m_placements.remove(key))
            ++m_openCheck.placementsWithoutPhoto;

    // Store files are written before their row and removed after it, so a crash leaves
    // files no row owns; nothing else would ever remove them. A row whose file is missing
    // (outside damage) keeps its placements, albums and links: the source can be imported
    // again, and the views show the photo without its picture meanwhile.
    QHash<QString, bool> owned;
    owned.reserve(storeFiles.size());
    for (const QString& file : storeFiles)
        owned.insert(file, false);
    for (const auto& entry : m_photos.rows()) {
        const auto it = owned.find(entry.row.UID);
        if (it == owned.end())
            ++m_openCheck.photosWithoutStoreFile;
        else
            it.value() = true;
    }
    const PictureStore store(pictureStore());
    for (auto it = owned.cbegin(); it != owned.cend(); ++it)
        if (!it.value() && QFile::remove(store.filePath(it.key())))
            ++m_openCheck.storeFilesWithoutPhoto;

    if (m_openCheck.placementsWithoutPhoto > 0)
        (void)SaveChangedTables();
}

Status Catalogue::openPhotosTable()
{
    if (Status status = m_photos.open(); !status) {
        // Any other error touches nothing: an empty table in place of a file that is only
        // out of reach would give old photo numbers to new photos.
        if (!isDamage(status))
            return status;
        // The photos can be imported again; the placements that name them cannot.
        const Result<QString> moved = moveDamagedFileAside(m_photos.filePath());
        if (!moved)
            return moved.status();
        m_damagedPhotosFile = *moved;
        if (Status reopened = m_photos.open(); !reopened)
            return reopened;
    }
    return Status::ok();
}

Catalogue::FileCheck Catalogue::CheckTableFiles(const QString& dataFolder)
{
    PhotosTable photos(photosLayout(), dataFolder);
    PlacementsTable placements(placementsLayout(), dataFolder);
    PhotosSentTable photosSent(photosSentLayout(), dataFolder);
    PeopleTable people(peopleLayout(), dataFolder);
    PhotosPeopleTable photosPeople(photosPeopleLayout(), dataFolder);
    FileCheck check;
    // True when the table's file is there and was read. A table opened on no file (or an
    // empty one) would write it at its close, so those are not opened.
    const auto read = [&check](auto& table) {
        const QFileInfo file(table.filePath());
        if (check.kind != FileCheck::Kind::Passed || !file.exists() || file.size() == 0)
            return false;
        Status status = table.open();
        if (status)
            status = quickCheck(file.filePath());
        if (!status) {
            check.kind = isDamage(status) ? FileCheck::Kind::Damaged : FileCheck::Kind::Unreadable;
            check.table = file.fileName();
        }
        return bool(status);
    };
    const bool photosRead = read(photos);
    const bool placementsRead = read(placements);
    read(photosSent);
    read(people);
    read(photosPeople);
    if (check.kind != FileCheck::Kind::Passed)
        return check;
    if (!photosRead && placements.count() > 0) {
        check.kind = FileCheck::Kind::Missing;
        check.table = QFileInfo(photos.filePath()).fileName();
    } else if (!placementsRead && photos.count() > 0) {
        check.kind = FileCheck::Kind::Missing;
        check.table = QFileInfo(placements.filePath()).fileName();
    } else if (const qint64 lost = placementsWithoutPhoto(placements, photos); lost > 0) {
        check.kind = FileCheck::Kind::PlacementsWithoutPhoto;
        check.placementsWithoutPhoto = lost;
    }
    return check;
}

Status Catalogue::OpenPhotosSentTable()
{
    if (Status status = m_photosSent.open(); !status)
        return status;
    reservePhotoNumbers(highestPhotoNumber(m_photosSent, &PhotoSentRow::OrdemPhoto));
    return Status::ok();
}

Status Catalogue::OpenPeopleTables()
{
    if (Status status = m_people.open(); !status)
        return status;
    if (Status status = m_photosPeople.open(); !status)
        return status;
    reservePhotoNumbers(highestPhotoNumber(m_photosPeople, &PhotoPersonRow::OrderPhotos));
    return Status::ok();
}

void Catalogue::reservePhotoNumbers(qint32 highest)
{
    // A link or an e-mail log row naming a photo the photos file lost (outside damage, or a
    // save of older versions that wrote one table without the other) must not come to name
    // the next new photo.
    if (highest > m_photos.lastNumber()) {
        m_photos.reserveNumbersThrough(highest);
        (void)SaveChangedTables();
    }
}

Status Catalogue::CloseTables()
{
    if (Status saved = SaveChangedTables(); !saved)
        return saved;
    Status first;
    for (Status status : {m_placements.close(), m_photos.close(), m_photosSent.close(), m_photosPeople.close(),
                          m_people.close()})
        if (first && !status)
            first = status;
    return first;
}

const PhotoRow* Catalogue::photoOf(const PlacementRow& placement) const
{
    return m_index.PhotoDataByNumber(placement.OrderPhotos);
}

const PhotoRow* Catalogue::currentPhoto() const
{
    const PlacementRow* placement = m_placements.current();
    return placement ? photoOf(*placement) : nullptr;
}

void Catalogue::changeCurrentPhoto(const std::function<void(PhotoRow&)>& change)
{
    const PhotoRow* photo = currentPhoto();
    if (!photo)
        return;
    PhotoRow changed = *photo;
    change(changed);
    if (!(changed == *photo))
        (void)m_photos.update(changed.Ordem, changed);
}

void Catalogue::installPhotoRules()
{
    TableHooks<PhotoRow>& hooks = m_photos.hooks();
    hooks.beforeOpen = [this] { m_valueListsCurrent = false; };
    hooks.afterDelete = [this](qint64, const PhotoRow&) { m_valueListsCurrent = false; };
    hooks.afterPost = [this](qint64, const PhotoRow& row, PostKind kind) {
        m_valueListsCurrent = false;
        ++m_photosStoredSinceBackup;
        m_index.setPhotosChanged(true);
        m_index.CachePhotoRecord(row);
        // An edited date, time or size is searched at once, not only after a rebuild.
        if (kind == PostKind::Edit)
            m_index.RefreshPhotoFields(row.Ordem);
        if (m_photosStoredSinceBackup % PhotosBetweenSaves != 0)
            return;
        if (m_periodicSaveHolds > 0)
            m_periodicSaveDue = true;
        else
            savePeriodically();
    };
    hooks.beforeDelete = [this](qint64, const PhotoRow& row) {
        m_index.RemovePhotoByOriginalName(row.NameOriginal, row.Ordem);
        return Status::ok();
    };
}

void Catalogue::savePeriodically()
{
    // A long import loses at most the last few hundred photos to a crash.
    if (m_feedback.waitCursor)
        m_feedback.waitCursor(true);
    if (m_feedback.showCaption)
        m_feedback.showCaption(TranslateText(QStringLiteral("Saving to disk")));
    // Both tables, with the others that changed, in one save.
    SaveAndReopenPlacements();
    if (m_feedback.waitCursor)
        m_feedback.waitCursor(false);
}

Catalogue::PeriodicSaveHold::PeriodicSaveHold(Catalogue& catalogue) : m_catalogue(catalogue)
{
    ++m_catalogue.m_periodicSaveHolds;
}

Catalogue::PeriodicSaveHold::~PeriodicSaveHold()
{
    if (--m_catalogue.m_periodicSaveHolds > 0 || !m_catalogue.m_periodicSaveDue)
        return;
    m_catalogue.m_periodicSaveDue = false;
    m_catalogue.savePeriodically();
}

void Catalogue::installPlacementRules()
{
    TableHooks<PlacementRow>& hooks = m_placements.hooks();
    hooks.beforeOpen = [this] { m_search.RunSearch(); };
    hooks.afterPost = [this](qint64, const PlacementRow& row, PostKind kind) {
        m_index.setPlacementsChanged(true);
        m_index.StorePlacementEntry(row, StoreMode::Append);
        if (kind == PostKind::Edit)
            m_search.PlacementEdited(row.Order, row.OrderPhotos);
    };
    hooks.afterDelete = [this](qint64, const PlacementRow& row) {
        m_search.RemoveFromResult(row.Order);
        // The index forgets the row whether or not the last search saw it, so that a photo
        // never outlives its last placement unseen and its file can be imported again.
        if (m_index.RemovePlacement(row).lastPlacementOfPhoto())
            deleteLastPlacementsPhoto(row.OrderPhotos);
    };
}

void Catalogue::deleteLastPlacementsPhoto(qint32 photoNumber)
{
    const PhotoRow* photo = m_photos.find(photoNumber);
    if (!photo)
        return;
    const QString uid = photo->UID;
    if (m_photos.remove(photoNumber) && !uid.isEmpty())
        m_releasedStoreFiles.insert(uid);
}

Status Catalogue::SaveChangedTables()
{
    if (Status status = saveTablesTogether(m_photos, m_placements, m_photosSent, m_people, m_photosPeople); !status)
        return status;
    removeReleasedStoreFiles();
    return Status::ok();
}

void Catalogue::removeReleasedStoreFiles()
{
    if (m_releasedStoreFiles.isEmpty())
        return;
    // A photo stored again under the same identifier (a service photo) owns the file again.
    for (const auto& entry : m_photos.rows())
        m_releasedStoreFiles.remove(entry.row.UID);
    const PictureStore store(pictureStore());
    for (const QString& uid : std::as_const(m_releasedStoreFiles))
        store.remove(uid);
    m_releasedStoreFiles.clear();
}

bool Catalogue::SaveAndReopenPhotos()
{
    // A table is never saved without the others: placements saved without their new
    // photos would name numbers the next photos take.
    return bool(SaveChangedTables());
}

bool Catalogue::SaveAndReopenPlacements()
{
    // Memory and file agree after the save, so instead of reading the file back only
    // what an open does on top of reading runs: the search and the filter.
    if (!SaveChangedTables())
        return false;
    if (m_search.RunSearch() && m_search.changedFromOrder())
        m_placements.refreshFilterFrom(*m_search.changedFromOrder());
    else
        m_placements.refreshFilter();
    // As a reopened table does, a table that had no current row starts on its first one.
    if (!m_placements.currentKey())
        m_placements.first();
    return true;
}

void Catalogue::BuildValueLists()
{
    m_index.BuildValueLists([this](const SearchIndex::PhotoVisitor& visit) {
        for (const auto& entry : m_photos.rows())
            visit(entry.row);
    }, m_photos.count());
    m_valueListsCurrent = true;
}

void Catalogue::LoadPlacementSnapshot()
{
    m_index.LoadPlacementSnapshot([this](const SearchIndex::PlacementVisitor& visit) {
        for (const auto& entry : m_placements.rows())
            visit(entry.row);
    }, m_placements.count());
    m_index.CompleteFolderList();
}

void Catalogue::RefreshSearchData()
{
    // Built from an unchanged photos table, the lists would come out the same.
    if (!m_valueListsCurrent)
        BuildValueLists();
    LoadPlacementSnapshot();
    SaveAndReopenPlacements();
}

} // namespace telvaris
