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
constexpr int thumbnailSide = 50;
constexpr int editHeight = 22;

// Centred in `area`, at the pixmap's own size.
void drawCentred(QPainter& painter, const QRect& area, const QPixmap& pixmap)
{
    if (pixmap.isNull())
        return;
    QRect target(QPoint(0, 0), pixmap.size());
    target.moveCenter(area.center());
    painter.drawPixmap(target.topLeft(), pixmap);
}

QImage decodeThumbnail(Catalogue& catalogue, qint32 photo)
{
    const Result<QByteArray> bytes = catalogue.photos().blob(photo, photoThumbnailColumn);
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
    return panel.adjusted(4, 4, -4, -(editHeight + 8));
}

QRect PhotoPanelPainter::renameEditArea(const QRect& panel)
{
    return QRect(panel.left() + 4, panel.bottom() - editHeight - 3, panel.width() - 8, editHeight);
}

QPixmap PhotoPanelPainter::thumbnail(PhotoView view, const PhotoRow& photo, QSize box)
{
    const qint32 number = photo.Ordem;
    return m_cache.picture(int(view), number, box, [this, number] { return decodeThumbnail(m_catalogue, number); });
}

QPixmap PhotoPanelPainter::reducedCopy(PhotoView view, const PhotoRow& photo, QSize box)
{
    // Without a stored copy the picture stays hidden; a copy that cannot be read or
    // decoded leaves the panel without a picture as well.
    if (photo.Thumbnail.isEmpty())
        return QPixmap();
    return m_cache.picture(int(view), photo.Ordem, box, [this, &photo] {
        ShownPicture shown = ShowFieldPicture(photo, m_store);
        return shown.action == ShownPicture::Action::Show ? shown.image : QImage();
    });
}

void PhotoPanelPainter::paint(PhotoView view, QPainter& painter, const QRect& panel, const PlacementRow& placement,
                              bool current)
{
    if (current)
        painter.fillRect(panel, currentPanelColor);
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
    case PhotoView::Micro: paintMicro(painter, panel, photo); break;
    case PhotoView::List: break;
    }
}

void PhotoPanelPainter::paintComplete(QPainter& painter, const QRect& panel, const PlacementRow& placement,
                                      const PhotoRow* photo)
{
    const QRect pictureArea(panel.left() + 1, panel.top() + 1, thumbnailSide + 2, thumbnailSide + 1);
    const QPixmap picture = photo ? thumbnail(PhotoView::Complete, *photo, QSize()) : QPixmap();
    drawCentred(painter, pictureArea, picture);

    const QFontMetrics metrics = painter.fontMetrics();
    const int lineHeight = std::max(1, (panel.height() - 2) / 3);
    const int left = pictureArea.right() + 5;
    const QRect text(left, panel.top() + 1, panel.right() - left - 3, lineHeight);
    QFont bold = painter.font();
    bold.setBold(true);
    const QString when = photo ? QLocale().toString(photo->Date, QLocale::ShortFormat) + u' '
                                     + photo->Time.toString(QStringLiteral("HH:mm:ss"))
                               : QString();
    const int whenWidth = metrics.horizontalAdvance(when) + 6;

    painter.save();
    painter.setFont(bold);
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
    if (!photo || picture.isNull())
        return;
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
    const QRect area = renamePictureArea(panel);
    if (photo)
        drawCentred(painter, area, reducedCopy(PhotoView::Rename, *photo, area.size()));
    // The edit of the current panel lies over this; the others show their name as it would.
    const QRect edit = renameEditArea(panel);
    painter.fillRect(edit, Qt::white);
    painter.setPen(Qt::gray);
    painter.drawRect(edit.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::black);
    painter.drawText(edit.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(placement.Name, Qt::ElideRight, edit.width() - 6));
}

void PhotoPanelPainter::paintSmall(QPainter& painter, const QRect& panel, const PlacementRow& placement,
                                   const PhotoRow* photo)
{
    const int textHeight = 2 * painter.fontMetrics().height();
    const QRect area = panel.adjusted(3, 3, -3, -(textHeight + 4));
    if (photo)
        drawCentred(painter, area, reducedCopy(PhotoView::Small, *photo, area.size()));
    const QRect text(panel.left() + 2, area.bottom() + 2, panel.width() - 4, textHeight);
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, placement.Name);
}

void PhotoPanelPainter::paintThumbnail(QPainter& painter, const QRect& panel, const PlacementRow& placement,
                                       const PhotoRow* photo)
{
    const QRect area(panel.left(), panel.top() + 3, panel.width(), thumbnailSide);
    if (photo)
        drawCentred(painter, area, thumbnail(PhotoView::Thumbnail, *photo, QSize()));
    const QRect text(panel.left() + 2, area.bottom() + 2, panel.width() - 4, panel.bottom() - area.bottom() - 2);
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(placement.Name, Qt::ElideRight, text.width()));
}

void PhotoPanelPainter::paintMicro(QPainter& painter, const QRect& panel, const PhotoRow* photo)
{
    const QRect area = panel.adjusted(1, 1, -1, -1);
    if (photo)
        drawCentred(painter, area, thumbnail(PhotoView::Micro, *photo, area.size()));
}

} // namespace telvaris
