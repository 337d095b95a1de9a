/*
 * Draws one panel for a placement row in one of five views: the current highlight and frame, then
 * the picture and texts laid out for that view. pictureSlot decides where the picture goes,
 * whether it is fitted to that area, and whether it comes from the stored thumbnail blob or the
 * reduced copy. picture asks the cache for it, passing a loader that decodes it. readAhead runs
 * the same lookup without painting so that later pages find their pictures in the cache.
 */
#include "PhotoPanelPainter.h"

#include "Catalogue.h"
#include "PanelTexts.h"
#include "ShownPicture.h"

#include <QLocale>
#include <QPainter>

namespace telvaris {

namespace {

// The current panel's colour in every grid.
const QColor currentPanelColor = Qt::magenta;
// Side of a thumbnail in pixels; the Complete layout starts its text past it and the Thumbnail
// layout puts its name below it.
constexpr int thumbnailSide = 50;
constexpr int editHeight = 22;

// Centred in `area`, at the pixmap's own size.
void drawCentred(QPainter& painter, const QRect& area, const QPixmap& pixmap)
{
    if (pixmap.isNull())
        return;
    // No scaling happens here: the pixmap is drawn at its own size with its centre on the area's
    // centre.
    QRect target(QPoint(0, 0), pixmap.size());
    target.moveCenter(area.center());
    painter.drawPixmap(target.topLeft(), pixmap);
}

QImage decodeThumbnail(Catalogue& catalogue, qint32 photo)
{
    const Result<QByteArray> bytes = catalogue.photos().blob(photo, photoThumbnailColumn);
    // A failed read and an empty blob both give a null image; otherwise the bytes are decoded as
    // BMP, and bytes that do not decode also give a null image.
    if (!bytes || bytes->isEmpty())
        return QImage();
    return QImage::fromData(*bytes, "BMP");
}

} // namespace

PhotoPanelPainter::PhotoPanelPainter(Catalogue& catalogue)
    : m_catalogue(catalogue), m_store(catalogue.pictureStore())
{
}

QRect PhotoPanelPainter::renamePictureArea(const QRect& panel)
{
    // Example: a 243x292 panel at the origin leaves a picture area at (4,4) of 235x258, since the
    // bottom gives up the 22-pixel edit plus 8.
    return panel.adjusted(4, 4, -4, -(editHeight + 8));
}

QRect PhotoPanelPainter::renameEditArea(const QRect& panel)
{
    // The edit sits 3 pixels above the panel's bottom edge: for a panel at top 0 and 292 high,
    // bottom is 291, so the edit spans y 266 to 287, below the picture area that ends at 261.
    return QRect(panel.left() + 4, panel.bottom() - editHeight - 3, panel.width() - 8, editHeight);
}

PhotoPanelPainter::PictureSlot PhotoPanelPainter::pictureSlot(PhotoView view, const QRect& panel,
                                                              const QFontMetrics& metrics)
{
    // Complete keeps the thumbnail unscaled in a 52x51 box at the top left; Thumbnail keeps it
    // unscaled in a 50-pixel band; Micro fits it to the whole panel less 1 pixel; Rename and Small
    // fit the reduced copy.
    switch (view) {
    case PhotoView::Complete:
        return {QRect(panel.left() + 1, panel.top() + 1, thumbnailSide + 2, thumbnailSide + 1), false, false};
    case PhotoView::Rename: return {renamePictureArea(panel), true, true};
    // Small keeps two text lines plus 4 pixels free below the picture for the name that paintSmall
    // wraps there.
    case PhotoView::Small: return {panel.adjusted(3, 3, -3, -(2 * metrics.height() + 4)), true, true};
    case PhotoView::Thumbnail: return {QRect(panel.left(), panel.top() + 3, panel.width(), thumbnailSide), false, false};
    case PhotoView::Micro: return {panel.adjusted(1, 1, -1, -1), true, false};
    case PhotoView::List: break;
    }
    // List, and any other value, gives an empty area with neither flag set.
    return {};
}

QPixmap PhotoPanelPainter::picture(PhotoView view, const PictureSlot& slot, const PhotoRow& photo)
{
    // An empty size asks the cache for the picture unscaled; view, photo order and box go to the
    // cache together with a loader.
    const QSize box = slot.fitted ? slot.area.size() : QSize();
    const qint32 number = photo.Ordem;
    // Thumbnail views load the thumbnail blob by the photo's order.
    if (!slot.reduced)
        return m_cache.picture(int(view), number, box, [this, number] { return decodeThumbnail(m_catalogue, number); });
    // Without a stored copy the picture stays hidden; a copy that cannot be read or
    // decoded leaves the panel without a picture as well.
    if (photo.Thumbnail.isEmpty())
        return QPixmap();
    // Any action of ShowFieldPicture other than Show yields a null image, so the panel stays
    // without a picture.
    return m_cache.picture(int(view), number, box, [this, &photo] {
        ShownPicture shown = ShowFieldPicture(photo, m_store);
        return shown.action == ShownPicture::Action::Show ? shown.image : QImage();
    });
}

bool PhotoPanelPainter::paintPicture(PhotoView view, QPainter& painter, const QRect& panel, const PhotoRow* photo)
{
    if (!photo)
        return false;
    const PictureSlot slot = pictureSlot(view, panel, painter.fontMetrics());
    const QPixmap pixmap = picture(view, slot, *photo);
    drawCentred(painter, slot.area, pixmap);
    // The result tells paintComplete whether to draw its third line.
    return !pixmap.isNull();
}

void PhotoPanelPainter::readAhead(PhotoView view, const QRect& panel, const QFontMetrics& metrics,
                                  const PlacementRow& placement)
{
    // A placement without a photo reads nothing.
    if (const PhotoRow* photo = m_catalogue.photoOf(placement))
        picture(view, pictureSlot(view, panel, metrics), *photo);
}

void PhotoPanelPainter::paint(PhotoView view, QPainter& painter, const QRect& panel, const PlacementRow& placement,
                              bool current)
{
    // The highlight goes down first so that frame, picture and texts paint over it.
    if (current)
        painter.fillRect(panel, currentPanelColor);
    // Micro panels get no frame, leaving the whole panel to the picture.
    if (view != PhotoView::Micro) {
        painter.setPen(Qt::darkGray);
        painter.drawRect(panel.adjusted(0, 0, -1, -1));
        painter.setPen(Qt::black);
    }
    const PhotoRow* photo = m_catalogue.photoOf(placement);
    switch (view) {
    case PhotoView::Complete: paintComplete(painter, panel, placement, photo); break;
    case PhotoView::Rename: paintRename(painter, panel, placement, photo); break;
    case PhotoView::Small: paintSmall(painter, panel, placement, photo); break;
    case PhotoView::Thumbnail: paintThumbnail(painter, panel, placement, photo); break;
    case PhotoView::Micro: paintPicture(view, painter, panel, photo); break;
    case PhotoView::List: break;
    }
}

void PhotoPanelPainter::paintComplete(QPainter& painter, const QRect& panel, const PlacementRow& placement,
                                      const PhotoRow* photo)
{
    const bool pictureShown = paintPicture(PhotoView::Complete, painter, panel, photo);

    const QFontMetrics metrics = painter.fontMetrics();
    // Three equal text lines in the panel's height less 2: at the 53-pixel design height each is
    // 17 high; max keeps a line at least 1 pixel high in a tiny panel.
    const int lineHeight = std::max(1, (panel.height() - 2) / 3);
    // Text starts 58 pixels in, clear of the thumbnail box that ends 53 pixels in.
    const int left = panel.left() + thumbnailSide + 8;
    const QRect text(left, panel.top() + 1, panel.right() - left - 3, lineHeight);
    QFont bold = painter.font();
    bold.setBold(true);
    const QString when = photo ? QLocale().toString(photo->Date, QLocale::ShortFormat) + u' '
                                     + photo->Time.toString(QStringLiteral("HH:mm:ss"))
                               : QString();
    // Date and time take the right end of the first line; the name is elided to what remains, with
    // 6 pixels to spare.
    const int whenWidth = metrics.horizontalAdvance(when) + 6;

    painter.save();
    painter.setFont(bold);
    // The name is measured with the bold font it is drawn in, not with the plain metrics taken
    // above.
    painter.drawText(text.adjusted(0, 0, -whenWidth, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(bold).elidedText(placement.Name, Qt::ElideRight, text.width() - whenWidth));
    painter.restore();
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, when);

    const QString extension = photo ? photo->Extension : QString();
    const int extensionWidth = metrics.horizontalAdvance(extension) + 6;
    const QRect second = text.translated(0, lineHeight);
    painter.drawText(second.adjusted(0, 0, -extensionWidth, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(placement.Group, Qt::ElideMiddle, second.width() - extensionWidth));
    painter.drawText(second, Qt::AlignRight | Qt::AlignVCenter, extension);

    // The labels show exactly when the picture does.
    if (!pictureShown)
        return;
    // photo is not null here, because pictureShown is false without a photo.
    const QString size = WidthXheightLabel(*photo);
    const int sizeWidth = metrics.horizontalAdvance(size) + 6;
    const QRect third = second.translated(0, lineHeight);
    painter.setPen(Qt::darkBlue);
    painter.drawText(third.adjusted(0, 0, -sizeWidth, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(OriginalNameLabel(placement, *photo), Qt::ElideLeft, third.width() - sizeWidth));
    painter.drawText(third, Qt::AlignRight | Qt::AlignVCenter, size);
}

void PhotoPanelPainter::paintRename(QPainter& painter, const QRect& panel, const PlacementRow& placement,
                                    const PhotoRow* photo)
{
    paintPicture(PhotoView::Rename, painter, panel, photo);
    // The edit of the current panel lies over this; the others show their name as it would.
    const QRect edit = renameEditArea(panel);
    painter.fillRect(edit, Qt::white);
    painter.setPen(Qt::gray);
    painter.drawRect(edit.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::black);
    // The name is elided at the right within 3-pixel insets, as the edit would show it.
    painter.drawText(edit.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(placement.Name, Qt::ElideRight, edit.width() - 6));
}

void PhotoPanelPainter::paintSmall(QPainter& painter, const QRect& panel, const PlacementRow& placement,
                                   const PhotoRow* photo)
{
    paintPicture(PhotoView::Small, painter, panel, photo);
    // Two text lines at the panel's bottom, the space Small's picture slot leaves free; a long
    // name may wrap at any character.
    const int textHeight = 2 * painter.fontMetrics().height();
    const QRect text(panel.left() + 2, panel.bottom() - textHeight - 1, panel.width() - 4, textHeight);
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, placement.Name);
}

void PhotoPanelPainter::paintThumbnail(QPainter& painter, const QRect& panel, const PlacementRow& placement,
                                       const PhotoRow* photo)
{
    paintPicture(PhotoView::Thumbnail, painter, panel, photo);
    // The name lies below the thumbnail band, from 3 + 50 + 1 pixels under the panel's top down to
    // its bottom, and keeps its end when it does not fit.
    const int textTop = panel.top() + 3 + thumbnailSide + 1;
    const QRect text(panel.left() + 2, textTop, panel.width() - 4, panel.bottom() - textTop);
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignVCenter,
                     FittedPanelName(placement.Name, painter.fontMetrics(), text.width()));
}

} // namespace telvaris
