/*
 * Carries out picture edits on the catalogue's current photo and writes them back to its file.
 * ApplyImageOperation reads the original file, decodes it and applies one transform on 32-bit
 * pixels. It re-encodes the result in the file's own format: JPEG goes through the project encoder
 * and keeps the original's Exif segment with its orientation reset. The file is then replaced
 * through a save-and-rename, and the original bytes are pushed on a bounded undo store tied to one
 * photo UID. rebuildStoredPictures then refreshes the stored picture, the thumbnail blob and the
 * row's sizes, and Undo writes back the newest saved version and rebuilds from it the same way.
 */
#include "ImageOperations.h"

#include "Catalogue.h"
#include "CatalogueLayouts.h"
#include "PictureStore.h"
#include "Translator.h"
#include "codecs/JpegEncoder.h"
#include "codecs/LargePicture.h"
#include "codecs/PictureDecoder.h"
#include "codecs/PictureLimits.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <numbers>

namespace telvaris {

namespace {

// The transforms work on 32-bit pixels, keeping alpha where there is some.
void makeWorkFormat(QImage& picture)
{
    // Alpha decides the target format. An ARGB picture stays ARGB (not premultiplied), and others
    // become RGB32 with opaque alpha, so every later loop can treat a scan line as an array of
    // QRgb.
    const QImage::Format wanted = picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (picture.format() != wanted)
        picture.convertTo(wanted);
}

// Hue, saturation and lightness, each in 0..1; hue is a fraction of the colour circle.
struct Hsl {
    double h, s, l;
};

Hsl toHsl(QRgb pixel)
{
    const double r = qRed(pixel) / 255.0, g = qGreen(pixel) / 255.0, b = qBlue(pixel) / 255.0;
    const double high = std::max({r, g, b}), low = std::min({r, g, b});
    // Lightness is the mean of the highest and lowest channel, so pure red (1,0,0) gives 0.5.
    Hsl hsl{0, 0, (high + low) / 2};
    const double d = high - low;
    // Grey pixels, with all channels equal, keep hue and saturation at 0.
    if (d <= 0)
        return hsl;
    hsl.s = hsl.l > 0.5 ? d / (2 - high - low) : d / (high + low);
    // Hue is computed in sixths of the circle before the division by 6. When red is highest and
    // blue exceeds green, it wraps by 6: (1,0,0.5) gives -0.5+6 = 5.5, so h ≈ 0.917.
    if (high == r)
        hsl.h = (g - b) / d + (g < b ? 6 : 0);
    else if (high == g)
        hsl.h = (b - r) / d + 2;
    else
        hsl.h = (r - g) / d + 4;
    hsl.h /= 6;
    return hsl;
}

// Wraps t into 0..1, then ramps from p up to q over the first sixth, holds q up to one half, and
// falls back to p by two thirds.
double hueToChannel(double p, double q, double t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

QRgb fromHsl(const Hsl& hsl, int alpha)
{
    // Each channel is rounded to the nearest 0..255 value and clamped, so rounding slightly past
    // 1.0 cannot overflow.
    const auto channel = [](double value) { return std::clamp(int(std::lround(value * 255)), 0, 255); };
    if (hsl.s <= 0) {
        const int grey = channel(hsl.l);
        return qRgba(grey, grey, grey, alpha);
    }
    // q and p become the highest and lowest channel values: for l=0.5 and s=1 they give q=1 and
    // p=0, which reproduces pure colours.
    const double q = hsl.l < 0.5 ? hsl.l * (1 + hsl.s) : hsl.l + hsl.s - hsl.l * hsl.s;
    const double p = 2 * hsl.l - q;
    // Red, green and blue are sampled a third of the circle apart.
    return qRgba(channel(hueToChannel(p, q, hsl.h + 1.0 / 3)), channel(hueToChannel(p, q, hsl.h)),
                 channel(hueToChannel(p, q, hsl.h - 1.0 / 3)), alpha);
}

// Applies `newLightness` (old lightness to new) to every pixel, keeping hue and saturation.
template <typename Change>
void changeLightness(QImage& picture, Change newLightness)
{
    makeWorkFormat(picture);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            Hsl hsl = toHsl(line[x]);
            // The new lightness is clamped, so brightness steps saturate at black or white instead
            // of leaving 0..1.
            hsl.l = std::clamp(newLightness(hsl.l), 0.0, 1.0);
            line[x] = fromHsl(hsl, qAlpha(line[x]));
        }
    }
}

QString upperExtension(const QString& extension)
{
    QString upper = extension.toUpper();
    // "jpg" and ".jpg" both become ".JPG", the form the format table matches.
    if (!upper.startsWith(u'.'))
        upper.prepend(u'.');
    return upper;
}

// Qt's writer for an extension; "jpeg" is written by our own encoder.
QByteArray writerFormat(const QString& extension)
{
    // The table is matched through upperExtension. Any other extension yields an empty format,
    // which the callers treat as not writable.
    static const QList<std::pair<QStringList, QByteArray>> formats = {
        {{".JPG", ".JPEG", ".JPE", ".JFIF"}, "jpeg"},
        {{".PNG"}, "png"},
        {{".BMP"}, "bmp"},
        {{".TIF", ".TIFF"}, "tiff"},
        {{".PPM"}, "ppm"},
        {{".PGM"}, "pgm"},
        {{".PBM"}, "pbm"},
        {{".ICO"}, "ico"},
    };
    const QString upper = upperExtension(extension);
    for (const auto& [extensions, format] : formats)
        if (extensions.contains(upper))
            return format;
    return {};
}

quint16 readUnsigned16(const uchar* at, bool bigEndian)
{
    // The byte order is chosen per call: JPEG segment lengths are big-endian, while the TIFF data
    // inside Exif uses the order its own header names.
    return bigEndian ? quint16(at[0] << 8 | at[1]) : quint16(at[1] << 8 | at[0]);
}

quint32 readUnsigned32(const uchar* at, bool bigEndian)
{
    return bigEndian ? quint32(at[0]) << 24 | quint32(at[1]) << 16 | quint32(at[2]) << 8 | at[3]
                     : quint32(at[3]) << 24 | quint32(at[2]) << 16 | quint32(at[1]) << 8 | at[0];
}

// The whole APP1 "Exif" segment (marker included) of a JPEG, or empty.
QByteArray exifSegment(const QByteArray& jpeg)
{
    const auto* bytes = reinterpret_cast<const uchar*>(jpeg.constData());
    const qsizetype size = jpeg.size();
    // Anything that does not begin with the JPEG start marker, including originals in other
    // formats, yields no segment.
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return {};
    qsizetype at = 2;
    // Walks the marker segments one by one. Each length counts its own two bytes but not the
    // marker, hence the step of 2 + length.
    while (at + 4 <= size && bytes[at] == 0xFF) {
        const uchar marker = bytes[at + 1];
        if (marker == 0xDA || (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC))
            break; // the picture data starts: no metadata after this
        const qsizetype length = readUnsigned16(bytes + at + 2, true);
        // A length below 2, or one running past the end, stops the walk instead of reading beyond
        // the data.
        if (length < 2 || at + 2 + length > size)
            break;
        // The segment needs at least 8 length bytes: 2 for the length itself plus the 6-byte
        // identifier compared here.
        if (marker == 0xE1 && length >= 8 && std::memcmp(bytes + at + 4, "Exif\0\0", 6) == 0)
            return jpeg.mid(at, 2 + length);
        at += 2 + length;
    }
    return {};
}

// Sets the orientation tag of IFD0 to 1 inside an APP1 "Exif" segment, when it is there.
void resetOrientation(QByteArray& segment)
{
    auto* bytes = reinterpret_cast<uchar*>(segment.data());
    const qsizetype tiff = 10; // marker, length, "Exif\0\0"
    // size counts only the TIFF part, which needs at least 8 bytes for the byte order, the magic
    // number and the first IFD offset.
    const qsizetype size = segment.size() - tiff;
    if (size < 8)
        return;
    uchar* header = bytes + tiff;
    const bool bigEndian = header[0] == 'M' && header[1] == 'M';
    if (!bigEndian && !(header[0] == 'I' && header[1] == 'I'))
        return;
    // ifd is an offset from the TIFF header, and it must leave room for the two-byte entry count.
    const quint32 ifd = readUnsigned32(header + 4, bigEndian);
    if (ifd > quint32(size) - 2)
        return;
    const quint16 entries = readUnsigned16(header + ifd, bigEndian);
    for (quint32 i = 0; i < entries; ++i) {
        // Entries are 12 bytes each after the count. The 64-bit arithmetic keeps a large count or
        // offset from wrapping the bound check.
        const quint64 entry = quint64(ifd) + 2 + 12ull * i;
        if (entry + 12 > quint64(size))
            return;
        uchar* at = header + entry;
        // Only an entry with tag 0x0112 and type 3 is changed. Its value is the first two bytes of
        // the value field at offset 8, written as 1 in the segment's own byte order.
        if (readUnsigned16(at, bigEndian) == 0x0112 && readUnsigned16(at + 2, bigEndian) == 3) {
            at[8] = bigEndian ? 0 : 1;
            at[9] = bigEndian ? 1 : 0;
            return;
        }
    }
}

// `jpeg` with `segment` placed after its start marker and its JFIF header. In place: the
// encoder's buffer has room to spare, and a camera photo's new copy would be megabytes.
QByteArray withSegment(QByteArray jpeg, const QByteArray& segment)
{
    qsizetype at = 2;
    const auto* bytes = reinterpret_cast<const uchar*>(jpeg.constData());
    // When an APP0 segment directly follows the start marker, the Exif segment goes after it;
    // otherwise it goes straight after the start marker. min() keeps an oversized length from
    // pointing past the end.
    if (jpeg.size() >= 6 && bytes[2] == 0xFF && bytes[3] == 0xE0)
        at = std::min<qsizetype>(jpeg.size(), 4 + readUnsigned16(bytes + 4, true));
    jpeg.insert(at, segment);
    return jpeg;
}

// `picture` (32 bits a pixel) turned a quarter, clockwise or not, with its metadata. Square
// tiles keep the reads and the writes within a few cache lines; the new picture comes from
// memory for large pictures, whose first touch is the dearest part of a camera photo's turn.
QImage quarterTurn(const QImage& picture, bool clockwise)
{
    const int width = picture.width();
    const int height = picture.height();
    // Width and height swap. A null result makes RotatePicture return false and leave the picture
    // untouched.
    QImage turned = newLargePicture(QSize(height, width), picture.format());
    if (turned.isNull())
        return turned;
    const uchar* const in = picture.constBits();
    const qsizetype inLine = picture.bytesPerLine();
    uchar* const out = turned.bits();
    const qsizetype outLine = turned.bytesPerLine();
    // A 64 x 64 tile of 4-byte pixels is 16 KB read plus 16 KB written.
    constexpr int Tile = 64;
    for (int top = 0; top < height; top += Tile) {
        const int bottom = std::min(top + Tile, height);
        for (int left = 0; left < width; left += Tile) {
            const int right = std::min(left + Tile, width);
            // Source column x becomes row x (clockwise: its bottom pixel first), or row
            // width - 1 - x read top down.
            for (int x = left; x < right; ++x) {
                // For example, with width 3, height 2 and a clockwise turn, source pixel (0,0)
                // lands in row 0 at column height-1-0 = 1. The top-left pixel therefore ends up
                // top-right.
                auto* row = reinterpret_cast<quint32*>(out + (clockwise ? x : width - 1 - x) * outLine);
                const uchar* column = in + top * inLine + qsizetype(x) * 4;
                for (int y = top; y < bottom; ++y, column += inLine)
                    row[clockwise ? height - 1 - y : y] = *reinterpret_cast<const quint32*>(column);
            }
        }
    }
    turned.setDotsPerMeterX(picture.dotsPerMeterX());
    turned.setDotsPerMeterY(picture.dotsPerMeterY());
    turned.setDevicePixelRatio(picture.devicePixelRatio());
    turned.setColorSpace(picture.colorSpace());
    for (const QString& key : picture.textKeys())
        turned.setText(key, picture.text(key));
    return turned;
}

} // namespace

// ---- Transforms ----

void InvertPicture(QImage& picture)
{
    makeWorkFormat(picture);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = (line[x] & 0xFF000000u) | (~line[x] & 0x00FFFFFFu);
    }
}

void ChangeBrightness(QImage& picture, int percent)
{
    // A percent becomes a lightness offset: 25 adds 0.25, so a mid-grey at 0.5 becomes 0.75.
    const double step = std::clamp(percent, -100, 100) / 100.0;
    changeLightness(picture, [step](double l) { return l + step; });
}

void ChangeContrast(QImage& picture, ContrastChange change, int factor)
{
    // A factor of 0..100 maps to a strength of 0..20, and Decrease negates it.
    double s = std::clamp(factor, 0, 100) / 5.0;
    if (change == ContrastChange::Decrease)
        s = -s;
    changeLightness(picture, [s](double l) {
        // The curve is an S-shape through (0,0), (0.5,0.5) and (1,1), and the lightness moves
        // toward it by s/2 of the gap. With s=2 (factor 10) and l=0.25, the curve is
        // (sin(-π/4)+1)/2 ≈ 0.146, so l becomes 0.25 + 2·(0.146-0.25)/2 ≈ 0.146. At higher
        // strengths the result overshoots and is clamped by changeLightness.
        const double curve = (std::sin((l - 0.5) * std::numbers::pi) + 1) / 2;
        return l + s * (curve - l) / 2;
    });
}

bool RotatePicture(QImage& picture, int degrees)
{
    // Any other angle returns false before the picture is converted.
    if (degrees != 90 && degrees != -90 && degrees != 180)
        return false;
    makeWorkFormat(picture);
    if (degrees == 180) {
        // Half a turn is both mirrors, done in place without a new buffer.
        picture.mirror(true, true);
        return true;
    }
    // 90 turns clockwise and -90 counter-clockwise.
    QImage turned = quarterTurn(picture, degrees == 90);
    if (turned.isNull())
        return false;
    picture = std::move(turned);
    return true;
}

bool ShearPicture(QImage& picture, ShearAxis axis, double degrees)
{
    // At ±90 degrees the tangent has no finite value, so such angles, infinities and NaN are
    // refused before any size is computed.
    if (!std::isfinite(degrees) || std::abs(degrees) >= 90)
        return false;
    const double slope = std::tan(degrees * std::numbers::pi / 180);
    const bool horizontal = axis == ShearAxis::Horizontal;
    const int w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0)
        return false;
    // The shift grows along the other side: rows for a horizontal shear, columns for a vertical one.
    const int along = horizontal ? h : w;
    // For example, 30 degrees over 101 rows gives tan 30° × 100 ≈ 57.7, so 58 extra columns.
    const double growth = std::abs(slope) * (along - 1);
    // The growth is checked while it is still a double, before lround and the int conversion.
    if (growth > kMaxPictureSide)
        return false;
    const int extra = int(std::lround(growth));
    const int width = horizontal ? w + extra : w;
    const int height = horizontal ? h : h + extra;
    if (!pictureSizeAllowed(width, height))
        return false;
    makeWorkFormat(picture);
    QImage sheared(width, height, picture.format());
    if (sheared.isNull())
        return false;
    // Uncovered corners are transparent when the picture has alpha and white otherwise.
    sheared.fill(picture.hasAlphaChannel() ? qRgba(0, 0, 0, 0) : qRgb(255, 255, 255));
    // A positive angle keeps the last row (or column) in place and moves the first furthest.
    const auto shift = [&](int index) {
        // With a positive slope of 0.5 over 5 rows, row 0 shifts by 2 and row 4 stays put. A slope
        // of -0.5 keeps row 0 and shifts row 4 by 2. The largest shift equals extra.
        return int(std::lround(slope >= 0 ? slope * (along - 1 - index) : -slope * index));
    };
    for (int y = 0; y < h; ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        if (horizontal) {
            // Each source row is copied whole into its shifted place. The shift never exceeds
            // extra, so the row fits in the wider line.
            auto* to = reinterpret_cast<QRgb*>(sheared.scanLine(y)) + shift(y);
            std::copy(from, from + w, to);
        } else {
            // For a vertical shear, column x moves down by shift(x). It is written pixel by pixel
            // because a column is not contiguous in memory.
            for (int x = 0; x < w; ++x)
                reinterpret_cast<QRgb*>(sheared.scanLine(y + shift(x)))[x] = from[x];
        }
    }
    picture = std::move(sheared);
    return true;
}

void FlipPictureHorizontal(QImage& picture)
{
    makeWorkFormat(picture);
    picture.mirror(true, false);
}

void FlipPictureVertical(QImage& picture)
{
    makeWorkFormat(picture);
    picture.mirror(false, true);
}

bool TransformPicture(QImage& picture, ImageOperation operation, const OperationParameters& parameters)
{
    switch (operation) {
    case ImageOperation::RotateLeft: return RotatePicture(picture, -90);
    case ImageOperation::RotateRight: return RotatePicture(picture, 90);
    case ImageOperation::Rotate180: return RotatePicture(picture, 180);
    case ImageOperation::Invert: InvertPicture(picture); return true;
    case ImageOperation::MirrorVertical: FlipPictureVertical(picture); return true;
    case ImageOperation::MirrorHorizontal: FlipPictureHorizontal(picture); return true;
    case ImageOperation::BrightnessIncrease: ChangeBrightness(picture, parameters.brightnessStep); return true;
    case ImageOperation::BrightnessDecrease:
        // Negated after the limit, so that a step of -150 decreases by 100 rather than overflowing.
        ChangeBrightness(picture, -std::clamp(parameters.brightnessStep, -100, 100));
        return true;
    case ImageOperation::ContrastIncrease:
        ChangeContrast(picture, ContrastChange::Increase, parameters.contrastFactor);
        return true;
    case ImageOperation::ContrastDecrease:
        ChangeContrast(picture, ContrastChange::Decrease, parameters.contrastFactor);
        return true;
    case ImageOperation::ShearHorizontal: return ShearPicture(picture, ShearAxis::Horizontal, parameters.shearAngle);
    case ImageOperation::ShearVertical: return ShearPicture(picture, ShearAxis::Vertical, parameters.shearAngle);
    // Undo is handled by ApplyImageOperation before any transform, so here it leaves the picture
    // as it is.
    case ImageOperation::Undo: return true;
    }
    // This is reached only for a value outside the enumeration.
    return false;
}

// ---- Undo store ----

void ImageUndoStore::belongTo(const QString& uid)
{
    // Switching photos drops every saved version, so undo only ever restores the photo the store
    // belongs to.
    m_versions.clear();
    m_photoUid = uid;
}

void ImageUndoStore::push(QByteArray version)
{
    // At Capacity the oldest version is dropped, so only the last Capacity edits can be undone.
    if (m_versions.size() >= size_t(Capacity))
        m_versions.pop_front();
    m_versions.push_back(std::move(version));
}

// ---- Files ----

bool canWritePictureFormat(const QString& extension)
{
    const QByteArray format = writerFormat(extension);
    // JPEG is always writable through the project encoder. Other formats need a Qt image writer
    // for that format to be available at run time.
    return format == "jpeg" || (!format.isEmpty() && QImageWriter::supportedImageFormats().contains(format));
}

QByteArray encodePictureFile(const QImage& picture, const QString& extension, const QByteArray& originalBytes)
{
    const QByteArray format = writerFormat(extension);
    if (format.isEmpty() || picture.isNull())
        return {};
    if (format == "jpeg") {
        // The picture is encoded at quality 92. When the encoder fails or the original has no Exif
        // segment, the plain encoding is returned, possibly empty.
        QByteArray jpeg = encodeBaselineJpeg(picture, 92);
        QByteArray exif = exifSegment(originalBytes);
        if (jpeg.isEmpty() || exif.isEmpty())
            return jpeg;
        // Only the copied segment changes; the original bytes, which are kept for undo, keep their
        // tag.
        resetOrientation(exif);
        return withSegment(std::move(jpeg), exif);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Encoding goes into memory first, so the file is touched only after encoding has succeeded.
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(picture))
        return {};
    return bytes;
}

Status ReplaceFileContents(const QString& path, const QByteArray& bytes)
{
    const QFileInfo existing(path);
    // The permission bits too: the owner's "read-only" holds even where the system would let
    // us write (as the superuser does).
    constexpr auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (existing.exists() && (!existing.isWritable() || !(existing.permissions() & writeBits)))
        return Status::error(Status::Code::Failed, TranslateText(QStringLiteral("The file is read-only: ")) + path);
    // QSaveFile writes to a temporary file and renames it over the target on commit(), so a failed
    // write leaves the old file as it was.
    QSaveFile file(path);
    // Unbuffered: commit() would flush a buffer without looking at the result.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Status::error(Status::Code::Failed, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        // After cancelWriting, commit() cannot happen, and the temporary file is discarded when
        // the QSaveFile goes out of scope.
        file.cancelWriting();
        return Status::error(Status::Code::Failed, reason);
    }
    if (!file.commit())
        return Status::error(Status::Code::Failed, file.errorString());
    return Status::ok();
}

Status SaveDatabaseImageToFile(const QImage& reduced, const QString& path)
{
    if (reduced.isNull())
        return Status::error(Status::Code::Failed, TranslateText(QStringLiteral("The photo has no picture to save.")));
    // Only .ICO and .BMP keep their own format. Any other extension, even .PNG, gets JPEG bytes
    // under the given name.
    const QString extension = upperExtension(QFileInfo(path).suffix());
    QByteArray bytes;
    if (extension == QLatin1String(".ICO")) {
        // Stretched over the whole icon, as a 32 x 32 icon shows any picture.
        bytes = encodePictureFile(reduced.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                      .convertToFormat(QImage::Format_ARGB32),
                                  extension);
    } else if (extension == QLatin1String(".BMP")) {
        bytes = encodePictureFile(reduced, extension);
    } else {
        bytes = encodePictureFile(reduced, QStringLiteral(".JPG"));
    }
    if (bytes.isEmpty())
        return Status::error(Status::Code::Failed, TranslateText(QStringLiteral("The picture could not be encoded.")));
    return ReplaceFileContents(path, bytes);
}

// ---- ApplyImageOperation ----

bool ImageOperations::undoEnabledFor(const PhotoRow* photo) const
{
    // Undo is offered only for the photo the store belongs to, and only when at least one version
    // is saved.
    return photo && m_undo.UndoCount() > 0 && photo->UID == m_undo.UndoPhotoUID();
}

OperationOutcome ImageOperations::ApplyImageOperation(ImageOperation operation, const OperationParameters& parameters)
{
    const PhotoRow* current = m_catalogue.currentPhoto();
    if (!current)
        return {OperationOutcome::Kind::NoPhoto, {}, {}};
    // This is a copy, so the rebuild works from the row as it was when the operation began.
    const PhotoRow photo = *current;
    const QString file = photo.NameOriginal;
    using Kind = OperationOutcome::Kind;
    if (!QFileInfo(file).isFile())
        return {Kind::FileNotFound, file, {}};
    // A different photo clears the undo store before anything else, even if the operation then
    // fails.
    if (photo.UID != m_undo.UndoPhotoUID())
        m_undo.belongTo(photo.UID);
    const QString extension = upperExtension(QFileInfo(file).suffix());

    if (operation == ImageOperation::Undo) {
        if (m_undo.UndoCount() == 0)
            return {Kind::NoPhoto, file, {}};
        const QByteArray version = m_undo.newest();
        if (const Status written = ReplaceFileContents(file, version); !written)
            return {Kind::NotWritten, file, written.message()};
        // The version is dropped only after it has been written back, so a failed write keeps it
        // available for another try.
        m_undo.dropNewest();
        // An empty work picture makes the rebuild decode the restored bytes itself and take their
        // colour depth.
        return rebuildStoredPictures(photo, version, QImage());
    }

    QFile source(file);
    // The extension is checked before decoding, so no edit is made that could not be saved back in
    // the same format.
    if (!source.open(QIODevice::ReadOnly) || !canWritePictureFormat(extension))
        return {Kind::CannotOperate, file, {}};
    const QByteArray original = source.readAll();
    source.close();
    QImage work = decodePicture({original, extension, QSize()}).image;
    if (work.isNull() || !TransformPicture(work, operation, parameters))
        return {Kind::CannotOperate, file, {}};
    // For a JPEG result, the original bytes supply the Exif segment.
    const QByteArray changed = encodePictureFile(work, extension, original);
    if (changed.isEmpty())
        return {Kind::CannotOperate, file, {}};
    if (const Status written = ReplaceFileContents(file, changed); !written)
        return {Kind::NotWritten, file, written.message()};
    // The pushed version is the file as it was before this edit. It is pushed only after a
    // successful write, so a failed write adds nothing to undo.
    m_undo.push(original);
    return rebuildStoredPictures(photo, changed, work);
}

OperationOutcome ImageOperations::rebuildStoredPictures(const PhotoRow& photo, const QByteArray& fileBytes,
                                                        const QImage& work)
{
    const QString extension = upperExtension(QFileInfo(photo.NameOriginal).suffix());
    const PreparedPicture prepared = PreparePicture(fileBytes, extension, PlaceholderPicture(), work);
    using Kind = OperationOutcome::Kind;
    if (!prepared.decoded)
        return {Kind::NotStored, photo.NameOriginal, {}};
    // The stored picture is written before the row, so a failure here leaves the file changed but
    // the row as it was.
    if (const Status stored = PictureStore(m_catalogue.pictureStore()).write(photo.UID, prepared.storeBytes); !stored)
        return {Kind::NotStored, photo.NameOriginal, stored.message()};
    PhotoRow changed = photo;
    changed.Thumbnail = QStringLiteral("F");
    changed.Sizeinbytes = prepared.Sizeinbytes;
    changed.SizeThumbInBytes = 1;
    changed.Width = prepared.Width;
    changed.Height = prepared.Height;
    // The work picture carries no depth of its own; a decoded file does.
    if (work.isNull())
        changed.ColorDepth = prepared.ColorDepth;
    // The thumbnail first: the row's post repaints the views, which read it.
    if (const Status thumbnail = m_catalogue.photos().setBlob(photo.Ordem, photoThumbnailColumn, prepared.thumbnailBmp);
        !thumbnail)
        return {Kind::NotStored, photo.NameOriginal, thumbnail.message()};
    if (const Status posted = m_catalogue.photos().update(photo.Ordem, changed); !posted)
        return {Kind::NotStored, photo.NameOriginal, posted.message()};
    return {Kind::Done, photo.NameOriginal, {}};
}

} // namespace telvaris
