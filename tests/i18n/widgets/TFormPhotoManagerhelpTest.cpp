/*
 * Tests the photo manager's help window: how it is built, which tab showPage selects and where it
 * places the window, the signal its clickable label emits, and its translated texts. The fixture
 * finds the tab control by object name. After every test it switches the application language back
 * to English, so a test that leaves Portuguese active cannot change the captions that later tests
 * compare exactly.
 */
#include "TFormPhotoManagerhelp.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QScrollBar>
#include <QTextEdit>

namespace telvaris {
namespace {

class HelpWindowTest : public testing::Test {
protected:
    // Needed because TextsAreTranslatedAndFitInEitherLanguage ends its loop with Portuguese still
    // installed.
    void TearDown() override { showLanguage(appTranslator(), Language::English); }

    // Returns null when no child has this object name, which is why the first test asserts on it
    // before using it.
    static QTabWidget* pages(TFormPhotoManagerhelp& help)
    {
        return help.findChild<QTabWidget*>("PageControlHelpAndWizards");
    }
};

TEST_F(HelpWindowTest, HasTheIntroductionAndAnEmptyWizardsPage)
{
    TFormPhotoManagerhelp help;
    EXPECT_EQ(help.windowTitle(), QString("Photo Manager Help"));
    EXPECT_EQ(help.size(), QSize(571, 550));

    QTabWidget* control = pages(help);
    ASSERT_NE(control, nullptr);
    // ASSERT rather than EXPECT, because the following lines call widget(1) and tabText(1) and
    // would touch a missing page.
    ASSERT_EQ(control->count(), 2);
    EXPECT_EQ(control->widget(0)->objectName(), QString("TabSheet1"));
    // The captions are compared exactly, including their leading and trailing spaces.
    EXPECT_EQ(control->tabText(0), QString("      Introduction     "));
    EXPECT_EQ(control->widget(1)->objectName(), QString("TabSheetBasicWizards"));
    EXPECT_EQ(control->tabText(1), QString("     Wizards    "));
    EXPECT_EQ(help.wizardsPage(), control->widget(1));
    // The wizards page must have no child widgets at all, not just no visible ones.
    EXPECT_TRUE(help.wizardsPage()->findChildren<QWidget*>().isEmpty());

    auto* text = help.findChild<QTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    const QStringList lines = text->toPlainText().split('\n');
    // Text lines sit at even indexes and blank lines at odd ones, so nine text lines and eight
    // separators give 17.
    ASSERT_EQ(lines.size(), 17) << "nine lines with blank lines between them";
    EXPECT_EQ(lines.first(), QString("Telvaris Photo Manager is a program to organize your images."));
    EXPECT_EQ(lines[4], QString("smaller copies (up to VGA size) of the original images.  These remain in the "));
    EXPECT_EQ(lines.last(), QString("forward to your input on how to enhance the program to suit your needs."));
    // Visits indexes 1, 3, … 15, which are the blank separators between the text lines.
    for (int i = 1; i < lines.size(); i += 2)
        EXPECT_TRUE(lines[i].isEmpty()) << i;
    // Masks out the vertical flags so that only the horizontal alignment of every block, blank
    // ones included, must be centred.
    for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next())
        EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    auto* link = help.findChild<QLabel*>("Label8");
    ASSERT_NE(link, nullptr);
    // Only the cursor shape and a non-empty caption are checked here;
    // TheLinkAsksForALetterToTheMaker tests what a click does.
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(link->text().isEmpty());
}

TEST_F(HelpWindowTest, ShowsTheAskedPageCentredOnTheMainWindow)
{
    QWidget mainWindow;
    mainWindow.setGeometry(100, 80, 1000, 800);
    mainWindow.show();
    TFormPhotoManagerhelp help;

    help.showPage(TFormPhotoManagerhelp::WizardsPage, &mainWindow);
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(pages(help)->currentIndex(), 1);
    // The frame centres may differ by at most 2 pixels in x plus y, so showPage must centre the
    // window on the given main window and not on the screen.
    EXPECT_LE((help.frameGeometry().center() - mainWindow.frameGeometry().center()).manhattanLength(), 2);

    // A second call on the same, already visible window only switches the current tab back to 0.
    help.showPage(TFormPhotoManagerhelp::IntroductionPage, &mainWindow);
    EXPECT_EQ(pages(help)->currentIndex(), 0);
}

TEST_F(HelpWindowTest, TheLinkAsksForALetterToTheMaker)
{
    TFormPhotoManagerhelp help;
    QSignalSpy requested(&help, &TFormPhotoManagerhelp::writeToMakerRequested);
    // Shown first, so that the label is visible and can receive the synthesized click.
    help.showPage(TFormPhotoManagerhelp::IntroductionPage);
    QTest::mouseClick(help.findChild<QLabel*>("Label8"), Qt::LeftButton);
    // Exactly one emission for one click.
    EXPECT_EQ(requested.count(), 1);
}

TEST_F(HelpWindowTest, TextsAreTranslatedAndFitInEitherLanguage)
{
    // A new window is built after each language switch, so its captions come from the translation
    // that was just installed.
    for (const Language language : {Language::English, Language::Portuguese}) {
        showLanguage(appTranslator(), language);
        TFormPhotoManagerhelp help;
        help.showPage(TFormPhotoManagerhelp::IntroductionPage);
        expectTextsFit(help);
        auto* text = help.findChild<QTextEdit*>();
        // Checked only after showPage, because a child of a hidden window never reports itself
        // visible and the check would pass without meaning anything.
        EXPECT_FALSE(text->verticalScrollBar()->isVisible()) << "the introduction fits without scrolling";
        saveScreenshot(help, "help-introduction", language);
        help.showPage(TFormPhotoManagerhelp::WizardsPage);
        saveScreenshot(help, "help-wizards", language);
        // Only the Portuguese pass compares exact strings, because the English ones are already
        // fixed by the first test.
        if (language == Language::Portuguese) {
            EXPECT_EQ(help.windowTitle(), QString("Ajuda do Photo Manager"));
            EXPECT_EQ(text->toPlainText().split('\n').first(),
                      QString("O Telvaris Photo Manager é um programa para organizar as suas imagens."));
        }
    }
}

} // namespace
} // namespace telvaris
