/*
 * Finds JPEG, bitmap and GIF pictures in a presentation's "Pictures" stream by their start marks,
 * hands each picture to the caller's import, and lays the kept pictures out on a contact sheet.
 * SignatureScanner serves both the one-shot FindNextSignature and the forward walk of
 * ExtractEmbeddedPictures. A JPEG or GIF ends at its end mark, and a bitmap ends after its
 * declared size. The readers share openPicturesStream and readRange, which checks a 1-based range
 * before it seeks and reads.
 */
#include "PresentationPictures.h"

#include "codecs/PictureGeometry.h"

#include <QPainter>
#include <QtEndian>

#include <array>
#include <cmath>
#include <string_view>

namespace telvaris {

namespace {

// One picture kind's marks. Its index in kSignatures is its PictureKind value, and the scanner
// reports that index as the kind.
struct PictureSignature {
    QByteArrayView start;
    QByteArrayView end; // empty: the length follows the start mark
    const char* type;
};

// The order must stay JPG, BMP, GIF to match PictureKind: bitmapLength indexes this array by
// PictureKindBmp, and the scanner breaks ties by index.
const std::array<PictureSignature, 3> kSignatures = {{
    {QByteArrayView("\xFF\xD8\xFF\xE0", 4), QByteArrayView("\xFF\xD9", 2), "JPG"},
    {QByteArrayView("BM", 2), QByteArrayView(), "BMP"},
    {QByteArrayView("GIF", 3), QByteArrayView(";", 1), "GIF"},
}};

constexpr qsizetype kBitmapLengthField = 4;

// 0-based offset of `needle` in `haystack` at or after `from`, or -1.
qsizetype find(QByteArrayView haystack, QByteArrayView needle, qsizetype from = 0)
{
    const std::string_view h(haystack.data(), size_t(haystack.size()));
    const size_t at = h.find(std::string_view(needle.data(), size_t(needle.size())), size_t(from));
    return at == std::string_view::npos ? -1 : qsizetype(at);
}

// The declared file size of a bitmap starting at `at`, or 0 when it has none or it does
// not fit in what remains.
qint64 bitmapLength(QByteArrayView bytes, qsizetype at)
{
    const qsizetype fieldAt = at + kSignatures[PictureKindBmp].start.size();
    if (bytes.size() - fieldAt < kBitmapLengthField)
        return 0;
    const qint64 length = qFromLittleEndian<quint32>(bytes.data() + fieldAt);
    // The size counts from the mark itself: with 100 bytes and a mark at 10, a size of 90 is taken
    // and a size of 91 gives 0.
    return length <= bytes.size() - at ? length : 0;
}

// FindNextSignature over a stream that is walked forwards: each kind's first occurrence is
// remembered while it still lies ahead, so the whole walk reads the stream about once per
// kind instead of once per picture found.
class SignatureScanner {
public:
    explicit SignatureScanner(QByteArrayView stream) : m_stream(stream) {}

    // The earliest candidate at or after the 0-based offset `from`, as a 0-based offset.
    std::optional<PictureSignatureMatch> next(qsizetype from)
    {
        std::optional<PictureSignatureMatch> best;
        for (int kind = 0; kind < int(kSignatures.size()); ++kind) {
            // A cached start is reused while it is at or after `from`. The value -2 is below every
            // `from`, so the first call always searches, and -1 is never searched again.
            qsizetype& at = m_nextStart[kind];
            if (at != -1 && at < from)
                at = find(m_stream, kSignatures[kind].start, from);
            if (at == -1)
                continue;
            // Kinds are tried in PictureKind order, and only a strictly earlier start replaces the
            // best, so on equal positions the lower kind wins.
            if (best && at >= best->position)
                continue;
            // A bitmap without a usable size is not a candidate; 0 would also never move
            // the walk forwards.
            if (kind == PictureKindBmp && bitmapLength(m_stream, at) == 0)
                continue;
            best = PictureSignatureMatch{at, kind};
        }
        return best;
    }

private:
    QByteArrayView m_stream;
    // -2: not searched yet; -1: none to the end.
    std::array<qsizetype, 3> m_nextStart = {-2, -2, -2};
};

} // namespace

QString pictureTypeText(int kind)
{
    return kind >= 0 && kind < int(kSignatures.size()) ? QString::fromLatin1(kSignatures[kind].type) : QString();
}

std::optional<PictureSignatureMatch> FindNextSignature(QByteArrayView rest)
{
    std::optional<PictureSignatureMatch> match = SignatureScanner(rest).next(0);
    // The scanner's offsets are 0-based, and this answer is made 1-based: a bitmap mark at the
    // first byte gives position 1.
    if (match)
        ++match->position;
    return match;
}

QList<QImage> ExtractEmbeddedPictures(const QByteArray& picturesStream, const ImportEmbeddedPicture& importPicture,
                                      const std::function<bool()>& stopRequested)
{
    const QByteArrayView stream(picturesStream);
    SignatureScanner scanner(stream);
    QList<QImage> kept;
    int stored = 0;
    qsizetype from = 0;
    while (std::optional<PictureSignatureMatch> match = scanner.next(from)) {
        const qsizetype start = match->position;
        const PictureSignature& signature = kSignatures[match->kind];
        qint64 length = 0;
        if (signature.end.isEmpty()) {
            length = bitmapLength(stream, start);
        } else {
            const qsizetype end = find(stream, signature.end, start);
            // A start without its end mark ends the whole scan, even when pictures of other kinds
            // follow.
            if (end == -1)
                break;
            // The length includes the end mark: a JPEG starting at 10 whose end mark is at 30 has
            // length 22.
            length = end + signature.end.size() - start;
        }

        // The number is raised before the call so the import sees this picture's 1-based number.
        // It is lowered again when the import declines, so the next picture gets the same number.
        ++stored;
        const EmbeddedPicture picture{start + 1, length, QLatin1Char('.') + pictureTypeText(match->kind),
                                      stream.sliced(start, length).toByteArray()};
        if (std::optional<QImage> shown = importPicture(picture, stored))
            kept.append(*shown);
        else
            --stored;
        // The next search begins after the picture's last byte, so marks inside a picture's own
        // bytes are never taken as pictures.
        from = start + length;
        if (stopRequested && stopRequested())
            break;
    }
    return kept;
}

QSize ContactSheetGrid(int count)
{
    if (count <= 0)
        return {0, 0};
    // Columns is sqrt(count) rounded, with a row added when the square is too small: 5 gives 2
    // columns and 3 rows, 7 gives 3 by 3, and 2 gives 1 by 2.
    int columns = int(std::lround(std::sqrt(double(count))));
    int rows = columns;
    if (columns * rows < count)
        rows = columns + 1;
    if (columns * rows < count)
        ++columns;
    return {columns, rows};
}

QImage ContactSheet(const QList<QImage>& pictures, QSize bound)
{
    if (pictures.isEmpty() || bound.isEmpty())
        return {};
    const QSize grid = ContactSheetGrid(int(std::min<qsizetype>(pictures.size(), std::numeric_limits<int>::max())));
    // Integer division leaves the remainder white: 640 over 3 columns gives cells 213 wide and one
    // spare pixel column at the right.
    const int cellWidth = bound.width() / grid.width();
    const int cellHeight = bound.height() / grid.height();
    QImage sheet(bound, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        const QImage& picture = pictures[i];
        // With 5 pictures on a 2 by 3 grid, picture 4 lands in column 0, row 2.
        const int left = int(i % grid.width()) * cellWidth;
        const int top = int(i / grid.width()) * cellHeight;
        const EdgeRect cell =
            FitRectToPicture({left, top, left + cellWidth, top + cellHeight}, picture.height(), picture.width());
        // A null picture, or a cell too small to hold anything, leaves its cell white.
        if (!picture.isNull() && cell.width() > 0 && cell.height() > 0)
            painter.drawImage(QRect(cell.left, cell.top, cell.width(), cell.height()), picture);
    }
    return sheet;
}

namespace {

CompoundResult<TStorageStream> openPicturesStream(const CompoundResult<TRootStorage>& root)
{
    if (!root)
        return root.error<TStorageStream>();
    const CompoundResult<QStringList> names = root->streamNames();
    if (!names)
        return names.error<TStorageStream>();
    for (const QString& name : *names) {
        if (name.compare(QLatin1String("Pictures"), Qt::CaseInsensitive) == 0)
            return root->openStream(name);
    }
    return CompoundResult<TStorageStream>(Status::error(Status::Code::NotFound, QStringLiteral("no Pictures stream")));
}

CompoundResult<QByteArray> readRange(CompoundResult<TStorageStream> stream, qint64 position, qint64 length)
{
    if (!stream)
        return stream.error<QByteArray>();
    // Position is 1-based. The end is checked as length against what remains, so no sum can
    // overflow: for 100 bytes, position 101 with length 0 passes and position 102 fails.
    if (position < 1 || length < 0 || position - 1 > stream->size() || length > stream->size() - (position - 1))
        return CompoundResult<QByteArray>::failed(
            CompoundFailure::StreamReadFailed,
            Status::error(Status::Code::NotFound, QStringLiteral("the range lies outside the stream")));
    if (length > MaxPicturesStreamBytes)
        return CompoundResult<QByteArray>::failed(
            CompoundFailure::StreamReadFailed,
            Status::error(Status::Code::Failed, QStringLiteral("too large to read at once")));
    if (const CompoundResult<qint64> moved = stream->seek(position - 1, TStorageStream::SeekOrigin::Start); !moved)
        return moved.error<QByteArray>();
    return stream->read(length);
}

} // namespace

CompoundResult<QByteArray> ReadPicturesStream(const QString& documentPath)
{
    CompoundResult<TStorageStream> stream = openPicturesStream(TRootStorage::open(documentPath));
    const qint64 size = stream ? stream->size() : 0;
    return readRange(std::move(stream), 1, size);
}

CompoundResult<QByteArray> ReadPicturesStreamFromBytes(const QByteArray& document)
{
    CompoundResult<TStorageStream> stream = openPicturesStream(TRootStorage::openBytes(document));
    const qint64 size = stream ? stream->size() : 0;
    return readRange(std::move(stream), 1, size);
}

CompoundResult<QByteArray> ReadPicturesStreamRange(const QString& documentPath, qint64 position, qint64 length)
{
    return readRange(openPicturesStream(TRootStorage::open(documentPath)), position, length);
}

} // namespace telvaris
