#pragma once
// Paints one panel of a photo view from its placement row: the picture from the photo's
// thumbnail ("Complete", "Thumbnail", "Micro !") or its reduced copy ("Rename", "Small"),
// through a bounded cache, and the panel's texts. Reads the panel's photo without making
// it current. User-interface thread only.

#include "PhotoView.h"
#include "PictureCache.h"
#include "PictureStore.h"

class QFontMetrics;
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

    // Reads the picture the panel would show into the cache, without painting; `metrics`
    // are the grid's.
    void readAhead(PhotoView view, const QRect& panel, const QFontMetrics& metrics, const PlacementRow& placement);

    PictureCache& cache() { return m_cache; }
    // The part of a "Rename" panel left to its picture; the name edit lies below it.
    static QRect renamePictureArea(const QRect& panel);
    static QRect renameEditArea(const QRect& panel);

private:
    // Where a view's picture lies in its panel, and what it is made from.
    struct PictureSlot {
        QRect area;
        bool fitted = false; // scaled to fit the area, keeping its aspect; else its own size
        bool reduced = false; // the reduced copy; else the thumbnail
    };
    static PictureSlot pictureSlot(PhotoView view, const QRect& panel, const QFontMetrics& metrics);
    QPixmap picture(PhotoView view, const PictureSlot& slot, const PhotoRow& photo);
    // Paints the picture and returns whether there was one.
    bool paintPicture(PhotoView view, QPainter& painter, const QRect& panel, const PhotoRow* photo);

    void paintComplete(QPainter& painter, const QRect& panel, const PlacementRow& placement, const PhotoRow* photo);
    void paintRename(QPainter& painter, const QRect& panel, const PlacementRow& placement, const PhotoRow* photo);
    void paintSmall(QPainter& painter, const QRect& panel, const PlacementRow& placement, const PhotoRow* photo);
    void paintThumbnail(QPainter& painter, const QRect& panel, const PlacementRow& placement, const PhotoRow* photo);

    Catalogue& m_catalogue;
    PictureStore m_store;
    PictureCache m_cache;
};

} // namespace telvaris
