/*
 * Checks the scan that finds JPEG, bitmap and GIF pictures inside a presentation's "Pictures"
 * stream, the contact sheet built from the kept pictures, and the reading of that stream from
 * compound files. Small byte builders make synthetic streams whose pictures sit at known 1-based
 * positions. FindNextSignature locates the next picture start, and ExtractEmbeddedPictures walks
 * the stream, handing each whole picture and its number to a callback that decides whether an
 * image is kept. Fixture documents then tie the scan to real files, ReadPicturesStreamRange
 * re-reads each picture by its position and length, and broken or missing documents must fail
 * alike for whole and ranged reads.
 */
#include "CompoundFileBuilder.h"
#include "PresentationPictures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace telvaris;
using namespace telvaris::test;

namespace {

// Four bytes with the lowest first, as the bitmap header stores its size; 10 gives 0A 00 00 00.
QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray jpeg(const QByteArray& body)
{
    // The start mark with its JFIF marker, then the body, then the end mark; jpeg("12") is 4 + 2 +
    // 2 = 8 bytes.
    return QByteArray("\xFF\xD8\xFF\xE0", 4) + body + QByteArray("\xFF\xD9", 2);
}

// A bitmap of `length` bytes in all, as its header declares.
QByteArray bmp(quint32 length)
{
    // Padding with 'b' and cutting at length makes the declared size match the real one: bmp(10)
    // builds 2 + 4 + 10 bytes and keeps the first 10, which are "BM", the size and four 'b'.
    return ("BM" + le32(length) + QByteArray(length, 'b')).left(length);
}

QByteArray gif(const QByteArray& body)
{
    // The picture ends at the first ';' after the header; gif("x") is 6 + 1 + 1 = 8 bytes.
    return "GIF89a" + body + ";";
}

// Fixed pictures whose lengths the expected positions in the cases below are counted from.
const QByteArray kJpeg = jpeg("12");      // 8 bytes
const QByteArray kBmp = bmp(10);          // 10 bytes
const QByteArray kGif = gif("x");         // 8 bytes

TEST(PresentationPictures, FindNextSignature)
{
    using Match = std::optional<PictureSignatureMatch>;
    // Each case gives the 1-based start and kind of the first picture start that can be taken. A
    // bitmap is taken only when its declared size fits in what remains, so "--" + kBmp matches at
    // 3 with exactly 10 bytes left. Once the first "BM" fails, later "BM" starts are not tried,
    // while a GIF or JPEG after it is still found.
    struct Case {
        const char* what;
        QByteArray rest;
        Match expected;
    } cases[] = {
        {"nothing", "plain text without pictures", std::nullopt},
        {"empty", "", std::nullopt},
        {"a GIF", "xxGIF89a", PictureSignatureMatch{3, PictureKindGif}},
        {"the earliest start wins over an earlier kind", "GIF" + kJpeg, PictureSignatureMatch{1, PictureKindGif}},
        {"JPEG before a bitmap", "." + kJpeg + kBmp, PictureSignatureMatch{2, PictureKindJpg}},
        {"a JPEG start needs its JFIF marker", QByteArray("\xFF\xD8\xFF\xE1", 4) + "GIF",
         PictureSignatureMatch{5, PictureKindGif}},
        {"bitmap that fills the rest exactly", "--" + kBmp, PictureSignatureMatch{3, PictureKindBmp}},
        {"bitmap one byte longer than the rest", "--" + kBmp.left(9), std::nullopt},
        {"bitmap running past the end, GIF after it", "BM" + le32(1000) + "GIF", PictureSignatureMatch{7, PictureKindGif}},
        {"bitmap without a whole size", "GIBM\x01\x00", std::nullopt},
        {"bitmap declaring 0 bytes", "BM" + le32(0) + kJpeg, PictureSignatureMatch{7, PictureKindJpg}},
        {"only the first bitmap start counts", "BM" + le32(99) + kBmp, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // FF D8 FF E1 is no JPEG start, so in that case the GIF at 5 is the first match.
        EXPECT_EQ(FindNextSignature(c.rest), c.expected);
    }
}

// What the callback saw of each picture, compared field by field through the defaulted ==.
struct Found {
    qint64 position;
    qint64 length;
    QString extension;
    bool operator==(const Found&) const = default;
};

// Lets googletest print a Found when a vector comparison fails.
void PrintTo(const Found& f, std::ostream* os)
{
    *os << "{" << f.position << ", " << f.length << ", " << f.extension.toStdString() << "}";
}

TEST(PresentationPictures, ExtractEmbeddedPicturesPositionsAndLengths)
{
    // The scan resumes just after each picture's end: in the first case the JPEG fills 3..10,
    // "xyz" 11..13, the bitmap 14..23, and the GIF starts at 24. A JPEG or GIF with no end mark
    // stops the whole scan, a bitmap that cannot fit is skipped, and a start inside a taken
    // picture, like the "BM" inside jpeg(kBmp), is never seen.
    struct Case {
        const char* what;
        QByteArray stream;
        std::vector<Found> expected;
    } cases[] = {
        {"every kind, 1-based positions", "ab" + kJpeg + "xyz" + kBmp + kGif + "tail",
         {{3, 8, ".JPG"}, {14, 10, ".BMP"}, {24, 8, ".GIF"}}},
        {"pictures back to back", kGif + kGif + kJpeg, {{1, 8, ".GIF"}, {9, 8, ".GIF"}, {17, 8, ".JPG"}}},
        {"a GIF is cut at its first 3B byte", gif("\x01;\x02") + kJpeg, {{1, 8, ".GIF"}, {11, 8, ".JPG"}}},
        {"a JPEG without end mark ends the scan", kGif + QByteArray("\xFF\xD8\xFF\xE0 no end", 11) + kBmp,
         {{1, 8, ".GIF"}}},
        {"a GIF without trailer ends the scan", kJpeg + "GIF89a" + kBmp, {{1, 8, ".JPG"}}},
        {"a bitmap running past the end is dropped", "BM" + le32(1000) + kGif, {{7, 8, ".GIF"}}},
        {"a bitmap declaring 0 bytes is dropped", "BM" + le32(0) + kGif, {{7, 8, ".GIF"}}},
        {"a start inside a picture is passed over with it", jpeg(kBmp) + kGif, {{1, 16, ".JPG"}, {17, 8, ".GIF"}}},
        {"no pictures", "just text", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Found> found;
        int calls = 0;
        // Every callback here keeps its picture, so its number must rise by one per call and its
        // bytes must be the stream slice at position - 1; the image width records the number for
        // the order check below.
        const QList<QImage> kept = ExtractEmbeddedPictures(c.stream, [&](const EmbeddedPicture& p, int number) {
            found.push_back({p.position, p.length, p.extension});
            EXPECT_EQ(number, ++calls);
            EXPECT_EQ(p.bytes, c.stream.mid(p.position - 1, p.length));
            return std::optional(QImage(number, 1, QImage::Format_RGB32));
        });
        EXPECT_EQ(found, c.expected);
        ASSERT_EQ(kept.size(), qsizetype(c.expected.size()));
        for (qsizetype i = 0; i < kept.size(); ++i)
            EXPECT_EQ(kept[i].width(), i + 1);
    }
}

TEST(PresentationPictures, ARefusedPictureDoesNotUseUpItsNumber)
{
    const QByteArray stream = kGif + kJpeg + kBmp + kGif;
    std::vector<std::pair<QString, int>> calls;
    // Returning an empty optional refuses a picture, and the refused number is handed to the next
    // picture, so the JPEG, the bitmap and the last GIF all get 2.
    const QList<QImage> kept = ExtractEmbeddedPictures(stream, [&](const EmbeddedPicture& p, int number) {
        calls.emplace_back(p.extension, number);
        if (p.extension == QLatin1String(".JPG") || p.extension == QLatin1String(".BMP"))
            return std::optional<QImage>();
        QImage shown(10, 10, QImage::Format_RGB32);
        shown.fill(number);
        return std::optional(shown);
    });
    const std::vector<std::pair<QString, int>> expected = {{".GIF", 1}, {".JPG", 2}, {".BMP", 2}, {".GIF", 2}};
    EXPECT_EQ(calls, expected);
    ASSERT_EQ(kept.size(), 2);
    // The fill value is the number, so masking off the alpha byte leaves 2 for the second kept
    // image.
    EXPECT_EQ(kept[1].pixel(0, 0) & 0xFFFFFF, 2u);

    int asked = 0;
    // The third argument is asked whether to stop; it answers yes on its second call, and the scan
    // ends with two of the four pictures kept.
    const QList<QImage> untilStop = ExtractEmbeddedPictures(
        stream, [](const EmbeddedPicture&, int) { return std::optional(QImage(1, 1, QImage::Format_RGB32)); },
        [&] { return ++asked == 2; });
    EXPECT_EQ(untilStop.size(), 2);
}

TEST(PresentationPictures, ContactSheetGridAndCells)
{
    struct Case {
        int count;
        QSize grid; // columns x rows
    } cases[] = {{1, {1, 1}}, {2, {1, 2}}, {3, {2, 2}}, {5, {2, 3}}, {7, {3, 3}}, {10, {3, 4}}};
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::magenta, Qt::yellow, Qt::black,
                              Qt::darkRed, Qt::darkGreen, Qt::darkBlue};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // Worked grid: 5 pictures give 2 columns by 3 rows, 10 give 3 by 4.
        EXPECT_EQ(ContactSheetGrid(c.count), c.grid);
        // Tall pictures: each is centred in its cell, with white on its left and right.
        QList<QImage> pictures;
        for (int i = 0; i < c.count; ++i) {
            QImage picture(10, 40, QImage::Format_RGB32);
            picture.fill(colours[i]);
            pictures.append(picture);
        }
        const QImage sheet = ContactSheet(pictures);
        ASSERT_EQ(sheet.size(), QSize(640, 640));
        // With 5 pictures each cell is 320 by 213 and the fifth picture's cell starts at top 426,
        // so its centre row is 532; a tall 10 by 40 picture, centred and fitted to its cell,
        // leaves white one pixel in from each side.
        const int cellWidth = 640 / c.grid.width();
        const int cellHeight = 640 / c.grid.height();
        for (int i = 0; i < c.count; ++i) {
            const int left = i % c.grid.width() * cellWidth;
            const int top = i / c.grid.width() * cellHeight;
            const int middle = top + cellHeight / 2;
            EXPECT_EQ(sheet.pixelColor(left + cellWidth / 2, middle), colours[i]) << "picture " << i;
            EXPECT_EQ(sheet.pixelColor(left + 1, middle), QColor(Qt::white)) << "picture " << i;
            EXPECT_EQ(sheet.pixelColor(left + cellWidth - 2, middle), QColor(Qt::white)) << "picture " << i;
        }
    }
    // An empty list gives a null image rather than a blank sheet.
    EXPECT_TRUE(ContactSheet({}).isNull());
}

// Documents written by LibreOffice Impress; tests/catalogue/fixtures/make-presentations.py
// made them.
QString fixture(const char* name)
{
    // TELVARIS_FIXTURES is a string literal naming the fixtures folder, joined to the name by a
    // slash.
    return QStringLiteral(TELVARIS_FIXTURES "/") + QString::fromLatin1(name);
}

TEST(PresentationPictures, PicturesOfRealDocuments)
{
    // The small document's stream sits in the mini stream and the large one's does not, so both
    // read paths of the compound file are covered; the callback decodes each picture as JPEG, so
    // kept lines up with found.
    struct Case {
        const char* document;
        qint64 streamSize;
        QList<QSize> pictureSizes; // the JPEG pictures, in order; PNG has no signature here
    } cases[] = {
        {"pictures-small.ppt", 903, {{24, 16}, {16, 24}, {20, 20}}}, // in the mini stream
        {"pictures-large.ppt", 6004, {{64, 48}, {48, 64}}},
        {"no-pictures.ppt", 0, {}}, // an empty "Pictures" stream
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        const QString path = fixture(c.document);
        ASSERT_TRUE(isCompoundFile(path));
        const CompoundResult<QByteArray> stream = ReadPicturesStream(path);
        ASSERT_TRUE(stream) << stream.status().message().toStdString();
        EXPECT_EQ(stream->size(), c.streamSize);

        QList<EmbeddedPicture> found;
        const QList<QImage> kept = ExtractEmbeddedPictures(*stream, [&](const EmbeddedPicture& p, int) {
            found.append(p);
            return std::optional(QImage::fromData(p.bytes, "JPG"));
        });
        ASSERT_EQ(found.size(), c.pictureSizes.size());
        for (qsizetype i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].extension, QStringLiteral(".JPG"));
            EXPECT_EQ(kept[i].size(), c.pictureSizes[i]);
            // What the viewer and the work file read back later.
            const CompoundResult<QByteArray> again =
                ReadPicturesStreamRange(path, found[i].position, found[i].length);
            // The ranged read takes the 1-based position and length the scan reported and must
            // return the very bytes found.
            ASSERT_TRUE(again) << again.status().message().toStdString();
            EXPECT_EQ(*again, found[i].bytes);
        }
        // The contact sheet is only asked for when something was kept, since the empty document
        // keeps none.
        if (!kept.isEmpty()) {
            EXPECT_EQ(ContactSheet(kept).size(), QSize(640, 640));
        }
    }
}

TEST(PresentationPictures, DocumentsThatCannotBeRead)
{
    QTemporaryDir folder;
    // Writes the bytes into the temporary folder and returns the path; a short write fails the
    // test.
    auto write = [&](const char* name, const QByteArray& bytes) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        return path;
    };
    QFile large(fixture("pictures-large.ppt"));
    ASSERT_TRUE(large.open(QIODevice::ReadOnly));
    const QByteArray document = large.readAll();
    // A readable compound file holding only a "PowerPoint Document" stream, so the storage opens
    // but has no Pictures stream.
    const QByteArray withoutPictures =
        buildCompoundFile({{QStringLiteral("PowerPoint Document"), QByteArray(100, 'p')}}).bytes;

    // Each case gives the error kind and message prefix both reads must report; a missing Pictures
    // stream carries no storage error kind, only its message, and the "missing" path is never
    // written.
    struct Case {
        const char* what;
        QString path;
        std::optional<CompoundErrorKind> kind;
        const char* messageStart;
    } cases[] = {
        {"plain text", write("text.ppt", "Slide 1: holidays\n"), CompoundErrorKind::ECDStorageError,
         "not a storage file: "},
        {"cut inside its tables", write("cut.ppt", document.left(1000)), CompoundErrorKind::ECDStorageError,
         "root storage open failed: "},
        {"cut inside its pictures", write("cut-late.ppt", document.left(document.size() / 2)),
         CompoundErrorKind::ECDStorageError, "root storage open failed: "},
        {"missing", folder.filePath(QStringLiteral("gone.ppt")), CompoundErrorKind::ECDStorageError,
         "root storage open failed: "},
        {"no Pictures stream", write("other.ppt", withoutPictures), std::nullopt, "no Pictures stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CompoundResult<QByteArray> whole = ReadPicturesStream(c.path);
        const CompoundResult<QByteArray> range = ReadPicturesStreamRange(c.path, 1, 1);
        // Whole and ranged reads open the document the same way, so an unreadable document must
        // fail both alike.
        for (const CompoundResult<QByteArray>* result : {&whole, &range}) {
            EXPECT_FALSE(*result);
            EXPECT_EQ(result->errorKind(), c.kind);
            EXPECT_TRUE(result->status().message().startsWith(QString::fromLatin1(c.messageStart)))
                << result->status().message().toStdString();
        }
    }
}

TEST(PresentationPictures, RangesOutsideThePicturesStreamAreRefused)
{
    const QString path = fixture("pictures-small.ppt");
    // Positions are 1-based in the 903-byte stream; a range is accepted when position is at least
    // 1, length is not negative and position + length - 1 is at most 903, so 904 with length 0 is
    // the empty range just past the end, while 905 with 0 and 903 with 2 reach beyond it.
    struct Case {
        qint64 position;
        qint64 length;
        bool ok;
    } cases[] = {{1, 903, true}, {903, 1, true}, {904, 0, true}, {0, 1, false},
                 {903, 2, false}, {905, 0, false}, {1, -1, false}, {-5, 10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << "+" << c.length);
        const CompoundResult<QByteArray> bytes = ReadPicturesStreamRange(path, c.position, c.length);
        EXPECT_EQ(bool(bytes), c.ok) << bytes.status().message().toStdString();
        if (!c.ok) {
            // Every refused range reports StreamReadFailed rather than a storage error.
            EXPECT_EQ(bytes.failure(), CompoundFailure::StreamReadFailed);
        } else {
            EXPECT_EQ(bytes->size(), c.length);
        }
    }
}

} // namespace
