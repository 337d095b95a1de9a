/*
 * Tests TsplashScreenPhotos, the start-up splash. It reads the settings file to choose between the
 * two language buttons, on a first start with no file, and a single welcome button, on later
 * starts. The welcome caption is translated only when the first line is exactly "Portuguese",
 * except in about mode. SplashShowChoices hides the progress bar and shows the chosen buttons, and
 * a button press closes the splash and emits closed, with portugueseChosen first for the
 * Portuguese button. The timer creeps the bar up by one each tick, pauses while the progress
 * window is visible and is stopped once the choices appear.
 */
#include "TsplashScreenPhotos.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

namespace telvaris {
namespace {

class SplashTest : public testing::Test {
protected:
    // Without a valid temporary folder the settings path would point nowhere useful.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    void TearDown() override { showLanguage(appTranslator(), Language::English); }

    QString settingsFile() const { return m_dir.filePath("TelvarisPhoto.ini"); }
    void writeSettings(const QByteArray& firstLine)
    {
        QFile file(settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Only the first four lines are written, and the tests vary only the first one, the
        // language.
        file.write(firstLine + "\r\n0\r\n0\r\n80\r\n");
    }

    // EXPECT is used because ASSERT cannot appear in a function that returns a value; a missing
    // button is reported and null is returned.
    static QPushButton* button(QWidget& splash, const char* name)
    {
        auto* found = splash.findChild<QPushButton*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QTemporaryDir m_dir;
};

struct ChoiceCase {
    const char* name;
    std::optional<QByteArray> settingsFirstLine; // none: no settings file, a first start
    // Passed to SplashShowChoices to ask for the about view.
    bool aboutMode;
    // Whether BitBtn3 shows in place of the two language buttons.
    bool welcome;
    // BitBtn3's caption, checked even when the button is hidden.
    QString welcomeCaption;
    // Whether BitBtn3 ends up with keyboard focus.
    bool welcomeFocused;
};

// Each case gets a fresh temporary folder from the fixture together with its own parameters.
class SplashChoices : public SplashTest, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(SplashChoices, OffersTheButtonsOfTheStart)
{
    const ChoiceCase& c = GetParam();
    // With no first line no file is written, which makes this a first start.
    if (c.settingsFirstLine)
        writeSettings(*c.settingsFirstLine);
    TsplashScreenPhotos splash(settingsFile());
    splash.show();
    splash.SplashShowChoices(c.aboutMode);

    EXPECT_FALSE(splash.findChild<QProgressBar*>("ProgressBarSplash")->isVisible());
    EXPECT_EQ(button(splash, "BitBtn3")->isVisible(), c.welcome);
    EXPECT_EQ(button(splash, "BitBtnEnglish")->isVisible(), !c.welcome);
    EXPECT_EQ(button(splash, "BitBtnPortuguese")->isVisible(), !c.welcome);
    EXPECT_EQ(button(splash, "BitBtn3")->text(), c.welcomeCaption);
    EXPECT_EQ(splash.focusWidget() == button(splash, "BitBtn3"), c.welcomeFocused);
}

// A first start offers the languages, and a later start offers a focused welcome button. Only the
// exact line "Portuguese" translates the caption, and about mode always shows the welcome button
// unfocused with the English caption.
INSTANTIATE_TEST_SUITE_P(Starts, SplashChoices, testing::Values(
    ChoiceCase{"FirstStart", std::nullopt, false, false, "Welcome to Telvaris Photo Manager", false},
    ChoiceCase{"LaterStart", QByteArray("English"), false, true, "Welcome to Telvaris Photo Manager", true},
    ChoiceCase{"LaterStartInPortuguese", QByteArray("Portuguese"), false, true,
               "Benvindo ao Telvaris Photo Manager", true},
    ChoiceCase{"PortugueseNeedsTheExactLine", QByteArray("portuguese"), false, true,
               "Welcome to Telvaris Photo Manager", true},
    ChoiceCase{"AboutOnFirstStart", std::nullopt, true, true, "Welcome to Telvaris Photo Manager", false},
    ChoiceCase{"AboutKeepsItsCaption", QByteArray("Portuguese"), true, true,
               "Welcome to Telvaris Photo Manager", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SplashTest, IsABorderlessAlwaysOnTopWindowWithTheDesignedControls)
{
    TsplashScreenPhotos splash(settingsFile());
    EXPECT_EQ(splash.size(), QSize(598, 493));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
    // The padding spaces are part of the expected captions.
    EXPECT_EQ(button(splash, "BitBtnEnglish")->text(), QString("English   "));
    EXPECT_EQ(button(splash, "BitBtnPortuguese")->text(), QString("   Português"));
    for (const char* name : {"BitBtn3", "BitBtnEnglish", "BitBtnPortuguese"})
        EXPECT_TRUE(button(splash, name)->isHidden()) << name;

    auto* image = splash.findChild<QLabel*>("Image1");
    ASSERT_NE(image, nullptr);
    // The picture label covers the whole window.
    EXPECT_EQ(image->geometry(), splash.rect());
    EXPECT_EQ(splash.picture().size(), QSize(598, 493));
    // An original picture, not a blank one.
    const QImage picture = splash.picture().toImage();
    // Two pixels that differ show that a picture was loaded and is not blank.
    EXPECT_NE(picture.pixel(10, 10), picture.pixel(299, 190));

    auto* timer = splash.findChild<QTimer*>("Timer1");
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 250);
    // The timer runs from construction, before any call to show.
    EXPECT_TRUE(timer->isActive());
}

TEST_F(SplashTest, EnterOnTheWelcomeButtonClosesTheSplash)
{
    writeSettings("English");
    TsplashScreenPhotos splash(settingsFile());
    QSignalSpy closed(&splash, &TsplashScreenPhotos::closed);
    QSignalSpy portuguese(&splash, &TsplashScreenPhotos::portugueseChosen);
    splash.show();
    splash.SplashShowChoices(false);

    // On a later start the welcome button holds focus, so Return presses it.
    QTest::keyClick(splash.focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(portuguese.count(), 0);
}

TEST_F(SplashTest, OnlyThePortugueseButtonSwitchesTheLanguage)
{
    for (const char* name : {"BitBtnEnglish", "BitBtnPortuguese"}) {
        TsplashScreenPhotos splash(settingsFile());
        QSignalSpy closed(&splash, &TsplashScreenPhotos::closed);
        QStringList order;
        // Recording both signals into one list checks their order as well as their count.
        QObject::connect(&splash, &TsplashScreenPhotos::portugueseChosen, [&] { order << "portuguese"; });
        QObject::connect(&splash, &TsplashScreenPhotos::closed, [&] { order << "closed"; });
        splash.show();
        splash.SplashShowChoices(false);

        QTest::mouseClick(button(splash, name), Qt::LeftButton);
        EXPECT_FALSE(splash.isVisible()) << name;
        const QStringList expected = QString(name) == "BitBtnPortuguese" ? QStringList{"portuguese", "closed"}
                                                                          : QStringList{"closed"};
        EXPECT_EQ(order, expected) << name;
    }
}

TEST_F(SplashTest, ClickOnThePictureClosesOnlyWhileTheMainWindowAllowsIt)
{
    TsplashScreenPhotos splash(settingsFile());
    bool mainPictureHidden = false;
    // The callback is asked on each click, and a click closes the splash only when the callback
    // returns true.
    splash.setPictureClickCloses([&] { return mainPictureHidden; });
    QSignalSpy closed(&splash, &TsplashScreenPhotos::closed);
    splash.show();
    auto* image = splash.findChild<QLabel*>("Image1");

    QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(splash.isVisible());
    mainPictureHidden = true;
    QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(SplashTest, DoubleClickHidesTheSplashOnlyForTheMaintainer)
{
    for (const bool allowed : {false, true}) {
        // setTranslatorAllowed changes shared state, so it is set back to true after the loop.
        appTranslator().setTranslatorAllowed(allowed);
        TsplashScreenPhotos splash(settingsFile());
        QSignalSpy closed(&splash, &TsplashScreenPhotos::closed);
        splash.show();
        QTest::mouseDClick(splash.findChild<QLabel*>("Image1"), Qt::LeftButton, {}, QPoint(100, 100));
        EXPECT_EQ(splash.isVisible(), !allowed) << allowed;
        // A double click hides the splash without emitting closed.
        EXPECT_EQ(closed.count(), 0) << "hiding is not closing";
    }
    appTranslator().setTranslatorAllowed(true);
}

TEST_F(SplashTest, TimerCreepsPausesForTheProgressWindowAndStopsWithTheBar)
{
    TsplashScreenPhotos splash(settingsFile());
    QWidget progressWindow;
    // The progress window's visibility decides whether the bar creeps.
    splash.setProgressWindow(&progressWindow);
    splash.show();
    splash.setProgress(70);
    auto* timer = splash.findChild<QTimer*>("Timer1");
    const auto tick = [timer] { QMetaObject::invokeMethod(timer, "timeout"); };

    // One tick moves 70 to 71.
    tick();
    EXPECT_EQ(splash.progress(), 71);
    progressWindow.show();
    // While the progress window is visible the tick leaves the bar alone.
    tick();
    EXPECT_EQ(splash.progress(), 71);
    progressWindow.hide();
    splash.setProgress(100);
    // At 100 a tick leaves the bar where it is.
    tick();
    EXPECT_EQ(splash.progress(), 100) << "the bar never passes its end";

    // Once the choices are shown, the timer is no longer active after the next tick.
    splash.SplashShowChoices(false);
    tick();
    EXPECT_FALSE(timer->isActive());
}

TEST_F(SplashTest, AboutViewShowsItsOwnWelcomeText)
{
    writeSettings("Portuguese");
    TsplashScreenPhotos splash(settingsFile());
    // ShowAbout shows the window itself. With an English translator the about caption stays
    // English even though the settings line says Portuguese.
    splash.ShowAbout();
    EXPECT_TRUE(splash.isVisible());
    EXPECT_EQ(button(splash, "BitBtn3")->text(), QString("Better manage and share your pictures!"));
    EXPECT_TRUE(button(splash, "BitBtn3")->isVisible());
    EXPECT_FALSE(button(splash, "BitBtnPortuguese")->isVisible());
}

TEST_F(SplashTest, CaptionsAreTranslatedAndFitInEitherLanguage)
{
    for (const Language language : {Language::English, Language::Portuguese}) {
        showLanguage(appTranslator(), language);
        // Three splashes per language cover the starting, first-start and about views.
        TsplashScreenPhotos starting(settingsFile());
        starting.show();
        starting.setProgress(40);
        saveScreenshot(starting, "splash-starting", language);

        TsplashScreenPhotos firstStart(settingsFile());
        firstStart.show();
        firstStart.SplashShowChoices(false);
        expectTextsFit(firstStart);
        saveScreenshot(firstStart, "splash-first-start", language);

        TsplashScreenPhotos about(settingsFile());
        about.ShowAbout();
        expectTextsFit(about);
        saveScreenshot(about, "splash-about", language);
        if (language == Language::Portuguese) {
            // Here the translator itself is Portuguese, so the about caption is translated, unlike
            // the case in AboutViewShowsItsOwnWelcomeText.
            EXPECT_EQ(button(about, "BitBtn3")->text(), QString("Organize e partilhe melhor as suas imagens!"));
        }
    }
}

} // namespace
} // namespace telvaris
