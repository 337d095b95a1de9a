/*
 * Chooses a decoder from the file's extension and returns a DecodedPicture holding the image, its
 * source size, a colour depth and an error. The colour depth is 1, 4, 15, 16, 24 or 32, or 0 for
 * palette, grey and other layouts. Declared sizes are checked against the picture limits before
 * pixels are decoded wherever a header can be read. Formats with their own readers (JPEG fast
 * path, PNG, PCX/DCX, plain PNM, GIF strips, metafiles, program icons) are called directly; the
 * other formats go through Qt's plugins by name, after a one-time raise of Qt's allocation limit.
 */
#include "PictureDecoder.h"

#include "ByteReader.h"
#include "ExifOrientation.h"
#include "GifToBitmapStrip.h"
#include "JpegDecoder.h"
#include "MetafileRenderer.h"
#include "PcxDecoder.h"
#include "PeIconReader.h"
#include "PictureLimits.h"
#include "PlainPnmDecoder.h"
#include "PngDecoder.h"
#include "DecoderLog.h"

#include <QBuffer>
#include <QImageReader>

#include <cstdlib>
#include <mutex>

namespace telvaris {

namespace {

// Qt refuses images above 256 MB by default; our own limit is 150 megapixels, up to 8 bytes
// each for pictures with 16-bit channels. Declared sizes are checked before this applies.
constexpr int kQtAllocationLimitMb = int(kMaxPicturePixels * 8 / (1024 * 1024)) + 1;

// Runs at most once per process, and is safe when several threads decode at the same time. It only
// ever raises the limit. A limit of 0 means Qt has no limit and is left alone.
void raiseQtAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < kQtAllocationLimitMb)
            QImageReader::setAllocationLimit(kQtAllocationLimitMb);
    });
}

DecodedPicture failure(const QString& why)
{
    DecodedPicture picture;
    picture.error = why;
    return picture;
}

// The source size is the decoded image's size. Callers that decode at a reduced size set
// sourceSize themselves.
DecodedPicture success(QImage image, int colorDepth)
{
    DecodedPicture picture;
    picture.sourceSize = image.size();
    picture.image = std::move(image);
    picture.colorDepth = colorDepth;
    return picture;
}

// Maps a Qt image format to the colour depth reported to callers. Indexed and grey formats count
// as 0.
int depthOfFormat(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return 1;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
    case QImage::Format_Alpha8: return 0;
    case QImage::Format_RGB555: return 15;
    case QImage::Format_RGB16: return 16;
    default: return image.hasAlphaChannel() ? 32 : 24;
    }
}

// Decodes with one of Qt's image plugins, never another one than `format`.
DecodedPicture decodeWithQt(const QByteArray& bytes, const char* format, bool turnByExif = true)
{
    // Must run before the reader is created, so the raised limit applies to this decode.
    raiseQtAllocationLimit();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    // With auto-transform on, Qt turns the image by its EXIF orientation while reading.
    reader.setAutoTransform(turnByExif);
    // Every plugin we use reads the size from the header; one that cannot is not given the pixels.
    const QSize declared = reader.size();
    // If the header gives no size, the pixels are never decoded.
    if (!declared.isValid())
        return failure(QStringLiteral("Cannot read the picture's size: %1").arg(reader.errorString()));
    if (!pictureSizeAllowed(declared))
        return failure(QStringLiteral("Picture size %1 x %2 out of range").arg(declared.width()).arg(declared.height()));
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return failure(QStringLiteral("Cannot decode the picture: %1").arg(reader.errorString()));
    // The decoded size is checked again, because it need not match the declared one.
    if (!pictureSizeAllowed(image.size()))
        return failure(QStringLiteral("Picture size out of range"));
    const int depth = depthOfFormat(image); // before the move: argument order is unspecified
    return success(std::move(image), depth);
}

DecodedPicture decodeBmp(const QByteArray& bytes)
{
    ByteReader reader(bytes);
    if (reader.u16(0) != 0x4D42)
        return failure(QStringLiteral("Not a BMP picture"));
    const quint32 headerSize = reader.u32(14);
    qint64 width = 0, height = 0;
    int bits = 0;
    quint32 compression = 0;
    // A 12-byte header stores unsigned 16-bit sizes and has no compression field. Longer headers
    // store signed 32-bit sizes, and a negative height means rows run top-down, hence the absolute
    // value.
    if (headerSize == 12) {
        width = reader.u16(18);
        height = reader.u16(20);
        bits = reader.u16(24);
    } else {
        width = reader.s32(18);
        height = std::abs(qint64(reader.s32(22)));
        bits = reader.u16(28);
        compression = reader.u32(30);
    }
    if (reader.failed())
        return failure(QStringLiteral("BMP header cut short"));
    if (!pictureSizeAllowed(width, height))
        return failure(QStringLiteral("BMP size %1 x %2 out of range").arg(width).arg(height));
    // Qt decodes the pixels; the header is read here only for its limits and its depth.
    DecodedPicture picture = decodeWithQt(bytes, "bmp");
    if (picture.image.isNull())
        return picture;
    switch (bits) {
    case 1:
    case 4:
    case 24:
    case 32: picture.colorDepth = bits; break;
    case 16: {
        // Bit fields follow a 40-byte header, or sit inside a longer one.
        constexpr quint32 kBitFields = 3;
        // The green mask is the second of the masks that start at byte 54, which is 14 bytes of
        // file header plus 40. Its value 0x07E0 marks a 5-6-5 layout, reported as 16; any other
        // 16-bit layout is reported as 15.
        const quint32 greenMask = compression == kBitFields ? reader.u32(14 + 40 + 4) : 0;
        picture.colorDepth = greenMask == 0x07E0 ? 16 : 15;
        break;
    }
    default: picture.colorDepth = 0;
    }
    return picture;
}

DecodedPicture decodePng(const QByteArray& bytes)
{
    ByteReader reader(bytes);
    // The size sits big-endian in the IHDR chunk, right after the signature.
    const qint64 width = qint64(reader.u8(16)) << 24 | reader.u8(17) << 16 | reader.u8(18) << 8 | reader.u8(19);
    const qint64 height = qint64(reader.u8(20)) << 24 | reader.u8(21) << 16 | reader.u8(22) << 8 | reader.u8(23);
    // The early size check applies only when IHDR is in place; otherwise decodePngImage makes the
    // decision.
    if (!reader.failed() && bytes.mid(12, 4) == "IHDR" && !pictureSizeAllowed(width, height))
        return failure(QStringLiteral("PNG size %1 x %2 out of range").arg(width).arg(height));
    QString error;
    QImage image = decodePngImage(bytes, &error);
    if (image.isNull())
        return failure(error);
    DecodedPicture picture = success(std::move(image), 0);
    // The bit depth and colour type follow the width and height in IHDR.
    const int bitDepth = reader.u8(24);
    const int colourType = reader.u8(25);
    switch (colourType) {
    case 0:
    // Grey or palette pictures report 1 or 4 bits as they are. For example, 8-bit palette data
    // reports 0. Colour types not listed keep 0.
    case 3: picture.colorDepth = bitDepth == 1 || bitDepth == 4 ? bitDepth : 0; break;
    case 2: picture.colorDepth = 24; break;
    case 4:
    case 6: picture.colorDepth = 32; break;
    default: break;
    }
    return picture;
}

DecodedPicture decodeJpegPicture(const DecodeRequest& request)
{
    JpegPicture jpeg = decodeJpeg(request.bytes, request.reducedBound);
    // A refused JPEG is not retried with Qt.
    if (jpeg.outcome == JpegPicture::Outcome::Refused)
        return failure(jpeg.error);
    if (jpeg.outcome == JpegPicture::Outcome::NotSupported) {
        // Qt's reader knows CMYK and a few layouts libturbojpeg declines.
        // Turned by our own reading of the orientation, as the fast path does.
        DecodedPicture picture = decodeWithQt(request.bytes, "jpeg", false);
        // The error joins both decoders' reasons.
        if (picture.image.isNull())
            return failure(jpeg.error + QStringLiteral("; ") + picture.error);
        // Qt was told not to turn the image, so the same EXIF orientation is applied here to both
        // the image and its source size.
        const int orientation = jpegExifOrientation(request.bytes);
        picture.image = orientedPicture(picture.image, orientation);
        picture.sourceSize = orientedSize(picture.sourceSize, orientation);
        picture.colorDepth = picture.image.format() == QImage::Format_Grayscale8 ? 0 : 24;
        return picture;
    }
    DecodedPicture picture;
    picture.image = std::move(jpeg.image);
    picture.sourceSize = jpeg.sourceSize;
    picture.colorDepth = jpeg.colorDepth;
    return picture;
}

DecodedPicture decodePcxPicture(const PcxPicture& pcx)
{
    if (pcx.image.isNull())
        return failure(pcx.error);
    const int depth = pcx.bitsPerPixel;
    // Layouts of 2, 3 or 8 bits per pixel are reported as 0.
    return success(pcx.image, depth == 1 || depth == 4 || depth == 24 || depth == 32 ? depth : 0);
}

DecodedPicture decodeEps(const DecodeRequest& request)
{
    // An embedded TIFF preview is tried first. If it fails to decode, the PostScript path below is
    // used instead.
    const QByteArray preview = epsTiffPreview(request.bytes);
    if (!preview.isEmpty()) {
        DecodedPicture picture = decodeWithQt(preview, "tiff");
        if (!picture.image.isNull())
            return picture;
    }
    const QByteArray postScript = epsPostScript(request.bytes);
    if (postScript.isEmpty())
        return failure(QStringLiteral("EPS without a TIFF preview or PostScript"));
    // renderPostScript is reached only when the request allows external programs.
    if (request.externalPrograms == ExternalPrograms::Forbidden)
        return failure(QStringLiteral("EPS without a TIFF preview"));
    EpsPicture eps = renderPostScript(postScript);
    if (eps.image.isNull())
        return failure(eps.error);
    return success(eps.image, depthOfFormat(eps.image));
}

DecodedPicture decodeMetafile(const QByteArray& bytes, MetafileKind kind)
{
    // Rendered at renderMetafile's default scale, so sourceSize is the enlarged bitmap's size, not
    // the metafile's nominal size.
    MetafilePicture metafile = renderMetafile(bytes, kind);
    if (metafile.image.isNull())
        return failure(metafile.error);
    DecodedPicture picture = success(std::move(metafile.image), 0);
    picture.isMetafile = true;
    return picture;
}

DecodedPicture decodeNetpbm(const QByteArray& bytes, const char* format)
{
    // Qt's reader wants separators between a plain bitmap's digits.
    if (!isPlainPnm(bytes))
        return decodeWithQt(bytes, format);
    QString error;
    // Plain PNM files, whose digits Qt cannot read, are decoded by decodePlainPnm.
    QImage image = decodePlainPnm(bytes, &error);
    if (image.isNull())
        return failure(error);
    return success(image, depthOfFormat(image));
}

DecodedPicture decodeGif(const QByteArray& bytes)
{
    // Office programs write GIFs whose first bytes say so; those are not taken as pictures.
    if (bytes.left(50).toUpper().contains("OFFICE"))
        return failure(QStringLiteral("GIF written by an office program"));
    // The GIF comes back as a single strip image and is reported with depth 0.
    QString error;
    QImage strip = GifToBitmapStrip(bytes, &error);
    if (strip.isNull())
        return failure(error);
    return success(std::move(strip), 0);
}

DecodedPicture decodeProgram(const QByteArray& bytes)
{
    QString error;
    QImage sheet = IconBitmapFromFile(bytes, &error);
    if (sheet.isNull())
        return failure(error);
    return success(std::move(sheet), 0);
}

} // namespace

DecodedPicture decodePicture(const DecodeRequest& request)
{
    // Runs before any decoder, so messages from the libraries used below reach
    // routeDecoderMessages' destination.
    routeDecoderMessages();
    if (request.bytes.isEmpty())
        return failure(QStringLiteral("Empty file"));
    // Extensions include the dot and are matched without regard to case. For example, ".jpeg"
    // matches ".JPEG". Only ".TIF" is recognised, not ".TIFF".
    const QString extension = request.extension.toUpper();
    const QByteArray& bytes = request.bytes;
    if (extension == u".BMP")
        return decodeBmp(bytes);
    if (extension == u".JPG" || extension == u".JPEG")
        return decodeJpegPicture(request);
    if (extension == u".PNG")
        return decodePng(bytes);
    if (extension == u".TIF")
        return decodeWithQt(bytes, "tiff");
    if (extension == u".PPM")
        return decodeNetpbm(bytes, "ppm");
    if (extension == u".PGM")
        return decodeNetpbm(bytes, "pgm");
    if (extension == u".PBM")
        return decodeNetpbm(bytes, "pbm");
    if (extension == u".ICO")
        return decodeWithQt(bytes, "ico");
    if (extension == u".PCX")
        return decodePcxPicture(decodePcx(bytes));
    if (extension == u".DCX")
        return decodePcxPicture(decodeDcx(bytes));
    if (extension == u".EPS")
        return decodeEps(request);
    if (extension == u".WMF")
        return decodeMetafile(bytes, MetafileKind::Wmf);
    if (extension == u".EMF")
        return decodeMetafile(bytes, MetafileKind::Emf);
    if (extension == u".GIF")
        return decodeGif(bytes);
    if (extension == u".EXE")
        return decodeProgram(bytes);
    // Presentations are refused here rather than passed to a decoder.
    if (extension == u".PPT" || extension == u".PPS")
        return failure(QStringLiteral("Presentation documents are read for their pictures elsewhere"));
    return failure(QStringLiteral("No decoder for the extension \"%1\"").arg(extension));
}

} // namespace telvaris
