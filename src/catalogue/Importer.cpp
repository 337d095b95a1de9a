#include "Importer.h"

#include "Catalogue.h"
#include "CommonRoutines.h"
#include "GroupNames.h"
#include "PresentationPictures.h"
#include "Translator.h"
#include "codecs/PictureDecoder.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <deque>
#include <future>
#include <memory>
#include <vector>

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

// The whole file; none when it cannot be read or is larger than any picture.
std::optional<QByteArray> readSource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > LargestSource)
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

PreparedPicture unreadableSource()
{
    PreparedPicture unreadable;
    unreadable.sourceRead = false;
    return unreadable;
}

PreparedPicture prepareFile(const QString& path, const QString& extension)
{
    const std::optional<QByteArray> bytes = readSource(path);
    return bytes ? PreparePicture(*bytes, extension, PlaceholderPicture()) : unreadableSource();
}

bool isPresentation(const QString& upperExtension)
{
    return upperExtension == QLatin1String(".PPT") || upperExtension == QLatin1String(".PPS");
}

// The files of a folder walk, one at a time, in the order the file system lists them, each
// sub-folder's files where the sub-folder comes. Symbolic links to folders are not
// followed, so that a loop of links cannot make the walk endless.
class FolderWalk {
public:
    FolderWalk(const QString& folder, const QString& mask, bool includeSubFolders)
        : m_mask(mask), m_includeSubFolders(includeSubFolders)
    {
        enter(folder);
    }

    std::optional<QFileInfo> nextFile()
    {
        while (!m_folders.empty()) {
            QDirIterator& folder = *m_folders.back();
            if (!folder.hasNext()) {
                m_folders.pop_back();
                continue;
            }
            folder.next();
            const QFileInfo entry = folder.fileInfo();
            if (!matches(entry.fileName()))
                continue;
            if (entry.isDir()) {
                if (m_includeSubFolders && !entry.isSymLink())
                    enter(entry.filePath());
                continue;
            }
            return entry;
        }
        return std::nullopt;
    }

private:
    void enter(const QString& folder)
    {
        m_folders.push_back(std::make_unique<QDirIterator>(
            folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    }
    bool matches(const QString& name) const
    {
        return m_mask == QLatin1String("*.*") || m_mask == QLatin1String("*") || name == m_mask;
    }

    QString m_mask;
    bool m_includeSubFolders;
    std::vector<std::unique_ptr<QDirIterator>> m_folders;
};

} // namespace

// A file of the walk whose picture may be in the making on a worker thread.
struct Importer::PendingFile {
    ImportRequest request;
    std::shared_future<PreparedPicture> picture; // not valid: made when needed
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
    qint32 photoNumber = -1;
    bool countedInvalid = false;
    bool storedNewPhoto = false;
    SearchIndex& index = m_catalogue.index();
    if (const std::optional<qint32> known = index.PhotoNumberByOriginalName(sourceName)) {
        if (index.ContainsPlacementKey(*known, placement.group, placement.name)) {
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
    m_observer->processEvents();
    return storedNewPhoto;
}

// Makes and stores the pictures of a source not in the catalogue yet and posts its photos
// row. Returns the new photo's number; -1 when nothing was stored; -3 when nothing was
// stored after the file was already counted invalid.
qint32 Importer::storeNewPhoto(const ImportRequest& request, const QString& sourcePath, const QString& extension,
                               const QString& uid, const QString& sourceName, const Preparer& prepare)
{
    PreparedPicture picture;
    if (prepare)
        picture = prepare();
    else if (isPresentation(UpperCaseAsciiLetters(extension)))
        picture = preparePresentation(request, sourcePath, sourceName);
    else if (request.sourceBytes)
        picture = PreparePicture(*request.sourceBytes, UpperCaseAsciiLetters(extension), PlaceholderPicture());
    else
        picture = prepareFile(sourcePath, UpperCaseAsciiLetters(extension));
    if (!picture.sourceRead)
        return -1;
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
    if (!m_store.write(uid, picture.storeBytes))
        return failed;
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
PreparedPicture Importer::preparePresentation(const ImportRequest& request, const QString& sourcePath,
                                              const QString& sourceName)
{
    const std::optional<QByteArray> read = request.sourceBytes ? request.sourceBytes : readSource(sourcePath);
    if (!read)
        return unreadableSource();
    const QByteArray& document = *read;
    const CompoundResult<QByteArray> stream = ReadPicturesStreamFromBytes(document);
    if (!stream) // not a compound document, or no pictures in it: the placeholder stands in
        return PreparePicture(document, QStringLiteral(".PPT"), PlaceholderPicture());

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
        [this] { return walkMustEnd(); });
    if (stored.isEmpty()) {
        // The document is then stored like an undecodable file, which counts it again.
        --m_counters.Scanned;
        --m_counters.Invalid;
        countersChanged();
        return PreparePicture(document, QStringLiteral(".PPT"), PlaceholderPicture());
    }
    return PreparePicture(document, QStringLiteral(".PPT"), PlaceholderPicture(), ContactSheet(stored, ReducedCopyBound));
}

bool Importer::showInDisplay(const ImportRequest& request, const QString& sourcePath, const QString& extension) const
{
    const std::optional<QByteArray> source = request.sourceBytes ? request.sourceBytes : readSource(sourcePath);
    if (!source)
        return false;
    QByteArray bytes = *source;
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
    // Pictures are made a few files ahead of the posting, by the worker threads.
    const qsizetype lookahead = 2 * qsizetype(m_workers.maxThreadCount()) + 2;
    FolderWalk walk(folder, mask, includeSubFolders);
    std::deque<PendingFile> pending;
    bool walkDone = false;
    while (!walkMustEnd()) {
        while (!walkDone && qsizetype(pending.size()) < lookahead) {
            const std::optional<QFileInfo> file = walk.nextFile();
            if (!file) {
                walkDone = true;
                break;
            }
            PendingFile next;
            next.request.folder = file->path();
            next.request.fileName = file->fileName();
            next.request.date = file->lastModified();
            const QString extension = UpperCaseAsciiLetters(extensionOf(next.request.fileName));
            if (!isAcceptedExtension(extension))
                continue; // ImportOneFile would not look at it either
            const QString sourceName = diskSourceName(file->filePath());
            if (!isPresentation(extension) && !isInsideEmailAttachments(next.request.folder)
                && !m_catalogue.index().PhotoNumberByOriginalName(sourceName)) {
                auto task = std::make_shared<std::packaged_task<PreparedPicture()>>(
                    [path = file->filePath(), extension] { return prepareFile(path, extension); });
                next.picture = task->get_future().share();
                m_workers.start([task] { (*task)(); });
            }
            pending.push_back(std::move(next));
        }
        if (pending.empty())
            break;
        PendingFile file = std::move(pending.front());
        pending.pop_front();
        Preparer prepare;
        if (file.picture.valid()) {
            prepare = [this, &file] {
                // Keep the window alive while the workers finish this one.
                while (file.picture.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
                    m_observer->processEvents();
                return file.picture.get();
            };
        }
        importOneFile(file.request, prepare);
    }
}

void Importer::BeginImport()
{
    m_counters = {};
    m_stopRequested = false;
    m_walkFailed = false;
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

} // namespace telvaris
