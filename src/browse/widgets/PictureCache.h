#pragma once
// The pictures the photo panels show, made once and kept within a memory bound: a photo's
// 50 x 50 thumbnail or its reduced copy, already scaled for one view's panels. Nothing
// here decodes a source file. User-interface thread only (it holds pixmaps).

#include <QCache>
#include <QPixmap>
#include <QSize>

#include <functional>

namespace telvaris {

class PictureCache {
public:
    // Makes the picture on a miss; a null image means "no picture" and is remembered too,
    // so a photo without one costs no second read.
    using Maker = std::function<QImage()>;

    explicit PictureCache(qint64 boundInBytes = 64ll * 1024 * 1024);

    // The picture of `photo` for the view `slot`, fitted (keeping its aspect) into `box`
    // when `box` is valid, at its own size otherwise. Null when there is none.
    QPixmap picture(int slot, qint32 photo, QSize box, const Maker& make);

    // After a photo's picture changed.
    void forget(qint32 photo);
    void clear() { m_pixmaps.clear(); }
    qint64 boundInBytes() const { return qint64(m_pixmaps.maxCost()) * 1024; }
    int size() const { return int(m_pixmaps.size()); }

private:
    static quint64 keyOf(int slot, qint32 photo) { return (quint64(quint32(slot)) << 32) | quint32(photo); }

    QCache<quint64, QPixmap> m_pixmaps; // cost in KB
};

} // namespace telvaris
