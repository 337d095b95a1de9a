#pragma once
// The import: files, folders and drives become photos and placements, with the four
// counters, the stop request and the summary. Decoding and scaling run on worker threads
// ahead of the walk, while rows are posted on the owning thread in walk order, so the
// catalogue and the counters come out as a one-file-at-a-time walk makes them.
//
// Owned by the main window or the command line, together with the catalogue; its methods
// run on the thread that owns the catalogue.

#include "ImportObserver.h"
#include "PictureStore.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <optional>

namespace telvaris {

class Catalogue;

// One file for ImportOneFile; only the file name is required.
struct ImportRequest {
    QString folder;             // empty: the file name's own folder
    QString fileName;
    QDateTime date;             // the photo's date and time
    qint32 extraInt1 = 0;       // a picture's position inside its document, 1-based
    qint32 extraInt2 = 0;       // its length there
    QString uid;                // empty: a new one
    QString extension;          // empty: the file name's
    std::optional<QByteArray> sourceBytes; // none: read the file
    std::optional<PreparedPicture> prepared; // made already from a picture in memory: the file is not read
    QString sourceName;         // empty: folder and file name
    // Display mode: the picture is decoded into this image and nothing is stored. A picture
    // inside a presentation document is found by the two extra numbers.
    QImage* display = nullptr;
};

// One step of a walk that ImportAhead imports: a file, whose picture the worker threads
// make ahead, and what to do once the walk has reached the step (after the file's import).
// A step without a file only runs its `reached`, in walk order.
struct ImportStep {
    std::optional<ImportRequest> file;
    std::function<void()> reached;
};

class Importer {
public:
    Importer(Catalogue& catalogue, const QString& emailAttachmentsFolder, ImportObserver* observer = nullptr);
    ~Importer();
    Importer(const Importer&) = delete;
    Importer& operator=(const Importer&) = delete;

    // True when a new photo was stored, or when display mode showed a picture; false also when
    // only a placement was added.
    bool ImportOneFile(const ImportRequest& request);
    // Walks `folder` (and its sub-folders when asked); `mask` is "*.*" or one file's name.
    void ImportFolder(bool includeSubFolders, const QString& folder, const QString& mask = QStringLiteral("*.*"));
    void BeginImport();
    void EndImport();
    // Imports the steps that `next` gives until it gives none, in order, with the pictures
    // of the files coming up made ahead; ends early on STOP, closing or a failed store.
    void ImportAhead(const std::function<std::optional<ImportStep>()>& next);
    // Makes the walks done by `work` one run: one BeginImport before, one EndImport after.
    void ImportAsOneRun(const std::function<void()>& work);
    bool AddPlacementRow(qint32 photoNumber, const QString& group, const QString& name);

    // "S T O P": the walk ends after the current file.
    void requestStop() { m_stopRequested = true; }
    bool stopRequested() const { return m_stopRequested; }
    // The program is closing: walks end at once.
    void setClosingDown(bool closing) { m_closingDown = closing; }
    bool closingDown() const { return m_closingDown; }

    const ImportCounters& counters() const { return m_counters; }
    int importDepth() const { return m_importDepth; }
    // The message shown at the end of a run, translated.
    QString summaryMessage() const;
    // What the last run passed by, in the order met.
    const QList<ImportSkip>& skipped() const { return m_skipped; }
    // Why the last run stopped before its end, translated; empty when nothing went wrong.
    const QString& failure() const { return m_failure; }

    // Why a file or folder is passed by.
    enum class SkipReason {
        UnreadableFile,
        UnreadableFolder,
        NotRegularFile,
        TooLarge,
        LinkToFolder,
        InvalidName,
        PathTooLong,
    };
    static QString skipReasonText(SkipReason reason);
    // A source of another kind than a file (an e-mail attachment) that could not be had:
    // counted as scanned and invalid, and listed as passed by.
    void passBy(const QString& sourceName, SkipReason reason);

    static bool isAcceptedExtension(const QString& extension);
    // Every accepted extension, upper-case with its dot, in alphabetical order.
    static QStringList acceptedExtensionList();
    // Whether a folder lies inside the e-mail attachments folder, whose work files are
    // never imported.
    bool isInsideEmailAttachments(const QString& folder) const;

private:
    struct PendingStep;
    struct SourcePicture;
    using Preparer = std::function<SourcePicture()>;

    // Reads and prepares a file on any thread.
    static SourcePicture prepareFile(const QString& path, const QString& extension);

    bool importOneFile(const ImportRequest& request, const Preparer& prepare);
    void walkFolder(bool includeSubFolders, const QString& folder, const QString& mask);
    qint32 storeNewPhoto(const ImportRequest& request, const QString& sourcePath, const QString& extension,
                         const QString& uid, const QString& sourceName, const Preparer& prepare);
    bool showInDisplay(const ImportRequest& request, const QString& sourcePath, const QString& extension) const;
    SourcePicture preparePresentation(const ImportRequest& request, const QString& sourcePath,
                                      const QString& sourceName);
    void countersChanged();
    void skip(const QString& path, SkipReason reason);
    bool walkMustEnd() const { return m_closingDown || m_stopRequested || m_walkFailed; }

    Catalogue& m_catalogue;
    PictureStore m_store;
    QString m_emailAttachmentsFolder;
    ImportObserver* m_observer;
    ImportObserver m_silent;
    QThreadPool m_workers;

    ImportCounters m_counters;
    int m_importDepth = 0;
    bool m_stopRequested = false;
    bool m_closingDown = false;
    bool m_walkFailed = false;
    QList<ImportSkip> m_skipped;
    QString m_failure;
    QImage m_lastStoredPicture; // the reduced picture of the photo stored last
};

} // namespace telvaris
