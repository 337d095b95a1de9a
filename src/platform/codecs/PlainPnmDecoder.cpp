/*
 * Parses the plain netpbm text formats into a QImage with one forward cursor over the bytes. It
 * reads the width, the height and, except for P1, the maximum sample value, then checks the size
 * against the shared limits. Next it makes sure enough bytes remain before it allocates. Last it
 * reads each pixel's samples row by row and scales them to 0..255. Every failure returns a null
 * image through one helper that also fills the optional error text.
 */
#include "PlainPnmDecoder.h"

#include "PictureLimits.h"

namespace telvaris {

namespace {

// Holds a reference to the bytes, so the array must outlive the reader. Each read skips separators
// and comments first.
class TextReader {
public:
    explicit TextReader(const QByteArray& bytes) : m_bytes(bytes) {}

    qsizetype remaining() const { return m_bytes.size() - m_at; }

    // Skips whitespace and comments; false at the end.
    bool skipSeparators()
    {
        while (m_at < m_bytes.size()) {
            const char c = m_bytes[m_at];
            if (c == '#') {
                // A comment runs to the end of its line. The line break itself is skipped as
                // whitespace on the next pass of the loop.
                while (m_at < m_bytes.size() && m_bytes[m_at] != '\n' && m_bytes[m_at] != '\r')
                    ++m_at;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                ++m_at;
            } else {
                return true;
            }
        }
        return false;
    }

    // A decimal number up to `limit`; false when there is none or it is larger.
    bool number(qint64 limit, qint64* value)
    {
        // A true result from skipSeparators means the index is in range. A sign or any other
        // non-digit counts as no number.
        if (!skipSeparators() || !isDigit(m_bytes[m_at]))
            return false;
        qint64 result = 0;
        while (m_at < m_bytes.size() && isDigit(m_bytes[m_at])) {
            result = result * 10 + (m_bytes[m_at++] - '0');
            // Checked after every digit, so the value never grows far past the limit and cannot
            // overflow. Example: with limit 30000, the digits 30001 fail at the fifth digit.
            if (result > limit)
                return false;
        }
        *value = result;
        return true;
    }

    // One bit of a plain bitmap: a single '0' or '1', separators optional.
    bool bit(bool* value)
    {
        if (!skipSeparators())
            return false;
        // Only one character is taken, so a P1 row written as 0110 without spaces gives four bits.
        const char c = m_bytes[m_at++];
        if (c != '0' && c != '1')
            return false;
        *value = c == '1';
        return true;
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    const QByteArray& m_bytes;
    // Starts after the two-byte magic number, which isPlainPnm has already checked.
    qsizetype m_at = 2;
};

QImage fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return {};
}

} // namespace

bool isPlainPnm(const QByteArray& bytes)
{
    return bytes.size() >= 2 && bytes[0] == 'P' && (bytes[1] == '1' || bytes[1] == '2' || bytes[1] == '3');
}

QImage decodePlainPnm(const QByteArray& bytes, QString* error)
{
    if (!isPlainPnm(bytes))
        return fail(error, QStringLiteral("Not a plain netpbm file"));
    const char kind = bytes[1];
    TextReader reader(bytes);
    // maximum stays 1 for P1, which has no maximum field.
    qint64 width = 0, height = 0, maximum = 1;
    if (!reader.number(kMaxPictureSide, &width) || !reader.number(kMaxPictureSide, &height))
        return fail(error, QStringLiteral("Netpbm size missing or out of range"));
    if (!pictureSizeAllowed(width, height))
        return fail(error, QStringLiteral("Netpbm size %1 x %2 out of range").arg(width).arg(height));
    if (kind != '1' && (!reader.number(65535, &maximum) || maximum < 1))
        return fail(error, QStringLiteral("Netpbm maximum missing or out of range"));
    // Every sample takes at least one byte, so a short file cannot ask for a large picture.
    const qint64 samples = width * height * (kind == '3' ? 3 : 1);
    if (samples > reader.remaining())
        return fail(error, QStringLiteral("Netpbm file cut short"));

    // Rounds to nearest. Example: with maximum 65535, sample 32768 gives (32768 * 255 + 32767) /
    // 65535 = 128. With maximum 255, every sample maps to itself.
    const auto scaled = [maximum](qint64 sample) { return int((sample * 255 + maximum / 2) / maximum); };
    QImage image;
    if (kind == '1') {
        image = QImage(int(width), int(height), QImage::Format_Mono);
        if (image.isNull())
            return fail(error, QStringLiteral("Out of memory for the netpbm picture"));
        // Index 0 is white and index 1 is black, matching P1, where 1 means black.
        image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                bool black = false;
                if (!reader.bit(&black))
                    return fail(error, QStringLiteral("Netpbm bitmap cut short or not 0 and 1"));
                // On a Mono image setPixel takes the colour-table index, not a colour.
                image.setPixel(x, y, black ? 1 : 0);
            }
        }
        return image;
    }
    image = QImage(int(width), int(height), kind == '2' ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (image.isNull())
        return fail(error, QStringLiteral("Out of memory for the netpbm picture"));
    for (int y = 0; y < height; ++y) {
        // Grayscale8 rows hold one byte a pixel and RGB32 rows one QRgb word a pixel, hence the
        // two ways of writing into the scan line below.
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            qint64 sample[3] = {0, 0, 0};
            for (int i = 0; i < (kind == '2' ? 1 : 3); ++i) {
                // A sample above the maximum is refused, not clipped, because number fails past
                // its limit.
                if (!reader.number(maximum, &sample[i]))
                    return fail(error, QStringLiteral("Netpbm samples cut short or above the maximum"));
            }
            if (kind == '2')
                line[x] = uchar(scaled(sample[0]));
            else
                reinterpret_cast<QRgb*>(line)[x] = qRgb(scaled(sample[0]), scaled(sample[1]), scaled(sample[2]));
        }
    }
    return image;
}

} // namespace telvaris
