#pragma once
// JPEG decoding with libturbojpeg, at a reduced DCT scale when only a reduced copy is wanted,
// turned the right way up by its EXIF orientation.
// Pure function; any thread, several at once (each thread keeps its own decompressor).

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace telvaris {

struct JpegPicture {
    enum class Outcome {
        Decoded,
        Refused,        // the bytes are not a JPEG we may decode (too large, not a JPEG at all)
        NotSupported,   // a JPEG that libturbojpeg will not turn into RGB, e.g. CMYK: try another decoder
    };
    Outcome outcome = Outcome::Refused;
    QImage image;       // Format_RGB32, or Format_Grayscale8 for a grey JPEG; as it is meant to be seen
    QSize sourceSize;   // the full size as seen (sides traded for a quarter turn), whatever the scale
    int colorDepth = 0; // 24 for colour, 0 for grey
    QString error;
};

// The smallest of the scales 1/8, 1/4, 1/2 and 1 at which the decoded picture still covers
// ReducedSize(size, reducedBound) in both sides; 1 for an empty bound. Returned as the denominator.
int jpegScaleDenominator(QSize size, QSize reducedBound);

// What decoding will hold at the scale decodeJpeg chooses for `reducedBound`, read from the
// frame header and the first scan header before anything is allocated.
struct JpegDecodeCost {
    qint64 coefficientBytes = 0; // a progressive or multi-scan JPEG keeps every coefficient of the
                                 // whole picture until its last scan, whatever the scale
    qint64 pictureBytes = 0;     // the decoded picture, twice when it has to be turned
    qint64 total() const { return coefficientBytes + pictureBytes; }
};
// Nothing when no frame header comes before the first scan, as libjpeg would find them.
std::optional<JpegDecodeCost> jpegDecodeCost(const QByteArray& bytes, QSize reducedBound);

// Refused, before anything is allocated, when the coefficients would pass kMaxJpegCoefficientBytes.
JpegPicture decodeJpeg(const QByteArray& bytes, QSize reducedBound);

} // namespace telvaris
