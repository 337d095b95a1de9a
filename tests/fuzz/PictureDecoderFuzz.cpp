// Our own picture readers on arbitrary bytes: PCX and DCX, program icons, the BMP header,
// GIF frame strips and icons. The first byte picks the reader. Whatever decodes stays within
// the picture limits and makes a thumbnail that reads back as a 50 x 50, 15-bit BMP.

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
    static const char* const extensions[] = {".PCX", ".DCX", ".EXE", ".BMP", ".GIF", ".ICO"};
    const char* extension = extensions[data[0] % std::size(extensions)];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const DecodedPicture picture = decodePicture({bytes, QString::fromLatin1(extension), {640, 640}});
    if (picture.image.isNull())
        return 0;
    if (!pictureSizeAllowed(picture.image.width(), picture.image.height()))
        std::abort();
    const DecodedPicture thumbnail = decodePicture({makeThumbnailBmp(picture.image), QStringLiteral(".BMP"), {}});
    if (thumbnail.image.size() != QSize(kThumbnailSide, kThumbnailSide) || thumbnail.colorDepth != 15)
        std::abort();
    return 0;
}
