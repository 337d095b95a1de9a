/*
 * Builds the assistant's walkthroughs as a table of steps and drives the assistant window through
 * them. BuildWalkthroughTable() fills a WalkthroughTable from Row literals; Walkthroughs keeps a
 * copy of it plus a current walkthrough and step index, and shows each step through the
 * WalkthroughHost. ShowStep() is where a step is displayed, and the buttons, timers and the return
 * stack lead back to it. An action button jumps into another walkthrough and pushes the caller on
 * m_returnStack; ReturnToCaller() pops it when that walkthrough ends. CheckStep() judges a step's
 * conditions, both for the polling timer and for the Next button.
 */
#include "Walkthrough.h"

#include "CommonRoutines.h"
#include "CompletedAction.h"
#include "Translator.h"

#include <QtGlobal>

namespace telvaris {

// Maps a reference to the index BuildWalkthroughTable() stored for it; None gives -1, which
// BitBtnBotaoAccaoClick() treats as having no walkthrough to start.
int WalkthroughTable::number(WalkthroughRef ref) const
{
    switch (ref) {
    case WalkthroughRef::Importing:
        return importing;
    case WalkthroughRef::Colours:
        return colours;
    case WalkthroughRef::Albums:
        return albums;
    case WalkthroughRef::Searching:
        return searching;
    case WalkthroughRef::Links:
        return links;
    case WalkthroughRef::OpeningAccount:
        return openingAccount;
    case WalkthroughRef::None:
        break;
    }
    return -1;
}

// Returns the new walkthrough's index, which the following addStep() calls fill and which a
// WalkthroughRef field can record.
int WalkthroughTable::add(const QString& title)
{
    walkthroughs.push_back({title, {}});
    return int(walkthroughs.size()) - 1;
}

// A step must have an action caption exactly when it has an action, or the process stops and names
// the table's line. The step goes to the last walkthrough added, so add() must come first.
void WalkthroughTable::addStep(WalkthroughStep step, const char* file, int line)
{
    if (step.actionCaption.isEmpty() != (step.action == WalkthroughRef::None))
        qFatal("Assertion failure (%s, line %d)", file, line);
    walkthroughs.back().steps.push_back(std::move(step));
}

namespace {

// The table's rows, as few words as the table itself.
struct Row {
    // Fields in the order TELVARIS_STEP takes them positionally; trailing ones left out stay
    // empty. For example, a row with only text and target has no tab, action or condition.
    const char* text;
    const char* target = "";
    const char* tabOf = "";       // requiredTabOf
    const char* showsIn = "";     // showTabIn
    const char* actionCaption = "";
    WalkthroughRef action = WalkthroughRef::None;
    const char* result = "";      // requiredResult
    const char* check = "";       // requiredCheck
    const char* text1 = "";       // requiredText1
    const char* focus = "";       // focusControl
};

// Texts shown to the user or compared with CompletedAction() decode as UTF-8; control names decode
// as Latin-1.
WalkthroughStep stepOf(const Row& row)
{
    WalkthroughStep step;
    step.text = QString::fromUtf8(row.text);
    step.target = QLatin1String(row.target);
    step.requiredTabOf = QLatin1String(row.tabOf);
    step.showTabIn = QLatin1String(row.showsIn);
    step.actionCaption = QString::fromUtf8(row.actionCaption);
    step.action = row.action;
    step.requiredResult = QString::fromUtf8(row.result);
    step.requiredCheck = QLatin1String(row.check);
    step.requiredText1 = QLatin1String(row.text1);
    step.focusControl = QLatin1String(row.focus);
    return step;
}

// __FILE__ and __LINE__ reach addStep() so that a failed caption/action check names the row.
#define TELVARIS_STEP(...) table.addStep(stepOf(Row{__VA_ARGS__}), __FILE__, __LINE__)

// Shorthands for the references the rows use as actions.
constexpr auto Import = WalkthroughRef::Importing;
constexpr auto Colours = WalkthroughRef::Colours;
constexpr auto Search = WalkthroughRef::Searching;
constexpr auto Account = WalkthroughRef::OpeningAccount;

} // namespace

WalkthroughTable BuildWalkthroughTable()
{
    WalkthroughTable table;

    // No field records this index, so no step's action can start this walkthrough.
    table.add(QStringLiteral("Introduction of the Mentorix assistant"));
    TELVARIS_STEP("Hello, I'm Mentorix!", "SpeedButtonMentorix");
    // A step with no condition: CheckStep(false) is false for it, so ShowStep() waits for Next.
    TELVARIS_STEP("I won't do things for you but I'll show you how to go around");
    // An action step: the caption with Colours shows the action button, which starts the colours
    // walkthrough and comes back here when it ends.
    TELVARIS_STEP("For Instance, I can show you how to change the program colors!", "", "", "", "Change colors", Colours);

    table.add(QStringLiteral("An overview of Telvaris Photo Manager"));
    // showsIn names the page control, so ShowStep() brings the target tab forward; with no tabOf
    // there is no condition, and the step waits for Next.
    TELVARIS_STEP("Here is where you can add images to the database", "TabSheetImport", "", "PageControl1", "How to Import images", Import);
    TELVARIS_STEP("Here you can search for the images you want", "TabSheetSearch", "", "PageControl1", "Search for images", Search);
    TELVARIS_STEP("To manage and edit a photo here is the page", "TabSheetPhotoData", "", "PageControl1");
    TELVARIS_STEP("To attribute keywords to images come here", "TabSheetLinks", "", "PageControl1");
    TELVARIS_STEP("The Telvaris internet possibilities start here", "TabSheetTelvaris", "", "PageControl1", "How to create an internet account", Account);
    TELVARIS_STEP("Here you can change language, backup your data and setup an Intranet!", "TabSheetSetupPrincipal", "", "PageControl1");
    TELVARIS_STEP("You can view the pictures in a pane", "TabSheetView1", "", "PageControlGridsPhotos");
    TELVARIS_STEP("Have a view where it is easy to change the titles", "TabSheetViewRename", "", "PageControlGridsPhotos");
    TELVARIS_STEP("This is a view with smaller images", "TabSheetView2", "", "PageControlGridsPhotos");
    TELVARIS_STEP("These we called the Micro view and can become quite impressive...", "TabSheetView4", "", "PageControlGridsPhotos");
    TELVARIS_STEP("Of course, we did not forget this simple list view.", "TabSheetListPhotos", "", "PageControlGridsPhotos");
    TELVARIS_STEP("These are called thumbnail images and are fast to display", "TabSheetView3", "", "PageControlGridsPhotos");
    TELVARIS_STEP("This is where I, Mentorix, live!", "TabSheetMentorix", "", "PageControlTopLeft");
    TELVARIS_STEP("Here are some operations on all viewable images ", "TabSheetAll", "", "PageControlTopLeft");
    TELVARIS_STEP("These are operations on the selected image", "TabSheetOne", "", "PageControlTopLeft");
    TELVARIS_STEP("Different layouts to print the images", "TabSheetPrint", "", "PageControlTopLeft");
    TELVARIS_STEP("Using this page you can create and organize photo albums", "TabSheetAlbums", "", "PageControlTopLeft");
    TELVARIS_STEP("The slide show page is always useful and even fun.", "TabSheetSlideShow", "", "PageControlTopLeft");
    TELVARIS_STEP("Use this page to help you navigate through the database", "TabSheetBrowse", "", "PageControlTopLeft");

    // Recording the index lets number(Importing) find this walkthrough.
    table.importing = table.add(QStringLiteral("How to import images from different sources"));
    // tabOf: CheckStep() requires TabSheetImport to be the active page of PageControl1; once it
    // is, the polling timer moves on by itself.
    TELVARIS_STEP("Choose the Import main tab", "TabSheetImport", "PageControl1");
    TELVARIS_STEP("You can import all images from a certain directory", "BitBtnFromFolder");
    TELVARIS_STEP("You can import a single image", "BitBtnImportOneImage");
    // No panel groups the drive's controls on the Import page; its button stands for them.
    TELVARIS_STEP("From a whole drive, like a new Photo CD or USB pen", "BitBtnImportFromDrive");
    // Reads the mail source of the settings (IMAP, Maildir or mbox) rather than a mail program.
    TELVARIS_STEP("You can import from e-mails you have received", "BitBtnImportFromEmails");
    TELVARIS_STEP("You can Import from your Telvaris account", "BitBtnImportFromTelvaris", "", "", "Open a Telvaris account", Account);

    table.colours = table.add(QStringLiteral("How to change the colors of the program"));
    TELVARIS_STEP("Choose the setup main tab", "TabSheetSetupPrincipal", "PageControl1");
    TELVARIS_STEP("Choose setup sub-tab", "TabSheetSubSetup", "PageControlHelp");
    TELVARIS_STEP("You can now choose the color you like best", "GroupBoxColors");

    table.add(QStringLiteral("How to enable an Intranet"));
    TELVARIS_STEP("Choose the setup main tab", "TabSheetSetupPrincipal", "PageControl1");
    TELVARIS_STEP("Choose setup sub-tab", "TabSheetSubSetup", "PageControlHelp");
    // check: the step is met once the host reports CheckBoxEnableServerFunctions checked.
    TELVARIS_STEP("Check the box to activate your Intranet", "CheckBoxEnableServerFunctions", "", "", "", WalkthroughRef::None, "",
                  "CheckBoxEnableServerFunctions");
    TELVARIS_STEP("Having alreay an Internet server can change this port", "EditPort");

    table.albums = table.add(QStringLiteral("How to organize photos in albums"));
    TELVARIS_STEP("Choose the Album tab", "TabSheetAlbums", "PageControlTopLeft");
    // result: the step is met when CompletedAction() equals ClickedNewAlbumAction exactly.
    TELVARIS_STEP("Click on the New Album button", "BitBtnNewAlbum", "", "", "", WalkthroughRef::None, ClickedNewAlbumAction);
    // text1: judged only by Next (strict); an empty or blank ComboBoxAlbums keeps the step.
    TELVARIS_STEP("Write the name of the album to create", "ComboBoxAlbums", "", "", "", WalkthroughRef::None, "", "", "ComboBoxAlbums");
    TELVARIS_STEP("Now you can add to the new album the selected image...", "BitBtnAddSelectedToAlbum", "", "", "Search for images", Search);
    TELVARIS_STEP("... add all the images up to the selected one...", "BitBtnAddUntilCursor", "", "", "Search for images", Search);
    TELVARIS_STEP("... or add all the images starting from the selected one.", "BitBtnJuntarTodas", "", "", "Search for images", Search);
    TELVARIS_STEP("Finally you can see the images that you added to the album.", "CheckBoxShowAlbum", "", "", "", WalkthroughRef::None, "",
                  "CheckBoxShowAlbum");

    table.searching = table.add(QStringLiteral("How to search for images"));
    TELVARIS_STEP("Choose the Search tab", "TabSheetSearch", "PageControl1");
    TELVARIS_STEP("Search by the Folders where images are in", "TabSheetFolders", "", "PageControlDirectories");
    TELVARIS_STEP("Or by the Links (keywords) you created to the images", "TabSheetSearchLinks", "", "PageControlDirectories");
    TELVARIS_STEP("Several Sizes and Types are available for search", "TabSheetSizesTypes", "", "PageControlDirectories");
    TELVARIS_STEP("Or if you know more or less their Dates", "TabSheetDate", "", "PageControlDirectories");
    TELVARIS_STEP("You can also search by to whom you have E-mailed the images to", "TabSheetEmailed", "", "PageControlDirectories");
    TELVARIS_STEP("Of course, you can search by the name of the images!", "EditSearchName");
    TELVARIS_STEP("To view all images just clear all the search criteria", "ButtonClearAllSearchCriteria");

    table.links = table.add(QStringLiteral("How to index photos for later search"));
    // No target: nothing blinks and no page is brought forward.
    TELVARIS_STEP("Select the image you want to index", "", "", "", "Search for images", Search);
    TELVARIS_STEP("Choose the Links tab", "TabSheetLinks", "PageControl1");
    TELVARIS_STEP("You can say what quality the image has", "TabSheetQuality", "", "PageControlLinksOptions");
    TELVARIS_STEP("You can say what event the image represents", "TabSheetEvent", "", "PageControlLinksOptions");
    TELVARIS_STEP("You can say what kind of people are represented", "TabSheetPeople", "", "PageControlLinksOptions");
    TELVARIS_STEP("Or you can link to your own events or people's name", "TabSheetLinksList", "", "PageControlLinksOptions");
    TELVARIS_STEP("Clicking here you can more easily add new the items to your list", "ButtonManagePeople");
    TELVARIS_STEP("After establishing these links you can use them when searching for images", "TabSheetSearch", "", "", "Search for images",
                  Search);

    table.openingAccount = table.add(QStringLiteral("How to open a free Telvaris account"));
    TELVARIS_STEP("Choose the Internet main tab", "TabSheetTelvaris", "PageControl1");
    // A result written as a literal here; CheckStep() compares it exactly with CompletedAction().
    TELVARIS_STEP("Click the New User button", "ButtonNewUser", "", "", "", WalkthroughRef::None, "Form New User");

    table.add(QStringLiteral("How to publish images on the internet"));
    TELVARIS_STEP("Select the images you want to publish to the Internet", "", "", "", "Search for images", Search);
    TELVARIS_STEP("Choose the Internet tab", "TabSheetTelvaris", "PageControl1");
    TELVARIS_STEP("Write your Telvaris/username", "EditUserTelvaris", "", "", "How to create an internet account", Account, "", "",
                  "EditUserTelvaris");
    TELVARIS_STEP("Write your password", "EditPasswordTelvaris", "", "", "", WalkthroughRef::None, "", "", "EditPasswordTelvaris");
    // focus: ShowStep() gives EditPasswordTelvaris the focus, while the result condition waits for
    // the login.
    TELVARIS_STEP("Click the Login button or press the Enter key", "ButtonLoginToTelvaris", "", "", "", WalkthroughRef::None,
                  "User is Logged in", "", "", "EditPasswordTelvaris");
    TELVARIS_STEP("Click the Create New Album", "ButtonCreatePhotoAlbumInTelvaris", "", "", "", WalkthroughRef::None, NewServiceAlbumAction);
    TELVARIS_STEP("Click this button to Create a Web page from that Telvaris Album", "BitBtnCreateWebPageFromAlbum");

    table.add(QStringLiteral("How to backup images on the internet"));
    TELVARIS_STEP("Select the images you want to backup to the Internet", "", "", "", "Search for images", Search);
    TELVARIS_STEP("Choose the All tab at your top left side", "TabSheetAll", "PageControlTopLeft");
    TELVARIS_STEP("Make sure you already have a Telvaris internet account", "", "", "", "How to create an internet account", Account);
    TELVARIS_STEP("Click the button to backup", "BitBtnBackupAtTopLeft");

    return table;
}

#undef TELVARIS_STEP

// Builds a fresh table only for its titles; list position i is walkthrough index i.
QStringList WalkthroughTitles()
{
    QStringList titles;
    for (const Walkthrough& walkthrough : BuildWalkthroughTable().walkthroughs)
        titles << walkthrough.title;
    return titles;
}

// The host must outlive this object. The table stays empty until BuildWalkthroughs(), and until
// then ShowStep() shows the wizard-number error.
Walkthroughs::Walkthroughs(WalkthroughHost& host) : m_host(host) {}

void Walkthroughs::BuildWalkthroughs()
{
    m_table = BuildWalkthroughTable();
}

bool Walkthroughs::validWalkthrough(int walkthrough) const
{
    return walkthrough >= 0 && walkthrough < int(m_table.walkthroughs.size());
}

const WalkthroughStep* Walkthroughs::currentStep() const
{
    // Reuses the non-const lookup; nothing is modified through it.
    return const_cast<Walkthroughs*>(this)->stepOnDisplay();
}

WalkthroughStep* Walkthroughs::stepOnDisplay()
{
    // Null for the -1 indices used when no step is set, and for any index outside the table.
    if (!validWalkthrough(m_currentWalkthrough))
        return nullptr;
    auto& steps = m_table.walkthroughs[size_t(m_currentWalkthrough)].steps;
    if (m_currentStep < 0 || m_currentStep >= int(steps.size()))
        return nullptr;
    return &steps[size_t(m_currentStep)];
}

bool Walkthroughs::lastStep() const
{
    // Expects a valid current walkthrough, since it indexes without checking. Callers reach it
    // after ShowStep()'s check, or after CheckStep(true), which is false when there is no step.
    return m_currentStep == int(m_table.walkthroughs[size_t(m_currentWalkthrough)].steps.size()) - 1;
}

void Walkthroughs::StartWalkthrough(int walkthrough, int step)
{
    m_host.restoreNormalLayout();
    m_host.hideWindow();
    m_currentWalkthrough = walkthrough;
    m_currentStep = step;
    // Cleared so that the first step shown records no Previous target.
    m_cameFromWalkthrough = m_cameFromStep = -1;
    m_host.showWindow();
}

void Walkthroughs::FormShow()
{
    // Opening the window starts a fresh history: the step shown records no Previous target.
    m_cameFromWalkthrough = m_cameFromStep = -1;
    ShowStep(false);
}

void Walkthroughs::StopTimers()
{
    m_host.setBlinkTimer(false);
    m_host.setConditionTimer(false);
    // A highlight left on is toggled off once, while m_blinkTarget still names the old control.
    if (m_blinkOn)
        TimerMentorixTimer();
}

void Walkthroughs::ShowStep(bool returning)
{
    // Stops the old step's blinking and polling before anything else changes.
    StopTimers();
    if (!validWalkthrough(m_currentWalkthrough)) {
        m_host.setLabel(TranslateText(QStringLiteral("ERROR : wizard number not available")));
        return;
    }
    const Walkthrough& walkthrough = m_table.walkthroughs[size_t(m_currentWalkthrough)];
    m_host.setCaption(TranslateText(walkthrough.title));
    WalkthroughStep* step = stepOnDisplay();
    if (!step) {
        m_host.setLabel(TranslateText(QStringLiteral("ERROR : option number not available")));
        return;
    }

    m_host.setLabel(TranslateText(step->text));
    m_blinkTarget = step->target;
    // Blinks only for a step that names a control.
    m_host.setBlinkTimer(!m_blinkTarget.isEmpty());
    const bool action = !step->actionCaption.isEmpty();
    // The button shows only for an action step; the spaces pad the translated caption.
    m_host.setActionButton(action ? QStringLiteral("   ") + TranslateText(step->actionCaption) : QString(), action);
    const bool last = lastStep();
    // Next inside a walkthrough. On its last step, Finish closes the window and Return goes back
    // to the walkthrough that launched this one.
    m_host.setNextCaption(TranslateText(!last                   ? QStringLiteral("Next")
                                        : m_returnStack.isEmpty() ? QStringLiteral("Finish")
                                                                  : QStringLiteral("Return")));
    // Both names are needed to bring the target's tab forward in its page control.
    if (!step->showTabIn.isEmpty() && !step->target.isEmpty())
        m_host.showPage(step->showTabIn, step->target);

    // BitBtnBotaoAccaoClick() sets the launcher just before this call. Example: the action on
    // walkthrough 1, step 0 pushes "1 0", which ReturnToCaller() reads back. Resetting came-from
    // keeps Previous from leading out of the new walkthrough.
    if (m_launcherWalkthrough != -1 && m_launcherWalkthrough != m_currentWalkthrough) {
        m_returnStack << QString::number(m_launcherWalkthrough) + u' ' + QString::number(m_launcherStep);
        m_cameFromWalkthrough = m_cameFromStep = -1;
        // One entry per walkthrough entered: a first step skipped at once shows the next
        // step while the action still runs, and must not push its caller a second time.
        m_launcherWalkthrough = m_launcherStep = -1;
    }

    // A forward step whose condition already holds is skipped at once through
    // BitBtnForwardClick(), which calls back here for the next step. Action steps, the last step
    // and steps without conditions stay.
    if (!returning && CheckStep(false) && !action && !last) {
        BitBtnForwardClick();
        return;
    }
    // Only a forward move records where it came from; a returning step keeps the link it recorded
    // before.
    if (!returning) {
        step->previousWalkthrough = m_cameFromWalkthrough;
        step->previousStep = m_cameFromStep;
    }
    // This step becomes the Previous target of whichever step is shown next.
    m_cameFromWalkthrough = m_currentWalkthrough;
    m_cameFromStep = m_currentStep;
    m_host.setPreviousVisible(step->previousWalkthrough != -1);
    if (!step->focusControl.isEmpty())
        m_host.giveFocus(step->focusControl);
    // StopTimers() left the blink off, so this first tick lights the new target at once.
    TimerMentorixTimer();
    // Polls only on forward, non-last steps: on the last one the user presses Finish or Return.
    m_host.setConditionTimer(!returning && !last);
}

// Each condition the step names is judged, and a control the host cannot find (nullopt) is
// skipped. The result is false if any condition failed, else true if one held, else strict. So
// with nothing judged, Next (strict) passes and the timer (non-strict) does not; a tab condition
// that holds gives true either way.
bool Walkthroughs::CheckStep(bool strict)
{
    const WalkthroughStep* step = currentStep();
    if (!step)
        return false;
    bool met = false;
    bool failed = false;
    // In strict mode each failing condition warns on its own.
    auto judge = [&](std::optional<bool> holds, const char* message) {
        if (!holds)
            return; // the control does not exist: nothing to test
        if (*holds) {
            met = true;
            return;
        }
        failed = true;
        if (strict)
            m_host.warn(TranslateText(QLatin1String(message)));
    };
    if (!step->requiredTabOf.isEmpty())
        judge(m_host.isActivePage(step->requiredTabOf, step->target), "Choose first the blinking tab");
    if (!step->requiredResult.isEmpty())
        judge(CompletedAction() == step->requiredResult, "Complete first the action");
    if (!step->requiredCheck.isEmpty())
        judge(m_host.isChecked(step->requiredCheck), "Check first the indicated checkbox");
    // Typed text is judged only when the user presses Next, never by the polling timer, so the
    // timer cannot leave a step while the user is still typing.
    if (strict) {
        for (const QString& control : {step->requiredText1, step->requiredText2}) {
            if (control.isEmpty())
                continue;
            const std::optional<QString> text = m_host.text(control);
            // A missing control is skipped; text that trims to nothing fails.
            judge(text ? std::optional<bool>(!text->trimmed().isEmpty()) : std::nullopt, "You must first input some text");
        }
    }
    if (failed)
        return false;
    return met || strict;
}

void Walkthroughs::TimerVerificaSeAccaoFoiCumpridaTimer()
{
    // Polling timer: advances once the step's conditions hold. BitBtnForwardClick() checks again
    // strictly, including any required text.
    if (CheckStep(false))
        BitBtnForwardClick();
}

void Walkthroughs::BitBtnForwardClick()
{
    // Strict: warns and stays on the step when a condition fails.
    if (!CheckStep(true))
        return;
    if (lastStep()) {
        // Finish or Return: back to the launcher if one is stacked, else the window closes.
        if (!ReturnToCaller())
            m_host.closeWindow();
        return;
    }
    ++m_currentStep;
    ShowStep(false);
}

bool Walkthroughs::ReturnToCaller()
{
    if (m_returnStack.isEmpty())
        return false;
    // Entries are read as walkthrough, then step, in the order ShowStep() wrote them.
    QString entry = m_returnStack.takeLast();
    m_currentWalkthrough = TakeFirstNumber(entry);
    m_currentStep = TakeFirstNumber(entry);
    // Returning shows the launching step again without auto-advance, keeping its own Previous
    // link.
    ShowStep(true);
    return true;
}

void Walkthroughs::BitBtnPreviousClick()
{
    const WalkthroughStep* step = currentStep();
    if (!step)
        return;
    // Goes to the step recorded when this one was shown moving forward; ShowStep(true) leaves that
    // step's own links as they are.
    m_currentWalkthrough = step->previousWalkthrough;
    m_currentStep = step->previousStep;
    ShowStep(true);
}

void Walkthroughs::BitBtnBotaoAccaoClick()
{
    const WalkthroughStep* step = currentStep();
    const int started = step ? m_table.number(step->action) : -1;
    if (started < 0) {
        m_host.setLabel(TranslateText(QStringLiteral("ERROR : no procedure associated with action!")));
        return;
    }
    // Set before ShowStep() so that it pushes this step on the return stack.
    m_launcherWalkthrough = m_currentWalkthrough;
    m_launcherStep = m_currentStep;
    m_currentWalkthrough = started;
    m_currentStep = 0;
    ShowStep(false);
    // ShowStep() clears these itself once it pushes. This covers its early error returns, where
    // nothing was pushed.
    m_launcherWalkthrough = m_launcherStep = -1;
}

void Walkthroughs::BitBtn1Click()
{
    // Same end as the last step's Finish or Return, without checking the step.
    if (!ReturnToCaller())
        m_host.closeWindow();
}

void Walkthroughs::TimerMentorixTimer()
{
    if (m_blinkTarget.isEmpty())
        return;
    // Each tick flips the highlight, so the target blinks at the timer's rate.
    m_blinkOn = !m_blinkOn;
    m_host.blink(m_blinkTarget, m_blinkOn);
}

} // namespace telvaris
