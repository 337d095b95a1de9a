/*
 * Turns a driver's stream of frames into one QImage: each pass of the loop starts a frame, checks
 * its described size, reads it in 64 KiB chunks up to EndOfFrame, then copies its whole lines into
 * the picture. The first frame fixes the picture: its width, the lines actually received, and
 * greyscale for a grey frame or RGB otherwise. Later frames of a three-pass scan fill their own
 * channel of it. Cancel is checked before each frame and each read; once the driver has been told
 * to cancel, the next read ends the page as Cancelled.
 */
#include "ScannedPage.h"

#include <QByteArray>

#include <array>
#include <cstring>

namespace telvaris {

namespace {

// Beyond what a page at 1200 dpi needs; a driver announcing more is not believed.
constexpr qint64 MaximumSide = 32000;
// 2 GiB: the most bytes one frame may claim to hold, and the most read from a frame whose height
// is unknown.
constexpr qint64 MaximumBytes = qint64(1) << 31;

int channelsOf(ScanFrame::Format format)
{
    return format == ScanFrame::Format::Rgb ? 3 : 1;
}

bool plausible(const ScanFrame& frame)
{
    // Only 1, 8 and 16 bits per sample are read; lines may be -1 for an unknown height, but 0 is
    // refused.
    if (frame.depth != 1 && frame.depth != 8 && frame.depth != 16)
        return false;
    if (frame.pixelsPerLine <= 0 || frame.pixelsPerLine > MaximumSide || frame.lines == 0 || frame.lines > MaximumSide)
        return false;
    // Bits per line rounded up to bytes, e.g. 1000 RGB pixels at depth 1 need (3000 + 7) / 8 = 375
    // bytes; a line may hold more as padding.
    const qint64 needed = (qint64(frame.pixelsPerLine) * channelsOf(frame.format) * frame.depth + 7) / 8;
    // With an unknown height, the size check counts one line.
    return frame.bytesPerLine >= needed && qint64(frame.bytesPerLine) * std::max(frame.lines, 1) <= MaximumBytes;
}

// The sample `index` of a line, scaled to 8 bits.
uchar sampleAt(const uchar* line, int index, int depth)
{
    switch (depth) {
    case 1:
        // Bit 7 of each byte is the leftmost sample, so sample 9 is bit 6 of byte 1.
        return (line[index / 8] & (0x80 >> (index % 8))) ? 0 : 255; // a set bit is black
    case 16: {
        quint16 value;
        std::memcpy(&value, line + 2 * index, 2); // in the machine's byte order
        // Only the high byte is kept, e.g. 0xABCD becomes 0xAB.
        return uchar(value >> 8);
    }
    default:
        return line[index];
    }
}

// Puts one frame's lines into the picture: a grey or colour frame whole, or one colour.
void placeFrame(QImage& picture, const ScanFrame& frame, const QByteArray& raw, int lines)
{
    const auto* data = reinterpret_cast<const uchar*>(raw.constData());
    // Eight-bit grey or colour lines are the picture's own lines already.
    const bool sameLayout = frame.depth == 8
                            && ((frame.format == ScanFrame::Format::Gray && picture.format() == QImage::Format_Grayscale8)
                                || frame.format == ScanFrame::Format::Rgb);
    // Copied line by line, because the source advances by bytesPerLine, which may include padding
    // the picture's lines lack.
    if (sameLayout) {
        const qsizetype length = qsizetype(frame.pixelsPerLine) * channelsOf(frame.format);
        for (int y = 0; y < lines; ++y)
            std::memcpy(picture.scanLine(y), data + qint64(y) * frame.bytesPerLine, length);
        return;
    }
    for (int y = 0; y < lines; ++y) {
        const uchar* source = data + qint64(y) * frame.bytesPerLine;
        uchar* target = picture.scanLine(y);
        for (int x = 0; x < frame.pixelsPerLine; ++x) {
            switch (frame.format) {
            case ScanFrame::Format::Gray: {
                const uchar grey = sampleAt(source, x, frame.depth);
                // A grey frame can meet an RGB picture when the page's first frame was colour; the
                // grey then goes into all three channels.
                if (picture.format() == QImage::Format_Grayscale8)
                    target[x] = grey;
                else
                    target[3 * x] = target[3 * x + 1] = target[3 * x + 2] = grey;
                break;
            }
            case ScanFrame::Format::Rgb:
                for (int c = 0; c < 3; ++c)
                    target[3 * x + c] = frame.depth == 1 ? 255 - sampleAt(source, 3 * x + c, 1)
                                                         : sampleAt(source, 3 * x + c, frame.depth);
                break;
            case ScanFrame::Format::Red:
            case ScanFrame::Format::Green:
            case ScanFrame::Format::Blue: {
                // Relies on Red, Green and Blue following each other in the enum, so Red writes
                // channel 0 and Blue channel 2.
                const int c = int(frame.format) - int(ScanFrame::Format::Red);
                target[3 * x + c] = frame.depth == 1 ? 255 - sampleAt(source, x, 1) : sampleAt(source, x, frame.depth);
                break;
            }
            }
        }
    }
}

} // namespace

ScannedPage ReadScannedPage(ScannerDriver& driver, const std::function<void(int)>& progress, const std::atomic_bool& cancel)
{
    ScannedPage page;
    bool cancelSent = false;
    int framesDone = 0;
    // One 64 KiB buffer serves every read of every frame.
    std::array<uchar, 65536> buffer;
    for (;;) {
        ScanFrame frame;
        if (cancel) {
            page.result = {ScannerResult::Code::Cancelled, {}};
            return page;
        }
        // Every frame, including the second and third of a three-pass scan, begins with its own
        // start call.
        page.result = driver.start(&frame);
        if (!page.result)
            return page;
        if (!plausible(frame)) {
            page.result = ScannerResult::failed(QStringLiteral("The scanner described a picture that cannot be read."));
            return page;
        }
        const bool singlePass = frame.format == ScanFrame::Format::Gray || frame.format == ScanFrame::Format::Rgb;
        const int framesExpected = singlePass ? 1 : 3;
        // expected is 0 when the height is unknown; progress is then reported only at the end, and
        // the size limit falls back to MaximumBytes.
        const qint64 expected = frame.lines > 0 ? qint64(frame.bytesPerLine) * frame.lines : 0;
        QByteArray raw;
        raw.reserve(expected);
        for (;;) {
            if (cancel && !cancelSent) {
                driver.cancel();
                cancelSent = true;
            }
            int length = 0;
            const ScannerResult read = driver.read(buffer.data(), int(buffer.size()), &length);
            if (read.code == ScannerResult::Code::EndOfFrame)
                break;
            // Once cancel has been sent, further data is dropped and the page ends as Cancelled,
            // whatever the driver returned, with any picture discarded.
            if (!read || cancelSent) {
                page.result = cancelSent ? ScannerResult{ScannerResult::Code::Cancelled, {}} : read;
                page.picture = QImage();
                return page;
            }
            // E.g. 100 lines of 3000 bytes allow 300000 bytes; a read that would pass that ends
            // the page as Failed.
            if (raw.size() + length > (expected > 0 ? expected : MaximumBytes)) {
                page.result = ScannerResult::failed(QStringLiteral("The scanner sent more than the picture it described."));
                return page;
            }
            raw.append(reinterpret_cast<const char*>(buffer.data()), length);
            // E.g. on the second of three 300000-byte frames, with 150000 bytes read, this reports
            // 100 * (300000 + 150000) / 900000 = 50.
            if (expected > 0 && progress)
                progress(int((100 * (framesDone * expected + raw.size())) / (framesExpected * expected)));
        }
        // Only whole lines count; a trailing part of a line is dropped.
        const int lines = int(raw.size() / frame.bytesPerLine);
        // The first frame sizes the picture; later frames fill at most its height, through the min
        // below.
        if (page.picture.isNull()) {
            if (lines <= 0) {
                page.result = ScannerResult::failed(QStringLiteral("The scanner sent an empty picture."));
                return page;
            }
            page.picture = QImage(frame.pixelsPerLine, lines,
                                  frame.format == ScanFrame::Format::Gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
            if (page.picture.isNull()) {
                page.result = ScannerResult::failed(QStringLiteral("There is not enough memory for the page."));
                return page;
            }
            // The black fill leaves any channel whose frame never arrives at zero.
            page.picture.fill(Qt::black);
        }
        placeFrame(page.picture, frame, raw, std::min(lines, page.picture.height()));
        ++framesDone;
        // A grey or RGB frame is the whole page; otherwise reading stops at the frame marked last,
        // or after three frames in any case.
        if (frame.lastFrame || singlePass || framesDone >= 3)
            break;
    }
    if (progress)
        progress(100);
    page.result = {};
    return page;
}

} // namespace telvaris
