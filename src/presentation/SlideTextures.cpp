/*
 * Makes the animated mode's textures as tightly packed RGB bytes and keeps them in a seven-slot
 * ring centred on the current photo. TurnGeometry advances the prism's angle step by step;
 * whenever the angle crosses half a face, it folds back by one face and shifts the ring so the
 * slots follow the new current photo. Every texture gets a fresh serial, so the drawing side can
 * tell when a slot changed.
 */
#include "SlideTextures.h"

#include "CommonRoutines.h"

#include <QPainter>

#include <atomic>
#include <cmath>
#include <numbers>

namespace telvaris {

namespace {

quint64 nextSerial()
{
    static std::atomic<quint64> serial{0};
    // The counter is atomic, so textures made on different threads never share a serial. The first
    // serial is 1, so a default texture's 0 never matches a made one.
    return ++serial;
}

SlideTexture textureOf(const QImage& square)
{
    const QImage rgb = square.convertToFormat(QImage::Format_RGB888);
    SlideTexture texture;
    texture.width = rgb.width();
    texture.height = rgb.height();
    texture.rgb.resize(qsizetype(rgb.width()) * rgb.height() * 3);
    // Copies row by row because a QImage scanline is padded to a 4-byte boundary: a 5-pixel RGB888
    // row takes 16 bytes, not 15.
    for (int y = 0; y < rgb.height(); ++y)
        memcpy(texture.rgb.data() + qsizetype(y) * rgb.width() * 3, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    texture.serial = nextSerial();
    return texture;
}

} // namespace

SlideTexture MakeSlotTexture(const QImage& picture, int side)
{
    QImage square(side, side, QImage::Format_RGB32);
    square.fill(Qt::white);
    QPainter painter(&square);
    painter.setPen(QColor(128, 128, 128));
    painter.drawRect(0, 0, side - 1, side - 1);
    if (!picture.isNull()) {
        const QRect frame = FitRectToAspect(QRect(0, 0, side, side), picture.height(), picture.width());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(frame, picture);
    }
    // Painting must end before the square's pixels are copied out, or the copy could miss what was
    // drawn.
    painter.end();
    return textureOf(square);
}

SlideTexture MakeSquareTexture(const QImage& picture, int side)
{
    QImage square(side, side, QImage::Format_RGB32);
    square.fill(Qt::white);
    if (!picture.isNull()) {
        QPainter painter(&square);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(square.rect(), picture);
    }
    return textureOf(square);
}

void TextureRing::ShiftTextureRing(bool forward)
{
    if (forward) {
        // Moving forward drops slot -3 and empties slot +3 for the next photo, which
        // PrepareSlideTextures then fills.
        for (int k = -Reach; k < Reach; ++k)
            slot(k) = std::move(slot(k + 1));
        slot(Reach) = {};
    } else {
        for (int k = Reach; k > -Reach; --k)
            slot(k) = std::move(slot(k - 1));
        slot(-Reach) = {};
    }
}

void TextureRing::clear()
{
    for (TextureSlot& s : m_slots)
        s = {};
}

int TextureRing::filledSlots() const
{
    int filled = 0;
    for (const TextureSlot& s : m_slots)
        filled += s.isEmpty() ? 0 : 1;
    return filled;
}

void TurnGeometry::UpdateTurnGeometry()
{
    if (TurnAngle > 30) {
        TurnAngle -= 60;
        ring.ShiftTextureRing(false);
    } else if (TurnAngle < -30) {
        TurnAngle += 60;
        ring.ShiftTextureRing(true);
    }
    // The sine of the angle divided by 360 taken as radians: the original's formula, which
    // gives the small sideways sway of the turning prism.
    TurnShiftX = 32.5f * std::sin(TurnAngle / 360.0f);
    // At 0 degrees the depth is 8 - 5 = 3, the resting value; at ±30 it is about 3.67, so the
    // prism recedes while it turns.
    TurnDepth = 8.0f - 5.0f * std::cos(TurnAngle * std::numbers::pi_v<float> / 180.0f);
}

void TurnGeometry::step(bool forward)
{
    // A hundred steps of 0.6 make 60 degrees, exactly one face per transition.
    TurnAngle += forward ? -0.6f : 0.6f;
    UpdateTurnGeometry();
}

} // namespace telvaris
