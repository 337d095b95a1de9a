/*
 * Decodes PNG bytes with libpng. libpng is fed from the in-memory array through a read callback,
 * and its errors are caught with setjmp and longjmp. The reader and the error handler share one
 * Source, which carries the read position and the last libpng message; the jump target puts that
 * message into the returned error. Transforms turn every colour type into 8-bit four-channel
 * pixels in Qt's 32-bit layout, so rows are read straight into the image's scan lines.
 */
#include "PngDecoder.h"

#include "DecoderLog.h"
#include "PictureLimits.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace telvaris {

namespace {

struct Source {
    const QByteArray* bytes;
    qsizetype at = 0;
    QString error;
};

void readBytes(png_structp png, png_bytep out, png_size_t count)
{
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    // Reading past the end raises a libpng error, which ends in the jump back to decodePngImage. A
    // short file therefore never causes a read outside the array.
    if (count > png_size_t(source->bytes->size() - source->at))
        png_error(png, "file cut short");
    std::memcpy(out, source->bytes->constData() + source->at, count);
    source->at += qsizetype(count);
}

// libpng's error handler must not return, so png_longjmp leaves for the setjmp in decodePngImage.
void onError(png_structp png, png_const_charp message)
{
    auto* source = static_cast<Source*>(png_get_error_ptr(png));
    source->error = QString::fromUtf8(message);
    logDecoderMessage(QStringLiteral("libpng error: %1").arg(source->error));
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp message)
{
    logDecoderMessage(QStringLiteral("libpng warning: %1").arg(QString::fromUtf8(message)));
}

} // namespace

QImage decodePngImage(const QByteArray& bytes, QString* error)
{
    routeDecoderMessages();
    Source source{&bytes, 0, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(png ? &png : nullptr, nullptr, nullptr);
        *error = QStringLiteral("PNG decoder unavailable");
        return {};
    }
    // Everything that lives across the jump is made before it.
    QImage image;
    std::vector<png_bytep> rows;
    // Nonzero when onError jumps back. Any libpng call below can end here, including
    // png_read_image on a file cut short.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        *error = QStringLiteral("Cannot decode the PNG picture: %1").arg(source.error);
        return {};
    }
    png_set_read_fn(png, &source, readBytes);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Refused right after the header is read, before any transform is set or any pixel buffer
    // exists.
    if (!pictureSizeAllowed(width, height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        *error = QStringLiteral("PNG size %1 x %2 out of range").arg(width).arg(height);
        return {};
    }
    const int colourType = png_get_color_type(png, info);
    // Decided before png_set_expand turns tRNS into an alpha channel, so a palette or grey picture
    // with a transparent entry also becomes ARGB32.
    const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    // Every layout becomes 8-bit blue, green, red, alpha: Qt's 32-bit formats on little-endian machines.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // On little-endian machines Qt's 0xAARRGGBB words lie in memory as B, G, R, A, hence BGR order
    // with the filler after. Big-endian machines need A, R, G, B, hence swap_alpha and the filler
    // before.
    if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        png_set_bgr(png);
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    } else {
        png_set_swap_alpha(png);
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    }
    // Lets png_read_image deinterlace Adam7 by passing over the rows several times, which is why
    // all row pointers are handed over at once.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    image = QImage(int(width), int(height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // Checks that the transforms really give 4 bytes a pixel, matching the QImage scan line that
    // libpng will write into.
    if (image.isNull() || png_get_rowbytes(png, info) != png_size_t(width) * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        *error = QStringLiteral("Out of memory for the PNG picture");
        return {};
    }
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = image.scanLine(int(y));
    png_read_image(png, rows.data());
    // Reads the chunks after the image data, so a damaged end still jumps to the error path.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

} // namespace telvaris
