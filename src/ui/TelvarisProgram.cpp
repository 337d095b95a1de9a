/*
 * Builds the photo manager and wires its parts together: StartUp creates the catalogue, then the
 * main window with its pages and helper windows, opens the tables, creates the later windows,
 * loads the settings, attaches the photo views and the pages that work on them, waits for the
 * splash and shows the main window maximised. The catalogue, the main window's ui, the photo views
 * and the list of language windows are shared by every page built here, so the order of creation
 * matters: each step only uses members that earlier steps have set. showSearchDataAgain is the
 * common refresh after imports, restores and service album changes, and closeAccepted decides
 * whether the main window may close.
 */
#include "TelvarisProgram.h"

#include "AlbumsPage.h"
#include "BackupPage.h"
#include "EmailOpeners.h"
#include "TFormPhotosEmail.h"
#include "Catalogue.h"
#include "ImportPage.h"
#include "InternetPage.h"
#include "Albums.h"
#include "Importer.h"
#include "Search.h"
#include "SearchResult.h"
#include "ServiceAlbumsPanel.h"
#include "ScrollingRow.h"
#include "ServiceMailboxPanel.h"
#include "TFormInputText.h"
#include "TFormNewUser.h"
#include "ServiceAccount.h"
#include "ExtraSettings.h"
#include "ImageOperationsPage.h"
#include "LinksPage.h"
#include "PeopleRegister.h"
#include "MailImportPage.h"
#include "WorkFiles.h"
#include "PictureStore.h"
#include "SlidePicture.h"
#include "PhotoPage.h"
#include "PrintPage.h"
#include "PhotoViews.h"
#include "SearchPage.h"
#include "SlideShowPage.h"
#include "ServerSetupPage.h"
#include "CommonRoutines.h"
#include "HelpKeyFilter.h"
#include "HomeSession.h"
#include "InstanceRaise.h"
#include "LanguageSwitch.h"
#include "MainWindowSettings.h"
#include "MessageBoxes.h"
#include "StartupRecovery.h"
#include "TFormPeople.h"
#include "TFormTakePicture.h"
#include "QtCamera.h"
#include "TFormPhotoManagerhelp.h"
#include "TFormMentorix.h"
#include "TFormTranslate.h"
#include "TformProgression.h"
#include "TsplashScreenPhotos.h"
#include "TFormPhotoManager.h"
#include "Translator.h"
#include "ui_TFormPhotoManager.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QTimer>
#include <QMessageBox>
#include <QScreen>

namespace telvaris {

// m_settings starts as the defaults for this home; LoadSettings replaces it only when a settings
// file is found, so a first start keeps and later writes these defaults.
TelvarisProgram::TelvarisProgram(HomeSession& session)
    : m_session(session), m_settings(defaultSettings(session.home().path()))
{
}

// The help key filter is installed on the whole application. closeAccepted removes it and clears
// the pointer; otherwise it is removed here, before the child objects are deleted.
TelvarisProgram::~TelvarisProgram()
{
    if (m_helpKeyFilter)
        qApp->removeEventFilter(m_helpKeyFilter);
}

// Returns false only when the main tables cannot be opened, after telling the user; the result of
// every other step is not checked.
bool TelvarisProgram::StartUp()
{
    const HomeFolder& home = m_session.home();
    // The main window's creation opens the tables. The placements cannot be rebuilt from
    // anything else, so the program does not start on a damaged placements file.
    Catalogue::Feedback feedback;
    // Captions sent while the Catalogue is being built, before createWindows sets m_mainWindow,
    // are dropped.
    feedback.showCaption = [this](const QString& caption) {
        if (m_mainWindow)
            m_mainWindow->setWindowTitle(caption);
    };
    // Qt stacks override cursors, so every busy call must be matched by one non-busy call, or the
    // wait cursor stays.
    feedback.waitCursor = [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    // The catalogue must exist before createWindows, since every page created there keeps a
    // reference to it.
    m_catalogue = std::make_unique<Catalogue>(home.dataFolder(), std::move(feedback));
    createWindows();
    // A start interrupted before its end left its marker: the catalogue is checked, and when
    // a table is damaged or the check fails restored from the program's own backup, before
    // any table is open, so no open table sees its files change; the splash and the progress
    // window show it happening.
    if (StartingUpMarkerExists(home)) {
        // The splash is shown this early only when a recovery may run, so the user sees progress
        // while the check works.
        m_splash->show();
        m_splash->setProgress(2);
        QCoreApplication::processEvents();
    }
    // The report is kept until the end of StartUp.
    const StartupRecoveryReport recovery = RecoverInterruptedStart(home, m_progressWindow.get());
    if (Status opened = m_catalogue->OpenMainTables(); !opened) {
        // The splash is hidden first so that it cannot cover the error box.
        m_splash->hide();
        QMessageBox::critical(nullptr, TranslateText(QStringLiteral("Telvaris Photo Manager")),
                              TranslateText(QStringLiteral("The catalogue cannot be opened:")) + u' ' + opened.message());
        return false;
    }
    m_splash->show();
    m_splash->setProgress(2);
    QCoreApplication::processEvents();

    (void)m_catalogue->OpenPhotosSentTable();
    QApplication::setApplicationDisplayName(QString());
    createLaterWindows();

    m_mentorix->BuildWalkthroughs(m_mainWindow->ui().TabSheetMentorix, m_helpWindow->wizardsPage());
    LoadSettings();
    // std::max keeps the bar from moving back: at 24 after createLaterWindows it jumps to 70, but
    // a splash already past 70 stays where it is.
    m_splash->setProgress(std::max(m_splash->progress(), 70));
    // Only from here on does switchLanguage republish; the Portuguese switch in LoadSettings above
    // still sees m_startingUp as true.
    m_startingUp = false;
    // The backup run leaves the starting-up phase that createWindows set.
    m_backupPage->run().setPhase(ProgramPhase::Running);
    m_importPage->setStartingUp(false);
    m_catalogue->RefreshSearchData();
    m_splash->setProgress(std::max(m_splash->progress(), 90));
    m_catalogue->RefreshSearchData();
    // The views are attached only after the settings and the search data are ready; attachViews
    // ends by showing the current result.
    attachViews();
    m_serverSetupPage->applyAtStartUp();
    m_splash->setProgress(100);
    m_splash->SplashShowChoices(false);

    // The filter is a child of this object; it opens the help window's introduction page over the
    // main window.
    m_helpKeyFilter = new HelpKeyFilter([this] { m_helpWindow->showPage(TFormPhotoManagerhelp::IntroductionPage, m_mainWindow.get()); }, this);
    qApp->installEventFilter(m_helpKeyFilter);
    // Raise requests for this home folder bring the main window back to the front, restored from a
    // minimised state.
    m_raiseRequests = std::make_unique<RaiseRequests>(home.path());
    connect(m_raiseRequests.get(), &RaiseRequests::raiseRequested, this, [this] {
        // Back to the state it had before it was minimised, maximised or not.
        if (m_mainWindow->isMinimized())
            m_mainWindow->setWindowState(m_mainWindow->windowState() & ~Qt::WindowMinimized);
        m_mainWindow->show();
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    });
    // Blocks in a nested event loop until the splash is gone; timers and other windows keep
    // running meanwhile.
    waitForSplash();

    showScreenSizeMessage();
    m_mainWindow->showMaximized();
    // The marker is removed only after the main window is shown, so a start that stops earlier,
    // including the failed open above, leaves any marker in place for the next start.
    RemoveStartingUpMarker(home);
    showRecoveryMessage(recovery.message()); // in the language the settings chose
    return true;
}

// The main window is created first because every page and helper window is built on it. Each
// window added to m_languageWindows is relabelled by switchLanguage, in the order it was added.
void TelvarisProgram::createWindows()
{
    m_mainWindow = std::make_unique<TFormPhotoManager>();
    m_languageWindows.add(m_mainWindow.get());
    m_mainWindow->setResultCountSource([this] { return int(m_catalogue->search().result().count()); });
    m_mainWindow->setCloseHandler([this] { return closeAccepted(); });
    connect(m_mainWindow.get(), &TFormPhotoManager::languageChosen, this, &TelvarisProgram::switchLanguage);
    connect(m_mainWindow.get(), &TFormPhotoManager::aboutSplashRequested, this, &TelvarisProgram::reopenSplash);

    m_splash = std::make_unique<TsplashScreenPhotos>(m_session.home().settingsFile());
    m_languageWindows.add(m_splash.get());
    Ui::TFormPhotoManager& ui = m_mainWindow->ui();
    // Clicking the splash picture closes it only while the import picture is hidden, which is the
    // case once reopenSplash has opened the splash from the About page.
    m_splash->setPictureClickCloses([&ui] { return ui.ImageImportFile->isHidden(); });
    // Shows again the two controls that reopenSplash hid.
    connect(m_splash.get(), &TsplashScreenPhotos::closed, this, [&ui] {
        ui.ImageImportFile->show();
        ui.BitBtnExitGeral->show();
    });
    connect(m_splash.get(), &TsplashScreenPhotos::portugueseChosen, m_mainWindow.get(), &TFormPhotoManager::Image5Click);
    // Creates m_serviceAccount, which EmailOpeners and the service panels dereference later, so it
    // has to run before createLaterWindows.
    addInternetPage();
    m_progressWindow = std::make_unique<TformProgression>(m_mainWindow.get());
    m_languageWindows.add(m_progressWindow.get());
    m_splash->setProgressWindow(m_progressWindow.get());
    m_backupPage = new BackupPage(*m_mainWindow, *m_catalogue, m_session.home(), m_progressWindow.get());
    m_backupPage->run().setPhase(ProgramPhase::StartingUp);
    m_serverSetupPage = new ServerSetupPage(*m_mainWindow, *m_catalogue, m_serverAddress);
    m_importPage = new ImportPage(*m_mainWindow, *m_catalogue, m_session.home());
    // Needs the import page's importer, so it runs after the ImportPage is created. m_settings
    // still holds the defaults here, because LoadSettings runs later in StartUp.
    addMailImport();
    // An import counts as a change of search data, so everything is refreshed (see
    // showSearchDataAgain).
    m_importPage->setAfterRun([this] { showSearchDataAgain(true); });
    connect(m_backupPage, &BackupPage::catalogueShownAgain, this, [this](bool searchDataChanged) {
        // A restore may bring other pictures under the same photo numbers.
        if (searchDataChanged && m_views)
            m_views->forgetPictures();
        showSearchDataAgain(searchDataChanged);
    });
    m_helpWindow = std::make_unique<TFormPhotoManagerhelp>();
    m_languageWindows.add(m_helpWindow.get());
    connect(m_helpWindow.get(), &TFormPhotoManagerhelp::writeToMakerRequested, this, &TelvarisProgram::Label8Click);
    connect(m_mainWindow.get(), &TFormPhotoManager::writeToMakerRequested, this, &TelvarisProgram::Label8Click);
    // Page 1 opens the wizards page; any other value opens the introduction page.
    connect(m_mainWindow.get(), &TFormPhotoManager::helpRequested, this, [this](int page) {
        m_helpWindow->showPage(page == 1 ? TFormPhotoManagerhelp::WizardsPage : TFormPhotoManagerhelp::IntroductionPage,
                               m_mainWindow.get());
    });
    m_mentorix = std::make_unique<TFormMentorix>(m_mainWindow.get());
    m_languageWindows.add(m_mentorix.get());
    // ButtonMaxMinClick toggles both ways, so it is called only while the views are enlarged;
    // calling it otherwise would enlarge them.
    m_mentorix->setRestoreNormalLayout([window = m_mainWindow.get()] {
        if (window->viewEnlarged())
            window->ButtonMaxMinClick();
    });
    m_inputTextWindow = new TFormInputText(m_mainWindow.get());
    // An empty top-level widget that is only named; m_shellWindows owns it and it is not shown
    // here.
    addShellWindow("TFormEnvisionImageProcessing");
}

// SearchPage is created before attachLinks and attachAlbums because both use m_searchPage, and
// attachMentorix comes last because it needs m_albumsPage.
void TelvarisProgram::attachViews()
{
    Ui::TFormPhotoManager& ui = m_mainWindow->ui();
    m_views = PhotoViews::attach({ui.TabSheetView1, ui.TabSheetViewRename, ui.TabSheetView2, ui.TabSheetView3,
                                  ui.TabSheetView4, ui.TabSheetListPhotos},
                                 ui.ScrollBar1, m_mainWindow->popupMenuPhoto(), *m_catalogue);
    // With the main window as parent, the views are deleted with it.
    m_views->setParent(m_mainWindow.get());
    // From now on the pop-up menu enables its items by the views' count rather than the
    // catalogue's.
    m_mainWindow->setResultCountSource([views = m_views] { return views->ResultCount(); });
    connect(m_views, &PhotoViews::statusLineChanged, m_mainWindow.get(), [importPanel = ui.PanelImport, window = m_mainWindow.get()](const QString& caption) {
        // An import keeps the caption for its own progress while its panel is up.
        if (importPanel->isHidden())
            window->setWindowTitle(caption);
    });
    // Double-clicking in the rename view switches the main page control to the photo data page.
    connect(m_views, &PhotoViews::renameDoubleClicked, this,
            [this] { m_mainWindow->ui().PageControl1->setCurrentWidget(m_mainWindow->ui().TabSheetPhotoData); });
    new PhotoPage(*m_mainWindow, *m_catalogue, *m_views);
    m_imageOperationsPage = new ImageOperationsPage(*m_mainWindow, *m_catalogue, *m_views);
    m_printPage = new PrintPage(*m_mainWindow, *m_catalogue, *m_views);
    m_searchPage = new SearchPage(*m_mainWindow, *m_catalogue, *m_views);
    attachLinks();
    attachAlbums();
    attachMentorix();
    m_views->ResultChanged();
}

// Connects each walkthrough starter (the menu action, two buttons found by object name and the
// album page's button) to its walkthrough.
void TelvarisProgram::attachMentorix()
{
    Ui::TFormPhotoManager& ui = m_mainWindow->ui();
    m_mentorix->connectStarter(ui.ActionSearchWizard, WalkthroughRef::Searching);
    m_mentorix->connectStarter(ui.TabSheetSearch->findChild<QAbstractButton*>(QStringLiteral("ButtonSearchWizard")), WalkthroughRef::Searching);
    m_mentorix->connectStarter(ui.TabSheetLinks->findChild<QAbstractButton*>(QStringLiteral("ButtonLinksWizard")), WalkthroughRef::Links);
    m_mentorix->connectStarter(m_albumsPage->wizardButton(), WalkthroughRef::Albums);
    // Closing the new-user window also closes the assistant.
    m_internetPage->newUserWindow().setCloseAssistant([mentorix = m_mentorix.get()] { mentorix->close(); });
}

// Uses the register held by the people window, so it needs createLaterWindows to have run.
void TelvarisProgram::attachLinks()
{
    Ui::TFormPhotoManager& ui = m_mainWindow->ui();
    PeopleRegister& people = m_peopleWindow->people();
    auto* links = new LinksPage(ui.TabSheetLinks, ui.PageControlLinksOptions, people);
    links->setShowRegister([window = m_peopleWindow.get()] {
        window->show();
        window->raise();
        window->activateWindow();
    });
    connect(m_views, &PhotoViews::currentRowChanged, &people, &PeopleRegister::followCurrentPhoto);
    // Only the active view is repainted when links change.
    connect(&people, &PeopleRegister::linksChanged, m_views, [views = m_views] {
        if (QWidget* view = views->activeControl())
            view->update();
    });
    connect(&people, &PeopleRegister::entryPosted, m_searchPage, &SearchPage::addPeopleItem);
    // Brings the register in line with the current photo once, before any row change has been
    // signalled.
    people.followCurrentPhoto();
}

// The album page reaches the search page, the assistant, the image operations and the question box
// only through the callbacks set here.
void TelvarisProgram::attachAlbums()
{
    Ui::TFormPhotoManager& ui = m_mainWindow->ui();
    m_albumsPage = new AlbumsPage({ui.PageControlTopLeft, ui.TabSheetAlbums, ui.TabSheetAll, ui.TabSheetOne,
                                   m_mainWindow->popupMenuPhoto()},
                                  *m_catalogue, *m_views);
    m_albumsPage->setFillSearchControls([page = m_searchPage] { page->FillSearchControls(); });
    m_albumsPage->setAssistantShowing([mentorix = m_mentorix.get()] { return mentorix->isVisible(); });
    m_albumsPage->setOpenAction([page = m_imageOperationsPage] { page->OpenPhoto(); });
    m_albumsPage->setQuestionAsker([window = m_mainWindow.get()](const QString& text, QMessageBox::StandardButton defaultAnswer) {
        return AskYesNo(window, text, defaultAnswer);
    });
    // Each time the search controls are filled, the album list is filled again.
    connect(m_searchPage, &SearchPage::searchControlsFilled, m_albumsPage, &AlbumsPage::fillAlbumList);
    // Once these items have their work, the pop-up menu may enable them.
    m_mainWindow->connectPopupItem(QStringLiteral("JoinToAlbum1"), [page = m_albumsPage] { page->BitBtnAddSelectedToAlbumClick(); });
    m_mainWindow->connectPopupItem(QStringLiteral("Remove1"), [page = m_albumsPage] { page->Remove1Click(); });
    // The e-mail, service backup and album pages have placed their buttons on the All tab.
    PutInScrollingRow(ui.TabSheetAll, QStringLiteral("ScrollBoxAll"));
}

// With false only the views' result is shown again. With true the register reloads its tables and
// follows the current photo, the search controls are refilled and the server pages are
// republished. Each member is checked because this can run before all of them exist, for example
// from the backup page during the start.
void TelvarisProgram::showSearchDataAgain(bool searchDataChanged)
{
    if (searchDataChanged && m_peopleWindow) {
        m_peopleWindow->people().tablesReplaced();
        m_peopleWindow->people().followCurrentPhoto();
    }
    if (searchDataChanged && m_searchPage)
        m_searchPage->FillSearchControls();
    if (m_views)
        m_views->ResultChanged();
    if (searchDataChanged && m_serverSetupPage)
        m_serverSetupPage->republish();
}

void TelvarisProgram::addShellWindow(const char* name)
{
    m_shellWindows.push_back(std::make_unique<QWidget>());
    m_shellWindows.back()->setObjectName(QLatin1String(name));
}

// The register window comes before addTakePicture, which sets its picture hook, and EmailOpeners
// comes before addServicePanels, whose mail hook and web page source use it; the splash advances
// from 4 to 24 along the way.
void TelvarisProgram::createLaterWindows()
{
    m_peopleWindow = std::make_unique<TFormPeople>(*m_catalogue); // opens the register's tables
    m_languageWindows.add(m_peopleWindow.get());
    m_splash->setProgress(4);
    m_slideShowPage = new SlideShowPage(m_mainWindow->ui().TabSheetSlideShow, m_mainWindow.get(), *m_catalogue);
    m_mainWindow->connectPopupItem(QStringLiteral("SlideShow1"), [page = m_slideShowPage] { page->SlideShow1Click(); });
    m_splash->setProgress(8);
    addTakePicture();
    m_splash->setProgress(12);
    m_translateWindow = std::make_unique<TFormTranslate>();
    m_languageWindows.add(m_translateWindow.get());
    installTranslationPrompt(m_translateWindow.get());
    m_splash->setProgress(16);
    m_emailOpeners = new EmailOpeners(*m_mainWindow, *m_catalogue, m_session.home(), m_progressWindow.get(), *m_serviceAccount);
    m_languageWindows.add(m_emailOpeners->emailWindow());
    addServicePanels();
    m_splash->setProgress(20);
    m_splash->setProgress(24);
}

// Polls every 100 ms. The check before exec keeps the loop from being entered when the splash is
// already hidden; otherwise the loop would still end on the first tick.
void TelvarisProgram::waitForSplash()
{
    // The splash stays in front until the user dismisses it (or, for the maintainer, hides it).
    QEventLoop waiting;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &waiting, [&] {
        if (!m_splash->isVisible())
            waiting.quit();
    });
    poll.start(100);
    if (m_splash->isVisible())
        waiting.exec();
}

// Hiding these two controls is what lets a click on the splash picture close it; the splash's
// closed signal shows them again.
void TelvarisProgram::reopenSplash()
{
    Ui::TFormPhotoManager& ui = m_mainWindow->ui();
    ui.ImageImportFile->hide();
    ui.BitBtnExitGeral->hide();
    m_splash->ShowAbout();
}

// Resets the page controls of the main and help windows and fills in the backup folder path with a
// trailing slash before anything is read.
void TelvarisProgram::LoadSettings()
{
    const HomeFolder& home = m_session.home();
    TFormPhotoManager& window = *m_mainWindow;
    window.ui().ImageImportFile->setPixmap(m_splash->picture());
    ResetPageControls(&window);
    ResetPageControls(m_helpWindow.get());
    window.ui().EditDatabaseBackupDirectory->setText(home.backupFolder() + u'/');
    // Without its own backup folder the program makes one at once, as a backup.
    if (!QDir().mkpath(home.backupFolder())) {
        m_backupPage->run().BitBtnBackupClick(MaintenanceSender::None, window.ui().EditDatabaseBackupDirectory->text());
        return;
    }

    const SettingsFileRead read = readSettingsFile(home.settingsFile(), defaultSettings(home.path()));
    if (!read.found)
        return; // a first start: the controls keep their defaults
    // SaveSettings starts from m_settings, so values the window does not hold are written back as
    // they were read.
    m_settings = read.values;
    applySettingsToWindow(window, read.values);
    m_catalogue->setPhotosStoredSinceBackup(read.values.photosStoredSinceBackup);
    m_backupPage->run().setLastBackupTime(read.values.lastBackupTime);
    // Only the exact text "Portuguese" switches the language; any other value leaves the window as
    // it is. The switch happens while m_startingUp is still true, so nothing is republished.
    if (read.values.language == QLatin1String("Portuguese"))
        window.Image5Click();
}

// The language saved is the one the translator applied, not the radio buttons' state. On failure
// the error is shown and false is returned, and closeAccepted then keeps the window open.
bool TelvarisProgram::SaveSettings()
{
    PhotoSettings settings = collectSettingsFromWindow(*m_mainWindow, m_settings);
    settings.language = appTranslator().appliedLanguage();
    settings.photosStoredSinceBackup = m_catalogue->photosStoredSinceBackup();
    settings.lastBackupTime = m_backupPage->run().lastBackupTime();
    QString error;
    if (writeSettingsFile(m_session.home().settingsFile(), settings, &error))
        return true;
    QMessageBox::critical(m_mainWindow.get(), TranslateText(QStringLiteral("Telvaris Photo Manager")), error);
    return false;
}

// Imports are told to stop and the automatic backup is checked before the settings are written.
// When writing fails, the closing flags are cleared and the backup phase is set back to Running,
// whatever CheckAutomaticBackup left it at, so the program goes on as before.
bool TelvarisProgram::closeAccepted()
{
    m_closingDown = true;
    m_importPage->importer().setClosingDown(true); // a run in progress ends after its file
    if (m_serviceAlbumsPanel)
        m_serviceAlbumsPanel->albums().stopImport(); // so does a service album's import
    m_backupPage->CheckAutomaticBackup();
    if (!SaveSettings()) {
        m_closingDown = false;
        m_importPage->importer().setClosingDown(false);
        m_backupPage->run().setPhase(ProgramPhase::Running);
        return false;
    }
    // These steps run only once the settings are written and the close is certain.
    emptyEmailAttachmentsFolder();
    m_catalogue->index().ClearPlacementSnapshot();
    if (m_helpKeyFilter) {
        qApp->removeEventFilter(m_helpKeyFilter);
        // Cleared so the destructor does not remove the filter a second time.
        m_helpKeyFilter = nullptr;
    }
    // Closing the main window ends the program: no other window may keep it running
    // unseen, holding the home folder and the tables' unwritten changes.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != m_mainWindow.get() && window->isVisible())
            window->hide();
    return true;
}

// The button on the import page and the webcam menu action open the same window; the action is
// enabled here only because it now has work.
void TelvarisProgram::addTakePicture()
{
    m_takePictureWindow = std::make_unique<TFormTakePicture>(new QtCamera, m_importPage->importer());
    m_languageWindows.add(m_takePictureWindow.get());
    Ui::TFormPhotoManager& ui = m_mainWindow->ui();
    auto* takePicture = new QPushButton(TranslateText(QStringLiteral("Take a picture")), ui.TabSheetImport);
    takePicture->setObjectName(QStringLiteral("BitBtn7"));
    takePicture->setGeometry(250, 14, 230, 34);
    TFormTakePicture* window = m_takePictureWindow.get();
    connect(takePicture, &QPushButton::clicked, window, &TFormTakePicture::BitBtn3Click);
    connect(ui.ActionFileImportFromWebcam, &QAction::triggered, window, &TFormTakePicture::BitBtn3Click);
    ui.ActionFileImportFromWebcam->setEnabled(true);
    // The register's picture: the window opens on its picture state and writes the file named.
    m_peopleWindow->setTakePicture([window](const QString& targetPictureFile) {
        window->setTargetPictureFile(targetPictureFile);
        window->exec();
    });
}

// The account is built from the extra settings file and the home path; the internet page works its
// login and logged-in controls through it.
void TelvarisProgram::addInternetPage()
{
    Ui::TFormPhotoManager& ui = m_mainWindow->ui();
    const HomeFolder& home = m_session.home();
    m_serviceAccount = std::make_unique<ServiceAccount>(
            ServiceSettings::from(ExtraSettings::read(home.extraSettingsFile())), home.path());
    m_internetPage = new InternetPage({m_mainWindow.get(), ui.PageControl1, ui.TabSheetTelvaris, ui.PanelLogin,
                                       ui.LabelUserTelvaris, ui.EditUserTelvaris, ui.PageControlLoggedIn,
                                       ui.TabSheetChangePassword, ui.Button4},
                                      *m_serviceAccount);
    m_languageWindows.add(&m_internetPage->newUserWindow());
}

void TelvarisProgram::addServicePanels()
{
    Ui::TFormPhotoManager& ui = m_mainWindow->ui();
    ServiceAlbumsControls controls;
    controls.window = m_mainWindow.get();
    controls.PageControl1 = ui.PageControl1;
    controls.TabSheetTelvaris = ui.TabSheetTelvaris;
    controls.PageControlLoggedIn = ui.PageControlLoggedIn;
    controls.TabSheetServiceAlbums = ui.TabSheetServiceAlbums;
    controls.TabSheetServiceFolders = ui.TabSheetServiceFolders;
    controls.TabSheetImport = ui.TabSheetImport;
    controls.TabSheetAll = ui.TabSheetAll;
    controls.inputText = m_inputTextWindow;
    controls.progress = m_progressWindow.get();
    ServiceAlbumsHooks hooks;
    hooks.shownPlacements = [this] { return m_catalogue->search().result().orders(); };
    // Returns the Order of the catalogue's current placement, or nothing when no placement is
    // current.
    hooks.currentPlacement = [this]() -> std::optional<qint32> {
        if (const PlacementRow* current = m_catalogue->placements().current())
            return current->Order;
        return std::nullopt;
    };
    hooks.showAlbumOnTheRight = [this](const QString& group) { showAlbumOnTheRight(group); };
    // Mail from a service backup is sent at once, using the addresses and subject the panel
    // supplies.
    hooks.sendByMail = [this](const ServiceBackupMail& mail) {
        EmailOpeners::Options options;
        options.recipientName = mail.recipientName;
        options.recipientAddress = mail.address;
        options.subject = mail.subject;
        options.sendFromDatabase = mail.sendFromDatabase;
        options.sendAtOnce = true;
        m_emailOpeners->OpenEmailComposer(EmailOpeners::Asker::AllShown, options);
    };
    hooks.placementsChanged = [this] { showSearchDataAgain(true); };
    // The panel gets its own Importer, which writes into the e-mail attachments folder.
    m_serviceAlbumsPanel = new ServiceAlbumsPanel(
            controls, *m_serviceAccount, *m_catalogue,
            std::make_unique<Importer>(*m_catalogue, m_session.home().emailAttachmentsFolder()), std::move(hooks));
    m_serviceMailboxPanel = new ServiceMailboxPanel(ui.TabSheetServiceEmail, *m_serviceAccount);
    m_emailOpeners->setWebPages([panel = m_serviceAlbumsPanel] { return panel->webPageNames(); });
    m_mainWindow->connectPopupItem(QStringLiteral("ExportPhotoToTelvarisAlbum1"),
                                   [panel = m_serviceAlbumsPanel] { panel->ExportPhototoTelvarisalbum1Click(); });
    // What these two should back up is not settled: they only make sure of the login.
    for (const char* item : {"ThisPhoto2", "AllPhotos2"})
        m_mainWindow->connectPopupItem(QLatin1String(item), [account = m_serviceAccount.get()] { account->EnsureLoggedIn(); });
}

// The enlarged views are first restored so that the albums page can be seen.
void TelvarisProgram::showAlbumOnTheRight(const QString& group)
{
    Ui::TFormPhotoManager& ui = m_mainWindow->ui();
    if (m_mainWindow->viewEnlarged())
        m_mainWindow->ButtonMaxMinClick();
    ui.PageControlTopLeft->setCurrentWidget(ui.TabSheetAlbums);
    if (auto* choice = ui.TabSheetAlbums->findChild<QComboBox*>(QStringLiteral("ComboBoxAlbums"))) {
        // Its change handler shows the album; it runs again for the same text, since the
        // album's placements may have changed.
        if (choice->currentText() == group)
            emit choice->editTextChanged(group);
        else
            choice->setCurrentText(group);
        return;
    }
    // Without the album combo box, the album is applied directly to the search; only the result is
    // shown again, since the search data itself did not change.
    Search& search = m_catalogue->search();
    search.setAlbumText(group);
    search.setShowSelectedAlbum(true);
    Albums(*m_catalogue).ApplySearch();
    showSearchDataAgain(false);
}

void TelvarisProgram::addMailImport()
{
    Ui::TFormPhotoManager& ui = m_mainWindow->ui();
    auto* page = new MailImportPage(m_mainWindow.get(), ui.TabSheetImport, ui.TabSheetSubSetup,
                                    ui.ActionFileImportFromReceivedEMails, m_importPage->importer(),
                                    m_session.home().extraSettingsFile(), m_settings.lastScannedMailId);
    // The QPointer makes the fetcher return false once the mail import page has been deleted,
    // instead of calling into it.
    WorkFiles::setMailFetcher([page = QPointer<MailImportPage>(page)](const QString& sourceName, const QString& path) {
        return page && page->fetchAttachment(sourceName, path);
    });
    // The picture store handle and the attachments folder are captured by value, and a WorkFiles
    // is built on every call.
    SetEmailedPictureFetcher([pictureStore = m_catalogue->pictureStore(), attachments = m_session.home().emailAttachmentsFolder()](
                                 const PlacementRow& placement, const PhotoRow& photo) {
        const PictureStore store(pictureStore);
        return WorkFiles(attachments, store).ObtainPictureFile(WorkRow::of(placement, &photo), false);
    });
}

// Removes the folder's files and then every subfolder, hidden ones included; the folder itself is
// kept.
void TelvarisProgram::emptyEmailAttachmentsFolder()
{
    const QString folder = m_session.home().emailAttachmentsFolder();
    DeleteMatchingFiles(folder + QStringLiteral("/*.*"));
    QDirIterator subFolders(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (subFolders.hasNext())
        QDir(subFolders.next()).removeRecursively();
}

// Returns an empty string when both sides reach 1024x768. For 1280x720 the height fails, giving
// "Screen resolution = 1280x720. Recommended minimum is 1024x768." (translated).
QString ScreenSizeMessage(QSize screen)
{
    if (screen.width() >= 1024 && screen.height() >= 768)
        return {};
    return TranslateText(QStringLiteral("Screen resolution = ")) + QString::number(screen.width()) + u'x'
           + QString::number(screen.height()) + u'.' + TranslateText(QStringLiteral(" Recommended minimum is 1024x768."));
}

void TelvarisProgram::showScreenSizeMessage()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen no message is shown.
    const QString message = screen ? ScreenSizeMessage(screen->size()) : QString();
    if (message.isEmpty())
        return;
    openStartMessage(QStringLiteral("ScreenSizeMessage"), message);
}

void TelvarisProgram::showRecoveryMessage(const QString& message)
{
    if (!message.isEmpty())
        openStartMessage(QStringLiteral("RecoveryMessage"), message);
}

void TelvarisProgram::openStartMessage(const QString& name, const QString& message)
{
    auto* box = new QMessageBox(QMessageBox::Question, TranslateText(QStringLiteral("Telvaris Photo Manager")), message, QMessageBox::Ok,
                                m_mainWindow.get());
    box->setObjectName(name);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The box is owned by the main window and deletes itself when closed.
    box->open(); // not in the way of the start: the main window shows behind it
}

void TelvarisProgram::Label8Click()
{
    // The address comes from the "maker.email" key of the extra settings, with a built-in default
    // when the key is missing.
    const QString address = ExtraSettings::read(m_session.home().extraSettingsFile())
                                .value(QStringLiteral("maker.email"), QStringLiteral("photomaster@telvaris.example"));
    m_emailOpeners->emailWindow()->ShowEmailWindow({{address, QStringLiteral("Telvaris Photo Master")}},
                                                   TranslateText(QStringLiteral("About Telvaris Photo Manager")), true, false,
                                                   {}, QString());
}

// The radio buttons are checked first so they match the language, then every language window is
// relabelled in the order it was added. Server pages are republished only after the start, since
// StartUp republishes through applyAtStartUp itself.
void TelvarisProgram::switchLanguage(const QString& language)
{
    m_mainWindow->checkLanguage(language);
    ApplyLanguage(language, m_languageWindows.inOrder());
    // The status line and the web pages speak the new language too.
    if (m_views)
        m_views->ShowStatusLine();
    if (m_serverSetupPage && !m_startingUp)
        m_serverSetupPage->republish();
}

} // namespace telvaris
