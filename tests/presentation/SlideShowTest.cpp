// The slide show's logic: its table of controls, the seconds text, the title, the walk over
// the search result, the pictures it loads and reads ahead, and the prism's ring and turn.

#include "CompoundFileBuilder.h"
#include "SlideShow.h"
#include "SlideShowTestSupport.h"
#include "Translator.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace telvaris;

namespace {

using Move = SlideResponse::Move;
using Timer = SlideResponse::Timer;

// Each input must give exactly one SlideResponse. response() fills the six fields used by the
// moving inputs, while Escape, Print and Stretch start from a default response and set only
// stopping the timer plus their own action.
TEST(SlideControl, EachInputAsTheTableOfControlsSays)
{
    struct Case {
        SlideInput input;
        SlideResponse expected;
    };
    auto response = [](bool stop, Move move, bool show, bool animate, bool forward, Timer after) {
        SlideResponse r;
        r.stopTimer = stop;
        r.move = move;
        r.show = show;
        r.animate = animate;
        r.forward = forward;
        r.timerAfter = after;
        return r;
    };
    SlideResponse escape;
    escape.stopTimer = escape.close = true;
    SlideResponse print;
    print.stopTimer = print.print = true;
    SlideResponse stretch;
    stretch.stopTimer = stretch.toggleStretch = true;
    // The timer tick is the only input that neither stops the timer nor changes its state. Next
    // and the right button leave it Running, while Previous, the left button and other characters
    // leave it Stopped. Another character moves on without animation, and the middle button shows
    // the current photo again without moving.
    const Case cases[] = {
        {SlideInput::TimerTick, response(false, Move::Next, true, true, true, Timer::Unchanged)},
        {SlideInput::Escape, escape},
        {SlideInput::Previous, response(true, Move::Previous, true, true, false, Timer::Stopped)},
        {SlideInput::Next, response(true, Move::Next, true, true, true, Timer::Running)},
        {SlideInput::Print, print},
        {SlideInput::Stretch, stretch},
        {SlideInput::OtherCharacter, response(true, Move::Next, true, false, true, Timer::Stopped)},
        {SlideInput::LeftButton, response(true, Move::Previous, true, true, false, Timer::Stopped)},
        {SlideInput::RightButton, response(true, Move::Next, true, true, true, Timer::Running)},
        {SlideInput::MiddleButton, response(true, Move::None, true, true, false, Timer::Stopped)},
    };
    // The input's number is printed on failure to show which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(SlideControl(c.input), c.expected) << int(c.input);
}

// SlideIntervalMs gives milliseconds or nothing. "5" gives 5000, and zero or a negative number
// gives 0. Trailing blanks, empty text, decimals and units are refused. 99999999 seconds is beyond
// an int of milliseconds and is held at the int maximum.
TEST(SlideInterval, WholeNumbersOfSecondsOnly)
{
    const struct {
        const char* text;
        std::optional<int> ms;
    } cases[] = {
        {"5", 5000},
        {"0", 0},         // never advances by itself
        {"-3", 0},        // neither does a negative number
        {"  7", 7000},    // leading blanks, as the integer conversion takes them
        {"7 ", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"2.5", std::nullopt},
        {"5s", std::nullopt},
        {"99999999", std::numeric_limits<int>::max()}, // longer than a timer can wait: the longest wait
    };
    for (const auto& c : cases)
        EXPECT_EQ(SlideIntervalMs(QString::fromLatin1(c.text)), c.ms) << c.text;
}

TEST(SlideTitle, NamePositionCountAndTheKeysOfEachMode)
{
    showLanguage(appTranslator(), Language::English);
    // The position is counted from 0, so index 2 of 12 reads "PHOTO 3 of 12". Classic mode lists
    // S=Stretch, while Animated leaves it out.
    EXPECT_EQ(SlideTitle(QStringLiteral("Beach"), 2, 12, SlideMode::Classic),
              QStringLiteral("Beach     PHOTO 3 of 12     (S=Stretch     P=Print    Mouse Buttons: Left=PREVIOUS  Right=NEXT)"));
    EXPECT_EQ(SlideTitle(QStringLiteral("Beach"), 0, 1, SlideMode::Animated),
              QStringLiteral("Beach     PHOTO 1 of 1     (P=Print    Mouse Buttons: Left=PREVIOUS  Right=NEXT)"));
    // English is restored as soon as the Portuguese title has been made, before any check, so the
    // later tests in this program see English text.
    showLanguage(appTranslator(), Language::Portuguese);
    const QString portuguese = SlideTitle(QStringLiteral("Praia"), 2, 12, SlideMode::Classic);
    showLanguage(appTranslator(), Language::English);
    EXPECT_TRUE(portuguese.startsWith(QStringLiteral("Praia     FOTO 3 de 12     ("))) << portuguese.toStdString();
    EXPECT_FALSE(portuguese.contains(QStringLiteral("PREVIOUS"))) << portuguese.toStdString();
}

// Four 320 x 240 photos, each in its own colour, searched so that the result holds photo0 to
// photo3 in order. photos keeps their numbers for comparison with the placements' OrderPhotos.
class SlideShowWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 4; ++i)
            photos << fixture.addPhoto(QStringLiteral("photo%1").arg(i), QSize(320, 240), photoColour(i));
        fixture.search();
    }
    SlideCatalogue fixture;
    QList<qint32> photos;
};

// The cursor starts at 0. At either end, moveNext and movePrevious return false and leave the
// position as it was, and photoAt outside 0..3 gives nullptr.
TEST_F(SlideShowWalk, MovesTheCursorWithinTheResultAndNeverWraps)
{
    SlideShow show(*fixture.catalogue);
    EXPECT_EQ(show.count(), 4);
    EXPECT_EQ(show.position(), 0);
    EXPECT_FALSE(show.movePrevious());
    EXPECT_EQ(show.position(), 0);
    for (int expected = 1; expected < 4; ++expected) {
        EXPECT_TRUE(show.moveNext());
        EXPECT_EQ(show.position(), expected);
        // The main window's current row is the show's.
        EXPECT_EQ(fixture.catalogue->placements().current()->OrderPhotos, photos[expected]);
    }
    EXPECT_FALSE(show.moveNext());
    EXPECT_EQ(show.position(), 3);
    EXPECT_EQ(show.currentPlacement()->Name, QStringLiteral("photo3"));
    EXPECT_EQ(show.photoAt(4), nullptr);
    EXPECT_EQ(show.photoAt(-1), nullptr);
}

// At position 1, ring offset k stands for position 1 + k, so offsets -1 to 2 cover positions 0 to
// 3.
TEST_F(SlideShowWalk, TexturesOfTheRingComeFromThePhotosAroundTheCurrentOne)
{
    SlideShow show(*fixture.catalogue);
    show.moveNext(); // on the second of four
    show.PrepareSlideTextures();
    const TextureRing& ring = show.ring();
    // Offsets -1 to +2 lie within the result; -3, -2 and +3 do not.
    for (int offset = -3; offset <= 3; ++offset)
        EXPECT_EQ(ring.slot(offset).isEmpty(), offset < -1 || offset > 2) << offset;
    // Each slot has a small texture 128 wide and a large one 512 wide. 512 * 512 * 3 bytes means a
    // square of packed 8-bit RGB with no row padding.
    const TextureSlot& current = ring.slot(0);
    ASSERT_EQ(current.small.width, 128);
    ASSERT_EQ(current.large.width, 512);
    ASSERT_EQ(current.large.rgb.size(), 512 * 512 * 3);
    // Reads the three bytes at the row-major offset (y * width + x) * 3. For example, (256, 20) in
    // the large texture starts at (20 * 512 + 256) * 3 = 31488.
    auto pixel = [](const SlideTexture& t, int x, int y) {
        const auto* p = reinterpret_cast<const uchar*>(t.rgb.constData()) + (qsizetype(y) * t.width + x) * 3;
        return QColor(p[0], p[1], p[2]);
    };
    // Grey border, white where the 4:3 picture leaves room, the photo's colour in the middle.
    EXPECT_EQ(pixel(current.large, 0, 0), QColor(128, 128, 128));
    EXPECT_EQ(pixel(current.large, 511, 20), QColor(128, 128, 128));
    EXPECT_EQ(pixel(current.large, 256, 511), QColor(128, 128, 128));
    EXPECT_EQ(pixel(current.large, 256, 20), QColor(Qt::white));
    EXPECT_TRUE(near(pixel(current.large, 256, 256), photoColour(1)));
    // Slot -1 shows photo 0 and slot 2 shows photo 3, which confirms that the ring follows the
    // cursor.
    EXPECT_TRUE(near(pixel(ring.slot(-1).small, 64, 64), photoColour(0)));
    EXPECT_TRUE(near(pixel(ring.slot(2).small, 64, 64), photoColour(3)));
}

TEST(TurnGeometry, AForwardTransitionTurnsOneFaceAndShiftsTheRingOnce)
{
    // The same check runs in both directions. At rest, the angle is 0, so the depth is 8 - 5 cos 0
    // = 3 and the shift is 0.
    for (const bool forward : {true, false}) {
        TurnGeometry turn;
        for (int k = -3; k <= 3; ++k)
            turn.ring.slot(k).small = MakeSlotTexture(QImage(), 8);
        const quint64 before = turn.ring.slot(forward ? 1 : -1).small.serial;
        turn.UpdateTurnGeometry();
        EXPECT_FLOAT_EQ(turn.TurnDepth, 3.0f);
        EXPECT_FLOAT_EQ(turn.TurnShiftX, 0.0f);
        float largest = 0;
        // After TransitionSteps steps, the turn must have stayed within 30 degrees and come back
        // to about 0. By then the ring has shifted once: the neighbour's texture is in slot 0, and
        // the far slot on the side of the turn is empty.
        for (int step = 0; step < TransitionSteps; ++step) {
            turn.step(forward);
            largest = std::max(largest, std::abs(turn.TurnAngle));
        }
        EXPECT_LE(largest, 30.0f);
        EXPECT_NEAR(turn.TurnAngle, 0.0f, 0.01f) << forward;
        // The neighbour in the direction of the turn is now the current photo.
        EXPECT_EQ(turn.ring.slot(0).small.serial, before) << forward;
        EXPECT_TRUE(turn.ring.slot(forward ? 3 : -3).isEmpty()) << forward;
        EXPECT_NEAR(turn.TurnDepth, 3.0f, 0.01f);
    }
}

// The depth is 8 - 5 cos(angle in radians), so -20 degrees gives 8 - 5 * 0.9397, about 3.30. The
// shift is 32.5 times the sine of the angle divided by 360, as written.
TEST(TurnGeometry, ShiftAndDepthFollowTheAngle)
{
    TurnGeometry turn;
    turn.TurnAngle = -20;
    turn.UpdateTurnGeometry();
    EXPECT_NEAR(turn.TurnShiftX, 32.5f * std::sin(-20.0f / 360.0f), 1e-5);
    EXPECT_NEAR(turn.TurnDepth, 8.0f - 5.0f * std::cos(-20.0f * 3.14159265f / 180.0f), 1e-5);
    turn.TurnAngle = 31;
    turn.UpdateTurnGeometry();
    // An angle of 31, past 30, comes back as -29, which is 60 lower.
    EXPECT_FLOAT_EQ(turn.TurnAngle, -29);
}

// load() asks for a photo with the catalogue's picture store and a bound that defaults to 1280 x
// 800.
class SlidePictures : public ::testing::Test {
protected:
    SlideCatalogue fixture;
    SlidePicture load(qint32 photo, QSize bound = QSize(1280, 800))
    {
        return LoadSlidePicture({fixture.photo(photo), fixture.catalogue->pictureStore(), bound});
    }
};

TEST_F(SlidePictures, ReducedCopyOwnFileOrPlaceholder)
{
    const qint32 small = fixture.addPhoto(QStringLiteral("small"), QSize(640, 400), photoColour(0));
    const qint32 large = fixture.addPhoto(QStringLiteral("large"), QSize(1600, 900), photoColour(1));
    const qint32 vanished = fixture.addPhoto(QStringLiteral("vanished"), QSize(1600, 1200), photoColour(2), false);
    const qint32 lost = fixture.addPhoto(QStringLiteral("lost"), QSize(1600, 1200), photoColour(3), false);
    QFile::remove(PictureStore(fixture.catalogue->pictureStore()).filePath(fixture.photo(lost).UID));
    // The file of "broken" is overwritten below with bytes that do not decode as a picture.
    const qint32 broken = fixture.addPhoto(QStringLiteral("broken"), QSize(2000, 1000), photoColour(4), false);
    {
        QFile file(fixture.photo(broken).NameOriginal);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\xFF\xD8\xFF\xE0 not really a JPEG", 24));
    }
    // A reduced copy is at most 640 wide here. For example, 1600 x 1200 gives 640 x 480 and 2000 x
    // 1000 gives 640 x 320. The large photo's own file is fitted to the bound: min(1280/1600,
    // 800/900) = 0.8 gives 1280 x 720. When both the own file and the reduced copy are missing, a
    // placeholder is shown.
    const struct {
        const char* name;
        qint32 photo;
        SlidePicture::Source source;
        QSize size;
        QColor colour;
    } cases[] = {
        {"fits the reduced copy", small, SlidePicture::Source::ReducedCopy, QSize(640, 400), photoColour(0)},
        {"own file, fitted to the bound", large, SlidePicture::Source::OwnFile, QSize(1280, 720), photoColour(1)},
        {"own file gone", vanished, SlidePicture::Source::ReducedCopy, QSize(640, 480), photoColour(2)},
        {"own file and reduced copy gone", lost, SlidePicture::Source::Placeholder, PlaceholderPicture().size(), QColor()},
        {"own file no longer decodes", broken, SlidePicture::Source::ReducedCopy, QSize(640, 320), photoColour(4)},
    };
    for (const auto& c : cases) {
        const SlidePicture picture = load(c.photo);
        EXPECT_EQ(picture.source, c.source) << c.name;
        EXPECT_EQ(picture.image.size(), c.size) << c.name;
        // The placeholder case has no valid colour, so only its size is checked.
        if (c.colour.isValid()) {
            EXPECT_TRUE(near(picture.image.pixelColor(picture.image.rect().center()), c.colour)) << c.name;
        }
    }
    // Without a bound the own file comes at its full size.
    EXPECT_EQ(load(large, QSize()).image.size(), QSize(1600, 900));
}

TEST_F(SlidePictures, APictureInsideADocumentIsCutFromIt)
{
    const qint32 embedded = fixture.addPhoto(QStringLiteral("slide"), QSize(1600, 1200), photoColour(3), false);
    PhotoRow photo = fixture.photo(embedded);
    // The document's pictures: some other bytes, then the photo's JPEG.
    const QByteArray other(700, 'x');
    const QByteArray picture = encodedPicture(solidPicture(QSize(1600, 1200), photoColour(5)), "JPG");
    const QString document = fixture.sourceFolder() + QStringLiteral("/talk.ppt");
    QFile file(document);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::buildCompoundFile({{QStringLiteral("Pictures"), other + picture}}).bytes);
    file.close();
    photo.NameOriginal = document + QStringLiteral("/s2");
    // other.size() + 1 = 701 counts the picture's first byte from 1, since 700 bytes come before
    // it, and ExtraInt2 is its length.
    photo.ExtraInt1 = int(other.size()) + 1;
    photo.ExtraInt2 = int(picture.size());
    SlidePicture slide = LoadSlidePicture({photo, fixture.catalogue->pictureStore(), QSize(1280, 800)});
    EXPECT_EQ(slide.source, SlidePicture::Source::OwnFile);
    // 1600 x 1200 in 1280 x 800 is limited by the height: a scale of 800/1200 gives about 1067 x
    // 800.
    EXPECT_EQ(slide.image.height(), 800);
    EXPECT_NEAR(slide.image.width(), 1067, 1);
    EXPECT_TRUE(near(slide.image.pixelColor(500, 400), photoColour(5)));
    // A range outside the document's pictures gives the reduced copy.
    photo.ExtraInt2 = int(picture.size()) + 1;
    slide = LoadSlidePicture({photo, fixture.catalogue->pictureStore(), QSize(1280, 800)});
    EXPECT_EQ(slide.source, SlidePicture::Source::ReducedCopy);
    EXPECT_TRUE(near(slide.image.pixelColor(320, 240), photoColour(3)));
}

TEST_F(SlidePictures, EmailPhotosShowTheirReducedCopy)
{
    const qint32 mailed = fixture.addPhoto(QStringLiteral("mailed"), QSize(1600, 1200), photoColour(5));
    PhotoRow photo = fixture.photo(mailed);
    photo.NameOriginal = QStringLiteral("EMAIL:\\anna@example.org\\1\\mailed.jpg");
    const SlidePicture picture = LoadSlidePicture({photo, fixture.catalogue->pictureStore(), QSize(1280, 800)});
    EXPECT_EQ(picture.source, SlidePicture::Source::ReducedCopy);
}

// A slide of an e-mailed photo larger than its reduced copy shows the attachment fetched
// again from its message; a message that is gone leaves the reduced copy.
TEST_F(SlidePictures, AnEmailedPhotoShowsItsAttachmentFetchedAgain)
{
    // Builds the photo row by hand, stores a reduced copy that fits 640 x 640 without enlarging
    // it, and places the photo under an e-mail folder. For example, 1600 x 1200 gives 640 x 480,
    // while 600 x 400 stays as it is.
    auto addEmailed = [&](const QString& name, QSize size, QColor colour) {
        PhotoRow photo;
        photo.Extension = QStringLiteral(".jpg");
        photo.Thumbnail = QStringLiteral("F");
        photo.UID = QStringLiteral("UID-") + name;
        photo.Width = size.width();
        photo.Height = size.height();
        photo.NameOriginal = QStringLiteral("EMAIL:\\anna\\example.org\\(7.3) ") + name;
        const auto number = fixture.catalogue->photos().append(photo);
        EXPECT_TRUE(number);
        const QSize reduced = size.scaled(QSize(640, 640).boundedTo(size), Qt::KeepAspectRatio);
        PictureStore(fixture.catalogue->pictureStore()).write(photo.UID, encodedPicture(solidPicture(reduced, colour), "JPG"));
        EXPECT_TRUE(fixture.catalogue->placements().append(
            {0, QStringLiteral("(7.3) ") + name, QStringLiteral("EMAIL:\\anna\\example.org"), qint32(*number)}));
        return qint32(*number);
    };
    const qint32 large = addEmailed(QStringLiteral("large"), QSize(1600, 1200), photoColour(5));
    const qint32 small = addEmailed(QStringLiteral("small"), QSize(600, 400), photoColour(2));
    fixture.search();
    SlideShow show(*fixture.catalogue);
    // Finds a photo's position in the result by its Ordem, or -1 if it is not there.
    auto positionOf = [&](qint32 photo) {
        for (qsizetype at = 0; at < show.count(); ++at)
            if (show.photoAt(at)->Ordem == photo)
                return at;
        return qsizetype(-1);
    };

    const QString attachment = fixture.sourceFolder() + QStringLiteral("/fetched.jpg");
    QFile file(attachment);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encodedPicture(solidPicture(QSize(1600, 1200), photoColour(6)), "JPG"));
    file.close();
    // The large photo fetches once, either getting the file (1600 x 1200 fitted to about 1067 x
    // 800) or an empty path (leaving its 640 x 480 reduced copy). The small photo, already no
    // larger than its reduced copy, fetches nothing.
    const struct {
        const char* what;
        qint32 photo;
        QString fetched;
        int fetches;
        SlidePicture::Source source;
        QSize size;
        QColor colour;
    } cases[] = {
        {"the attachment, fitted to the bound", large, attachment, 1, SlidePicture::Source::OwnFile, QSize(1067, 800),
         photoColour(6)},
        {"the message is gone", large, QString(), 1, SlidePicture::Source::ReducedCopy, QSize(640, 480), photoColour(5)},
        {"it fits the reduced copy: nothing fetched", small, attachment, 0, SlidePicture::Source::ReducedCopy,
         QSize(600, 400), photoColour(2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int fetches = 0;
        // The fetcher counts its calls and checks that the placement it is given belongs to the
        // photo being shown.
        SetEmailedPictureFetcher([&](const PlacementRow& placement, const PhotoRow& photo) {
            ++fetches;
            EXPECT_EQ(placement.OrderPhotos, photo.Ordem);
            EXPECT_EQ(photo.Ordem, c.photo);
            return c.fetched;
        });
        const SlidePictureRequest request = show.pictureRequest(positionOf(c.photo), QSize(1280, 800));
        const SlidePicture picture = LoadSlidePicture(request);
        EXPECT_EQ(fetches, c.fetches);
        EXPECT_EQ(picture.source, c.source);
        EXPECT_NEAR(picture.image.width(), c.size.width(), 1);
        EXPECT_EQ(picture.image.height(), c.size.height());
        EXPECT_TRUE(near(picture.image.pixelColor(picture.image.rect().center()), c.colour));
    }
    // The fetcher is set back to an empty function because the lambda captures locals of this test
    // that go out of scope.
    SetEmailedPictureFetcher({});
}

TEST_F(SlidePictures, AHugeDeclaredPictureIsRefusedNotAllocated)
{
    const qint32 huge = fixture.addPhoto(QStringLiteral("huge"), QSize(40000, 40000), photoColour(6), false);
    PhotoRow photo = fixture.photo(huge);
    photo.Extension = QStringLiteral(".bmp");
    photo.NameOriginal = fixture.sourceFolder() + QStringLiteral("/huge.bmp");
    // A bitmap header that declares 40000 x 40000 pixels of 24 bits and holds none of them.
    QByteArray bmp(54, '\0');
    // Writes the value little-endian, lowest byte first; for example, 54 becomes 54, 0, 0, 0.
    auto put32 = [&bmp](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = char((value >> (8 * i)) & 0xFF);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    put32(18, 40000);
    put32(22, 40000);
    bmp[26] = 1;
    bmp[28] = 24;
    QFile file(photo.NameOriginal);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bmp);
    file.close();
    const SlidePicture picture = LoadSlidePicture({photo, fixture.catalogue->pictureStore(), QSize(1280, 800)});
    // Declared at 40000 * 40000 * 3 = 4.8e9 bytes, the bitmap is not decoded, and the reduced copy
    // is shown instead.
    EXPECT_EQ(picture.source, SlidePicture::Source::ReducedCopy);
}

TEST_F(SlidePictures, ReadAheadGivesWhatLoadingGivesAndForgetsTheRest)
{
    const qint32 first = fixture.addPhoto(QStringLiteral("first"), QSize(1600, 900), photoColour(1));
    const qint32 second = fixture.addPhoto(QStringLiteral("second"), QSize(900, 1600), photoColour(2));
    SlideReadAhead readAhead;
    const SlidePictureRequest one{fixture.photo(first), fixture.catalogue->pictureStore(), QSize(1280, 800)};
    const SlidePictureRequest two{fixture.photo(second), fixture.catalogue->pictureStore(), QSize(1280, 800)};
    readAhead.prefetch(one);
    readAhead.prefetch(two);
    // Both requests are held after prefetching. take() gives the same image that loading directly
    // gives; for example, the first photo comes out as 1280 x 720.
    EXPECT_TRUE(readAhead.holds(one));
    EXPECT_EQ(readAhead.take(two).image, LoadSlidePicture(two).image);
    EXPECT_EQ(readAhead.take(one).image.size(), QSize(1280, 720));
    // Another bound or an edited photo is read again.
    EXPECT_FALSE(readAhead.holds({fixture.photo(first), fixture.catalogue->pictureStore(), QSize(640, 400)}));
    SlidePictureRequest edited = one;
    edited.photo.Width = 900;
    edited.photo.Height = 1600;
    EXPECT_FALSE(readAhead.holds(edited));
    // take() left both entries held; keepOnly drops all but the second photo's, leaving one, and
    // clear() empties the rest.
    readAhead.keepOnly({second});
    EXPECT_EQ(readAhead.size(), 1);
    EXPECT_FALSE(readAhead.holds(one));
    readAhead.clear();
    EXPECT_EQ(readAhead.size(), 0);
}

} // namespace
