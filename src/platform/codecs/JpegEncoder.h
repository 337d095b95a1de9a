#pragma once
// Baseline JPEG writing with libturbojpeg: the reduced copies in the picture store. Pure
// function; any thread, several at once (each thread keeps its own compressor).

#include <QByteArray>
#include <QImage>

namespace telvaris {

// A baseline (not progressive) JPEG of `picture`, 4:2:0, or grey for a grey picture.
// Transparent parts are laid over white. Empty for a null picture or when compression fails.
QByteArray encodeBaselineJpeg(const QImage& picture, int quality = 70);

} // namespace telvaris
