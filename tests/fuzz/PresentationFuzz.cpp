// The compound-file reader and the picture scan on arbitrary bytes: no crash, no endless
// loop, and every picture found lies inside the stream it was found in, in stream order.

#include "PresentationPictures.h"

#include <cstdlib>

namespace {

void scanPictures(const QByteArray& stream)
{
    using namespace telvaris;
    qint64 previousEnd = 1;
    ExtractEmbeddedPictures(stream, [&](const EmbeddedPicture& picture, int) -> std::optional<QImage> {
        if (picture.position < previousEnd || picture.length <= 0
            || picture.position - 1 + picture.length > stream.size()
            || picture.bytes != stream.mid(picture.position - 1, picture.length))
            std::abort();
        previousEnd = picture.position + picture.length;
        return std::nullopt;
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The bytes as a document, then as a "Pictures" stream themselves.
    if (const auto stream = telvaris::ReadPicturesStreamFromBytes(bytes))
        scanPictures(stream.value());
    scanPictures(bytes);
    return 0;
}
