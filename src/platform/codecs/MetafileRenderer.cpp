#include "MetafileRenderer.h"

#include "ByteReader.h"
#include "PictureLimits.h"

#include <QGuiApplication>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QSvgRenderer>

#include <libwmf/api.h>
#include <libwmf/svg.h>

#include <emf2svg.h>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace telvaris {

namespace {

constexpr quint32 kPlaceableKey = 0x9AC6CDD7;
constexpr quint32 kEmfSignature = 0x464D4520; // " EMF"
constexpr double kDotsPerInch = 96;

// Neither library promises to be reentrant.
QMutex& libraryLock()
{
    static QMutex lock;
    return lock;
}

int toPixels(double length, double unitsPerInch) { return int(std::lround(std::abs(length) * kDotsPerInch / unitsPerInch)); }

struct Svg {
    QByteArray text;
    QSize nominalSize;
    QString error;
};

// libwmf's SVG needs three mends before an SVG reader draws it as Windows would. It copies
// the metafile's texts byte for byte, in the metafile's 8-bit code page and with "<" and "&"
// as they are, which no XML reader takes; the rest is plain ASCII, so all of it is read in
// that code page and the texts escaped. Its polylines say no fill, which SVG reads as black
// (LibreOffice draws outlines as polylines). And a pen of width 0, LibreOffice's usual
// hairline, is one device pixel in a metafile, but a width near 0 in the SVG.
QByteArray wmfSvgForQt(const QByteArray& svg)
{
    QStringDecoder windows1252("windows-1252");
    auto decode = [&windows1252](QByteArrayView bytes) -> QString {
        return windows1252.isValid() ? windows1252.decode(bytes) : QString::fromLatin1(bytes);
    };
    QString text;
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = svg.indexOf("<text", from);
        const qsizetype tagEnd = start < 0 ? -1 : svg.indexOf('>', start);
        const qsizetype end = tagEnd < 0 ? -1 : svg.indexOf("</text>", tagEnd);
        if (end < 0)
            break;
        text += decode(QByteArrayView(svg).sliced(from, tagEnd + 1 - from));
        text += decode(QByteArrayView(svg).sliced(tagEnd + 1, end - tagEnd - 1)).toHtmlEscaped();
        from = end;
    }
    text += decode(QByteArrayView(svg).sliced(from));

    text.replace(QLatin1String("<polyline "), QLatin1String("<polyline fill=\"none\" "));
    static const QRegularExpression thinPen(QStringLiteral("stroke-width:\\s*0*\\.[0-9]*"));
    text.replace(thinPen, QStringLiteral("stroke-width:1"));
    return text.toUtf8();
}

Svg wmfToSvg(const QByteArray& bytes)
{
    Svg svg;
    ByteReader reader(bytes);
    // Without a placeable header the drawing's own extent becomes the picture.
    std::optional<wmfD_Rect> frame;
    if (reader.u32(0) == kPlaceableKey) {
        const int inch = reader.u16(14);
        if (reader.failed() || inch == 0) {
            svg.error = QStringLiteral("WMF header cut short or without units");
            return svg;
        }
        svg.nominalSize = QSize(toPixels(reader.s16(10) - reader.s16(6), inch), toPixels(reader.s16(12) - reader.s16(8), inch));
        // libwmf works in points from the frame's corner.
        frame = {{0, 0}, {float(std::abs(reader.s16(10) - reader.s16(6)) * 72.0 / inch),
                          float(std::abs(reader.s16(12) - reader.s16(8)) * 72.0 / inch)}};
    }

    QMutexLocker locker(&libraryLock());
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    wmfAPI* api = nullptr;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api)
            wmf_api_destroy(api);
        svg.error = QStringLiteral("libwmf cannot start");
        return svg;
    }
    QByteArray copy = bytes; // libwmf wants a writable buffer
    wmfD_Rect bounds{};
    wmf_error_t status = wmf_mem_open(api, reinterpret_cast<unsigned char*>(copy.data()), long(copy.size()));
    if (status == wmf_E_None)
        status = wmf_scan(api, 0, &bounds);
    if (frame)
        bounds = *frame;
    unsigned int width = 0, height = 0;
    if (status == wmf_E_None)
        status = wmf_display_size(api, &width, &height, kDotsPerInch, kDotsPerInch);
    if (status == wmf_E_None && !svg.nominalSize.isValid())
        svg.nominalSize = QSize(int(width), int(height));
    if (status == wmf_E_None) {
        wmf_svg_t* device = WMF_SVG_GetData(api);
        device->out = wmf_stream_create(api, nullptr);
        device->Description = const_cast<char*>("Telvaris");
        device->bbox = bounds;
        device->width = width;
        device->height = height;
        device->flags |= WMF_SVG_INLINE_IMAGES;
        status = wmf_play(api, 0, &bounds);
        char* text = nullptr;
        unsigned long length = 0;
        wmf_stream_destroy(api, device->out, &text, &length);
        if (status == wmf_E_None && text)
            svg.text = wmfSvgForQt(QByteArray(text, qsizetype(length)));
    }
    wmf_mem_close(api);
    wmf_api_destroy(api);
    if (svg.text.isEmpty())
        svg.error = QStringLiteral("libwmf cannot read the metafile (error %1)").arg(int(status));
    return svg;
}

Svg emfToSvg(const QByteArray& bytes)
{
    Svg svg;
    ByteReader reader(bytes);
    if (reader.u32(0) != 1 || reader.u32(40) != kEmfSignature) {
        svg.error = QStringLiteral("Not an EMF metafile");
        return svg;
    }
    // The frame is in hundredths of a millimetre.
    const double frameWidth = double(reader.s32(32)) - reader.s32(24);
    const double frameHeight = double(reader.s32(36)) - reader.s32(28);
    svg.nominalSize = QSize(toPixels(frameWidth, 2540), toPixels(frameHeight, 2540));

    QMutexLocker locker(&libraryLock());
    generatorOptions options{};
    // With a namespace prefix the library leaves it off some closing tags (LibreOffice's
    // clip paths), which makes the whole SVG unreadable; unprefixed tags always match.
    options.nameSpace = nullptr;
    options.svgDelimiter = true;
    options.emfplus = true;
    QByteArray copy = bytes;
    char* text = nullptr;
    size_t length = 0;
    const int ok = emf2svg(copy.data(), size_t(copy.size()), &text, &length, &options);
    if (ok && text)
        svg.text = QByteArray(text, qsizetype(length));
    std::free(text);
    if (svg.text.isEmpty())
        svg.error = QStringLiteral("libemf2svg cannot read the metafile");
    return svg;
}

} // namespace

MetafilePicture renderMetafile(const QByteArray& bytes, MetafileKind kind, int scale)
{
    MetafilePicture picture;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        picture.error = QStringLiteral("Metafiles are drawn only inside a QGuiApplication");
        return picture;
    }
    const Svg svg = kind == MetafileKind::Wmf ? wmfToSvg(bytes) : emfToSvg(bytes);
    picture.nominalSize = svg.nominalSize;
    if (!svg.error.isEmpty()) {
        picture.error = svg.error;
        return picture;
    }
    const qint64 width = qint64(svg.nominalSize.width()) * scale;
    const qint64 height = qint64(svg.nominalSize.height()) * scale;
    if (!pictureSizeAllowed(width, height)) {
        picture.error = QStringLiteral("Metafile size %1 x %2 out of range").arg(width).arg(height);
        return picture;
    }
    QSvgRenderer renderer(svg.text);
    if (!renderer.isValid()) {
        picture.error = QStringLiteral("The metafile's drawing cannot be rendered");
        return picture;
    }
    QImage image(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull()) {
        picture.error = QStringLiteral("Out of memory for the metafile picture");
        return picture;
    }
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, double(width), double(height)));
    painter.end();
    picture.image = std::move(image);
    return picture;
}

} // namespace telvaris
