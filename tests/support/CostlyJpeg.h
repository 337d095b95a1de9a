#pragma once
// Test support: JPEGs that are costly to decode for their size. A small picture is written as
// a progressive JPEG by Qt's writer (libjpeg's 4:2:0 layout), then its frame header is made to
// declare a larger size and, when asked, colour at full resolution: the decoder must hold all
// the coefficients the header declares, the file stays a few hundred bytes and reads as a
// picture cut short.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QSize>

#include <gtest/gtest.h>

namespace telvaris::testsupport {

enum class Chroma { Quarter, Full };

inline QByteArray progressiveJpegDeclaring(QSize declared, Chroma chroma = Chroma::Quarter)
{
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(picture)) << writer.errorString().toStdString();
    // FF C2: the progressive frame header; length, precision, height, width, components.
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC2", 2));
    EXPECT_GT(frame, 0);
    if (frame <= 0)
        return {};
    auto* header = reinterpret_cast<uchar*>(bytes.data()) + frame + 5;
    header[0] = uchar(declared.height() >> 8);
    header[1] = uchar(declared.height());
    header[2] = uchar(declared.width() >> 8);
    header[3] = uchar(declared.width());
    if (chroma == Chroma::Full)
        header[6] = 0x11; // the first component's sampling factors: now all share one resolution
    return bytes;
}

} // namespace telvaris::testsupport
