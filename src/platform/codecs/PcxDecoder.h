#pragma once
// Our own reader of ZSoft PCX pictures and of DCX page lists (their first page). Pure
// functions over bytes; any thread, several at once.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace telvaris {

struct PcxPicture {
    QImage image;        // null when the bytes are not a usable PCX
    int bitsPerPixel = 0; // bits per pixel times planes, as the header declares them
    QString error;
};

// Decodes a PCX. Data cut short keeps the rows already read, the rest filled with the first
// palette colour or black, as long as at least one row is complete.
PcxPicture decodePcx(const QByteArray& bytes);

// Decodes the first page of a DCX.
PcxPicture decodeDcx(const QByteArray& bytes);

} // namespace telvaris
