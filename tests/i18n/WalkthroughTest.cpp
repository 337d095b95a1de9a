/*
 * Checks the walkthrough engine, which steps the user through numbered walkthroughs from a built
 * table and drives an assistant window through a host interface. FakeHost records every caption,
 * label, timer and blink state the engine sets. It answers page, check box and text queries from
 * maps that tests edit to mimic user actions. Its show, hide and close call back into the engine's
 * form handlers as a real window would. Tests press Next, Previous, action and exit directly and
 * fire the condition and blink timers by hand. Completed actions are global state and are cleared
 * before and after each test.
 */
#include "CompletedAction.h"
#include "Walkthrough.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QSet>

#include <set>

namespace telvaris {
namespace {

// The windows as the engine sees them: page controls with their pages, check boxes and
// texts by name, and what the assistant's window shows.
class FakeHost : public WalkthroughHost {
public:
    // Each page control starts on its first page, the server box is clear and both text fields are
    // empty: the state seen by a walkthrough started from scratch.
    FakeHost()
    {
        pages["PageControl1"] = {"TabSheetImport", "TabSheetSearch", "TabSheetPhotoData", "TabSheetLinks", "TabSheetTelvaris",
                                 "TabSheetSetupPrincipal"};
        pages["PageControlTopLeft"] = {"TabSheetMentorix", "TabSheetAll", "TabSheetOne", "TabSheetPrint", "TabSheetAlbums",
                                       "TabSheetSlideShow", "TabSheetBrowse"};
        pages["PageControlHelp"] = {"TabSheetHelp", "TabSheetSubSetup", "TabSheetSetupAbout"};
        for (auto it = pages.begin(); it != pages.end(); ++it)
            active[it.key()] = it.value().first();
        checked["CheckBoxEnableServerFunctions"] = false;
        texts["EditUserTelvaris"] = "";
        texts["EditPasswordTelvaris"] = "";
    }

    void setCaption(const QString& title) override { caption = title; }
    void setLabel(const QString& text) override { label = text; }
    void setActionButton(const QString& text, bool visible) override
    {
        actionCaption = text;
        actionVisible = visible;
    }
    void setNextCaption(const QString& text) override { nextCaption = text; }
    void setPreviousVisible(bool visible) override { previousVisible = visible; }
    void setBlinkTimer(bool enabled) override { blinkTimer = enabled; }
    void setConditionTimer(bool enabled) override { conditionTimer = enabled; }
    // Guarded so that the engine's FormShow hook runs once per opening, even if the engine asks to
    // show an already open window.
    void showWindow() override
    {
        if (shown)
            return;
        shown = true;
        engine->FormShow();
    }
    void hideWindow() override
    {
        if (!shown)
            return;
        shown = false;
        engine->FormHide();
    }
    // The engine's close query can refuse, and then the window stays shown, as a close box does
    // while a caller walkthrough is waiting.
    void closeWindow() override
    {
        if (shown && engine->FormCloseQuery()) {
            shown = false;
            engine->FormClose();
        }
    }
    void warn(const QString& message) override { warnings << message; }
    void restoreNormalLayout() override { ++layoutRestored; }
    // nullopt for an unknown page control lets the engine tell a missing control from a condition
    // that is simply not met.
    std::optional<bool> isActivePage(const QString& pageControl, const QString& page) const override
    {
        if (!active.contains(pageControl))
            return std::nullopt;
        return active[pageControl] == page;
    }
    std::optional<bool> isChecked(const QString& box) const override
    {
        if (!checked.contains(box))
            return std::nullopt;
        return checked[box];
    }
    std::optional<QString> text(const QString& control) const override
    {
        if (!texts.contains(control))
            return std::nullopt;
        return texts[control];
    }
    // A page that its control does not hold is ignored, so the active page is always one of the
    // control's pages.
    void showPage(const QString& pageControl, const QString& page) override
    {
        if (pages.value(pageControl).contains(page))
            active[pageControl] = page;
    }
    void giveFocus(const QString& control) override { focused = control; }
    // altered holds every target currently drawn in its blinking look; an empty set means every
    // target has its normal look.
    void blink(const QString& target, bool on) override
    {
        if (on)
            altered.insert(target);
        else
            altered.remove(target);
    }

    // Must point at the engine before any show, hide or close, because those call straight into
    // it.
    Walkthroughs* engine = nullptr;
    QMap<QString, QStringList> pages;
    QMap<QString, QString> active;
    QMap<QString, bool> checked;
    QMap<QString, QString> texts;
    QString caption, label, actionCaption, nextCaption, focused;
    bool actionVisible = false, previousVisible = false, blinkTimer = false, conditionTimer = false, shown = false;
    int layoutRestored = 0;
    QStringList warnings;
    QSet<QString> altered;
};

class WalkthroughTest : public testing::Test {
protected:
    // host is declared before engine, so it already exists when engine is built with a reference
    // to it. The table must be built before any walkthrough starts.
    WalkthroughTest()
    {
        host.engine = &engine;
        engine.BuildWalkthroughs();
        setCompletedAction({});
    }
    void TearDown() override { setCompletedAction({}); }

    int number(WalkthroughRef ref) const { return engine.walkthroughNumber(ref); }
    // Indexes the table without bounds checks, so it suits only valid walkthrough and step
    // numbers.
    QString stepText(int walkthrough, int step) const
    {
        return engine.table().walkthroughs[size_t(walkthrough)].steps[size_t(step)].text;
    }
    // Checking the label as well as the numbers confirms that the step was actually shown in the
    // window.
    void expectOn(int walkthrough, int step)
    {
        EXPECT_EQ(engine.CurrentWalkthrough(), walkthrough);
        EXPECT_EQ(engine.CurrentStep(), step);
        EXPECT_EQ(host.label, stepText(walkthrough, step));
    }

    FakeHost host;
    Walkthroughs engine{host};
};

TEST_F(WalkthroughTest, TableHoldsEveryWalkthroughWithTheNumbersItsActionsUse)
{
    // Titles are in table order, so a walkthrough's number is its index in this list.
    const QStringList titles = WalkthroughTitles();
    ASSERT_EQ(titles.size(), 11);
    EXPECT_EQ(titles.first(), QString("Introduction of the Mentorix assistant"));
    EXPECT_EQ(titles.last(), QString("How to backup images on the internet"));
    EXPECT_EQ(number(WalkthroughRef::Importing), 2);
    EXPECT_EQ(number(WalkthroughRef::Colours), 3);
    EXPECT_EQ(number(WalkthroughRef::Albums), 5);
    EXPECT_EQ(number(WalkthroughRef::Searching), 6);
    EXPECT_EQ(number(WalkthroughRef::Links), 7);
    EXPECT_EQ(number(WalkthroughRef::OpeningAccount), 8);
    EXPECT_EQ(number(WalkthroughRef::None), -1);

    // Step counts per walkthrough number, 0 to 10; several tests below start at steps that rely on
    // these sizes.
    const std::vector<size_t> stepCounts = {3, 19, 6, 3, 4, 7, 8, 8, 2, 7, 4};
    const WalkthroughTable& table = engine.table();
    ASSERT_EQ(table.walkthroughs.size(), stepCounts.size());
    for (size_t w = 0; w < stepCounts.size(); ++w) {
        EXPECT_EQ(table.walkthroughs[w].title, titles[int(w)]);
        EXPECT_EQ(table.walkthroughs[w].steps.size(), stepCounts[w]) << w;
        for (const WalkthroughStep& step : table.walkthroughs[w].steps) {
            // A step has an action caption exactly when it has an action; built steps never carry
            // a previous walkthrough.
            EXPECT_EQ(step.actionCaption.isEmpty(), step.action == WalkthroughRef::None) << step.text.toStdString();
            EXPECT_EQ(step.previousWalkthrough, -1);
            // A tab condition or a page to show needs the tab it names.
            if (!step.requiredTabOf.isEmpty() || !step.showTabIn.isEmpty()) {
                EXPECT_TRUE(step.target.startsWith("TabSheet")) << step.text.toStdString();
            }
        }
    }
}

TEST_F(WalkthroughTest, StepWithCaptionButNoActionStopsTheProgram)
{
    // The threadsafe style re-runs the test binary for each death check, which avoids forking a
    // process that holds Qt state.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    WalkthroughTable table;
    table.add("Broken");
    WalkthroughStep step;
    step.text = "A caption without an action";
    step.actionCaption = "Go";
    // addStep checks that caption and action come together, and its message names the label and
    // line it was given.
    EXPECT_DEATH(table.addStep(step, "photosMentorix", 42), "Assertion failure \\(photosMentorix, line 42\\)");
    step.actionCaption.clear();
    step.action = WalkthroughRef::Searching;
    EXPECT_DEATH(table.addStep(step, "photosMentorix", 43), "Assertion failure");
}

TEST_F(WalkthroughTest, StartShowsTheFirstStepWithoutPrevious)
{
    engine.StartWalkthrough(0, 0);
    EXPECT_TRUE(host.shown);
    EXPECT_EQ(host.layoutRestored, 1);
    expectOn(0, 0);
    EXPECT_EQ(host.caption, QString("Introduction of the Mentorix assistant"));
    EXPECT_FALSE(host.previousVisible);
    EXPECT_FALSE(host.actionVisible);
    EXPECT_EQ(host.nextCaption, QString("Next"));
    EXPECT_TRUE(host.blinkTimer);
    EXPECT_TRUE(host.conditionTimer);
    // Starting runs one blink tick at once, so the first target is already altered.
    EXPECT_TRUE(host.altered.contains("SpeedButtonMentorix")) << "the first blink tick runs at once";

    engine.BitBtnForwardClick();
    expectOn(0, 1);
    EXPECT_TRUE(host.previousVisible);
    // Moving to a step without a target stops the blink timer and restores the previous target.
    EXPECT_FALSE(host.blinkTimer) << "a step without a target does not blink";
    EXPECT_TRUE(host.altered.isEmpty()) << "the last target got its look back";

    engine.BitBtnForwardClick();
    expectOn(0, 2);
    EXPECT_TRUE(host.actionVisible);
    EXPECT_EQ(host.actionCaption, QString("   Change colors"));
    EXPECT_EQ(host.nextCaption, QString("Finish"));
    // On the last step Next reads "Finish" and the condition timer is off; pressing Finish hides
    // the window and stops both timers.
    EXPECT_FALSE(host.conditionTimer) << "the last step waits for nothing";

    engine.BitBtnPreviousClick();
    expectOn(0, 1);
    engine.BitBtnForwardClick();
    engine.BitBtnForwardClick(); // Finish
    EXPECT_FALSE(host.shown);
    EXPECT_FALSE(host.blinkTimer);
    EXPECT_FALSE(host.conditionTimer);
}

TEST_F(WalkthroughTest, ShowingATabSwitchesItsPageControl)
{
    // Walkthrough 1's steps name tabs to show, so each step switches its page control to that tab.
    engine.StartWalkthrough(1, 0);
    EXPECT_EQ(host.active["PageControl1"], QString("TabSheetImport"));
    engine.BitBtnForwardClick();
    EXPECT_EQ(host.active["PageControl1"], QString("TabSheetSearch"));
    EXPECT_TRUE(host.altered.contains("TabSheetSearch"));
}

TEST_F(WalkthroughTest, TabStepWaitsForTheTabAndMovesOnByItself)
{
    const int colours = number(WalkthroughRef::Colours);
    engine.StartWalkthrough(colours, 0);
    expectOn(colours, 0);
    engine.BitBtnForwardClick();
    // Next is refused with a warning while the required tab is not active; the timer's own check
    // stays silent.
    EXPECT_EQ(host.warnings, QStringList{"Choose first the blinking tab"});
    expectOn(colours, 0);

    engine.TimerVerificaSeAccaoFoiCumpridaTimer();
    expectOn(colours, 0);
    EXPECT_EQ(host.warnings.size(), 1) << "the timer's test warns of nothing";

    // Choosing the tab by hand lets the condition timer advance on its own, one step per tick.
    host.active["PageControl1"] = "TabSheetSetupPrincipal";
    engine.TimerVerificaSeAccaoFoiCumpridaTimer();
    expectOn(colours, 1);
    host.active["PageControlHelp"] = "TabSheetSubSetup";
    engine.TimerVerificaSeAccaoFoiCumpridaTimer();
    expectOn(colours, 2);
    EXPECT_EQ(host.nextCaption, QString("Finish"));
    EXPECT_FALSE(host.conditionTimer);
}

TEST_F(WalkthroughTest, StepAlreadyDoneIsSkippedAndPreviousLeadsBeforeIt)
{
    // Intranet: the Setup page and its sub-tab are open, the box is still clear.
    host.active["PageControl1"] = "TabSheetSetupPrincipal";
    host.active["PageControlHelp"] = "TabSheetSubSetup";
    engine.StartWalkthrough(4, 0);
    expectOn(4, 2);
    EXPECT_FALSE(host.previousVisible) << "no step was shown before it";

    // From the first step, with only the sub-tab already chosen.
    host.active["PageControl1"] = "TabSheetImport";
    engine.StartWalkthrough(4, 0);
    expectOn(4, 0);
    host.active["PageControl1"] = "TabSheetSetupPrincipal";
    engine.TimerVerificaSeAccaoFoiCumpridaTimer();
    expectOn(4, 2);
    EXPECT_TRUE(host.previousVisible);
    // Previous goes to the last step actually shown, skipping step 1, which was passed by the
    // timer rather than displayed.
    engine.BitBtnPreviousClick();
    expectOn(4, 0);
    EXPECT_FALSE(host.conditionTimer) << "a step returned to waits for Next";
    EXPECT_FALSE(host.previousVisible);

    engine.BitBtnForwardClick();
    expectOn(4, 2);
    engine.BitBtnForwardClick();
    EXPECT_EQ(host.warnings, QStringList{"Check first the indicated checkbox"});
    host.checked["CheckBoxEnableServerFunctions"] = true;
    engine.TimerVerificaSeAccaoFoiCumpridaTimer();
    expectOn(4, 3);
    EXPECT_EQ(host.nextCaption, QString("Finish"));
}

TEST_F(WalkthroughTest, ResultStepWaitsForTheCompletedAction)
{
    engine.StartWalkthrough(5, 1); // "Click on the New Album button"
    expectOn(5, 1);
    engine.BitBtnForwardClick();
    EXPECT_EQ(host.warnings, QStringList{"Complete first the action"});
    // Only the exact completed-action string counts; a differently worded string leaves the step
    // waiting.
    setCompletedAction("clicked new album button");
    engine.TimerVerificaSeAccaoFoiCumpridaTimer();
    expectOn(5, 1);
    setCompletedAction(ClickedNewAlbumAction);
    engine.TimerVerificaSeAccaoFoiCumpridaTimer();
    expectOn(5, 2);
}

TEST_F(WalkthroughTest, TextStepsWantTextOnlyWhenNextIsPressed)
{
    const struct {
        const char* password;
        bool moves;
    } cases[] = {{"", false}, {"   ", false}, {"\t", false}, {" s3cret ", true}};
    for (const auto& c : cases) {
        host.warnings.clear();
        host.texts["EditPasswordTelvaris"] = c.password;
        engine.StartWalkthrough(9, 3); // "Write your password"
        expectOn(9, 3);
        // The timer never checks text, so a text step waits silently until Next is pressed.
        engine.TimerVerificaSeAccaoFoiCumpridaTimer();
        expectOn(9, 3);
        EXPECT_TRUE(host.warnings.isEmpty());
        engine.BitBtnForwardClick();
        if (c.moves) {
            expectOn(9, 4);
            EXPECT_EQ(host.focused, QString("EditPasswordTelvaris"));
        } else {
            expectOn(9, 3);
            EXPECT_EQ(host.warnings, QStringList{"You must first input some text"}) << c.password;
        }
    }
}

TEST_F(WalkthroughTest, SeveralFailedConditionsShowOneWarningEach)
{
    engine.StartWalkthrough(9, 2); // the user name, with an action beside it
    engine.BitBtnForwardClick();
    EXPECT_EQ(host.warnings, QStringList{"You must first input some text"});
    // With the user-name edit gone, its condition passes instead of warning, and Next moves on.
    host.texts.remove("EditUserTelvaris");
    host.warnings.clear();
    engine.BitBtnForwardClick();
    EXPECT_TRUE(host.warnings.isEmpty()) << "a control that does not exist is not the user's fault";
    expectOn(9, 3);
}

TEST_F(WalkthroughTest, ActionEntersAnotherWalkthroughAndReturnsToItsCaller)
{
    const int account = number(WalkthroughRef::OpeningAccount);
    engine.StartWalkthrough(9, 2);
    ASSERT_TRUE(host.actionVisible);
    // The action pushes the caller as "walkthrough step" onto the return stack and enters its
    // walkthrough at step 0.
    engine.BitBtnBotaoAccaoClick();
    expectOn(account, 0);
    EXPECT_EQ(engine.ReturnStack(), QStringList{"9 2"});
    EXPECT_FALSE(host.previousVisible);

    host.active["PageControl1"] = "TabSheetTelvaris";
    engine.TimerVerificaSeAccaoFoiCumpridaTimer();
    expectOn(account, 1);
    EXPECT_EQ(host.nextCaption, QString("Return"));
    // The entered walkthrough's last step offers "Return"; pressing it pops the stack and shows
    // the caller's step again without re-checking it.
    setCompletedAction("Form New User");
    engine.BitBtnForwardClick(); // Return
    expectOn(9, 2);
    EXPECT_TRUE(engine.ReturnStack().isEmpty());
    EXPECT_TRUE(host.shown);
    EXPECT_FALSE(host.conditionTimer) << "the launching step is shown again, not tested again";
    EXPECT_EQ(host.nextCaption, QString("Next"));
}

TEST_F(WalkthroughTest, EnteredWalkthroughWhoseFirstStepIsDoneReturnsOnce)
{
    // The overview shows the Import tab; its action's walkthrough begins by asking for it.
    engine.StartWalkthrough(1, 0);
    // The Import tab is already active from step 0, so the entered walkthrough skips its first
    // step and still records the caller.
    engine.BitBtnBotaoAccaoClick();
    expectOn(number(WalkthroughRef::Importing), 1);
    EXPECT_EQ(engine.ReturnStack(), QStringList{"1 0"});
    EXPECT_FALSE(host.previousVisible);

    // Restarting inside the entered walkthrough keeps the return stack, so its last step still
    // offers Return, and Return goes back only once.
    engine.StartWalkthrough(number(WalkthroughRef::Importing), 5);
    EXPECT_EQ(host.nextCaption, QString("Return"));
    engine.BitBtnForwardClick();
    expectOn(1, 0);
    EXPECT_EQ(host.nextCaption, QString("Next"));
    EXPECT_TRUE(engine.ReturnStack().isEmpty());
}

TEST_F(WalkthroughTest, ExitAndCloseBoxReturnToAWaitingCallerFirst)
{
    engine.StartWalkthrough(10, 2);
    engine.BitBtnBotaoAccaoClick();
    // A second action press on a step with no action shows an error and leaves the return stack as
    // it was.
    engine.BitBtnBotaoAccaoClick(); // nothing there: the account walkthrough's step 0 has no action
    EXPECT_EQ(host.label, QString("ERROR : no procedure associated with action!"));
    EXPECT_EQ(engine.ReturnStack(), QStringList{"10 2"});

    // The close box is refused while a caller waits; the window stays open on the caller's step,
    // and the exit button then closes it.
    host.closeWindow(); // the close box
    EXPECT_TRUE(host.shown);
    expectOn(10, 2);
    engine.BitBtn1Click();
    EXPECT_FALSE(host.shown);

    engine.StartWalkthrough(10, 0);
    engine.BitBtnBotaoAccaoClick();
    expectOn(number(WalkthroughRef::Searching), 0);
    // Exit from an entered walkthrough goes back to the waiting caller instead of closing.
    engine.BitBtn1Click();
    expectOn(10, 0);
    EXPECT_TRUE(host.shown);
}

TEST_F(WalkthroughTest, InvalidNumbersShowAnErrorAndNothingElse)
{
    const struct {
        int walkthrough, step;
        const char* message;
    } cases[] = {{-1, 0, "ERROR : wizard number not available"},
                 {11, 0, "ERROR : wizard number not available"},
                 {0, 3, "ERROR : option number not available"},
                 {0, -1, "ERROR : option number not available"}};
    for (const auto& c : cases) {
        host.label.clear();
        engine.StartWalkthrough(c.walkthrough, c.step);
        EXPECT_EQ(host.label, QString(c.message));
        EXPECT_FALSE(host.blinkTimer);
        EXPECT_FALSE(host.conditionTimer);
        engine.BitBtnForwardClick();
        engine.TimerVerificaSeAccaoFoiCumpridaTimer();
        // After an invalid start, Next and the timer leave the numbers exactly as given, even -1
        // and 11.
        EXPECT_EQ(engine.CurrentWalkthrough(), c.walkthrough);
        EXPECT_EQ(engine.CurrentStep(), c.step);
    }
}

TEST_F(WalkthroughTest, HidingRestoresTheBlinkingTarget)
{
    engine.StartWalkthrough(2, 1);
    ASSERT_EQ(engine.BlinkTarget(), QString("BitBtnFromFolder"));
    // The start already ran one tick that turned the blink on; four more toggles off, on, off, on,
    // so the blink ends on.
    for (int tick = 0; tick < 4; ++tick)
        engine.TimerMentorixTimer();
    EXPECT_TRUE(engine.BlinkOn());
    // Hiding turns the blink off, gives the target its normal look back and stops the blink timer.
    host.hideWindow();
    EXPECT_FALSE(engine.BlinkOn());
    EXPECT_TRUE(host.altered.isEmpty());
    EXPECT_FALSE(host.blinkTimer);
}

} // namespace
} // namespace telvaris
