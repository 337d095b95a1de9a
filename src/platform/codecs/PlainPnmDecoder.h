#pragma once
// The plain (text) netpbm formats P1, P2 and P3. Pixels of a plain bitmap may be written with
// or without whitespace between them; a comment may stand wherever whitespace may. The binary
// forms P4 to P6 are left to Qt's reader. Pure function; any thread.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace telvaris {

// True for bytes that start like a plain netpbm file.
bool isPlainPnm(const QByteArray& bytes);

// P1: Format_Mono (1 black); P2: Format_Grayscale8; P3: Format_RGB32. Samples are scaled from
// the file's maximum to 255. Null, with `error` set, for anything malformed or cut short.
QImage decodePlainPnm(const QByteArray& bytes, QString* error);

} // namespace telvaris
