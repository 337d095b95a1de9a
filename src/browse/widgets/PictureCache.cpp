/*
 * Hands out each view slot's pixmap of a photo from a QCache bounded in KB, making and scaling it
 * only on a miss.
 */
#include "PictureCache.h"

#include <QImage>

namespace telvaris {

namespace {
constexpr int slotCount = 8;
}

// The bound becomes the cache's cost limit in KB: the default 64 MB gives 65536.
PictureCache::PictureCache(qint64 boundInBytes) : m_pixmaps(qsizetype(boundInBytes / 1024)) {}

QPixmap PictureCache::picture(int slot, qint32 photo, QSize box, const Maker& make)
{
    const quint64 key = keyOf(slot, photo);
    if (const QPixmap* kept = m_pixmaps.object(key))
        return *kept;
    QImage image = make();
    // Scales only when the image doesn't already fit its box: 100x50 into 50x50 becomes 50x25.
    if (!image.isNull() && box.isValid() && image.size() != image.size().scaled(box, Qt::KeepAspectRatio))
        image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QPixmap pixmap = image.isNull() ? QPixmap() : QPixmap::fromImage(std::move(image));
    // Four bytes a pixel in KB, plus 1 so a null pixmap still costs something: 100x100 costs 1 +
    // 39 = 40.
    const qsizetype cost = 1 + qsizetype(pixmap.width()) * pixmap.height() * 4 / 1024;
    m_pixmaps.insert(key, new QPixmap(pixmap), cost);
    return pixmap;
}

void PictureCache::forget(qint32 photo)
{
    // Only slots 0 to 7 are cleared.
    for (int slot = 0; slot < slotCount; ++slot)
        m_pixmaps.remove(keyOf(slot, photo));
}

} // namespace telvaris
