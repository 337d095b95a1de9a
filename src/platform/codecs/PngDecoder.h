#pragma once
// PNG decoding with libpng, its errors and warnings going to the decoder log instead of the
// terminal. Pure function; any thread.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace telvaris {

// Format_ARGB32 when the file has transparency, else Format_RGB32; 16-bit channels are cut to 8
// bits. Null, with `error` set, for a file that is broken or cut short, or too large.
QImage decodePngImage(const QByteArray& bytes, QString* error);

} // namespace telvaris
