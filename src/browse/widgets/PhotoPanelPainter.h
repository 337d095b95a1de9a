#pragma once
// Paints one panel of a photo view from its placement row: the picture from the photo's
// thumbnail ("Complete", "Thumbnail", "Micro !") or its reduced copy ("Rename", "Small"),
// through a bounded cache, and the panel's texts. Reads the panel's photo without making
// it current. User-interface thread only.

#include "PhotoView.h"
#include "PictureCache.h"
#include "PictureStore.h"

class QPainter;
class QRect;

namespace telvaris {

class Catalogue;
struct PhotoRow;
struct PlacementRow;

class PhotoPanelPainter {
public:
    explicit PhotoPanelPainter(Catalogue& catalogue);

    void paint(PhotoView view, QPainter& painter, const QRect& panel, const PlacementRow& placement, bool current);

    PictureCache& cache() { return m_cache; }
    // The part of a "Rename" panel left to its picture; the name edit lies below it.
    static QRect renamePictureArea(const QRect& panel);
    static QRect renameEditArea(const QRect& panel);

private:
    QPixmap thumbnail(PhotoView view, const PhotoRow& photo, QSize box);
    QPixmap reducedCopy(PhotoView view, const PhotoRow& photo, QSize box);

    void paintComplete(QPainter& painter, const QRect& panel, const PlacementRow& placement, const PhotoRow* photo);
    void paintRename(QPainter& painter, const QRect& panel, const PlacementRow& placement, const PhotoRow* photo);
    void paintSmall(QPainter& painter, const QRect& panel, const PlacementRow& placement, const PhotoRow* photo);
    void paintThumbnail(QPainter& painter, const QRect& panel, const PlacementRow& placement, const PhotoRow* photo);
    void paintMicro(QPainter& painter, const QRect& panel, const PhotoRow* photo);

    Catalogue& m_catalogue;
    PictureStore m_store;
    PictureCache m_cache;
};

} // namespace telvaris
