/*
 * Loads the picture a slide shows by trying three sources in turn: the photo's own file, the
 * reduced copy, then the placeholder. The result is always converted to RGB32. SlideReadAhead
 * keeps one entry per photo number, each holding a shared future of that load. take waits on the
 * entry or loads at once, prefetch queues the load on a single worker, and a shared `dropped` flag
 * lets queued work for forgotten entries return an empty picture without decoding.
 */
#include "SlidePicture.h"

#include "codecs/PictureDecoder.h"
#include "PictureStore.h"
#include "PresentationPictures.h"
#include "ShownPicture.h"

#include <QFile>
#include <QFileInfo>

namespace telvaris {

namespace {

// As the import: no accepted picture comes near it.
constexpr qint64 LargestSource = qint64(512) * 1024 * 1024;

QByteArray readOwnFile(const QString& path)
{
    const QFileInfo info(path);
    // A FIFO or device named like a picture would never end.
    if (!info.isFile() || info.size() > LargestSource)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads one byte past the limit, so a file that grew after the size check is still refused
    // rather than cut short.
    QByteArray bytes = file.read(LargestSource + 1);
    return bytes.size() > LargestSource ? QByteArray() : bytes;
}

EmailedPictureFetcher& emailedPictureFetcher()
{
    static EmailedPictureFetcher fetcher;
    return fetcher;
}

bool isEmailed(const PhotoRow& photo)
{
    return photo.NameOriginal.startsWith(QLatin1String("EMAIL:"), Qt::CaseInsensitive);
}

QByteArray ownFileBytes(const SlidePictureRequest& request)
{
    const PhotoRow& photo = request.photo;
    if (isEmailed(photo))
        return request.ownFile.isEmpty() ? QByteArray() : readOwnFile(request.ownFile);
    const QString container = ContainerPath(photo.NameOriginal);
    // A non-zero ExtraInt2 means the picture lies inside its container and is cut from it using
    // ExtraInt1 and ExtraInt2; otherwise the container itself is the picture file.
    if (photo.ExtraInt2 != 0) {
        CompoundResult<QByteArray> cut = ReadPicturesStreamRange(container, photo.ExtraInt1, photo.ExtraInt2);
        return cut ? *cut : QByteArray();
    }
    return readOwnFile(container);
}

QImage fitted(QImage image, QSize bound)
{
    // An empty bound means full size. A picture that already fits is returned unchanged, so
    // scaling only ever shrinks.
    if (image.isNull() || bound.isEmpty())
        return image;
    if (image.width() <= bound.width() && image.height() <= bound.height())
        return image;
    return image.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage ownFilePicture(const SlidePictureRequest& request)
{
    DecodeRequest decode;
    decode.bytes = ownFileBytes(request);
    if (decode.bytes.isEmpty())
        return {};
    decode.extension = request.photo.Extension.toUpper();
    decode.reducedBound = request.bound; // a large JPEG decodes at the DCT scale the screen needs
    decode.externalPrograms = ExternalPrograms::Allowed;
    return decodePicture(decode).image;
}

} // namespace

void SetEmailedPictureFetcher(EmailedPictureFetcher fetcher)
{
    emailedPictureFetcher() = std::move(fetcher);
}

QString EmailedPictureFile(const PlacementRow& placement, const PhotoRow& photo)
{
    if (!isEmailed(photo) || !emailedPictureFetcher())
        return {};
    return emailedPictureFetcher()(placement, photo);
}

bool SlideUsesReducedCopy(const PhotoRow& photo)
{
    return photo.Width <= ReducedCopyBound.width() && photo.Height <= ReducedCopyBound.height();
}

SlidePicture LoadSlidePicture(const SlidePictureRequest& request)
{
    SlidePicture slide;
    // A photo small enough for its reduced copy skips the own-file read entirely. A larger one
    // whose file cannot be read or decoded ends up with a null image here and falls through to the
    // reduced copy.
    if (!SlideUsesReducedCopy(request.photo)) {
        slide.image = fitted(ownFilePicture(request), request.bound);
        slide.source = SlidePicture::Source::OwnFile;
    }
    if (slide.image.isNull()) {
        const ShownPicture reduced = ShowFieldPicture(request.photo, PictureStore(request.pictureStore));
        if (reduced.action == ShownPicture::Action::Show && !reduced.image.isNull()) {
            slide.image = fitted(reduced.image, request.bound);
            slide.source = SlidePicture::Source::ReducedCopy;
        }
    }
    if (slide.image.isNull()) {
        slide.image = PlaceholderPicture();
        slide.source = SlidePicture::Source::Placeholder;
    }
    // One layout for painting and for textures, whatever the decoder gave.
    if (slide.image.format() != QImage::Format_RGB32)
        slide.image = slide.image.convertToFormat(QImage::Format_RGB32);
    return slide;
}

SlideReadAhead::SlideReadAhead()
{
    // One worker: the slide after the current one is wanted first, and the user-interface
    // thread keeps the other core.
    m_pool.setMaxThreadCount(1);
}

SlideReadAhead::~SlideReadAhead()
{
    // Marking every entry dropped first lets queued tasks return at once, so waitForDone only
    // waits for the one running decode.
    clear();
    m_pool.waitForDone();
}

bool SlideReadAhead::holds(const SlidePictureRequest& request) const
{
    const auto found = m_entries.constFind(request.photo.Ordem);
    return found != m_entries.cend() && found->photo == request.photo && found->bound == request.bound;
}

SlidePicture SlideReadAhead::take(const SlidePictureRequest& request)
{
    // When the entry was started by prefetch and is still decoding, get() blocks until the worker
    // has finished it.
    if (holds(request))
        return m_entries[request.photo.Ordem].picture.get();
    SlidePicture picture = LoadSlidePicture(request);
    // Stores the picture loaded now as an already-ready future, so a later take for the same
    // request returns it without loading again.
    std::promise<SlidePicture> done;
    done.set_value(picture);
    m_entries.insert(request.photo.Ordem, {request.photo, request.bound, done.get_future().share(),
                                           std::make_shared<std::atomic<bool>>(false)});
    return picture;
}

void SlideReadAhead::prefetch(const SlidePictureRequest& request)
{
    if (holds(request))
        return;
    // The old entry's task may still be queued; setting its flag makes that task return an empty
    // picture instead of decoding a photo nobody will take.
    if (const auto old = m_entries.constFind(request.photo.Ordem); old != m_entries.cend())
        old->dropped->store(true);
    auto dropped = std::make_shared<std::atomic<bool>>(false);
    // The task shares its `dropped` flag with the entry, so the flag stays valid even after
    // keepOnly has erased the entry.
    auto task = std::make_shared<std::packaged_task<SlidePicture()>>([request, dropped] {
        return dropped->load() ? SlidePicture() : LoadSlidePicture(request);
    });
    m_entries.insert(request.photo.Ordem, {request.photo, request.bound, task->get_future().share(), dropped});
    m_pool.start([task] { (*task)(); });
}

void SlideReadAhead::keepOnly(const QList<qint32>& photos)
{
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        if (photos.contains(entry.key())) {
            ++entry;
            continue;
        }
        // A task already running finishes its decode, but its result is dropped along with the
        // erased entry.
        entry->dropped->store(true);
        entry = m_entries.erase(entry);
    }
}

} // namespace telvaris
