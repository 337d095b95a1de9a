// The transforms on small pictures with exact pixels, and the operations on photos of a real
// catalogue: their files, undo store, reduced copies and rows.

#include "Catalogue.h"
#include "CatalogueLayouts.h"
#include "ImageOperations.h"
#include "Importer.h"
#include "PictureStore.h"
#include "codecs/ExifOrientation.h"
#include "codecs/PictureDecoder.h"
#include "../maintenance/ReadOnlyFolder.h"
#include "../support/SmallDisk.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTransform>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace telvaris;

namespace {

// Pictures written as rows of letters; each letter is one pixel colour, W is white.
QRgb colourOf(char letter)
{
    // Letters outside the six colours and W fall through to black, which rowsOf cannot name and
    // shows as '?'.
    switch (letter) {
    case 'W': return qRgb(255, 255, 255);
    case 'a': return qRgb(200, 10, 10);
    case 'b': return qRgb(10, 200, 10);
    case 'c': return qRgb(10, 10, 200);
    case 'd': return qRgb(200, 200, 10);
    case 'e': return qRgb(10, 200, 200);
    case 'f': return qRgb(200, 10, 200);
    }
    return qRgb(0, 0, 0);
}

QImage pictureOf(const QStringList& rows)
{
    // The first row sets the width, so the list must not be empty and every row must be at least
    // as long as the first.
    QImage picture(int(rows.first().size()), int(rows.size()), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, colourOf(rows[y][x].toLatin1()));
    return picture;
}

// Reads a picture back as letter rows by comparing each pixel's RGB bits with alpha masked off, so
// a pixel matching no letter, such as a shear fill that is not white, shows up as '?' in the
// failure message.
QStringList rowsOf(const QImage& picture)
{
    QStringList rows;
    for (int y = 0; y < picture.height(); ++y) {
        QString row;
        for (int x = 0; x < picture.width(); ++x) {
            char found = '?';
            for (char letter : {'W', 'a', 'b', 'c', 'd', 'e', 'f'})
                if ((picture.pixel(x, y) & 0xFFFFFF) == (colourOf(letter) & 0xFFFFFF))
                    found = letter;
            row += QLatin1Char(found);
        }
        rows << row;
    }
    return rows;
}

// A 3 x 2 picture with six distinct colours, so each turn, mirror or shear gives a different
// arrangement of letters.
const QStringList abcdef = {QStringLiteral("abc"), QStringLiteral("def")};

TEST(ImageTransforms, MovePixelsExactly)
{
    struct Case {
        const char* name;
        ImageOperation operation;
        double shearAngle;
        QStringList expected;
    };
    // Worked shear numbers: a 45 degree horizontal shear of the two-row picture shifts the top row
    // by (2 - 1) x tan 45 = 1 pixel, widening it to 4 with white fill; the vertical one shifts the
    // three columns by 2, 1 and 0 pixels, giving height 4; at 10 degrees the shift is 1 x 0.18,
    // which rounds to 0.
    const Case cases[] = {
        {"+90 turns a quarter counter-clockwise", ImageOperation::RotateLeft, 0, {"cf", "be", "ad"}},
        {"-90 turns a quarter clockwise", ImageOperation::RotateRight, 0, {"da", "eb", "fc"}},
        {"180", ImageOperation::Rotate180, 0, {"fed", "cba"}},
        {"horizontal mirror is left-right", ImageOperation::MirrorHorizontal, 0, {"cba", "fed"}},
        {"vertical mirror is top-bottom", ImageOperation::MirrorVertical, 0, {"def", "abc"}},
        {"horizontal shear leans the top right", ImageOperation::ShearHorizontal, 45, {"Wabc", "defW"}},
        {"negative horizontal shear leans it left", ImageOperation::ShearHorizontal, -45, {"abcW", "Wdef"}},
        {"vertical shear lowers the left side", ImageOperation::ShearVertical, 45, {"WWc", "Wbf", "aeW", "dWW"}},
        {"a shear of 0 changes nothing", ImageOperation::ShearVertical, 0, {"abc", "def"}},
        {"a small angle rounds to no shift", ImageOperation::ShearHorizontal, 10, {"abc", "def"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QImage picture = pictureOf(abcdef);
        OperationParameters parameters;
        parameters.shearAngle = test.shearAngle;
        // TransformPicture works on the picture in place and reports success, so the expected rows
        // are read from the same object.
        ASSERT_TRUE(TransformPicture(picture, test.operation, parameters));
        EXPECT_EQ(rowsOf(picture), test.expected);
    }
}

TEST(ImageTransforms, TurnsComeBackToTheFirstPicture)
{
    // Four wide and two high, so any quarter turn left out of a sequence changes the size and
    // cannot compare equal.
    const QImage first = pictureOf({QStringLiteral("abcd"), QStringLiteral("efWa")});
    struct Case {
        const char* name;
        std::vector<ImageOperation> operations;
    };
    const Case cases[] = {
        {"four times +90", {ImageOperation::RotateLeft, ImageOperation::RotateLeft, ImageOperation::RotateLeft,
                            ImageOperation::RotateLeft}},
        {"+90 then -90", {ImageOperation::RotateLeft, ImageOperation::RotateRight}},
        {"180 twice", {ImageOperation::Rotate180, ImageOperation::Rotate180}},
        {"each mirror twice", {ImageOperation::MirrorHorizontal, ImageOperation::MirrorVertical,
                               ImageOperation::MirrorVertical, ImageOperation::MirrorHorizontal}},
        {"invert twice", {ImageOperation::Invert, ImageOperation::Invert}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        QImage picture = first;
        for (ImageOperation operation : test.operations)
            ASSERT_TRUE(TransformPicture(picture, operation, {}));
        // Each sequence must be the identity, so the result must match the first picture pixel for
        // pixel.
        EXPECT_EQ(picture, first.convertToFormat(QImage::Format_RGB32));
    }
}

// RotatePicture is checked against QImage::transformed with the same signed angle, so its
// direction convention is that of QTransform::rotate.
TEST(ImageTransforms, QuarterTurnsOfLargerPicturesMatchQt)
{
    // Sizes around the tiles the turn works in, thin ones and a photo-sized one whose pixels
    // come from memory of their own.
    struct Case {
        QSize size;
        QImage::Format format;
    };
    const Case cases[] = {
        {{130, 67}, QImage::Format_RGB32},  {{64, 65}, QImage::Format_RGB32},      {{1, 200}, QImage::Format_ARGB32},
        {{333, 1}, QImage::Format_ARGB32}, {{2100, 2000}, QImage::Format_RGB32},
    };
    for (const Case& test : cases) {
        QImage first(test.size, test.format);
        for (int y = 0; y < first.height(); ++y)
            for (int x = 0; x < first.width(); ++x)
                first.setPixel(x, y, qRgba(x * 7, y * 13, (x ^ y) & 255, test.format == QImage::Format_ARGB32 ? (x + y) & 255 : 255));
        // Resolution and text keys are set so that the checks below can show the turned picture
        // keeps the metadata of the first.
        first.setDotsPerMeterX(3000);
        first.setText(QStringLiteral("Author"), QStringLiteral("someone"));
        for (const int degrees : {90, -90}) {
            SCOPED_TRACE(testing::Message() << test.size.width() << " x " << test.size.height() << ", " << degrees);
            QImage picture = first;
            ASSERT_TRUE(RotatePicture(picture, degrees));
            const QImage expected = first.transformed(QTransform().rotate(degrees));
            // The turn must not change the pixel format, in either the opaque or the alpha case.
            EXPECT_EQ(picture.format(), test.format);
            EXPECT_TRUE(picture == expected);
            EXPECT_EQ(picture.dotsPerMeterX(), 3000);
            EXPECT_EQ(picture.text(QStringLiteral("Author")), QStringLiteral("someone"));
            // The turned picture is an ordinary one: a copy changes apart from it.
            QImage copy = picture;
            copy.setPixel(0, 0, qRgb(1, 2, 3));
            EXPECT_EQ(picture.pixel(0, 0), expected.pixel(0, 0));
        }
    }
}

TEST(ImageTransforms, ColoursFollowTheFormulas)
{
    struct Case {
        const char* name;
        ImageOperation operation;
        OperationParameters parameters;
        QRgb before;
        QRgb after;
    };
    // Worked numbers from the cases: brightness 25 on grey 100 raises lightness 0.392 by 0.25 to
    // 0.642, which is 164; on pure red it raises lightness 0.5 to 0.75 at full saturation, giving
    // (255, 128, 128); a contrast factor of 5 moves grey 64 down to 51 and grey 200 up to 213,
    // each by 13 of 255.
    const auto grey = [](int value) { return qRgb(value, value, value); };
    const Case cases[] = {
        {"invert", ImageOperation::Invert, {}, qRgb(16, 32, 48), qRgb(239, 223, 207)},
        {"invert keeps alpha", ImageOperation::Invert, {}, qRgba(16, 32, 48, 100), qRgba(239, 223, 207, 100)},
        {"brightness moves the lightness", ImageOperation::BrightnessIncrease, {25, 5, 10}, grey(100), grey(164)},
        {"brightness keeps hue and saturation", ImageOperation::BrightnessIncrease, {25, 5, 10}, qRgb(255, 0, 0),
         qRgb(255, 128, 128)},
        {"brightness decrease", ImageOperation::BrightnessDecrease, {25, 5, 10}, qRgb(255, 0, 0), qRgb(128, 0, 0)},
        {"a step of 150 acts as 100", ImageOperation::BrightnessIncrease, {150, 5, 10}, grey(10), grey(255)},
        {"a decrease of 150 acts as 100", ImageOperation::BrightnessDecrease, {150, 5, 10}, grey(250), grey(0)},
        {"a step of -150 acts as -100", ImageOperation::BrightnessIncrease, {-150, 5, 10}, grey(250), grey(0)},
        {"lightness stops at 1", ImageOperation::BrightnessIncrease, {30, 5, 10}, grey(230), grey(255)},
        {"contrast darkens the dark", ImageOperation::ContrastIncrease, {3, 5, 10}, grey(64), grey(51)},
        {"contrast lightens the light", ImageOperation::ContrastIncrease, {3, 5, 10}, grey(200), grey(213)},
        {"contrast decrease goes the other way", ImageOperation::ContrastDecrease, {3, 5, 10}, grey(64), grey(77)},
        {"contrast decrease of the light", ImageOperation::ContrastDecrease, {3, 5, 10}, grey(200), grey(187)},
        {"contrast factor 100", ImageOperation::ContrastIncrease, {3, 100, 10}, grey(128), grey(131)},
        {"contrast factor 500 acts as 100", ImageOperation::ContrastIncrease, {3, 500, 10}, grey(128), grey(131)},
        {"the lightness stops at 0", ImageOperation::ContrastIncrease, {3, 100, 10}, grey(64), grey(0)},
        {"a contrast factor of -4 changes nothing", ImageOperation::ContrastIncrease, {3, -4, 10}, grey(64), grey(64)},
        {"nor when decreasing", ImageOperation::ContrastDecrease, {3, -4, 10}, qRgb(90, 20, 200), qRgb(90, 20, 200)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Opaque colours use RGB32 and the one with alpha uses ARGB32, so the invert case can show
        // alpha is left as it was.
        QImage picture(2, 1, qAlpha(test.before) == 255 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
        picture.fill(test.before);
        ASSERT_TRUE(TransformPicture(picture, test.operation, test.parameters));
        // On a mismatch the actual pixel is also printed in hex, which is easier to compare with
        // qRgb values.
        EXPECT_EQ(picture.pixel(1, 0), test.after) << std::hex << picture.pixel(1, 0);
    }
}

TEST(ImageTransforms, RefusedParametersLeaveThePicture)
{
    const QImage first = pictureOf(abcdef);
    // Right angles and NaN have no finite shear, and the angle just short of 90 gives a picture
    // too large to make; each must be refused on both axes.
    for (const double angle : {90.0, -90.0, 270.0, std::nan(""), 89.999})
        for (const ShearAxis axis : {ShearAxis::Horizontal, ShearAxis::Vertical}) {
            QImage picture = first;
            // 89.999 degrees would make a picture 57 000 times as wide as high.
            EXPECT_FALSE(ShearPicture(picture, axis, angle)) << angle;
            // A refused shear must leave the picture as it was, not partly changed.
            EXPECT_EQ(picture, first);
        }
    QImage picture = first;
    // RotatePicture accepts only quarter turns; 45 degrees is refused and the picture stays
    // unchanged.
    EXPECT_FALSE(RotatePicture(picture, 45));
    EXPECT_EQ(picture, first);
}

// ---- Operations on a catalogue ----

class ImageOperationsTest : public ::testing::Test {
protected:
    // Each test gets a fresh temporary folder holding a catalogue data folder with an images
    // subfolder and a photo folder; the catalogue's tables are opened and its search data loaded
    // before ImageOperations is built on it.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(data() + QStringLiteral("/images")));
        ASSERT_TRUE(QDir().mkpath(photos()));
        catalogue = std::make_unique<Catalogue>(data());
        ASSERT_TRUE(catalogue->OpenMainTables());
        catalogue->RefreshSearchData();
        operations = std::make_unique<ImageOperations>(*catalogue);
    }

    // Both folders sit inside m_temp, so everything a test writes is removed with it.
    QString data() const { return m_temp.filePath(QStringLiteral("PhotosTelvarisDatabase")); }
    QString photos() const { return m_temp.filePath(QStringLiteral("Photos")); }

    // A picture with a different colour in each quarter, so that every turn shows.
    static QByteArray quarters(QSize size, const char* format)
    {
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        // The right and bottom quarters take the remainder, so an odd width or height is still
        // fully painted.
        const int w = size.width() / 2, h = size.height() / 2;
        painter.fillRect(0, 0, w, h, QColor(220, 30, 30));
        painter.fillRect(w, 0, size.width() - w, h, QColor(30, 220, 30));
        painter.fillRect(0, h, w, size.height() - h, QColor(30, 30, 220));
        painter.fillRect(w, h, size.width() - w, size.height() - h, QColor(230, 230, 30));
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }

    // A failed assertion here ends only this helper, not the calling test.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // Gives an empty array when the file cannot be opened, so a removed file compares as empty
    // content.
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Imports the file and makes it the current photo; returns its photo number.
    qint32 importAndShow(const QString& path)
    {
        // The importer gets its own folder inside the temporary one, so nothing goes outside it.
        Importer importer(*catalogue, m_temp.filePath(QStringLiteral("EMAILATTACHMENTS")));
        EXPECT_TRUE(importer.ImportOneFile({{}, path, QDateTime::currentDateTime()}));
        catalogue->RefreshSearchData();
        qint32 photo = 0;
        // The photo is found by its original file name; if none matches, photo stays 0 and show
        // fails its assertions.
        for (const auto& entry : catalogue->photos().rows())
            if (entry.row.NameOriginal == path)
                photo = entry.row.Ordem;
        show(photo);
        return photo;
    }
    void show(qint32 photo)
    {
        // Moves the placements table to the row showing this photo, which makes it the catalogue's
        // current photo.
        for (const auto& entry : catalogue->placements().rows())
            if (entry.row.OrderPhotos == photo)
                ASSERT_TRUE(catalogue->placements().goToKey(entry.key));
        ASSERT_TRUE(catalogue->currentPhoto());
        ASSERT_EQ(catalogue->currentPhoto()->Ordem, photo);
    }
    // Decodes the reduced copy kept in the picture store under the current photo's UID.
    QImage reducedCopy() const
    {
        const PhotoRow* photo = catalogue->currentPhoto();
        return QImage::fromData(PictureStore(catalogue->pictureStore()).read(photo->UID));
    }
    QImage fileAsSeen(const QString& path) const
    {
        // Decodes the file through the same decoder with a dotted upper-case extension such as
        // ".JPG"; the orientation test shows it gives the picture as seen, not as stored.
        return decodePicture({read(path), QStringLiteral(".") + QFileInfo(path).suffix().toUpper(), QSize()}).image;
    }

    // Members are destroyed in reverse order: operations before the catalogue it was built on, and
    // both before the temporary folder is removed.
    QTemporaryDir m_temp;
    std::unique_ptr<Catalogue> catalogue;
    std::unique_ptr<ImageOperations> operations;
};

TEST_F(ImageOperationsTest, TurnRewritesTheFileTheReducedCopyTheThumbnailAndTheRow)
{
    const QString path = photos() + QStringLiteral("/wide.jpg");
    write(path, quarters({1280, 640}, "JPEG"));
    const qint32 photo = importAndShow(path);
    const QByteArray thumbnailBefore = *catalogue->photos().blob(photo, photoThumbnailColumn);

    // RotateRight turns clockwise, so the 1280 x 640 picture becomes 640 x 1280.
    ASSERT_EQ(operations->ApplyImageOperation(ImageOperation::RotateRight).kind, OperationOutcome::Kind::Done);

    const QImage file = fileAsSeen(path);
    EXPECT_EQ(file.size(), QSize(640, 1280));
    // The red top-left quarter is now at the top right.
    EXPECT_GT(qRed(file.pixel(600, 40)), 180);
    // The catalogue row must follow the file: new width and height and the new byte size on disk.
    const PhotoRow& row = *catalogue->currentPhoto();
    EXPECT_EQ(row.Width, 640);
    EXPECT_EQ(row.Height, 1280);
    EXPECT_EQ(row.Sizeinbytes, QFileInfo(path).size());
    // For this 640 x 1280 picture the stored reduced copy is 320 x 640, so it was rebuilt in the
    // new orientation.
    EXPECT_EQ(reducedCopy().size(), QSize(320, 640));
    EXPECT_NE(*catalogue->photos().blob(photo, photoThumbnailColumn), thumbnailBefore);
    // One operation leaves exactly one step that can be undone for this photo.
    EXPECT_TRUE(operations->undoEnabledFor(&row));
    EXPECT_EQ(operations->undoStore().UndoCount(), 1);
    // Nothing is left beside the file.
    EXPECT_EQ(QDir(photos()).entryList(QDir::Files), QStringList{QStringLiteral("wide.jpg")});
}

TEST_F(ImageOperationsTest, UndoAfterThreeOperationsGivesBackTheFileByteForByte)
{
    // JPEG is lossy, so getting its exact bytes back shows that undo restores stored earlier
    // contents rather than applying the inverse operations.
    for (const char* format : {"JPEG", "PNG", "BMP"}) {
        SCOPED_TRACE(format);
        const QString path = photos() + QStringLiteral("/three.") + QString::fromLatin1(format).toLower();
        const QByteArray original = quarters({90, 60}, format);
        write(path, original);
        importAndShow(path);
        // The row and the stored reduced copy are kept so the undo can be checked against them,
        // not only the file.
        const PhotoRow before = *catalogue->currentPhoto();
        const QByteArray storeBefore = PictureStore(catalogue->pictureStore()).read(before.UID);

        for (ImageOperation operation : {ImageOperation::RotateLeft, ImageOperation::Invert, ImageOperation::ShearVertical})
            ASSERT_EQ(operations->ApplyImageOperation(operation).kind, OperationOutcome::Kind::Done);
        EXPECT_NE(read(path), original);
        for (int undo = 0; undo < 3; ++undo) {
            EXPECT_TRUE(operations->undoEnabledFor(catalogue->currentPhoto()));
            ASSERT_EQ(operations->ApplyImageOperation(ImageOperation::Undo).kind, OperationOutcome::Kind::Done);
        }
        EXPECT_EQ(read(path), original);
        // After the third undo the history for this photo is empty.
        EXPECT_FALSE(operations->undoEnabledFor(catalogue->currentPhoto()));
        const PhotoRow after = *catalogue->currentPhoto();
        EXPECT_EQ(after.Width, before.Width);
        EXPECT_EQ(after.Height, before.Height);
        EXPECT_EQ(after.Sizeinbytes, before.Sizeinbytes);
        EXPECT_EQ(after.ColorDepth, before.ColorDepth);
        // Only the size of the reduced copy is compared, against the copy stored before the
        // operations.
        EXPECT_EQ(reducedCopy().size(), QImage::fromData(storeBefore).size());
    }
}

TEST_F(ImageOperationsTest, TwentyOneOperationsUndoBackTwenty)
{
    const QString path = photos() + QStringLiteral("/many.png");
    // Operations alternate between a clockwise turn and an invert, so every step changes the file
    // and each version differs from the one before.
    write(path, quarters({8, 6}, "PNG"));
    importAndShow(path);
    std::vector<QByteArray> versions;
    for (int i = 0; i < 21; ++i) {
        // versions[i] is the file just before operation i.
        versions.push_back(read(path));
        ASSERT_EQ(operations->ApplyImageOperation(i % 2 ? ImageOperation::Invert : ImageOperation::RotateRight).kind,
                  OperationOutcome::Kind::Done);
    }
    // Twenty-one operations keep only twenty undo steps; the oldest one is dropped.
    EXPECT_EQ(operations->undoStore().UndoCount(), 20);
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(operations->ApplyImageOperation(ImageOperation::Undo).kind, OperationOutcome::Kind::Done);
    // Back to the file after the first operation: the first version was let go.
    EXPECT_EQ(read(path), versions[1]);
    EXPECT_FALSE(operations->undoEnabledFor(catalogue->currentPhoto()));
    // With the history used up, a further undo reports NoPhoto and leaves the file alone.
    EXPECT_EQ(operations->ApplyImageOperation(ImageOperation::Undo).kind, OperationOutcome::Kind::NoPhoto);
    EXPECT_EQ(read(path), versions[1]);
}

TEST_F(ImageOperationsTest, AnotherPhotoTakesTheUndoStore)
{
    const QString a = photos() + QStringLiteral("/a.png"), b = photos() + QStringLiteral("/b.png");
    write(a, quarters({8, 6}, "PNG"));
    write(b, quarters({6, 8}, "PNG"));
    const qint32 photoA = importAndShow(a);
    const qint32 photoB = importAndShow(b);
    // B was imported last, so A is shown again before operating on it.
    show(photoA);
    ASSERT_EQ(operations->ApplyImageOperation(ImageOperation::Invert).kind, OperationOutcome::Kind::Done);
    EXPECT_TRUE(operations->undoEnabledFor(catalogue->currentPhoto()));
    show(photoB);
    // The undo history belongs to one photo: showing B disables undo even though A has a step
    // stored.
    EXPECT_FALSE(operations->undoEnabledFor(catalogue->currentPhoto()));
    ASSERT_EQ(operations->ApplyImageOperation(ImageOperation::Invert).kind, OperationOutcome::Kind::Done);
    show(photoA);
    // Operating on B replaced A's history, so returning to A finds nothing to undo and the store
    // holds only B's invert.
    EXPECT_FALSE(operations->undoEnabledFor(catalogue->currentPhoto()));
    EXPECT_EQ(operations->undoStore().UndoCount(), 1);
}

TEST_F(ImageOperationsTest, FailuresLeaveTheFileTheRowAndTheUndoStore)
{
    const QString good = photos() + QStringLiteral("/good.png");
    write(good, quarters({8, 6}, "PNG"));
    importAndShow(good);
    // A first operation fills the undo store, so each case below can show that a failure neither
    // adds to it nor enables undo for the new photo.
    ASSERT_EQ(operations->ApplyImageOperation(ImageOperation::Invert).kind, OperationOutcome::Kind::Done);

    struct Case {
        const char* name;
        QString file;
        std::function<void(const QString&)> damage;
        OperationOutcome::Kind expected;
    };
    // Each damage is done after import, so the row, reduced copy and thumbnail still describe the
    // healthy file.
    const auto unlink = [](const QString& path) { QFile::remove(path); };
    const auto garble = [](const QString& path) { write(path, "not a picture at all"); };
    const auto readOnly = [](const QString& path) { ::chmod(QFile::encodeName(path).constData(), 0444); };
    const Case cases[] = {
        {"moved away", QStringLiteral("/moved.png"), unlink, OperationOutcome::Kind::FileNotFound},
        {"no longer decodes", QStringLiteral("/broken.png"), garble, OperationOutcome::Kind::CannotOperate},
        {"read-only", QStringLiteral("/locked.png"), readOnly, OperationOutcome::Kind::NotWritten},
        {"a format we read but cannot write", QStringLiteral("/picture.gif"), {}, OperationOutcome::Kind::CannotOperate},
        {"a portable greymap we can write", QStringLiteral("/grey.pgm"), {}, OperationOutcome::Kind::Done},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QString path = photos() + test.file;
        QImage picture(10, 4, QImage::Format_RGB32);
        picture.fill(QColor(40, 90, 140));
        if (test.file.endsWith(QLatin1String(".gif"))) {
            // Qt reads GIF but cannot write it: a small GIF by hand, one colour.
            write(path, QByteArray::fromHex("47494638396102000100800000ff000000000021f90401000000002c00000000020001000002"
                                            "0284510000003b"));
        } else {
            // QImage::save picks the format from the file's suffix.
            ASSERT_TRUE(picture.save(path));
        }
        const qint32 photo = importAndShow(path);
        if (test.damage)
            test.damage(path);
        const QByteArray fileBefore = read(path);
        const PhotoRow rowBefore = *catalogue->currentPhoto();
        const QByteArray storeBefore = PictureStore(catalogue->pictureStore()).read(rowBefore.UID);
        const QByteArray thumbnailBefore = *catalogue->photos().blob(photo, photoThumbnailColumn);

        const OperationOutcome outcome = operations->ApplyImageOperation(ImageOperation::RotateLeft);
        EXPECT_EQ(outcome.kind, test.expected);
        // Every outcome names the file it concerns, whether or not the operation succeeded.
        EXPECT_EQ(outcome.file, path);
        if (test.expected == OperationOutcome::Kind::Done) {
            // The 10 x 4 picture turned a quarter becomes 4 x 10.
            EXPECT_EQ(fileAsSeen(path).size(), QSize(4, 10));
            continue;
        }
        // On failure the file, the row, the reduced copy and the thumbnail must all be exactly as
        // before the attempt.
        EXPECT_EQ(read(path), fileBefore);
        EXPECT_EQ(*catalogue->currentPhoto(), rowBefore);
        EXPECT_EQ(PictureStore(catalogue->pictureStore()).read(rowBefore.UID), storeBefore);
        EXPECT_EQ(*catalogue->photos().blob(photo, photoThumbnailColumn), thumbnailBefore);
        EXPECT_FALSE(operations->undoEnabledFor(catalogue->currentPhoto()));
        // Nothing is left beside the file.
        EXPECT_EQ(QDir(photos()).entryList(QDir::Files).filter(QFileInfo(path).completeBaseName()).size(),
                  QFileInfo::exists(path) ? 1 : 0);
    }
}

TEST_F(ImageOperationsTest, ReadOnlyFolderAndFullDiskLeaveTheOriginal)
{
    // Read-only folder.
    const QString folder = photos() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/p.jpg");
    write(path, quarters({64, 32}, "JPEG"));
    importAndShow(path);
    const QByteArray original = read(path);
    {
        ReadOnlyFolder locked(folder);
        // The folder check runs only when ReadOnlyFolder could make the folder read-only here.
        if (locked.active()) {
            const OperationOutcome outcome = operations->ApplyImageOperation(ImageOperation::RotateRight);
            EXPECT_EQ(outcome.kind, OperationOutcome::Kind::NotWritten);
            // A refusal to write carries a non-empty reason as well as its kind.
            EXPECT_FALSE(outcome.reason.isEmpty());
            EXPECT_EQ(read(path), original);
            EXPECT_EQ(operations->undoStore().UndoCount(), 0);
        }
    }

    // Full disk: the new picture does not fit beside the old one.
    const QString small = photos() + QStringLiteral("/small");
    // The pixel values vary in a pattern that keeps the PNG large, so its inverted version needs
    // about as much space again.
    QImage noise(700, 700, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 7919 + y * 104729) % 251, (x * 31 + y * 17) % 253, (x ^ y) % 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(noise.save(&buffer, "PNG"));
    // The small disk holds one and a half times the PNG, so the original fits but a second picture
    // of similar size written beside it does not.
    SmallDisk disk(small, png.size() + png.size() / 2);
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs could be mounted for a full disk";
    const QString full = small + QStringLiteral("/noise.png");
    write(full, png);
    importAndShow(full);
    const OperationOutcome outcome = operations->ApplyImageOperation(ImageOperation::Invert);
    EXPECT_EQ(outcome.kind, OperationOutcome::Kind::NotWritten);
    EXPECT_EQ(read(full), png);
    // The failed write must leave no partly written or temporary file on the small disk.
    EXPECT_EQ(QDir(small).entryList(QDir::Files), QStringList{QStringLiteral("noise.png")});
    EXPECT_EQ(operations->undoStore().UndoCount(), 0);
}

TEST_F(ImageOperationsTest, JpegKeepsItsExifBlockAndComesOutUpright)
{
    if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
        GTEST_SKIP() << "exiftool is not installed";
    // Stored sideways (64 x 32) with orientation 6: seen as 32 x 64.
    const QString path = photos() + QStringLiteral("/camera.jpg");
    // The quarters are painted 64 x 32 and the orientation tag is set afterwards, so the pixels
    // are stored sideways.
    write(path, quarters({64, 32}, "JPEG"));
    QProcess tool;
    tool.start(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-n"),
                                            QStringLiteral("-Orientation=6"), QStringLiteral("-Make=Telvaris Test Camera"), path});
    ASSERT_TRUE(tool.waitForFinished(30000));
    ASSERT_EQ(tool.exitCode(), 0);
    importAndShow(path);
    // The row records the width as seen, 32, which shows import applied orientation 6.
    ASSERT_EQ(catalogue->currentPhoto()->Width, 32);

    // A half turn of the picture as seen writes it upright: the stored pixels become 32 x 64 and
    // the tag is reset to 1.
    ASSERT_EQ(operations->ApplyImageOperation(ImageOperation::Rotate180).kind, OperationOutcome::Kind::Done);
    const QByteArray written = read(path);
    EXPECT_EQ(jpegExifOrientation(written), 1);
    // The camera make set earlier must still be in the rewritten file, so the rest of the EXIF
    // block is carried over.
    EXPECT_TRUE(written.contains("Telvaris Test Camera"));
    EXPECT_EQ(fileAsSeen(path).size(), QSize(32, 64));
    EXPECT_EQ(catalogue->currentPhoto()->Width, 32);
    EXPECT_EQ(catalogue->currentPhoto()->Height, 64);
}

TEST(SaveDatabaseImageToFile, FormatFollowsTheExtension)
{
    QTemporaryDir temp;
    QImage reduced(64, 48, QImage::Format_RGB32);
    reduced.fill(QColor(30, 140, 60));
    struct Case {
        const char* name;
        QByteArray format;
        QSize size;
    };
    // The extension decides the format regardless of case; an unknown extension such as wmf, or
    // none, gives JPEG; ICO comes out 32 x 32 while the other formats keep 64 x 48.
    const Case cases[] = {
        {"photo.ico", "ico", {32, 32}}, {"photo.ICO", "ico", {32, 32}}, {"photo.bmp", "bmp", {64, 48}},
        {"photo.jpg", "jpeg", {64, 48}}, {"photo.JPEG", "jpeg", {64, 48}}, {"photo.wmf", "jpeg", {64, 48}},
        {"photo", "jpeg", {64, 48}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QString path = temp.filePath(QLatin1String(test.name));
        ASSERT_TRUE(SaveDatabaseImageToFile(reduced, path));
        QImageReader reader(path);
        // The format is judged from the bytes, not the file name, so a JPEG named .wmf is reported
        // as jpeg.
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), test.format);
        const QImage saved = reader.read();
        EXPECT_EQ(saved.size(), test.size);
        // The green channel may differ by up to 8 to allow for JPEG loss and the ICO resize.
        EXPECT_NEAR(qGreen(saved.pixel(saved.width() / 2, saved.height() / 2)), 140, 8);
    }
    // An empty image is refused and no file is created for it.
    EXPECT_FALSE(SaveDatabaseImageToFile(QImage(), temp.filePath(QStringLiteral("none.jpg"))));
    EXPECT_FALSE(QFile::exists(temp.filePath(QStringLiteral("none.jpg"))));
    // A path whose folder does not exist is refused.
    EXPECT_FALSE(SaveDatabaseImageToFile(reduced, temp.filePath(QStringLiteral("no/such/folder.jpg"))));
}

TEST(ReplaceFileContents, KeepsTheFilesModeAndRefusesAReadOnlyFile)
{
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("p.png"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    ::chmod(QFile::encodeName(path).constData(), 0640);
    // Replacing the contents must keep the file's 0640 permission bits.
    ASSERT_TRUE(ReplaceFileContents(path, "new"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    ::chmod(QFile::encodeName(path).constData(), 0440);
    // Once the file is read-only the replacement is refused and the earlier contents "new" stay.
    EXPECT_FALSE(ReplaceFileContents(path, "newer"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "new");
}

} // namespace
