// The assistant over the real main window: every walkthrough walked by doing what each step
// asks, its entry points, returning from a walkthrough entered through an action, and every
// blinking control getting its own look back.

#include "AlbumsPage.h"
#include "CompletedAction.h"
#include "ProgramTestSupport.h"
#include "InternetPage.h"
#include "TFormMentorix.h"
#include "TFormNewUser.h"
#include "TFormPhotoManagerhelp.h"
#include "TFormPhotoManager.h"
#include "ui_TFormPhotoManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace telvaris {
namespace {

// Fixture shared by all the tests. One program is started for the whole suite in a temporary home.
// Before each test, the assistant is hidden, every tab widget is put back on its first page and
// the completed action is cleared, so no test depends on what an earlier one left chosen.
class MentorixTest : public testing::Test {
protected:
    // Runs once before the first test. The language is set before the program starts, so every
    // caption the tests compare is English from the outset.
    static void SetUpTestSuite()
    {
        showLanguage(appTranslator(), Language::English);
        appTranslator().setTranslatorAllowed(false);
        s_home = new QTemporaryDir;
        s_running = new RunningProgram(startProgram(s_home->path(), "BitBtnEnglish"));
    }
    static void TearDownTestSuite()
    {
        // The program is deleted before its home directory, so the directory is not removed while
        // the program still uses it.
        delete s_running;
        delete s_home;
    }

    void SetUp() override
    {
        // Every helper dereferences the running program, so a failed start ends the test here
        // instead of crashing it.
        ASSERT_TRUE(s_running->program);
        // Warnings the assistant would show are collected in m_warnings for the test to check. The
        // lambda captures this, so each test's SetUp installs it again for its own fixture object.
        mentorix().setWarn([this](const QString& message) { m_warnings << message; });
        mentorix().hide();
        // Steps that are already satisfied are passed over. A tab left chosen by an earlier test
        // would therefore change which step is shown first.
        for (QTabWidget* pages : window().findChildren<QTabWidget*>())
            pages->setCurrentIndex(0);
        setCompletedAction({});
    }
    void TearDown() override
    {
        mentorix().hide();
        setCompletedAction({});
        // Tests compare English texts, so a test that switched to Portuguese must not leave it on.
        program().switchLanguage("English");
    }

    static TelvarisProgram& program() { return *s_running->program; }
    static TFormMentorix& mentorix() { return program().mentorix(); }
    static TFormPhotoManager& window() { return program().mainWindow(); }
    // Holds the walkthrough table together with the current walkthrough and step that the
    // assistant shows.
    static Walkthroughs& engine() { return mentorix().walkthroughs(); }
    static const WalkthroughStep& stepAt(int walkthrough, int step)
    {
        // Both indices are used without a bounds check, so callers pass only a walkthrough and
        // step the table has.
        return engine().table().walkthroughs[size_t(walkthrough)].steps[size_t(step)];
    }
    template <typename T = QWidget>
    static T* control(const QString& name)
    {
        // Steps leave unused control names empty. In Qt, an empty name given to findChild matches
        // any child of type T, so an empty name must return null rather than search.
        return name.isEmpty() ? nullptr : window().findChild<T*>(name);
    }

    // What the step asks, done as the user would.
    static void doWhatTheStepAsks(const WalkthroughStep& step)
    {
        // The target page is chosen in the tab widget the step names, as a user clicking the tab
        // would do.
        if (!step.requiredTabOf.isEmpty())
            control<QTabWidget>(step.requiredTabOf)->setCurrentWidget(control(step.target));
        if (!step.requiredResult.isEmpty())
            setCompletedAction(step.requiredResult);
        // Any button found under requiredCheck is ticked. A step naming no control is left alone,
        // because control returns null for an empty name.
        if (auto* box = control<QAbstractButton>(step.requiredCheck))
            box->setChecked(true); // a tick, not the click that starts the server
        // Both text fields get "Holiday": a line edit has its text set, a combo box has its edit
        // text set, and a name that finds neither is ignored.
        for (const QString& name : {step.requiredText1, step.requiredText2}) {
            if (auto* edit = control<QLineEdit>(name))
                edit->setText(QStringLiteral("Holiday"));
            else if (auto* combo = control<QComboBox>(name))
                combo->setEditText(QStringLiteral("Holiday"));
        }
    }
    // True for steps whose condition the assistant checks on its own (a tab, a completed action or
    // a checkbox). Text fields are not among these, so a text-only step moves on only when Next is
    // pressed.
    static bool waitsForTheUser(const WalkthroughStep& step)
    {
        return !step.requiredTabOf.isEmpty() || !step.requiredResult.isEmpty() || !step.requiredCheck.isEmpty();
    }

    // Warnings for the current test only, since each test gets a new fixture object.
    QStringList m_warnings;
    static QTemporaryDir* s_home;
    static RunningProgram* s_running;
};

QTemporaryDir* MentorixTest::s_home = nullptr;
RunningProgram* MentorixTest::s_running = nullptr;

TEST_F(MentorixTest, EveryControlTheStepsNameIsInTheMainWindow)
{
    // The assistant's own report of step controls it cannot find must be empty; the loops below
    // check, in addition, how the named controls fit together.
    const QStringList missing = mentorix().missingControls();
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();

    for (const Walkthrough& walkthrough : engine().table().walkthroughs) {
        for (const WalkthroughStep& step : walkthrough.steps) {
            for (const QString& pageControl : {step.requiredTabOf, step.showTabIn}) {
                if (pageControl.isEmpty())
                    continue;
                auto* pages = control<QTabWidget>(pageControl);
                ASSERT_NE(pages, nullptr) << pageControl.toStdString();
                // indexOf gives -1 when the target is not one of this tab widget's pages, which
                // also covers a target that is not found at all.
                EXPECT_GE(pages->indexOf(control(step.target)), 0)
                    << step.target.toStdString() << " is not a page of " << pageControl.toStdString();
            }
            if (!step.requiredCheck.isEmpty())
                EXPECT_NE(control<QCheckBox>(step.requiredCheck), nullptr) << step.requiredCheck.toStdString();
        }
    }
}

TEST_F(MentorixTest, EveryWalkthroughIsWalkedToItsEndByDoingWhatEachStepAsks)
{
    const int count = int(engine().table().walkthroughs.size());
    for (int w = 0; w < count; ++w) {
        SCOPED_TRACE(w);
        // The previous walkthrough leaves tabs chosen, which would make steps of this one count as
        // already done.
        for (QTabWidget* pages : window().findChildren<QTabWidget*>())
            pages->setCurrentIndex(0);
        const std::vector<WalkthroughStep>& steps = engine().table().walkthroughs[size_t(w)].steps;
        mentorix().StartWalkthrough(w, 0);
        ASSERT_TRUE(mentorix().isVisible());
        int expected = 0;
        bool anyShown = false;
        // The assistant hides itself after Finish on the last step, and that is what ends the
        // loop.
        while (mentorix().isVisible()) {
            const int shown = engine().CurrentStep();
            ASSERT_EQ(engine().CurrentWalkthrough(), w);
            // Steps passed over had nothing left to do.
            for (; expected < shown; ++expected) {
                const WalkthroughStep& skipped = steps[size_t(expected)];
                EXPECT_TRUE(waitsForTheUser(skipped) && skipped.actionCaption.isEmpty()) << expected;
            }
            ASSERT_EQ(shown, expected);
            const WalkthroughStep& step = steps[size_t(shown)];
            SCOPED_TRACE(step.text.toStdString());
            // Only the last step reads Finish, and on it the condition timer is stopped, since
            // there is no next step to move to.
            const bool last = shown == int(steps.size()) - 1;
            EXPECT_EQ(mentorix().windowTitle(), control<QComboBox>("ComboBoxMentorix")->itemText(w));
            EXPECT_EQ(mentorix().LabelMentorix->text(), step.text);
            EXPECT_EQ(mentorix().BitBtnForward->text(), QString(last ? "Finish" : "Next"));
            EXPECT_EQ(mentorix().BitBtnBotaoAccao->isVisibleTo(&mentorix()), !step.actionCaption.isEmpty());
            if (!step.actionCaption.isEmpty())
                EXPECT_EQ(mentorix().BitBtnBotaoAccao->text(), "   " + step.actionCaption);
            // Previous is offered only once an earlier step of this run has been shown.
            EXPECT_EQ(mentorix().BitBtnPrevious->isVisibleTo(&mentorix()), anyShown);
            if (!step.showTabIn.isEmpty())
                EXPECT_EQ(control<QTabWidget>(step.showTabIn)->currentWidget(), control(step.target)) << "the page is shown";
            // The blink timer runs only while the step names a control to blink.
            EXPECT_EQ(mentorix().TimerMentorix->isActive(), !step.target.isEmpty());
            EXPECT_EQ(mentorix().TimerVerificaSeAccaoFoiCumprida->isActive(), !last);

            doWhatTheStepAsks(step);
            // A waiting step that is not the last moves on through the condition timer, within
            // 5000 ms. The wait also ends if the assistant hides. Every other step, including the
            // last one whose button reads Finish, needs the button pressed.
            if (waitsForTheUser(step) && !last && control(step.target)) {
                // The condition timer moves on by itself.
                EXPECT_TRUE(QTest::qWaitFor([&] { return engine().CurrentStep() != shown || !mentorix().isVisible(); }, 5000));
            } else {
                mentorix().BitBtnForward->click();
            }
            // A warning here would mean that what the step asks was not done, or was not seen as
            // done.
            EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join(" / ").toStdString();
            m_warnings.clear();
            anyShown = true;
            // Moves past the step just handled, so the next pass compares against the step the
            // assistant moved to.
            ++expected;
        }
        // Every step was either shown or passed over, and both timers are stopped once the
        // walkthrough ends.
        EXPECT_EQ(expected, int(steps.size()));
        EXPECT_FALSE(mentorix().TimerMentorix->isActive());
        EXPECT_FALSE(mentorix().TimerVerificaSeAccaoFoiCumprida->isActive());
    }
}

TEST_F(MentorixTest, EntryPointsStartTheirWalkthroughs)
{
    auto* combo = control<QComboBox>("ComboBoxMentorix");
    auto* picture = control<QToolButton>("SpeedButtonMentorix");
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(combo->parentWidget(), window().ui().TabSheetMentorix);
    // The combo lists 11 walkthroughs and starts on the first.
    ASSERT_EQ(combo->count(), 11);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(combo->property("Tag").toInt(), 1);

    // The picture button starts the walkthrough the combo shows, here walkthrough 0. The assistant
    // stays on top of other windows and opens centred over the main window, within 2 pixels of its
    // centre.
    picture->click();
    EXPECT_TRUE(mentorix().isVisible());
    EXPECT_EQ(engine().CurrentWalkthrough(), 0);
    EXPECT_EQ(mentorix().windowTitle(), combo->itemText(0));
    EXPECT_TRUE(mentorix().windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_LE((mentorix().frameGeometry().center() - window().frameGeometry().center()).manhattanLength(), 2);

    // setCurrentIndex emits no activated signal, so it is emitted here by hand, as a user's choice
    // in the combo would emit it.
    combo->setCurrentIndex(4);
    emit combo->activated(4);
    EXPECT_EQ(engine().CurrentWalkthrough(), 4);
    EXPECT_EQ(mentorix().windowTitle(), QString("How to enable an Intranet"));
    // Clicking the picture again keeps walkthrough 4, the one the combo now shows.
    picture->click();
    EXPECT_EQ(engine().CurrentWalkthrough(), 4);

    // The action starts the searching walkthrough at its first step and stays enabled afterwards.
    window().ui().ActionSearchWizard->trigger();
    EXPECT_EQ(engine().CurrentWalkthrough(), engine().walkthroughNumber(WalkthroughRef::Searching));
    EXPECT_EQ(engine().CurrentStep(), 0);
    EXPECT_TRUE(window().ui().ActionSearchWizard->isEnabled());

    auto* search = control<QPushButton>("ButtonSearchWizard");
    ASSERT_NE(search, nullptr);
    // The assistant is hidden first, so the search button is seen to show it again.
    mentorix().hide();
    search->click();
    EXPECT_TRUE(mentorix().isVisible());
    EXPECT_EQ(engine().CurrentWalkthrough(), engine().walkthroughNumber(WalkthroughRef::Searching));

    auto* links = control<QPushButton>("ButtonLinksWizard");
    ASSERT_NE(links, nullptr);
    links->click();
    EXPECT_EQ(engine().CurrentWalkthrough(), engine().walkthroughNumber(WalkthroughRef::Links));

    // The enlarged views go back to their place, so that the steps' controls can be seen.
    window().ButtonMaxMinClick();
    // If the view did not enlarge, the check that follows it back would prove nothing.
    ASSERT_TRUE(window().viewEnlarged());
    picture->click();
    EXPECT_FALSE(window().viewEnlarged());
}

TEST_F(MentorixTest, HelpWindowsWizardsPageHasAButtonThatStartsEachWalkthrough)
{
    TFormPhotoManagerhelp& help = program().helpWindow();
    // Triggering N7 is expected to show the help window opened on its wizards page.
    window().ui().N7->trigger();
    ASSERT_TRUE(help.isVisible());
    EXPECT_EQ(help.findChild<QTabWidget*>("PageControlHelpAndWizards")->currentWidget(), help.wizardsPage());
    QWidget* page = help.wizardsPage();
    // Only direct children of the page are counted, so buttons nested deeper do not enter the
    // count.
    const QList<QPushButton*> buttons = page->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    const auto& walkthroughs = engine().table().walkthroughs;
    ASSERT_EQ(buttons.size(), qsizetype(walkthroughs.size()));
    for (int i = 0; i < int(buttons.size()); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(buttons[i]->text(), walkthroughs[size_t(i)].title);
        EXPECT_EQ(buttons[i]->property("Tag").toInt(), i);
        EXPECT_EQ(buttons[i]->font().pointSize(), 10);
        // The buttons stack 43 pixels apart under a 20-pixel margin. For example, button 4 sits at
        // y = 20 + 43 × 4 = 192, 40 pixels narrower than the page and 30 high.
        EXPECT_EQ(buttons[i]->geometry(), QRect(20, 20 + 43 * i, page->width() - 40, 30));
        EXPECT_TRUE(buttons[i]->isVisible());
    }

    // Each button starts the walkthrough its Tag gives, at step 0, and closes the help window.
    buttons[4]->click();
    EXPECT_FALSE(help.isVisible());
    EXPECT_TRUE(mentorix().isVisible());
    EXPECT_EQ(engine().CurrentWalkthrough(), 4);
    EXPECT_EQ(engine().CurrentStep(), 0);

    // The buttons follow the language just as the combo's items do, while the table's titles stay
    // English and so now differ.
    program().switchLanguage("Portuguese");
    EXPECT_EQ(buttons[1]->text(), control<QComboBox>("ComboBoxMentorix")->itemText(1));
    EXPECT_NE(buttons[1]->text(), walkthroughs[1].title);
    program().switchLanguage("English");
    EXPECT_EQ(buttons[1]->text(), walkthroughs[1].title);
}

TEST_F(MentorixTest, RegistrationWindowClosesTheAssistant)
{
    TFormNewUser& registration = program().internetPage().newUserWindow();
    const struct {
        int walkthrough, step;
        bool caller;
    } cases[] = {{8, 1, false}, {9, 2, true}};
    for (const auto& c : cases) {
        mentorix().StartWalkthrough(c.walkthrough, c.step);
        if (c.caller)
            mentorix().BitBtnBotaoAccao->click(); // into the account walkthrough, the publishing one waiting
        // Showing the registration window records "Form New User" as the completed action.
        registration.show();
        EXPECT_EQ(CompletedAction(), QString("Form New User"));
        // A walkthrough waiting for this one is shown again instead.
        EXPECT_EQ(mentorix().isVisible(), c.caller);
        EXPECT_EQ(engine().CurrentWalkthrough(), c.walkthrough);
        // Rejecting the window clears the completed action again.
        registration.reject();
        EXPECT_TRUE(CompletedAction().isEmpty());
    }
}

TEST_F(MentorixTest, ActionButtonWalkthroughReturnsToItsCaller)
{
    // Step 2 of walkthrough 0 has an action button, which leads into the colours walkthrough.
    mentorix().StartWalkthrough(0, 2);
    ASSERT_TRUE(mentorix().BitBtnBotaoAccao->isVisibleTo(&mentorix()));
    mentorix().BitBtnBotaoAccao->click();
    const int colours = engine().walkthroughNumber(WalkthroughRef::Colours);
    EXPECT_EQ(engine().CurrentWalkthrough(), colours);
    EXPECT_EQ(mentorix().windowTitle(), QString("How to change the colors of the program"));
    // A called walkthrough starts at its first step, so Previous is hidden there.
    EXPECT_FALSE(mentorix().BitBtnPrevious->isVisibleTo(&mentorix()));

    // The close box goes back to the waiting walkthrough first.
    mentorix().close();
    EXPECT_TRUE(mentorix().isVisible());
    EXPECT_EQ(engine().CurrentWalkthrough(), 0);
    // The button reads Finish because step 2 is walkthrough 0's last step.
    EXPECT_EQ(mentorix().BitBtnForward->text(), QString("Finish"));

    // Back into the colours walkthrough. Choosing the two tabs satisfies its first two steps, and
    // the condition timer carries it to step 2.
    mentorix().BitBtnBotaoAccao->click();
    window().ui().PageControl1->setCurrentWidget(window().ui().TabSheetSetupPrincipal);
    window().ui().PageControlHelp->setCurrentWidget(window().ui().TabSheetSubSetup);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine().CurrentStep() == 2; }, 5000));
    // A walkthrough entered through an action ends with Return instead of Finish.
    EXPECT_EQ(mentorix().BitBtnForward->text(), QString("Return"));
    mentorix().BitBtnForward->click();
    // Return brings the caller back at the step it was left on. Its condition timer stays stopped,
    // because that step is the caller's last.
    EXPECT_EQ(engine().CurrentWalkthrough(), 0);
    EXPECT_EQ(engine().CurrentStep(), 2);
    EXPECT_EQ(mentorix().LabelMentorix->text(), stepAt(0, 2).text);
    EXPECT_FALSE(mentorix().TimerVerificaSeAccaoFoiCumprida->isActive());
    // BitBtn1 closes the assistant outright.
    mentorix().BitBtn1->click();
    EXPECT_FALSE(mentorix().isVisible());
}

TEST_F(MentorixTest, StepAlreadyDoneIsSkippedAndPreviousGoesBackOverIt)
{
    Ui::TFormPhotoManager& ui = window().ui();
    const int links = engine().walkthroughNumber(WalkthroughRef::Links);
    // The Links tab is chosen before the start, so step 1, which asks for it, is already
    // satisfied.
    ui.PageControl1->setCurrentWidget(ui.TabSheetLinks);
    mentorix().StartWalkthrough(links, 0);
    ASSERT_EQ(engine().CurrentStep(), 0);
    EXPECT_FALSE(mentorix().BitBtnPrevious->isVisibleTo(&mentorix()));
    mentorix().BitBtnForward->click();
    EXPECT_EQ(engine().CurrentStep(), 2) << "the Links tab was chosen already";
    EXPECT_EQ(mentorix().LabelMentorix->text(), stepAt(links, 2).text);
    ASSERT_TRUE(mentorix().BitBtnPrevious->isVisibleTo(&mentorix()));

    // Previous goes back over the passed step, to step 0 rather than step 1.
    mentorix().BitBtnPrevious->click();
    EXPECT_EQ(engine().CurrentStep(), 0);
    EXPECT_EQ(mentorix().LabelMentorix->text(), stepAt(links, 0).text);
    EXPECT_FALSE(mentorix().BitBtnPrevious->isVisibleTo(&mentorix()));
    EXPECT_FALSE(mentorix().TimerVerificaSeAccaoFoiCumprida->isActive());

    // Once the tab is left, the step that asks for it is shown again.
    ui.PageControl1->setCurrentWidget(ui.TabSheetImport);
    // Next now stops at step 1, because its condition no longer holds.
    mentorix().BitBtnForward->click();
    EXPECT_EQ(engine().CurrentStep(), 1);
    mentorix().BitBtnPrevious->click();
    EXPECT_EQ(engine().CurrentStep(), 0);
    EXPECT_TRUE(m_warnings.isEmpty()) << m_warnings.join(" / ").toStdString();
}

TEST_F(MentorixTest, AlbumWalkthroughFollowsTheAlbumsTabsOwnControls)
{
    Ui::TFormPhotoManager& ui = window().ui();
    QStringList messages;
    // Messages the albums page would show are caught here; the test expects none, because the
    // assistant speaks in their place.
    program().albumsPage().setMessageShower([&messages](const QString& text) { messages << text; });
    const int albums = engine().walkthroughNumber(WalkthroughRef::Albums);
    auto* starter = control<QPushButton>("ButtonAlbumsWizard");
    ASSERT_NE(starter, nullptr);
    starter->click();
    ASSERT_TRUE(mentorix().isVisible());
    EXPECT_EQ(engine().CurrentWalkthrough(), albums);

    // Choosing the Albums tab satisfies step 0, and the condition timer then moves on to step 1.
    ui.PageControlTopLeft->setCurrentWidget(ui.TabSheetAlbums);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine().CurrentStep() == 1; }, 5000));
    // Creating a new album completes step 1.
    control<QPushButton>("BitBtnNewAlbum")->click();
    EXPECT_TRUE(messages.isEmpty()) << "the assistant speaks instead: " << messages.join(" / ").toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine().CurrentStep() == 2; }, 5000));

    // The album's name is asked for when Next is pressed, not before.
    mentorix().BitBtnForward->click();
    EXPECT_EQ(m_warnings, QStringList{"You must first input some text"});
    EXPECT_EQ(engine().CurrentStep(), 2);
    control<QComboBox>("ComboBoxAlbums")->setEditText(QStringLiteral("  "));
    mentorix().BitBtnForward->click();
    EXPECT_EQ(engine().CurrentStep(), 2) << "blanks are no name";
    control<QComboBox>("ComboBoxAlbums")->setEditText(QStringLiteral("Holiday"));
    // A real name lets the walkthrough reach step 3, which has an action button.
    mentorix().BitBtnForward->click();
    EXPECT_EQ(engine().CurrentStep(), 3);
    EXPECT_TRUE(mentorix().BitBtnBotaoAccao->isVisibleTo(&mentorix()));
    // The albums page outlives this test, and the lambda refers to a local list that goes out of
    // scope when the test ends.
    program().albumsPage().setMessageShower({});
}

TEST_F(MentorixTest, NextOnAStepNotDoneWarnsAndStays)
{
    // Step 0 of the searching walkthrough waits for a tab, so Next with no tab chosen warns and
    // stays put.
    mentorix().StartWalkthrough(engine().walkthroughNumber(WalkthroughRef::Searching), 0);
    mentorix().BitBtnForward->click();
    EXPECT_EQ(m_warnings, QStringList{"Choose first the blinking tab"});
    EXPECT_EQ(engine().CurrentStep(), 0);
}

// A control's look as the blinking may change it.
struct Look {
    QString text;
    QPalette palette;
    bool ownPalette = false;
    bool autoFill = false;
    bool autoRaise = false;
    // QIcon has no equality operator, so the icon's cache key stands in for it.
    qint64 icon = 0;
    // An invalid colour whenever the control is not a page of a tab widget.
    QColor tabColour;

    static Look of(QWidget* control)
    {
        Look look;
        look.palette = control->palette();
        // Records whether the palette was set on the widget itself rather than inherited, so equal
        // colours with the attribute left on still count as a different look.
        look.ownPalette = control->testAttribute(Qt::WA_SetPalette);
        look.autoFill = control->autoFillBackground();
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            look.text = button->text();
            look.icon = button->icon().cacheKey();
        }
        if (auto* tool = qobject_cast<QToolButton*>(control))
            look.autoRaise = tool->autoRaise();
        // A QTabWidget page's parent is the tab widget's internal stacked widget, so the tab
        // widget is the control's grandparent.
        if (auto* tabs = qobject_cast<QTabWidget*>(control->parentWidget() ? control->parentWidget()->parentWidget() : nullptr))
            look.tabColour = tabs->tabBar()->tabTextColor(tabs->indexOf(control));
        return look;
    }
    // Names every field that differs, for a failure message. Tab colours are printed as both
    // names, for example "tab:#ff0000/#000000".
    std::string diff(const Look& o) const
    {
        std::string d;
        if (text != o.text) d += "text ";
        if (!(palette == o.palette)) d += "palette ";
        if (ownPalette != o.ownPalette) d += "own ";
        if (autoFill != o.autoFill) d += "fill ";
        if (autoRaise != o.autoRaise) d += "raise ";
        if (icon != o.icon) d += "icon ";
        if (tabColour != o.tabColour) d += "tab:" + tabColour.name().toStdString() + "/" + o.tabColour.name().toStdString() + " ";
        return d;
    }
    bool operator==(const Look& other) const
    {
        // Compares the same fields that diff reports, so diff is empty exactly when the two looks
        // are equal.
        return text == other.text && palette == other.palette && ownPalette == other.ownPalette
               && autoFill == other.autoFill && autoRaise == other.autoRaise && icon == other.icon
               && tabColour == other.tabColour;
    }
};

TEST_F(MentorixTest, EveryBlinkingControlGetsItsLookBack)
{
    const int count = int(engine().table().walkthroughs.size());
    for (int w = 0; w < count; ++w) {
        const auto& steps = engine().table().walkthroughs[size_t(w)].steps;
        for (int s = 0; s < int(steps.size()); ++s) {
            // Steps that name no control, or a control that is not found, have nothing that
            // blinks.
            QWidget* target = control(steps[size_t(s)].target);
            if (!target)
                continue;
            SCOPED_TRACE(steps[size_t(s)].target.toStdString());
            const Look before = Look::of(target);
            mentorix().StartWalkthrough(w, s);
            // The assistant moved past a step that was already satisfied, so there is no blink at
            // s to check.
            if (engine().CurrentStep() != s) {
                mentorix().hide(); // already done: passed over
                continue;
            }
            // With the blink on, the look must differ from before; the first tick must then give
            // every field back.
            ASSERT_TRUE(engine().BlinkOn());
            EXPECT_FALSE(Look::of(target) == before) << "the blink shows";
            engine().TimerMentorixTimer();
            EXPECT_TRUE(Look::of(target) == before) << Look::of(target).diff(before);
            // The second tick turns the blink on again, so hiding must restore the look while the
            // blink is on.
            engine().TimerMentorixTimer();
            mentorix().hide();
            EXPECT_FALSE(engine().BlinkOn());
            EXPECT_TRUE(Look::of(target) == before);
        }
    }
}

TEST_F(MentorixTest, EveryTextTheAssistantShowsHasItsPortuguese)
{
    const Dictionary& dictionary = appTranslator().dictionary();
    // The assistant's fixed texts, then every walkthrough title, step text and action caption from
    // the table.
    QStringList texts = {"Next", "Previous", "Return", "Finish", "Exit", "Choose first the blinking tab",
                         "Complete first the action", "Check first the indicated checkbox", "You must first input some text",
                         "ERROR : wizard number not available", "ERROR : option number not available",
                         "ERROR : no procedure associated with action!"};
    for (const Walkthrough& walkthrough : engine().table().walkthroughs) {
        texts << walkthrough.title;
        for (const WalkthroughStep& step : walkthrough.steps)
            texts << step.text << step.actionCaption;
    }
    for (const QString& text : texts)
        if (!text.isEmpty())
            EXPECT_TRUE(dictionary.portugueseFor(text.trimmed())) << text.toStdString();

    program().switchLanguage("Portuguese");
    // Started after the switch: the title, label and action caption are expected in Portuguese,
    // the caption with its three leading spaces.
    mentorix().StartWalkthrough(1, 0);
    EXPECT_EQ(mentorix().windowTitle(), control<QComboBox>("ComboBoxMentorix")->itemText(1));
    EXPECT_EQ(mentorix().windowTitle(), QString("Uma visão geral do Telvaris Photo Manager"));
    EXPECT_EQ(mentorix().LabelMentorix->text(), QString("É aqui que pode juntar imagens à base de dados"));
    EXPECT_EQ(mentorix().BitBtnBotaoAccao->text(), QString("   Como importar imagens"));
    EXPECT_EQ(mentorix().BitBtnForward->text(), QString("Seguinte"));
    EXPECT_EQ(mentorix().BitBtn1->text(), TranslateText("Exit"));
    // Switching back while the assistant shows updates its texts without a restart.
    program().switchLanguage("English");
    EXPECT_EQ(mentorix().windowTitle(), QString("An overview of Telvaris Photo Manager"));
    EXPECT_EQ(mentorix().LabelMentorix->text(), QString("Here is where you can add images to the database"));
    EXPECT_EQ(mentorix().BitBtnForward->text(), QString("Next"));
    EXPECT_EQ(mentorix().BitBtnBotaoAccao->text(), QString("   How to Import images"));
}

TEST_F(MentorixTest, BlankedCaptionComesBackInTheLanguageSwitchedTo)
{
    QPushButton* folder = window().ui().BitBtnFromFolder;
    // Step 1 of the importing walkthrough blinks the folder button, and the blink empties its
    // caption.
    mentorix().StartWalkthrough(engine().walkthroughNumber(WalkthroughRef::Importing), 1);
    ASSERT_TRUE(engine().BlinkOn());
    EXPECT_TRUE(folder->text().isEmpty());
    // The language changes while the caption is empty. Hiding the assistant must then put back the
    // Portuguese caption, not the English one held before the blink.
    program().switchLanguage("Portuguese");
    mentorix().hide();
    EXPECT_EQ(folder->text(), TranslateText("Import photos from folder"));
    EXPECT_NE(folder->text(), QString("Import photos from folder"));
    program().switchLanguage("English");
    EXPECT_EQ(folder->text(), QString("Import photos from folder"));
}

// The assistant where the user sees it: over the main window, in both languages.
TEST_F(MentorixTest, ScreenshotsOverTheMainWindow)
{
    // Runs only when the environment variable names a folder to write the images to.
    const QString folder = qEnvironmentVariable("TELVARIS_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "TELVARIS_SCREENSHOTS names no folder";
    for (Language language : {Language::English, Language::Portuguese}) {
        program().switchLanguage(language == Language::English ? "English" : "Portuguese");
        window().showNormal();
        // A fixed geometry keeps each shot the same size.
        window().setGeometry(0, 0, 1029, 776);
        QTest::qWait(50);
        mentorix().StartWalkthrough(1, 1);
        engine().TimerMentorixTimer(); // the tab in its normal look
        QTest::qWait(50);               // the window lays out its buttons
        QImage shot = window().grab().toImage();
        QPainter painter(&shot);
        // The window's grab has no frame, so the assistant's offset is the difference of the two
        // geometries.
        const QPoint at = mentorix().geometry().topLeft() - window().geometry().topLeft();
        painter.drawPixmap(at, mentorix().grab());
        // Offscreen windows have no frame: the title, which follows the language, drawn as one.
        const QRect titleBar(at.x(), at.y() - 24, mentorix().width(), 24);
        painter.fillRect(titleBar, QColor(0x40, 0x40, 0x48));
        painter.setPen(Qt::white);
        painter.drawText(titleBar.adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, mentorix().windowTitle());
        painter.end();
        // One file per language, named after its language code.
        const QString path = folder + "/mentorix-" + languageCode(language) + ".png";
        EXPECT_TRUE(shot.save(path)) << path.toStdString();

        // The walkthroughs' buttons on the help window.
        mentorix().hide();
        TFormPhotoManagerhelp& help = program().helpWindow();
        help.showPage(TFormPhotoManagerhelp::WizardsPage, &window());
        QTest::qWait(50);
        const QString helpPath = folder + "/help-wizards-" + languageCode(language) + ".png";
        EXPECT_TRUE(help.grab().save(helpPath)) << helpPath.toStdString();
        help.hide();
    }
    // Later tests compare English texts.
    program().switchLanguage("English");
}

} // namespace
} // namespace telvaris
