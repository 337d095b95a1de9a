#pragma once
// Windows metafiles (WMF through libwmf, EMF through libemf2svg) turned into SVG and drawn by
// Qt SVG onto a bitmap. Any thread, several at once; the two libraries themselves run one call
// at a time. Text in a metafile needs fonts, so a QGuiApplication must exist.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace telvaris {

enum class MetafileKind { Wmf, Emf };

struct MetafilePicture {
    QImage image;      // Format_RGB32 on white; null when the metafile cannot be drawn
    QSize nominalSize; // the metafile's own size in pixels at 96 dots per inch
    QString error;
};

// Draws the metafile stretched over a bitmap of `scale` times its nominal size.
MetafilePicture renderMetafile(const QByteArray& bytes, MetafileKind kind, int scale = 3);

} // namespace telvaris
