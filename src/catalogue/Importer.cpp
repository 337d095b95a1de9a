#include "Importer.h"

#include "Catalogue.h"
#include "CommonRoutines.h"
#include "GroupNames.h"
#include "PresentationPictures.h"
#include "Translator.h"
#include "codecs/PictureDecoder.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QScopeGuard>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <future>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telvaris {

namespace {

// Larger sources are not read: no accepted picture comes near it, and reading one whole
// into memory could exhaust it.
constexpr qint64 LargestSource = qint64(512) * 1024 * 1024;

const QSet<QString>& acceptedExtensions()
{
    static const QSet<QString> accepted = {
        QStringLiteral(".BMP"), QStringLiteral(".ICO"), QStringLiteral(".GIF"), QStringLiteral(".WMF"),
        QStringLiteral(".EMF"), QStringLiteral(".JPEG"), QStringLiteral(".JPG"), QStringLiteral(".PNG"),
        QStringLiteral(".PCX"), QStringLiteral(".DCX"), QStringLiteral(".EPS"), QStringLiteral(".PPS"),
        QStringLiteral(".PPT"), QStringLiteral(".EXE"), QStringLiteral(".TIF"), QStringLiteral(".PPM"),
        QStringLiteral(".PGM"), QStringLiteral(".PBM"),
    };
    return accepted;
}

// The extension with its dot, as the file name has it; empty without one.
QString extensionOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const qsizetype separator = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    return dot > separator ? fileName.mid(dot) : QString();
}

QChar separatorFor(const QString& folder)
{
    return folder.startsWith(u'/') ? u'/' : u'\\';
}

QString joinPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder + name;
    return folder + separatorFor(folder) + name;
}

// The whole file, read through one handle that is known to be a regular file: a FIFO or a
// device named like a picture would never end, and a file growing while it is read stops
// at the limit.
std::optional<Importer::SkipReason> readSource(const QString& path, QByteArray* bytes)
{
    using Reason = Importer::SkipReason;
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    // Not even opened unless it is a regular file: opening some devices does something.
    if (::stat(native.constData(), &status) != 0)
        return errno == ENAMETOOLONG ? Reason::PathTooLong : Reason::UnreadableFile;
    if (!S_ISREG(status.st_mode))
        return Reason::NotRegularFile;
    const int handle = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (handle < 0)
        return Reason::UnreadableFile;
    const auto closeHandle = qScopeGuard([handle] { ::close(handle); });
    if (::fstat(handle, &status) != 0)
        return Reason::UnreadableFile;
    if (!S_ISREG(status.st_mode)) // replaced since it was looked at
        return Reason::NotRegularFile;
    if (status.st_size > LargestSource)
        return Reason::TooLarge;

    QByteArray read;
    read.resize(qsizetype(status.st_size) + 1); // one more byte tells a grown file
    qsizetype length = 0;
    for (;;) {
        if (length == read.size()) {
            if (length > LargestSource)
                return Reason::TooLarge;
            read.resize(std::min<qsizetype>(LargestSource + 1, std::max<qsizetype>(2 * length, 64 * 1024)));
        }
        const ssize_t got = ::read(handle, read.data() + length, size_t(read.size() - length));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Reason::UnreadableFile;
        if (got == 0)
            break;
        length += got;
    }
    if (length > LargestSource)
        return Reason::TooLarge;
    read.truncate(length);
    *bytes = std::move(read);
    return std::nullopt;
}

bool isPresentation(const QString& upperExtension)
{
    return upperExtension == QLatin1String(".PPT") || upperExtension == QLatin1String(".PPS");
}

QDateTime modificationTime(const struct stat& status)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000);
}

QByteArray joinNative(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

struct WalkFile {
    QString folder;
    QString name;
    QDateTime lastModified;
};

// A folder's entry names as a file manager lists them: by name, case-insensitively, with
// numbers in their natural order (IMG_9 before IMG_10). Names the collation cannot tell
// apart keep their byte order, so the walk is the same on every run.
void sortLikeAFileManager(std::vector<QByteArray>& names)
{
    // The C locale's collation knows no numeric order.
    const QLocale system;
    QCollator collator(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::vector<std::pair<QString, QByteArray>> keyed;
    keyed.reserve(names.size());
    for (QByteArray& name : names)
        keyed.emplace_back(QFile::decodeName(name), std::move(name));
    std::sort(keyed.begin(), keyed.end(), [&collator](const auto& a, const auto& b) {
        const int order = collator.compare(a.first, b.first);
        return order != 0 ? order < 0 : a.second < b.second;
    });
    names.clear();
    for (auto& entry : keyed)
        names.push_back(std::move(entry.second));
}

// The files of a folder walk with an accepted extension, one at a time, each folder's
// entries in file-manager order, each sub-folder's files where the sub-folder comes. Links
// to folders are not followed, so that a loop of links cannot make the walk endless. What it
// passes by, other than files of other kinds, goes to `report`.
class FolderWalk {
public:
    using Report = std::function<void(const QString& path, Importer::SkipReason reason)>;

    FolderWalk(const QString& folder, const QString& mask, bool includeSubFolders, Report report)
        : m_mask(mask), m_includeSubFolders(includeSubFolders), m_report(std::move(report))
    {
        const QByteArray native = QFile::encodeName(folder);
        DIR* opened = ::opendir(native.constData());
        if (!opened)
            m_report(folder, errno == ENAMETOOLONG ? Importer::SkipReason::PathTooLong
                                                   : Importer::SkipReason::UnreadableFolder);
        else
            push(opened, folder, native);
    }
    ~FolderWalk()
    {
        for (const OpenFolder& folder : m_folders)
            ::closedir(folder.dir);
    }
    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;

    std::optional<WalkFile> nextFile()
    {
        while (!m_folders.empty()) {
            OpenFolder& folder = m_folders.back();
            if (folder.next == folder.names.size()) {
                ::closedir(folder.dir);
                m_folders.pop_back();
                continue;
            }
            const QByteArray raw = folder.names[folder.next++];
            const QString name = QFile::decodeName(raw);
            if (!matches(name))
                continue;
            struct stat status {};
            // A link that leads nowhere is still a file, one that cannot be read.
            const bool found = ::fstatat(::dirfd(folder.dir), raw.constData(), &status, 0) == 0;
            const bool isFolder = found && S_ISDIR(status.st_mode);
            if (isFolder ? !m_includeSubFolders : !Importer::isAcceptedExtension(extensionOf(name)))
                continue;
            const QString path = joinPath(folder.path, name);
            if (QFile::encodeName(name) != raw) {
                m_report(path, Importer::SkipReason::InvalidName);
                continue;
            }
            const QByteArray native = joinNative(folder.nativePath, raw);
            if (native.size() >= PATH_MAX) {
                m_report(path, Importer::SkipReason::PathTooLong);
                continue;
            }
            if (isFolder) {
                enter(folder, raw.constData(), path, native); // `folder` may be moved now
                continue;
            }
            return WalkFile{folder.path, name, found ? modificationTime(status) : QDateTime()};
        }
        return std::nullopt;
    }

private:
    struct OpenFolder {
        DIR* dir = nullptr;
        QString path;
        QByteArray nativePath;
        std::vector<QByteArray> names; // in walk order
        size_t next = 0;
    };

    // Lists the whole folder at once: the order is known only when every name is.
    void push(DIR* opened, const QString& path, const QByteArray& native)
    {
        std::vector<QByteArray> names;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(opened);
            if (!entry) {
                if (errno != 0)
                    m_report(path, Importer::SkipReason::UnreadableFolder);
                break;
            }
            const QByteArray raw(entry->d_name);
            if (raw != "." && raw != "..")
                names.push_back(raw);
        }
        sortLikeAFileManager(names);
        m_folders.push_back({opened, path, native, std::move(names), 0});
    }
    void enter(const OpenFolder& parent, const char* name, const QString& path, const QByteArray& native)
    {
        const int handle = ::openat(::dirfd(parent.dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (handle < 0) {
            // It is a folder when followed, so a refusal to follow it means a link.
            const bool link = errno == ELOOP || errno == ENOTDIR;
            m_report(path, link ? Importer::SkipReason::LinkToFolder : Importer::SkipReason::UnreadableFolder);
            return;
        }
        DIR* opened = ::fdopendir(handle);
        if (!opened) {
            ::close(handle);
            m_report(path, Importer::SkipReason::UnreadableFolder);
            return;
        }
        push(opened, path, native);
    }
    bool matches(const QString& name) const
    {
        return m_mask == QLatin1String("*.*") || m_mask == QLatin1String("*") || name == m_mask;
    }

    QString m_mask;
    bool m_includeSubFolders;
    Report m_report;
    std::vector<OpenFolder> m_folders;
};

} // namespace

// A source's pictures, or why it could not be read.
struct Importer::SourcePicture {
    PreparedPicture picture;
    std::optional<SkipReason> unread;
};

Importer::SourcePicture Importer::prepareFile(const QString& path, const QString& extension)
{
    QByteArray bytes;
    if (const std::optional<SkipReason> unread = readSource(path, &bytes))
        return {{}, unread};
    return {PreparePicture(bytes, extension, PlaceholderPicture()), std::nullopt};
}

namespace {

// The picture bytes a step keeps in memory until the walk reaches it.
qint64 bytesHeld(const ImportStep& step)
{
    return step.file && step.file->sourceBytes ? step.file->sourceBytes->size() : 0;
}

} // namespace

// A step of the walk whose picture may be in the making on a worker thread.
struct Importer::PendingStep {
    ImportStep step;
    std::shared_future<SourcePicture> picture; // not valid: made when needed
};

Importer::Importer(Catalogue& catalogue, const QString& emailAttachmentsFolder, ImportObserver* observer)
    : m_catalogue(catalogue)
    , m_store(catalogue.pictureStore())
    , m_emailAttachmentsFolder(QDir::cleanPath(emailAttachmentsFolder))
    , m_observer(observer ? observer : &m_silent)
{
    m_workers.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

Importer::~Importer()
{
    m_workers.waitForDone();
}

bool Importer::isAcceptedExtension(const QString& extension)
{
    return acceptedExtensions().contains(UpperCaseAsciiLetters(extension));
}

QStringList Importer::acceptedExtensionList()
{
    QStringList list(acceptedExtensions().begin(), acceptedExtensions().end());
    list.sort();
    return list;
}

bool Importer::isInsideEmailAttachments(const QString& folder) const
{
    if (m_emailAttachmentsFolder.isEmpty() || folder.isEmpty())
        return false;
    const QString withSeparator = QDir::cleanPath(folder) + u'/';
    return withSeparator.startsWith(m_emailAttachmentsFolder + u'/');
}

bool Importer::ImportOneFile(const ImportRequest& request)
{
    return importOneFile(request, {});
}

bool Importer::importOneFile(const ImportRequest& input, const Preparer& prepare)
{
    ImportRequest request = input;
    if (isInsideEmailAttachments(request.folder))
        return false;
    const QString uid = request.uid.isEmpty() ? NewUid() : request.uid;
    if (request.folder.size() >= 2 && request.folder[1] == u':')
        request.folder[0] = request.folder[0].toLower();
    if (request.fileName.isEmpty())
        return false;
    const QString extension = request.extension.isEmpty() ? extensionOf(request.fileName) : request.extension;
    if (!isAcceptedExtension(extension))
        return false;
    if (request.folder.isEmpty()) {
        const GroupAndName parts = splitSourceName(request.fileName);
        if (!parts.group.isEmpty()) {
            request.folder = parts.group;
            request.fileName = parts.name;
        } else {
            request.folder = splitSourceName(request.sourceName).group;
        }
    }
    const QString sourceName =
        request.sourceName.isEmpty() ? diskSourceName(joinPath(request.folder, request.fileName)) : request.sourceName;

    ++m_counters.Scanned;
    countersChanged();
    if (request.display)
        return showInDisplay(request, joinPath(request.folder, request.fileName), extension);

    const GroupAndName placement = splitSourceName(sourceName);
    // The periodic save that a new photo brings waits for its placement.
    std::optional<Catalogue::PeriodicSaveHold> hold(std::in_place, m_catalogue);
    qint32 photoNumber = -1;
    bool countedInvalid = false;
    bool storedNewPhoto = false;
    SearchIndex& index = m_catalogue.index();
    if (const std::optional<qint32> known = index.PhotoNumberByOriginalName(sourceName)) {
        // A placement renamed in its folder is still this file's: the file is there already.
        if (index.HasPlacementInGroup(*known, placement.group)) {
            photoNumber = -2;
            ++m_counters.Existing;
            countersChanged();
        } else {
            photoNumber = *known;
        }
    } else {
        const QString sourcePath = joinPath(request.folder, request.fileName);
        m_observer->showFile(sourcePath, QImage());
        photoNumber = storeNewPhoto(request, sourcePath, extension, uid, sourceName, prepare);
        countedInvalid = photoNumber == -3;
        if (countedInvalid)
            photoNumber = -1;
        storedNewPhoto = photoNumber >= 0;
    }

    if (photoNumber == -1) {
        // A picture stored with the placeholder was counted already; a file that left no
        // row is counted here, once.
        if (!countedInvalid) {
            ++m_counters.Invalid;
            countersChanged();
        }
    } else if (photoNumber >= 0) {
        AddPlacementRow(photoNumber, placement.group, placement.name);
    }
    hold.reset();
    m_observer->processEvents();
    return storedNewPhoto;
}

// Makes and stores the pictures of a source not in the catalogue yet and posts its photos
// row. Returns the new photo's number; -1 when nothing was stored; -3 when nothing was
// stored after the file was already counted invalid.
qint32 Importer::storeNewPhoto(const ImportRequest& request, const QString& sourcePath, const QString& extension,
                               const QString& uid, const QString& sourceName, const Preparer& prepare)
{
    SourcePicture source;
    if (prepare)
        source = prepare();
    else if (isPresentation(UpperCaseAsciiLetters(extension)))
        source = preparePresentation(request, sourcePath, sourceName);
    else if (request.prepared)
        source.picture = *request.prepared;
    else if (request.sourceBytes)
        source.picture = PreparePicture(*request.sourceBytes, UpperCaseAsciiLetters(extension), PlaceholderPicture());
    else
        source = prepareFile(sourcePath, UpperCaseAsciiLetters(extension));
    if (source.unread) {
        skip(sourcePath, *source.unread);
        return -1;
    }
    const PreparedPicture& picture = source.picture;
    m_observer->showFile(sourcePath, picture.reduced);
    if (!picture.decoded) {
        ++m_counters.Invalid;
        countersChanged();
    }
    const qint32 failed = picture.decoded ? -1 : -3;

    PhotoRow photo;
    photo.Extension = extension;
    photo.NameOriginal = sourceName;
    photo.Date = request.date.date();
    photo.Time = request.date.time();
    photo.Thumbnail = QStringLiteral("F");
    photo.Sizeinbytes = picture.Sizeinbytes;
    photo.SizeThumbInBytes = 1;
    photo.Width = picture.Width;
    photo.Height = picture.Height;
    photo.ColorDepth = picture.ColorDepth;
    photo.ExtraInt1 = request.extraInt1;
    photo.ExtraInt2 = request.extraInt2;
    photo.UID = uid;
    if (const Status written = m_store.write(uid, picture.storeBytes); !written) {
        // A full disk or a store that cannot be written fails every file after this one too.
        m_failure = TranslateText(QStringLiteral("The import stopped: the picture store cannot be written:")) + u' '
                    + written.message();
        m_walkFailed = true;
        return failed;
    }
    const Result<qint64> number = m_catalogue.photos().append(photo, {{photoThumbnailColumn, picture.thumbnailBmp}});
    if (!number) {
        m_store.remove(uid);
        return failed;
    }
    m_lastStoredPicture = picture.reduced;
    return qint32(*number);
}

// A presentation document: every picture of its "Pictures" stream becomes a photo of its
// own, and the document's picture is the contact sheet of those stored.
Importer::SourcePicture Importer::preparePresentation(const ImportRequest& request, const QString& sourcePath,
                                                      const QString& sourceName)
{
    QByteArray document;
    if (request.sourceBytes)
        document = *request.sourceBytes;
    else if (const std::optional<SkipReason> unread = readSource(sourcePath, &document))
        return {{}, unread};
    const CompoundResult<QByteArray> stream = ReadPicturesStreamFromBytes(document);
    if (!stream) // not a compound document, or no pictures in it: the placeholder stands in
        return {PreparePicture(document, QStringLiteral(".PPT"), PlaceholderPicture()), std::nullopt};

    const QChar separator = sourceName.startsWith(u'/') ? u'/' : u'\\';
    const QDateTime now = QDateTime::currentDateTime();
    const QList<QImage> stored = ExtractEmbeddedPictures(
        *stream,
        [&](const EmbeddedPicture& embedded, int number) -> std::optional<QImage> {
            ImportRequest picture;
            picture.fileName = sourcePath;
            picture.date = now;
            picture.extraInt1 = qint32(embedded.position);
            picture.extraInt2 = qint32(embedded.length);
            picture.extension = embedded.extension;
            picture.sourceBytes = embedded.bytes;
            picture.sourceName = sourceName + separator + u's' + QString::number(number);
            if (!importOneFile(picture, {}))
                return std::nullopt;
            return m_lastStoredPicture;
        },
        // STOP and closing end the walk after this document: cut short, it would keep a
        // partial contact sheet and be found Existing by the next run, its other pictures lost.
        [this] { return m_walkFailed; });
    if (stored.isEmpty()) {
        // The document is then stored like an undecodable file, which counts it again.
        --m_counters.Scanned;
        --m_counters.Invalid;
        countersChanged();
        return {PreparePicture(document, QStringLiteral(".PPT"), PlaceholderPicture()), std::nullopt};
    }
    return {PreparePicture(document, QStringLiteral(".PPT"), PlaceholderPicture(), ContactSheet(stored, ReducedCopyBound)),
            std::nullopt};
}

bool Importer::showInDisplay(const ImportRequest& request, const QString& sourcePath, const QString& extension) const
{
    QByteArray bytes;
    if (request.sourceBytes)
        bytes = *request.sourceBytes;
    else if (readSource(sourcePath, &bytes))
        return false;
    QString kind = UpperCaseAsciiLetters(extension);
    if (isPresentation(kind)) {
        // Only a JPEG is shown from a document; anything else leaves the display as it was.
        const CompoundResult<QByteArray> stream = ReadPicturesStreamFromBytes(bytes);
        const qint64 from = qint64(request.extraInt1) - 1;
        if (!stream || from < 0 || request.extraInt2 <= 0 || from + request.extraInt2 > stream->size())
            return false;
        bytes = stream->mid(from, request.extraInt2);
        kind = QStringLiteral(".JPG");
    }
    const DecodedPicture picture = decodePicture({bytes, kind, {}});
    if (picture.image.isNull())
        return false;
    *request.display = picture.image;
    return true;
}

bool Importer::AddPlacementRow(qint32 photoNumber, const QString& group, const QString& name)
{
    const bool posted = bool(m_catalogue.placements().append({0, name, group, photoNumber}));
    countersChanged();
    if (!posted)
        m_walkFailed = true;
    return posted;
}

void Importer::ImportFolder(bool includeSubFolders, const QString& folderText, const QString& mask)
{
    QString folder = folderText;
    while (folder.contains(QLatin1String("\\\\")))
        folder.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    if (folder.size() > 1 && (folder.endsWith(u'\\') || folder.endsWith(u'/')) && !folder.endsWith(QLatin1String(":\\")))
        folder.chop(1);

    ImportAsOneRun([&] { walkFolder(includeSubFolders, folder, mask); });
}

void Importer::ImportAsOneRun(const std::function<void()>& work)
{
    if (m_importDepth == 0)
        BeginImport();
    ++m_importDepth;
    work();
    --m_importDepth;
    if (m_importDepth == 0)
        EndImport();
}

void Importer::walkFolder(bool includeSubFolders, const QString& folder, const QString& mask)
{
    FolderWalk walk(folder, mask, includeSubFolders, [this](const QString& path, SkipReason reason) { skip(path, reason); });
    ImportAhead([&walk]() -> std::optional<ImportStep> {
        const std::optional<WalkFile> file = walk.nextFile();
        if (!file)
            return std::nullopt;
        ImportRequest request;
        request.folder = file->folder;
        request.fileName = file->name;
        request.date = file->lastModified;
        return ImportStep{std::move(request), {}};
    });
}

void Importer::ImportAhead(const std::function<std::optional<ImportStep>()>& next)
{
    // Pictures are made a few files ahead of the posting, by the worker threads.
    // Pictures given in memory are held back once they fill the bytes allowed.
    const int lookahead = 2 * m_workers.maxThreadCount() + 2;
    constexpr qint64 LookaheadBytes = 64 * 1024 * 1024;
    std::deque<PendingStep> pending;
    int pendingFiles = 0;
    qint64 pendingBytes = 0;
    bool walkDone = false;
    while (!walkMustEnd()) {
        while (!walkDone && pendingFiles < lookahead && (pendingFiles == 0 || pendingBytes < LookaheadBytes)) {
            std::optional<ImportStep> step = next();
            if (!step) {
                walkDone = true;
                break;
            }
            PendingStep coming{std::move(*step), {}};
            if (const std::optional<ImportRequest>& request = coming.step.file) {
                const QString extension = UpperCaseAsciiLetters(
                    request->extension.isEmpty() ? extensionOf(request->fileName) : request->extension);
                const QString path =
                    request->folder.isEmpty() ? request->fileName : joinPath(request->folder, request->fileName);
                const QString sourceName = request->sourceName.isEmpty() ? diskSourceName(path) : request->sourceName;
                if (!isPresentation(extension) && !request->display && !request->prepared
                    && !isInsideEmailAttachments(request->folder)
                    && !m_catalogue.index().PhotoNumberByOriginalName(sourceName)) {
                    auto task = std::make_shared<std::packaged_task<SourcePicture()>>(
                        [path, extension, bytes = request->sourceBytes]() -> SourcePicture {
                            if (bytes)
                                return {PreparePicture(*bytes, extension, PlaceholderPicture()), std::nullopt};
                            return prepareFile(path, extension);
                        });
                    coming.picture = task->get_future().share();
                    m_workers.start([task] { (*task)(); });
                }
            }
            pendingFiles += coming.step.file ? 1 : 0;
            pendingBytes += bytesHeld(coming.step);
            pending.push_back(std::move(coming));
        }
        if (pending.empty())
            break;
        PendingStep current = std::move(pending.front());
        pending.pop_front();
        pendingFiles -= current.step.file ? 1 : 0;
        pendingBytes -= bytesHeld(current.step);
        if (current.step.file) {
            Preparer prepare;
            if (current.picture.valid()) {
                prepare = [this, &current] {
                    // Keep the window alive while the workers finish this one.
                    while (current.picture.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
                        m_observer->processEvents();
                    return current.picture.get();
                };
            }
            importOneFile(*current.step.file, prepare);
        }
        if (current.step.reached)
            current.step.reached();
    }
}

void Importer::BeginImport()
{
    m_counters = {};
    m_stopRequested = false;
    m_walkFailed = false;
    m_skipped.clear();
    m_failure.clear();
    m_catalogue.placements().setFiltered(false);
    m_catalogue.search().setApplyAllCriteria(false);
    m_observer->importStarted();
    countersChanged();
}

void Importer::EndImport()
{
    SearchIndex& index = m_catalogue.index();
    if (index.PhotosChanged())
        m_catalogue.BuildValueLists();
    index.CompleteFolderList();
    m_catalogue.search().RunSearch();
    m_catalogue.placements().setFiltered(true);
    m_catalogue.SaveAndReopenPlacements();
    m_observer->importEnded(summaryMessage());
    m_stopRequested = false;
    m_walkFailed = false;
}

QString Importer::summaryMessage() const
{
    QString message = TranslateText(QStringLiteral("Imported ")) + QString::number(m_counters.Imported())
                      + TranslateText(QStringLiteral(" photo(s) in ")) + QString::number(ReducedCopyBound.width())
                      + u'x' + QString::number(ReducedCopyBound.height())
                      + TranslateText(QStringLiteral(" or smaller format (originals remain on disk)."));
    if (m_counters.Existing != 0)
        message += u' ' + QString::number(m_counters.Existing) + TranslateText(QStringLiteral(" already present."));
    if (m_counters.Invalid != 0)
        message += u' ' + QString::number(m_counters.Invalid) + TranslateText(QStringLiteral(" invalid."));
    return message;
}

void Importer::countersChanged()
{
    m_observer->countersChanged(m_counters);
}

void Importer::passBy(const QString& sourceName, SkipReason reason)
{
    ++m_counters.Scanned;
    ++m_counters.Invalid;
    countersChanged();
    skip(sourceName, reason);
}

void Importer::skip(const QString& path, SkipReason reason)
{
    m_skipped.append({path, skipReasonText(reason)});
}

QString Importer::skipReasonText(SkipReason reason)
{
    switch (reason) {
    case SkipReason::UnreadableFile: return TranslateText(QStringLiteral("the file cannot be read"));
    case SkipReason::UnreadableFolder: return TranslateText(QStringLiteral("the folder cannot be read"));
    case SkipReason::NotRegularFile: return TranslateText(QStringLiteral("not a regular file"));
    case SkipReason::TooLarge: return TranslateText(QStringLiteral("too large for a picture"));
    case SkipReason::LinkToFolder: return TranslateText(QStringLiteral("a link to a folder, not followed"));
    case SkipReason::InvalidName: return TranslateText(QStringLiteral("the name is not valid in the system's encoding"));
    case SkipReason::PathTooLong: return TranslateText(QStringLiteral("the path is too long"));
    }
    return {};
}

} // namespace telvaris
