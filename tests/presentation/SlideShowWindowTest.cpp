// The slide show window on a real X server (Xvfb): what the classic mode paints, the title,
// the timer, every key and mouse button, printing, the viewer, and the animated mode's frame.

#include "SlideImage.h"
#include "SlideShowPage.h"
#include "SlideShowSurface.h"
#include "SlideShowTestSupport.h"
#include "TFormSlideShow.h"
#include "WidgetTestSupport.h"

#include <QButtonGroup>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPrinter>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace telvaris;

namespace {

// The size every classic check is measured against: its centre is (640, 400), and it is 16:10, so
// wider or taller photos leave bars at the sides or above and below.
constexpr QSize WindowSize{1280, 800};

// Each test gets a new SlideCatalogue in its own temporary folder; the window is made only by
// start, or directly by the test, after the photos are added.
class SlideShowWindow : public ::testing::Test {
protected:
    void SetUp() override { showLanguage(appTranslator(), Language::English); }

    // The window is closed and destroyed here, while the catalogue it was made with still exists.
    void TearDown() override
    {
        if (window)
            window->close();
        window.reset();
    }

    // Photo i is named photoi and filled with photoColour(i), so photos[k] is the number of the
    // k-th placement and the colour at a point names the photo shown. The default 1600 x 900
    // exceeds 640, so each photo also gets its own JPEG.
    void addPhotos(int count, QSize size = QSize(1600, 900))
    {
        for (int i = 0; i < count; ++i)
            photos << fixture.addPhoto(QStringLiteral("photo%1").arg(i), size, photoColour(i));
    }

    // The window made and shown as the show starts, at a fixed size.
    void start(TFormSlideShow::Purpose purpose = TFormSlideShow::Purpose::Show, QSize size = WindowSize)
    {
        // The search must come before the window is made, so the placements are found and the
        // cursor stands on the first.
        fixture.search();
        window = std::make_unique<TFormSlideShow>(*fixture.catalogue, nullptr);
        // The lambdas read seconds and mode when the window asks for them, so a test sets these
        // members before start or before a later begin.
        window->setSettingsSource([this] { return seconds; }, [this] { return mode; });
        // This stands in for the printer dialog: it counts each call, treats an empty pdf as
        // cancelled, and otherwise prints to that PDF file.
        window->setPrinterSetup([this](QPrinter& printer) {
            ++printerDialogs;
            if (pdf.isEmpty())
                return false;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        // The size is set before begin, so the show lays out for it. If the ASSERT fails, only
        // start returns; the test goes on but is already failed.
        window->resize(size);
        ASSERT_TRUE(window->begin(purpose));
        window->show();
        // Waiting for exposure and then processing events lets the first paint happen before any
        // grab.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
    }

    // grab paints the window into a pixmap, so a shot shows the widget's own drawing.
    QImage shot() { return window->grab().toImage(); }
    QColor at(const QImage& image, int x, int y) { return image.pixelColor(x, y); }
    qsizetype position() { return window->slideShow().position(); }

    SlideCatalogue fixture;
    QList<qint32> photos;
    std::unique_ptr<TFormSlideShow> window;
    // The seconds are text, as the settings hold them, so tests can also give values that are not
    // numbers.
    QString seconds = QStringLiteral("5");
    SlideMode mode = SlideMode::Classic;
    int printerDialogs = 0;
    QString pdf;
};

TEST_F(SlideShowWindow, ClassicModeFitsThePhotoWithItsProportions)
{
    // Scale is min(1280/1600, 800/900) = 0.8, giving 1280 x 720 centred in rows 40 to 760: row 45
    // is picture and rows 10 and 795 are bars.
    addPhotos(1, QSize(1600, 900)); // 16:9 in a 16:10 window: bars above and below
    start();
    const QImage image = shot();
    ASSERT_EQ(image.size(), WindowSize);
    EXPECT_TRUE(near(at(image, 640, 400), photoColour(0)));
    EXPECT_TRUE(near(at(image, 20, 400), photoColour(0)));
    EXPECT_TRUE(near(at(image, 640, 45), photoColour(0))); // the picture spans 720 of 800 rows
    EXPECT_EQ(at(image, 640, 10), QColor(Qt::black));
    EXPECT_EQ(at(image, 640, 795), QColor(Qt::black));
    saveScreenshot(*window, QStringLiteral("slide-show-classic"), Language::English);
}

TEST_F(SlideShowWindow, StretchingEnlargesASmallPhotoKeepingItsProportions)
{
    // A 320 x 240 photo unstretched spans x 480 to 800 and y 280 to 520, so (440, 400) and (640,
    // 250) fall outside it and are black.
    addPhotos(1, QSize(320, 240));
    start();
    QImage image = shot();
    // At its own size in the middle, not enlarged.
    EXPECT_TRUE(near(at(image, 640, 400), photoColour(0)));
    EXPECT_EQ(at(image, 640 - 200, 400), QColor(Qt::black));
    EXPECT_EQ(at(image, 640, 400 - 150), QColor(Qt::black));
    // Scale is min(1280/320, 800/240) = 3.33, giving about 1067 x 800 from x 107 to 1173: x 140 is
    // inside and x 50 is a bar. The upper-case key and the character 's' both toggle.
    QTest::keyClick(window.get(), Qt::Key_S);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->image()->stretch());
    image = shot();
    // 1067 x 800 in the middle of 1280 x 800.
    EXPECT_TRUE(near(at(image, 640 - 500, 400), photoColour(0)));
    EXPECT_TRUE(near(at(image, 640, 5), photoColour(0)));
    EXPECT_EQ(at(image, 50, 400), QColor(Qt::black));
    QTest::keyClick(window.get(), 's');
    EXPECT_FALSE(window->image()->stretch());
}

TEST_F(SlideShowWindow, TitleNamesThePhotoItsPositionAndTheKeys)
{
    addPhotos(3);
    start();
    // moveNext only changes the position; ShowSlide then shows it. The title counts from 1, so
    // index 1 reads "PHOTO 2 of 3".
    window->slideShow().moveNext();
    window->ShowSlide(false, true);
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("photo1     PHOTO 2 of 3     (S=Stretch     P=Print    Mouse Buttons: Left=PREVIOUS  Right=NEXT)"));
    EXPECT_TRUE(window->titleLabel()->isHidden());
}

// With seconds 2 the interval is 2000 ms. Ticks go through handle instead of waiting: ticks 0 and
// 1 reach positions 1 and 2, and later ticks stay on the last photo with the timer still enabled.
TEST_F(SlideShowWindow, TheTimerAdvancesToTheLastPhotoAndStaysThere)
{
    addPhotos(3);
    seconds = QStringLiteral("2");
    start();
    EXPECT_TRUE(window->timerEnabled());
    EXPECT_EQ(window->timerInterval(), 2000);
    for (int tick = 0; tick < 5; ++tick) {
        window->handle(SlideInput::TimerTick);
        EXPECT_EQ(position(), std::min(tick + 1, 2)) << tick;
        EXPECT_TRUE(window->timerEnabled()) << tick;
    }
    EXPECT_TRUE(near(at(shot(), 640, 400), photoColour(2)));
}

TEST_F(SlideShowWindow, SecondsThatAreNoNumberOrZeroNeverAdvance)
{
    addPhotos(2);
    // Text that is no number leaves the timer disabled, with the 10000000 interval the show starts
    // with.
    seconds = QStringLiteral("five");
    start();
    // The show keeps the interval it started with and leaves the timer stopped.
    EXPECT_FALSE(window->timerEnabled());
    EXPECT_EQ(window->timerInterval(), 10000000);
    window->close();

    // start replaces the window. A zero interval enables the timer without setting it running.
    seconds = QStringLiteral("0");
    start();
    EXPECT_TRUE(window->timerEnabled());
    EXPECT_EQ(window->timerInterval(), 0);
    EXPECT_FALSE(window->timerRunning());
}

// The table gives each input with the position it starts from, the position it should reach and
// whether the timer runs afterwards. Only forward moves by PageDown, Right, Down or the right
// button that leave a photo still to come keep the timer. Backward moves, characters, Enter, a
// lone Shift, the middle button and any input at the last photo stop it.
TEST_F(SlideShowWindow, KeysAndMouseButtons)
{
    addPhotos(4);
    enum class Event { Key, Character, Mouse };
    const struct Case {
        const char* name;
        Event event;
        int code; // a key, a character or a mouse button
        qsizetype from;
        qsizetype to;
        bool timerAfter;
    } cases[] = {
        {"PageDown", Event::Key, Qt::Key_PageDown, 1, 2, true},
        {"Right", Event::Key, Qt::Key_Right, 1, 2, true},
        {"Down", Event::Key, Qt::Key_Down, 1, 2, true},
        {"Down at the last", Event::Key, Qt::Key_Down, 3, 3, false},
        {"PageUp", Event::Key, Qt::Key_PageUp, 1, 0, false},
        {"Left", Event::Key, Qt::Key_Left, 1, 0, false},
        {"Up", Event::Key, Qt::Key_Up, 1, 0, false},
        {"Up at the first", Event::Key, Qt::Key_Up, 0, 0, false},
        {"a character", Event::Character, 'x', 1, 2, false},
        {"Enter", Event::Key, Qt::Key_Return, 1, 2, false},
        {"a character at the last", Event::Character, '7', 3, 3, false},
        {"Shift alone", Event::Key, Qt::Key_Shift, 1, 1, false},
        {"left button", Event::Mouse, Qt::LeftButton, 2, 1, false},
        {"right button", Event::Mouse, Qt::RightButton, 2, 3, true},
        {"right button at the last", Event::Mouse, Qt::RightButton, 3, 3, false},
        {"middle button", Event::Mouse, Qt::MiddleButton, 2, 2, false},
    };
    start();
    for (const Case& c : cases) {
        // The loops reach the starting position without input events. The assertions below rely on
        // begin keeping that position while it restarts the timer, which earlier cases stopped.
        while (position() < c.from)
            window->slideShow().moveNext();
        while (position() > c.from)
            window->slideShow().movePrevious();
        ASSERT_TRUE(window->begin(TFormSlideShow::Purpose::Show)); // the timer running
        EXPECT_TRUE(window->timerEnabled()) << c.name;
        if (c.event == Event::Key)
            QTest::keyClick(window.get(), Qt::Key(c.code));
        else if (c.event == Event::Character)
            QTest::keyClick(window.get(), char(c.code));
        else // on the picture: the window handles it
            QTest::mouseClick(window->image(), Qt::MouseButton(c.code), {}, QPoint(640, 400));
        EXPECT_EQ(position(), c.to) << c.name;
        EXPECT_EQ(window->timerEnabled(), c.timerAfter) << c.name;
        // Photos are 1600 x 900, so the centre always shows the photo, and its colour identifies
        // index c.to.
        EXPECT_TRUE(near(at(shot(), 640, 400), photoColour(int(c.to)))) << c.name;
        // The main window stands on the photo shown.
        EXPECT_EQ(fixture.catalogue->placements().current()->OrderPhotos, photos[c.to]) << c.name;
        EXPECT_TRUE(window->isVisible()) << c.name;
    }
}

// After two Rights the show stands on index 2. Escape hides the window, stops the timer, leaves
// the placement cursor on that photo and empties the read-ahead.
TEST_F(SlideShowWindow, EscapeClosesOnTheRowLastShown)
{
    addPhotos(3);
    start();
    QTest::keyClick(window.get(), Qt::Key_Right);
    QTest::keyClick(window.get(), Qt::Key_Right);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->timerEnabled());
    EXPECT_EQ(fixture.catalogue->placements().current()->OrderPhotos, photos[2]);
    EXPECT_EQ(window->readAhead().size(), 0);
}

TEST_F(SlideShowWindow, PrintAsksForThePrinterAndPrintsTheWindow)
{
    addPhotos(2);
    start();
    // The cancelled dialog still counts, and it stops the timer. The lower-case 'p' prints as
    // well; more than 1000 bytes shows the PDF has content.
    QTest::keyClick(window.get(), Qt::Key_P); // cancelled
    EXPECT_EQ(printerDialogs, 1);
    EXPECT_FALSE(window->timerEnabled());
    // The folder lives to the end of the test, so the PDF still exists when its size is checked.
    QTemporaryDir folder;
    pdf = folder.filePath(QStringLiteral("slide.pdf"));
    QTest::keyClick(window.get(), 'p');
    EXPECT_EQ(printerDialogs, 2);
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
    EXPECT_EQ(position(), 0); // printing does not move
}

TEST_F(SlideShowWindow, AVanishedPhotoShowsThePlaceholderAndTheShowGoesOn)
{
    addPhotos(3);
    // Removing both the photo's own file and its reduced copy in the store leaves nothing to read
    // for index 1. The placeholder is compared after conversion to RGB32, the format the shown
    // picture is checked in.
    const PhotoRow& gone = fixture.photo(photos[1]);
    QFile::remove(gone.NameOriginal);
    QFile::remove(PictureStore(fixture.catalogue->pictureStore()).filePath(gone.UID));
    start();
    QTest::keyClick(window.get(), Qt::Key_Right);
    EXPECT_EQ(window->image()->picture(), PlaceholderPicture().convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("photo1     PHOTO 2 of 3")));
    QTest::keyClick(window.get(), Qt::Key_Right);
    EXPECT_TRUE(near(at(shot(), 640, 400), photoColour(2)));
}

TEST_F(SlideShowWindow, TheNextPhotoIsReadAheadWhileOneIsShown)
{
    addPhotos(4);
    start();
    // Read-ahead requests are keyed by index and by the window size as the bound. From index 2
    // both neighbours, 1 and 3, are held and index 0 is not.
    const QSize bound = window->size();
    EXPECT_TRUE(window->readAhead().holds(window->slideShow().pictureRequest(1, bound)));
    QTest::keyClick(window.get(), Qt::Key_Right);
    QTest::keyClick(window.get(), Qt::Key_Right);
    EXPECT_TRUE(window->readAhead().holds(window->slideShow().pictureRequest(3, bound)));
    EXPECT_TRUE(window->readAhead().holds(window->slideShow().pictureRequest(1, bound)));
    EXPECT_FALSE(window->readAhead().holds(window->slideShow().pictureRequest(0, bound)));
}

TEST_F(SlideShowWindow, NothingFoundOpensNoWindow)
{
    // MessageReader clicks OK on each box, so the modal message does not block. The viewer entry
    // adds a second message.
    MessageReader messages;
    fixture.search();
    TFormSlideShow show(*fixture.catalogue, nullptr);
    show.SlideShow1Click();
    EXPECT_FALSE(show.isVisible());
    EXPECT_EQ(messages.texts, QStringList{QStringLiteral("No images available.")});
    ShowPhotoFullScreen(); // the viewer the same way
    EXPECT_EQ(messages.texts.size(), 2);
}

// The Viewer purpose ignores the Animated setting and the timer. Arrow keys still move in both
// directions, and the window stays open.
TEST_F(SlideShowWindow, TheViewerIsClassicWithTheTimerStopped)
{
    addPhotos(3);
    mode = SlideMode::Animated;
    start(TFormSlideShow::Purpose::Viewer);
    EXPECT_EQ(window->mode(), SlideMode::Classic);
    EXPECT_FALSE(window->timerEnabled());
    QTest::keyClick(window.get(), Qt::Key_Right);
    EXPECT_EQ(position(), 1);
    QTest::keyClick(window.get(), Qt::Key_Left);
    EXPECT_EQ(position(), 0);
    EXPECT_FALSE(window->timerEnabled());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(SlideShowWindow, ViewerEntryPointOpensTheWindowOnTheCurrentPhoto)
{
    addPhotos(3);
    fixture.search();
    // The cursor is moved to the second placement, so the viewer starts on index 1.
    fixture.catalogue->placements().next();
    TFormSlideShow show(*fixture.catalogue, nullptr);
    QStringList titles;
    // The zero-delay timer fires only once events are processed, which happens while
    // ShowPhotoFullScreen is still open. It records the title before and after one Right, then
    // presses Escape so the call can return.
    QTimer::singleShot(0, &show, [&] {
        titles << show.windowTitle();
        QTest::keyClick(&show, Qt::Key_Right);
        titles << show.windowTitle();
        QTest::keyClick(&show, Qt::Key_Escape);
    });
    ShowPhotoFullScreen(); // returns when the window closes
    ASSERT_EQ(titles.size(), 2);
    EXPECT_TRUE(titles[0].startsWith(QStringLiteral("photo1     PHOTO 2 of 3"))) << titles[0].toStdString();
    EXPECT_TRUE(titles[1].startsWith(QStringLiteral("photo2     PHOTO 3 of 3"))) << titles[1].toStdString();
    EXPECT_EQ(fixture.catalogue->placements().current()->OrderPhotos, photos[2]);
}

TEST_F(SlideShowWindow, WithoutOpenGLTheAnimatedModeFallsBackOnceToClassic)
{
    addPhotos(2);
    mode = SlideMode::Animated;
    MessageReader messages;
    fixture.search();
    window = std::make_unique<TFormSlideShow>(*fixture.catalogue, nullptr);
    window->setSettingsSource([this] { return seconds; }, [this] { return mode; });
    // The probe is set before begin, so the animated setting falls back to classic and no surface
    // is made.
    window->setOpenGLProbe([] { return false; });
    ASSERT_TRUE(window->begin(TFormSlideShow::Purpose::Show));
    EXPECT_EQ(window->mode(), SlideMode::Classic);
    EXPECT_EQ(window->surface(), nullptr);
    // The 50 ms wait lets the reader's 5 ms poll find and close the box. After close and a new
    // begin on the same window, no second message appears, so the warning is given once.
    QTest::qWait(50);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts[0].contains(QStringLiteral("OpenGL")));
    window->handle(SlideInput::Next);
    window->close();
    ASSERT_TRUE(window->begin(TFormSlideShow::Purpose::Show));
    QTest::qWait(50);
    EXPECT_EQ(messages.texts.size(), 1);
}

// Waits, within a bound, for `done`; the test then checks what it finds.
template <typename Condition>
bool waitFor(Condition done, int boundMs = 90000)
{
    // The helper polls every 10 ms while processing events, for up to 90 s by default. It returns
    // a last call to done, so a condition met just at the bound still counts.
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < boundMs)
        QTest::qWait(10);
    return done();
}

// Whether some pixel within `radius` of `centre` is near `colour`.
bool showsNear(const QImage& image, QPoint centre, int radius, QColor colour)
{
    // The scan covers a square of side 2·radius+1, skips points outside the image and uses a
    // tolerance of 12, tighter than near's default.
    for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
        for (int x = centre.x() - radius; x <= centre.x() + radius; ++x)
            if (image.rect().contains(x, y) && near(image.pixelColor(x, y), colour, 12))
                return true;
    return false;
}

TEST_F(SlideShowWindow, AnimatedModeTurnsThePrismOverTheStripWithTheLogo)
{
    addPhotos(5, QSize(640, 480));
    mode = SlideMode::Animated;
    start();
    ASSERT_EQ(window->mode(), SlideMode::Animated);
    SlideShowSurface* surface = window->surface();
    ASSERT_NE(surface, nullptr);
    ASSERT_TRUE(waitFor([surface] { return surface->framesPainted() > 0; }));
    EXPECT_TRUE(window->titleLabel()->isVisible());
    EXPECT_EQ(window->titleLabel()->text(), QStringLiteral("photo0"));
    // The title label sits at a fixed 1/35 of the height: 800 / 35 = 22 in integer arithmetic.
    EXPECT_EQ(window->titleLabel()->y(), WindowSize.height() / 35);
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("photo0     PHOTO 1 of 5     (P=Print")));

    QImage frame = surface->grabFramebuffer();
    ASSERT_EQ(frame.size(), WindowSize);
    // The scene's background colour; an empty slot in the strip shows it.
    const QColor background(242, 242, 242);
    // The front face: the current photo in the middle.
    EXPECT_TRUE(near(frame.pixelColor(640, 400), photoColour(0)));
    EXPECT_TRUE(near(frame.pixelColor(640, 250), photoColour(0)));
    // The strip: the logo in the middle at the bottom (its greens), the next photo's tile to
    // its right, nothing to its left before the first photo.
    EXPECT_TRUE(showsNear(frame, {640, 762}, 25, QColor(0x3b, 0x7a, 0x3b)) || showsNear(frame, {640, 762}, 25, QColor(0xc0, 0xdc, 0xc0)));
    // The current photo's colour is absent around the logo. Slots lie 186 px to either side of it:
    // 826 holds the next photo and 454, before the first photo, is background.
    EXPECT_FALSE(showsNear(frame, {640, 762}, 25, photoColour(0)));
    EXPECT_TRUE(showsNear(frame, {826, 770}, 6, photoColour(1)));
    EXPECT_TRUE(near(frame.pixelColor(454, 770), background, 4));
    saveScreenshot(window->shownPicture(), QStringLiteral("slide-show-animated"), Language::English);

    // A forward step turns the prism one face and shifts the ring by one slot.
    const TextureRing& ring = window->slideShow().ring();
    // Serials identify the textures, so after a step the old slot 1 must be slot 0 and the old
    // slot 0 slot -1.
    const quint64 nextFace = ring.slot(1).large.serial;
    const quint64 currentFace = ring.slot(0).large.serial;
    const qint64 framesBefore = surface->framesPainted();
    // The position changes at the key press, before the turn ends. More than 10 new frames shows
    // the turn was animated, and the angle returns to 0 at rest.
    QTest::keyClick(window.get(), Qt::Key_Right);
    EXPECT_TRUE(window->transitionRunning());
    EXPECT_EQ(position(), 1);
    ASSERT_TRUE(waitFor([this] { return !window->transitionRunning(); }));
    EXPECT_NEAR(window->slideShow().turn().TurnAngle, 0.0f, 0.01f);
    EXPECT_EQ(ring.slot(0).large.serial, nextFace);
    EXPECT_EQ(ring.slot(-1).large.serial, currentFace);
    EXPECT_FALSE(ring.slot(3).isEmpty()); // the photo that came into reach was built
    EXPECT_GT(surface->framesPainted(), framesBefore + 10);
    EXPECT_TRUE(window->timerEnabled());
    QCoreApplication::processEvents();
    frame = surface->grabFramebuffer();
    EXPECT_TRUE(near(frame.pixelColor(640, 400), photoColour(1)));
    // The previous photo now fills the left slot that was background.
    EXPECT_TRUE(showsNear(frame, {454, 770}, 6, photoColour(0)));
    EXPECT_EQ(window->titleLabel()->text(), QStringLiteral("photo1"));
}

TEST_F(SlideShowWindow, TheAnimatedModeShowsAndPrintsThePrismWithTheTitleOverIt)
{
    addPhotos(2, QSize(640, 480));
    mode = SlideMode::Animated;
    const QSize size(400, 250); // small: the software renderer paints it fast
    start(TFormSlideShow::Purpose::Show, size);
    ASSERT_NE(window->surface(), nullptr);
    ASSERT_TRUE(waitFor([this] { return window->surface()->framesPainted() > 0; }));
    // What the X server shows and what printing takes: the title's navy letters on the
    // scene's background over the prism.
    QCoreApplication::processEvents();
    // The X server's copy and the picture printing takes must agree: prism in the centre and navy
    // title letters near the top. At this size the top is 250 / 35 = 7, with background beside the
    // title at x 10.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
    const QImage shown = window->shownPicture().toImage();
    for (const QImage& picture : {screen, shown}) {
        ASSERT_EQ(picture.size(), size);
        EXPECT_TRUE(near(picture.pixelColor(200, 125), photoColour(0)));
        const int titleTop = size.height() / 35;
        EXPECT_TRUE(showsNear(picture, {200, titleTop + 8}, 8, QColor(0, 0, 128)));
        EXPECT_TRUE(near(picture.pixelColor(10, titleTop + 4), QColor(242, 242, 242), 4));
    }
    QTemporaryDir folder;
    pdf = folder.filePath(QStringLiteral("slide.pdf"));
    QTest::keyClick(window.get(), Qt::Key_P);
    EXPECT_EQ(printerDialogs, 1);
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
}

TEST_F(SlideShowWindow, AKeyDuringATurnTurnsOnceMoreAfterIt)
{
    addPhotos(5, QSize(640, 480));
    mode = SlideMode::Animated;
    start(TFormSlideShow::Purpose::Show, QSize(400, 250)); // small: the software renderer paints it fast
    ASSERT_NE(window->surface(), nullptr);
    QTest::keyClick(window.get(), Qt::Key_Right);
    // An angle below -10 means the first forward turn is well under way when the second key comes.
    ASSERT_TRUE(waitFor([this] { return window->slideShow().turn().TurnAngle < -10; }));
    QTest::keyClick(window.get(), Qt::Key_Right); // while the first turn runs
    // The second key moves the position at once. After the turns end, the prism stands on photo 2,
    // two faces on.
    EXPECT_EQ(position(), 2);
    ASSERT_TRUE(waitFor([this] { return !window->transitionRunning(); }));
    EXPECT_NEAR(window->slideShow().turn().TurnAngle, 0.0f, 0.01f);
    // Two faces turned: the ring stands on the photo shown.
    QCoreApplication::processEvents();
    EXPECT_TRUE(near(window->surface()->grabFramebuffer().pixelColor(200, 125), photoColour(2)));
}

TEST(SlideShowTab, StartOpensTheShowAndAnimationIsRecommendedEachTimeItIsChosen)
{
    showLanguage(appTranslator(), Language::English);
    SlideCatalogue fixture;
    fixture.addPhoto(QStringLiteral("one"), QSize(320, 240), photoColour(0));
    fixture.search();
    QWidget main;
    auto* tab = new QWidget(&main);
    SlideShowPage page(tab, &main, *fixture.catalogue);
    main.resize(500, 200);
    main.show();
    MessageReader messages;
    // The radio buttons are found by object name. The page starts on classic with 5 seconds.
    auto* animation = tab->findChild<QRadioButton*>(QStringLiteral("RadioGroupClassicOrAnimationAnimation"));
    auto* classic = tab->findChild<QRadioButton*>(QStringLiteral("RadioGroupClassicOrAnimationClassic"));
    ASSERT_TRUE(animation && classic);
    EXPECT_EQ(page.chosenMode(), SlideMode::Classic);
    EXPECT_EQ(page.EditSeconds()->text(), QStringLiteral("5"));
    // Every switch to animation shows a RECOMMENDATION box, so two switches give two texts.
    // Classic is chosen again before starting.
    QTest::mouseClick(animation, Qt::LeftButton);
    EXPECT_EQ(page.chosenMode(), SlideMode::Animated);
    QTest::mouseClick(classic, Qt::LeftButton);
    QTest::mouseClick(animation, Qt::LeftButton);
    EXPECT_EQ(messages.texts.size(), 2);
    EXPECT_TRUE(messages.texts.value(0).startsWith(QStringLiteral("RECOMMENDATION")));
    QTest::mouseClick(classic, Qt::LeftButton);

    // SlideShow1Click returns only after the window closes, so this queued call checks the window
    // is visible and presses Escape from inside it.
    QTimer::singleShot(0, &page.window(), [&page] {
        EXPECT_TRUE(page.window().isVisible());
        QTest::keyClick(&page.window(), Qt::Key_Escape);
    });
    page.SlideShow1Click();
    EXPECT_FALSE(page.window().isVisible());
}

TEST(SlideShowTab, TextsFitInBothLanguages)
{
    SlideCatalogue fixture;
    // Each language gets a new page at the size of its place in the main window.
    for (const Language language : {Language::English, Language::Portuguese}) {
        showLanguage(appTranslator(), language);
        QWidget tab;
        SlideShowPage page(&tab, &tab, *fixture.catalogue);
        tab.resize(497, 72); // the top-left page control's page
        tab.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
        expectTextsFit(tab);
        if (language == Language::Portuguese) {
            EXPECT_EQ(tab.findChild<QPushButton*>(QStringLiteral("BitBtnStartSlideShow2"))->text(), QStringLiteral("Iniciar"));
        }
        saveScreenshot(tab, QStringLiteral("slide-show-tab"), language);
    }
    // English is restored so later tests compare English texts.
    showLanguage(appTranslator(), Language::English);
}

} // namespace
