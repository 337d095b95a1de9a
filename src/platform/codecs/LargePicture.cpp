#include "LargePicture.h"

#include <QPixelFormat>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

#include <cstdint>
#include <new>

namespace telvaris {

namespace {

#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
constexpr qsizetype HugePage = qsizetype(2) << 20;
// Below this, the waste of rounding up to whole huge pages outweighs what they save.
constexpr qsizetype LargeBytes = 8 * HugePage;

struct Mapping {
    void* start;
    size_t length;
};

void unmap(void* info)
{
    const auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->start, mapping->length);
    delete mapping;
}
#endif

} // namespace

QImage newLargePicture(QSize size, QImage::Format format)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (size.width() > 0 && size.height() > 0 && depth > 0) {
        // Qt's own line length: whole 32-bit words.
        const qsizetype bytesPerLine = (qsizetype(size.width()) * depth + 31) / 32 * 4;
        qsizetype bytes = 0;
        if (!qMulOverflow(bytesPerLine, qsizetype(size.height()), &bytes) && bytes >= LargeBytes) {
            // One huge page more than needed, so that the pixels can start on a huge page.
            const size_t length = size_t((bytes + HugePage - 1) / HugePage * HugePage + HugePage);
            void* start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (start == MAP_FAILED)
                return {};
            auto* pixels = reinterpret_cast<uchar*>((reinterpret_cast<std::uintptr_t>(start) + HugePage - 1)
                                                    & ~std::uintptr_t(HugePage - 1));
            madvise(pixels, size_t(bytes), MADV_HUGEPAGE); // advice only: 4 KB pages still work
            auto* mapping = new (std::nothrow) Mapping{start, length};
            if (!mapping) {
                munmap(start, length);
                return {};
            }
            QImage picture(pixels, size.width(), size.height(), bytesPerLine, format, unmap, mapping);
            if (picture.isNull())
                unmap(mapping);
            return picture;
        }
    }
#endif
    return QImage(size, format);
}

} // namespace telvaris
