// Our own picture readers on arbitrary bytes: PCX and DCX, program icons, the BMP header,
// GIF frame strips, icons, plain netpbm files and the EXIF orientation of JPEGs (read from
// every input, whatever the reader). The first byte picks the reader. Whatever decodes stays within
// the picture limits and makes a thumbnail that reads back as a 50 x 50, 16-bit BMP.

#include "codecs/ExifOrientation.h"
#include "codecs/PictureDecoder.h"
#include "codecs/PictureLimits.h"
#include "codecs/Thumbnail.h"

#include <QGuiApplication>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace telvaris;
    if (size < 1)
        return 0;
    static const char* const extensions[] = {".PCX", ".DCX", ".EXE", ".BMP", ".GIF", ".ICO", ".PBM", ".JPG"};
    const char* extension = extensions[data[0] % std::size(extensions)];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const int orientation = jpegExifOrientation(bytes);
    if (orientation < 1 || orientation > 8)
        std::abort();

    const DecodedPicture picture = decodePicture({bytes, QString::fromLatin1(extension), {640, 640}});
    if (picture.image.isNull())
        return 0;
    if (!pictureSizeAllowed(picture.image.width(), picture.image.height()))
        std::abort();
    const DecodedPicture thumbnail = decodePicture({makeThumbnailBmp(picture.image), QStringLiteral(".BMP"), {}});
    if (thumbnail.image.size() != QSize(kThumbnailSide, kThumbnailSide) || thumbnail.colorDepth != 16)
        std::abort();
    return 0;
}
