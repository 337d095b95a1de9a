#include "GifToBitmapStrip.h"

#include "ByteReader.h"
#include "PictureLimits.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace telvaris {

namespace {

// Qt composes every frame on the whole logical screen, so a GIF of many tiny frames on a large
// screen costs frames x screen pixels even though its strip is small.
constexpr qint64 kMaxComposedPixels = 2 * kMaxPicturePixels;

// Skips a chain of data sub-blocks starting at `at`; returns the offset after the terminator,
// or -1 when the chain runs past the end.
qint64 skipSubBlocks(ByteReader& reader, qint64 at)
{
    while (reader.has(at, 1)) {
        const int length = reader.u8(at);
        at += 1 + length;
        if (length == 0)
            return at;
    }
    return -1;
}

QImage fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return {};
}

} // namespace

GifLayout readGifLayout(const QByteArray& gif)
{
    GifLayout layout;
    if (!gif.startsWith("GIF87a") && !gif.startsWith("GIF89a")) {
        layout.error = QStringLiteral("Not a GIF picture");
        return layout;
    }
    ByteReader reader(gif);
    layout.screen = QSize(reader.u16(6), reader.u16(8));
    const int screenFlags = reader.u8(10);
    if (reader.failed()) {
        layout.error = QStringLiteral("GIF header cut short");
        return layout;
    }
    qint64 at = 13;
    if (screenFlags & 0x80)
        at += 3 * (qint64(2) << (screenFlags & 7));
    while (reader.has(at, 1)) {
        const int block = reader.u8(at);
        if (block == 0x3B)
            break;
        if (block == 0x21) {
            at = skipSubBlocks(reader, at + 2);
        } else if (block == 0x2C) {
            if (!reader.has(at, 10))
                break;
            const QRect frame(reader.u16(at + 1), reader.u16(at + 3), reader.u16(at + 5), reader.u16(at + 7));
            const int flags = reader.u8(at + 9);
            at += 10;
            if (flags & 0x80)
                at += 3 * (qint64(2) << (flags & 7));
            layout.frames.append(frame);
            at = skipSubBlocks(reader, at + 1); // after the LZW code size
        } else {
            break; // not a block a GIF may hold here: what came before stands
        }
        if (at < 0)
            break;
    }
    return layout;
}

QImage GifToBitmapStrip(const QByteArray& gif, QString* error)
{
    const GifLayout layout = readGifLayout(gif);
    if (!layout.error.isEmpty())
        return fail(error, layout.error);
    if (layout.frames.isEmpty())
        return fail(error, QStringLiteral("GIF without frames"));
    if (!pictureSizeAllowed(layout.screen))
        return fail(error, QStringLiteral("GIF screen size out of range"));

    qint64 width = 0, height = 0;
    for (const QRect& frame : layout.frames) {
        width = std::max<qint64>(width, frame.width());
        height += frame.height();
        if (height > kMaxPictureSide)
            break;
    }
    if (!pictureSizeAllowed(width, height))
        return fail(error, QStringLiteral("GIF strip size out of range"));
    if (qint64(layout.frames.size()) * layout.screen.width() * layout.screen.height() > kMaxComposedPixels)
        return fail(error, QStringLiteral("GIF has too many frames for its screen size"));

    QBuffer buffer;
    buffer.setData(gif);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    reader.setAutoDetectImageFormat(false);

    QImage strip(int(width), int(height), QImage::Format_RGB32);
    if (strip.isNull())
        return fail(error, QStringLiteral("Out of memory for the GIF strip"));
    strip.fill(Qt::white);
    QPainter painter(&strip);
    int y = 0;
    int drawn = 0;
    for (const QRect& frame : layout.frames) {
        QImage composed;
        if (!reader.read(&composed) || composed.isNull())
            break;
        // The part of the frame's rectangle that lies on the screen, at its place in the strip.
        const QRect visible = frame.intersected(composed.rect());
        if (!visible.isEmpty())
            painter.drawImage(QPoint(visible.x() - frame.x(), y + visible.y() - frame.y()), composed, visible);
        y += frame.height();
        ++drawn;
    }
    painter.end();
    if (drawn == 0)
        return fail(error, QStringLiteral("GIF frames cannot be decoded: %1").arg(reader.errorString()));
    // A file cut short gives the frames that could be read.
    if (drawn < layout.frames.size())
        return strip.copy(0, 0, strip.width(), y);
    return strip;
}

} // namespace telvaris
