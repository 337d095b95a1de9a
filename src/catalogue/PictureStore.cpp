/*
 * Turns source bytes or an in-memory image into a PreparedPicture holding the original size in
 * bytes, dimensions, colour depth, a reduced copy, the bytes to store and a thumbnail, and draws a
 * placeholder to stand in when nothing decodes. ContainerPath cuts a source name back to its
 * container file. The PictureStore methods write, read and remove store files named by UID, and
 * each one first checks the UID with isStoreName.
 */
#include "PictureStore.h"

#include "codecs/JpegEncoder.h"
#include "codecs/PictureDecoder.h"
#include "codecs/PictureGeometry.h"
#include "codecs/Thumbnail.h"

#include <QFile>
#include <QPainter>

namespace telvaris {

namespace {

QImage drawPlaceholder()
{
    // A grey frame with a crossed-out picture: no text, so that no font is needed.
    QImage image(160, 120, QImage::Format_RGB32);
    // The frame is 120 by 90 with margins of 20 and 15, so it and its two diagonals sit centred in
    // the 160 by 120 image.
    image.fill(QColor(0xE0, 0xE0, 0xE0));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 4));
    painter.drawRect(QRectF(20, 15, 120, 90));
    painter.drawLine(QPointF(20, 15), QPointF(140, 105));
    painter.drawLine(QPointF(140, 15), QPointF(20, 105));
    return image;
}

} // namespace

const QImage& PlaceholderPicture()
{
    // Built once, on the first call; every later call returns the same image.
    static const QImage placeholder = drawPlaceholder();
    return placeholder;
}

PreparedPicture PreparePicture(const QByteArray& source, const QString& extension, const QImage& placeholder,
                               const QImage& picture)
{
    PreparedPicture prepared;
    // Clamped so that a source over the qint32 range reports the maximum instead of wrapping to a
    // negative size.
    prepared.Sizeinbytes = qint32(std::min<qint64>(source.size(), std::numeric_limits<qint32>::max()));

    DecodedPicture decoded;
    // An image given in memory wins over the bytes, which are then used only for their size and,
    // for a metafile, as store bytes.
    if (!picture.isNull()) {
        decoded.image = picture;
        decoded.sourceSize = picture.size();
    } else if (!source.isEmpty()) {
        decoded = decodePicture({source, extension, ReducedCopyBound});
    }
    prepared.decoded = !decoded.image.isNull();
    // Reached when decoding fails or when both inputs are empty; the placeholder stands in with
    // colour depth 0, and decoded stays false so the caller can tell.
    if (!prepared.decoded) {
        decoded = {};
        decoded.image = placeholder;
        decoded.sourceSize = placeholder.size();
        decoded.colorDepth = 0;
    }

    prepared.Width = decoded.sourceSize.width();
    prepared.Height = decoded.sourceSize.height();
    prepared.ColorDepth = decoded.colorDepth;
    prepared.reduced = scaledPicture(decoded.image, ReducedSize(decoded.sourceSize, ReducedCopyBound));
    // A metafile keeps its own bytes as the store file; everything else becomes a JPEG.
    prepared.storeBytes = decoded.isMetafile ? source : encodeBaselineJpeg(prepared.reduced, 70);
    prepared.thumbnailBmp = makeThumbnailBmp(decoded.isMetafile ? decoded.image : prepared.reduced, decoded.sourceSize);
    return prepared;
}

QString ContainerPath(const QString& sourceName)
{
    // For "C:\docs\deck.pptx\3" the last dot is in ".pptx" and the next backslash after it cuts
    // the name to "C:\docs\deck.pptx"; a name without a dot, or with no separator after its last
    // dot, comes back unchanged.
    const qsizetype dot = sourceName.lastIndexOf(u'.');
    if (dot < 0)
        return sourceName;
    const QChar separator = sourceName.startsWith(u'/') ? u'/' : u'\\';
    const qsizetype cut = sourceName.indexOf(separator, dot);
    return cut < 0 ? sourceName : sourceName.left(cut);
}

bool PictureStore::isStoreName(const QString& uid)
{
    // Keeps the UID a single name inside the store folder: no separators, no NUL, no "..", and not
    // ".".
    return !uid.isEmpty() && !uid.contains(u'/') && !uid.contains(u'\\') && !uid.contains(QChar(0))
           && !uid.contains(QLatin1String("..")) && uid != QLatin1String(".");
}

Status PictureStore::write(const QString& uid, const QByteArray& bytes) const
{
    if (!isStoreName(uid))
        return Status::error(Status::Code::Failed, QStringLiteral("not a picture store name: ") + uid);
    // A UID names a new file, so there is no earlier copy to keep: a plain write, and on any
    // failure no half-written file stays.
    QFile file(filePath(uid));
    // A short write or a failed flush counts as a failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
        // The reason is taken before close and remove, which could replace it.
        const QString reason = file.errorString();
        file.close();
        QFile::remove(filePath(uid));
        return Status::error(Status::Code::Failed, QStringLiteral("%1: %2").arg(filePath(uid), reason));
    }
    return Status::ok();
}

void PictureStore::remove(const QString& uid) const
{
    if (isStoreName(uid))
        QFile::remove(filePath(uid));
}

QByteArray PictureStore::read(const QString& uid) const
{
    if (!isStoreName(uid))
        return {};
    QFile file(filePath(uid));
    // A file that cannot be opened returns empty, the same as an invalid name.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace telvaris
