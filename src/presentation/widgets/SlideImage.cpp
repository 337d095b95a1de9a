/*
 * Shows one picture centred on black. It is scaled, with a smooth filter, only when it does not
 * fit or stretching is on, and the scaled copy is kept until the picture or the target size
 * changes.
 */
#include "SlideImage.h"

#include <QPainter>

namespace telvaris {

SlideImage::SlideImage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Image1"));
    // paintEvent fills every pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SlideImage::setPicture(const QImage& picture)
{
    m_picture = picture;
    m_scaled = QImage();
    update();
}

void SlideImage::setStretch(bool stretch)
{
    m_stretch = stretch;
    update();
}

QRect SlideImage::pictureRect(QSize area) const
{
    if (m_picture.isNull() || area.isEmpty())
        return {};
    QSize size = m_picture.size();
    // In an 800x600 area, a 400x300 picture stays 400x300 at (200, 150). Stretched, or at
    // 4000x3000, it becomes 800x600 at (0, 0).
    if (m_stretch || size.width() > area.width() || size.height() > area.height())
        size = size.scaled(area, Qt::KeepAspectRatio);
    return QRect(QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size);
}

void SlideImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QRect target = pictureRect(size());
    if (target.isEmpty())
        return;
    if (target.size() == m_picture.size()) {
        painter.drawImage(target.topLeft(), m_picture);
        return;
    }
    // Scaled once per picture and size, not at every paint.
    if (m_scaled.size() != target.size() || m_scaledFrom != m_picture.cacheKey()) {
        m_scaled = m_picture.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_scaledFrom = m_picture.cacheKey();
    }
    painter.drawImage(target.topLeft(), m_scaled);
}

} // namespace telvaris
