#pragma once
// The catalogue: the five tables bound to the data folder, the rules that run on every
// change, and the search index and search that follow them. Owned by the main window (or
// the command line); user-interface thread only.

#include "CatalogueLayouts.h"
#include "CatalogueRows.h"
#include "Search.h"
#include "SearchIndex.h"
#include "table/Table.h"

#include <QSet>
#include <QString>
#include <functional>

namespace telvaris {

class Catalogue {
public:
    // What the rules show while they work; the window fills these in.
    struct Feedback {
        std::function<void(const QString& caption)> showCaption; // the main window's caption
        std::function<void(bool busy)> waitCursor;
    };

    explicit Catalogue(const QString& dataFolder, Feedback feedback = {});
    ~Catalogue();
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    // What the check after opening found and mended.
    struct OpenCheck {
        qint64 placementsWithoutPhoto = 0;  // removed, unless the photos file was lost
        bool photosFileLost = false;        // missing or set aside: nothing was removed
        qint64 storeFilesWithoutPhoto = 0;  // removed from the picture store
        qint64 photosWithoutStoreFile = 0;  // kept: their placements and links stay, the picture is missing
    };

    // Opens the photos table (a file SQLite finds damaged is moved aside and replaced by an
    // empty table; any other failure, such as a locked or unreadable file, is an error
    // that touches nothing), builds the value lists and opens the placements table, whose
    // damaged file is an error: nothing may be started on it. Then checks the two tables
    // and the picture store against each other and mends what a crash or outside damage
    // left: placements of missing photos and store files no photo owns are removed, except
    // when the photos file itself was missing or damaged.
    Status OpenMainTables();

    // What the check at open finds in the five table files, read without changing any file
    // (beyond SQLite's own undoing of a save cut short): whether each file that is there
    // reads whole and passes SQLite's quick check, whether the photos and placements files
    // are both there when either holds rows, and whether every placement has its photo.
    // Mended leftovers of a crash (store files no photo owns) and missing pictures do not
    // fail it. The start after an interrupted one keeps a catalogue that passes it.
    struct FileCheck {
        enum class Kind {
            Passed,
            Damaged,                // `table` is damaged
            Missing,                // `table` is missing while the other main table holds rows
            PlacementsWithoutPhoto, // `placementsWithoutPhoto` placements name missing photos
            Unreadable,             // `table` cannot be read for another reason (permissions, a lock, a newer layout)
        };
        Kind kind = Kind::Passed;
        QString table; // the table's file name
        qint64 placementsWithoutPhoto = 0;
    };
    static FileCheck CheckTableFiles(const QString& dataFolder);

    Status OpenPhotosSentTable();
    Status OpenPeopleTables();
    // Writes every changed table, all in one transaction, and closes them. When the save
    // fails the tables stay open with their changes.
    Status CloseTables();
    // Writes every changed open table in one transaction, so that a crash never leaves one
    // file saved without the others; then removes the store files of the photos whose
    // deletion that save made permanent.
    Status SaveChangedTables();

    const OpenCheck& openCheck() const { return m_openCheck; }

    // While one is alive, the save due at every 500th photo waits for the last one to go, so
    // that a photo and its placements reach the file in the same save: a crash just after
    // it cannot leave a photo that no placement shows.
    class PeriodicSaveHold {
    public:
        explicit PeriodicSaveHold(Catalogue& catalogue);
        ~PeriodicSaveHold();
        PeriodicSaveHold(const PeriodicSaveHold&) = delete;
        PeriodicSaveHold& operator=(const PeriodicSaveHold&) = delete;

    private:
        Catalogue& m_catalogue;
    };

    // The photos file that OpenMainTables moved aside, when it did.
    QString damagedPhotosFile() const { return m_damagedPhotosFile; }

    Table<PhotoRow>& photos() { return m_photos; }
    Table<PlacementRow>& placements() { return m_placements; }
    Table<PhotoSentRow>& photosSent() { return m_photosSent; }
    Table<PersonRow>& people() { return m_people; }
    Table<PhotoPersonRow>& photosPeople() { return m_photosPeople; }
    SearchIndex& index() { return m_index; }
    Search& search() { return m_search; }

    QString dataFolder() const { return m_dataFolder; }
    QString pictureStore() const { return m_dataFolder + QStringLiteral("/images"); }

    // Photos rows stored since the last backup (settings line 13).
    int photosStoredSinceBackup() const { return m_photosStoredSinceBackup; }
    void setPhotosStoredSinceBackup(int count) { m_photosStoredSinceBackup = count; }

    // The photo fields a placement shows, from the photo cache; null for a lost photo.
    const PhotoRow* photoOf(const PlacementRow& placement) const;
    // The photo of the current placement; null without one.
    const PhotoRow* currentPhoto() const;
    // Posts `change` made to a copy of the current photo, when it changes anything. A refused
    // post leaves the photo as it was.
    void changeCurrentPhoto(const std::function<void(PhotoRow&)>& change);

    // Writes the table's changes and brings it back to the state a fresh open would give:
    // for the placements that means a new search and filter. Keeps the current row.
    bool SaveAndReopenPhotos();
    bool SaveAndReopenPlacements();

    void BuildValueLists();
    void LoadPlacementSnapshot();
    // The value lists, the snapshot and the folder list rebuilt, then a new search.
    void RefreshSearchData();

private:
    Status openPhotosTable();
    void installPhotoRules();
    void installPlacementRules();
    void deleteLastPlacementsPhoto(qint32 photoNumber);
    void mendAfterOpen(const QStringList& storeFiles, bool photosFileLost);
    void removeReleasedStoreFiles();
    void reservePhotoNumbers(qint32 highest);
    void savePeriodically();

    QString m_dataFolder;
    Feedback m_feedback;
    Table<PhotoRow> m_photos;
    Table<PlacementRow> m_placements;
    Table<PhotoSentRow> m_photosSent;
    Table<PersonRow> m_people;
    Table<PhotoPersonRow> m_photosPeople;
    SearchIndex m_index;
    Search m_search;
    int m_photosStoredSinceBackup = 0;
    int m_periodicSaveHolds = 0;
    bool m_periodicSaveDue = false;
    bool m_valueListsCurrent = false; // the value lists and photo cache match the photos table
    QString m_damagedPhotosFile;
    OpenCheck m_openCheck;
    // Store files of deleted photos, removed once the deletion is saved: until then the
    // file on disk still holds the photo's row.
    QSet<QString> m_releasedStoreFiles;
};

} // namespace telvaris
