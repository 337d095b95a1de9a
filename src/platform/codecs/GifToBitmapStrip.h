#pragma once
// Animated GIFs as one picture: every frame one below the other. Pure function; any thread.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

namespace telvaris {

// The frames of a GIF as its image descriptors declare them, read without decoding any pixels.
struct GifLayout {
    QSize screen;          // the logical screen every frame is drawn on
    QList<QRect> frames;   // each frame's place on that screen
    QString error;         // set when the bytes are not a GIF; a cut-short file keeps the frames before the cut
};
GifLayout readGifLayout(const QByteArray& gif);

// A strip as wide as the widest frame and as high as all frames together; frame i at x = 0,
// y = the heights of the frames before it. Each frame shows what a viewer shows in that frame's
// rectangle, over white where it is transparent. Null (with `error`) when the GIF is unusable
// or the strip would exceed the picture limits.
QImage GifToBitmapStrip(const QByteArray& gif, QString* error = nullptr);

} // namespace telvaris
