#pragma once
// Decoding of every source format the catalogue accepts into one bitmap, chosen by the file's
// extension. Pure and thread-safe: the import calls it from several worker threads at once.
// EPS files may start Ghostscript (see EpsDecoder.h); metafiles need a QGuiApplication.

#include "EpsDecoder.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace telvaris {

struct DecodeRequest {
    QByteArray bytes;        // the whole source file
    QString extension;       // upper-cased, with its dot: ".JPG", ".PCX", ".EXE" ...
    QSize reducedBound;      // a JPEG may be decoded at a DCT scale (1/2, 1/4, 1/8) as long as the
                             // decoded picture still covers ReducedSize(full size, reducedBound) in
                             // both sides. Empty: always full size.
    ExternalPrograms externalPrograms = ExternalPrograms::Allowed; // Ghostscript for EPS
};

// colorDepth, the bits per pixel of the decoded source (1, 4, 15, 16, 24, 32, else 0):
// - BMP: its bit count; 16 bits give 16 with 5-6-5 masks and 15 otherwise (5-5-5); 8 bits give 0.
// - JPEG: 24 for colour (CMYK included: it decodes to RGB), 0 for grey.
// - PNG: palette or grey of 1 or 4 bits give 1 or 4, other palette and grey pictures 0; RGB 24;
//   anything with alpha 32 (16-bit channels count as the 8-bit pictures they decode to).
// - PCX/DCX: bits per pixel times planes: 1, 4, 24, 32; 8-bit palette and other layouts 0.
// - TIFF, PPM/PGM/PBM, ICO, the TIFF preview or Ghostscript picture of an EPS: as the decoded
//   picture's format says: 1-bit 1, palette or grey 0, opaque colour 24, with alpha 32.
// - GIF strip, program icon sheet, metafile bitmap: drawn afresh, device-dependent: 0.
// A JPEG comes the right way up as its EXIF orientation says, and its size is the turned one.
struct DecodedPicture {
    QImage image;            // null when the bytes cannot be decoded (then `error` says why, in English, for logs)
    QSize sourceSize;        // the source picture's size in pixels (the FULL size even when decoded at a DCT scale);
                             // metafiles: three times their nominal size; GIF: the strip's size; EXE: the icons side by side
    int colorDepth = 0;
    bool isMetafile = false; // .WMF/.EMF drawn successfully: the caller stores the source bytes unchanged
    QString error;
};

// No picture is larger than 30000 pixels in either side or 150 megapixels: such a declared size
// is refused before anything is allocated. A file cut short gives what its decoder could read
// when that is a usable picture.
DecodedPicture decodePicture(const DecodeRequest& request);

} // namespace telvaris
