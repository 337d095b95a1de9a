/*
 * Draws a list of placements onto a paged device as a grid of cells, one per placement, each
 * holding the photo's picture with caption lines beneath it. print measures the cell size once
 * from the device and the layout. It then walks the orders, starting a new page every
 * cellsPerPage() items and reporting each finished page to the caller, who may stop the run.
 * Pictures are shrunk to at most PictureDotsPerInch before drawing, and captions are taken from
 * the placement or its photo.
 */
#include "PhotoSheetReport.h"

#include "Catalogue.h"
#include "CommonRoutines.h"
#include "PictureStore.h"
#include "ShownPicture.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>

#include <algorithm>

namespace telvaris {

namespace {

// Pictures are sent at this resolution at most: plenty for photos this small, and it keeps
// a sheet of a thousand photos small and quick to make.
constexpr double PictureDotsPerInch = 150;

// Name and Group come from the placement, so they print even without a photo. The photo columns
// give an empty line when there is no photo, and so does an unknown column name.
QString captionText(const QString& column, const PlacementRow& placement, const PhotoRow* photo)
{
    if (column == QLatin1String("Name"))
        return placement.Name;
    if (column == QLatin1String("Group"))
        return placement.Group;
    if (!photo)
        return {};
    if (column == QLatin1String("NameOriginal"))
        return photo->NameOriginal;
    if (column == QLatin1String("Date"))
        return QLocale().toString(photo->Date, QLocale::ShortFormat);
    if (column == QLatin1String("Time"))
        return photo->Time.toString(QStringLiteral("HH:mm:ss"));
    if (column == QLatin1String("Size"))
        return QStringLiteral("%1 x %2").arg(photo->Width).arg(photo->Height);
    return {};
}

} // namespace

void PhotoSheetReport::applyPageSetup(QPagedPaintDevice& device) const
{
    device.setPageLayout(QPageLayout(m_layout.pageSize, m_layout.orientation, m_layout.margins, QPageLayout::Millimeter));
}

Status PhotoSheetReport::print(QPagedPaintDevice& device, const std::vector<qint32>& orders,
                               const std::function<bool(int page)>& pageDone) const
{
    QPainter painter;
    if (!painter.begin(&device))
        return Status::error(Status::Code::IoError, QStringLiteral("The printer or file cannot be opened"));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Layout millimetres become device units through the device's logical resolution, at 25.4 mm
    // per inch.
    const double perMillimetre = device.logicalDpiX() / 25.4;
    const QRectF area(0, 0, device.width(), device.height());
    const double gap = m_layout.gap * perMillimetre;
    // Once the gaps between cells are taken off, each column and each row gets an equal share of
    // the page.
    const QSizeF cell((area.width() - gap * (m_layout.columns - 1)) / m_layout.columns,
                      (area.height() - gap * (m_layout.rows - 1)) / m_layout.rows);
    QFont font(QStringLiteral("Sans Serif"));
    font.setPointSizeF(m_layout.captionSize);
    painter.setFont(font);
    const QFontMetricsF metrics(font, &device);
    const double lineHeight = metrics.height();
    // Caption lines never take more than half the cell, so the picture keeps at least the upper
    // half.
    const double captionHeight = std::min(cell.height() / 2, lineHeight * m_layout.captions.size());
    const PictureStore store(m_catalogue.pictureStore());
    // Example: at 600 dots per inch each picture pixel spans four device units, so a fitted box
    // 400 units wide asks for a picture 100 pixels wide.
    const double devicePerPicturePixel = device.logicalDpiX() / PictureDotsPerInch;

    const int perPage = m_layout.cellsPerPage();
    int page = 1;
    for (size_t index = 0; index < orders.size(); ++index) {
        const int slot = int(index % size_t(perPage));
        // The page just filled is reported before the next one starts. A false answer ends the run
        // with success and no further page.
        if (slot == 0 && index > 0) {
            if (pageDone && !pageDone(page))
                return Status::ok();
            device.newPage();
            ++page;
        }
        const QRectF box(area.left() + (slot % m_layout.columns) * (cell.width() + gap),
                         area.top() + (slot / m_layout.columns) * (cell.height() + gap), cell.width(), cell.height());
        // The slot is taken before the lookup, so a placement that cannot be found leaves its cell
        // blank and the following cells keep their positions.
        const PlacementRow* placement = m_catalogue.placements().find(orders[index]);
        if (!placement)
            continue;
        const PhotoRow* photo = m_catalogue.photoOf(*placement);
        const QRectF pictureBox(box.left(), box.top(), box.width(), box.height() - captionHeight);
        // The captions follow the picture, so that a wide photo on a tall page keeps its name.
        double captionTop = pictureBox.bottom();
        if (photo) {
            const ShownPicture shown = ShowFieldPicture(*photo, store);
            if (shown.action == ShownPicture::Action::Show && !shown.image.isNull()) {
                const QRect fitted = FitRectToAspect(pictureBox.toAlignedRect(), shown.image.height(), shown.image.width());
                const QSize pixels(std::max(1, int(fitted.width() / devicePerPicturePixel)),
                                   std::max(1, int(fitted.height() / devicePerPicturePixel)));
                // Only ever made smaller: the printer scales up as well as we would.
                const QImage picture = pixels.width() < shown.image.width()
                                           ? shown.image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                           : shown.image;
                painter.drawImage(QRectF(fitted), picture);
                // When the fitted picture is shorter than its box, the captions move up to a
                // quarter line below it.
                captionTop = std::min(captionTop, fitted.bottom() + lineHeight / 4);
            }
        }
        for (qsizetype line = 0; line < m_layout.captions.size(); ++line) {
            const QRectF lineBox(box.left(), captionTop + line * lineHeight, box.width(), lineHeight);
            // Half a unit of tolerance lets through a line that ends exactly on the cell bottom.
            // Any further line would overflow into the next cell, so drawing stops here.
            if (lineBox.bottom() > box.bottom() + 0.5)
                break;
            const QString text = captionText(m_layout.captions[line], *placement, photo);
            painter.drawText(lineBox, Qt::AlignHCenter | Qt::AlignTop,
                             metrics.elidedText(text, Qt::ElideMiddle, lineBox.width()));
        }
    }
    // The last page, full or not, is reported too; its answer no longer matters.
    if (pageDone)
        pageDone(page);
    if (!painter.end())
        return Status::error(Status::Code::IoError, QStringLiteral("The printer or file could not be written"));
    return Status::ok();
}

} // namespace telvaris
