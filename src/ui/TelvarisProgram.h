#pragma once
// The program's life: the start-up sequence (windows, data folder, recovery marker, tables,
// settings, index, main window shown), the F1 help key, a second start raising this one, and
// the close sequence. Owned by main(); user-interface thread only.

#include "LanguageSwitch.h"
#include "SettingsFile.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <memory>
#include <string>
#include <vector>

namespace telvaris {

class AlbumsPage;
class BackupPage;
class ImageOperationsPage;
class ImportPage;
class InternetPage;
class ServiceAccount;
class ServiceAlbumsPanel;
class ServiceMailboxPanel;
class TFormInputText;
class PrintPage;
class PhotoViews;
class SearchPage;
class SlideShowPage;
class ServerSetupPage;
class Catalogue;
class HomeSession;
class RaiseRequests;
class TFormPeople;
class TFormTakePicture;
class TFormPhotoManager;
class EmailOpeners;
class TFormPhotoManagerhelp;
class TFormMentorix;
class TFormTranslate;
class TformProgression;
class TsplashScreenPhotos;

// The warning a screen smaller than 1024 x 768 gets at start; empty for a large enough one.
QString ScreenSizeMessage(QSize screen);

class TelvarisProgram : public QObject {
    Q_OBJECT
public:
    explicit TelvarisProgram(HomeSession& session);
    ~TelvarisProgram() override;

    // Runs the start-up sequence up to the shown main window; false (after telling the user)
    // when the catalogue cannot be opened.
    bool StartUp();
    // Where the web server listens; before StartUp (tests keep it on the loopback address).
    void setServerAddress(const std::string& address) { m_serverAddress = address; }
    // Brings the windows into "English" or "Portuguese".
    void switchLanguage(const QString& language);
    // The links of the help window and of the "About" page: a letter to the maker, whose
    // address is "maker.email" in the extra settings file.
    void Label8Click();
    // The windows a language switch walks; a window joins with one add().
    LanguageWindows& languageWindows() { return m_languageWindows; }

    TFormPhotoManager& mainWindow() { return *m_mainWindow; }
    TsplashScreenPhotos& splash() { return *m_splash; }
    TformProgression& progressWindow() { return *m_progressWindow; }
    BackupPage& backupPage() { return *m_backupPage; }
    ServerSetupPage& serverSetupPage() { return *m_serverSetupPage; }
    ImportPage& importPage() { return *m_importPage; }
    InternetPage& internetPage() { return *m_internetPage; }
    // The online account; other windows call its EnsureLoggedIn() before a service request.
    ServiceAccount& serviceAccount() { return *m_serviceAccount; }
    ServiceAlbumsPanel& serviceAlbumsPanel() { return *m_serviceAlbumsPanel; }
    ServiceMailboxPanel& serviceMailboxPanel() { return *m_serviceMailboxPanel; }
    TFormInputText& inputTextWindow() { return *m_inputTextWindow; }
    SearchPage& searchPage() { return *m_searchPage; }
    SlideShowPage& slideShowPage() { return *m_slideShowPage; }
    ImageOperationsPage& imageOperationsPage() { return *m_imageOperationsPage; }
    PrintPage& printPage() { return *m_printPage; }
    AlbumsPage& albumsPage() { return *m_albumsPage; }
    PhotoViews& views() { return *m_views; }
    TFormPhotoManagerhelp& helpWindow() { return *m_helpWindow; }
    TFormMentorix& mentorix() { return *m_mentorix; }
    TFormPeople& peopleWindow() { return *m_peopleWindow; }
    Catalogue& catalogue() { return *m_catalogue; }
    bool startingUp() const { return m_startingUp; }
    bool closingDown() const { return m_closingDown; }

private:
    void createWindows();
    void createLaterWindows();
    void addShellWindow(const char* name);
    void attachViews();
    // The "Links" page on the register, following the current photo.
    void attachLinks();
    // The "Albums" tab, its buttons on the "All" and "One" tabs and the pop-up's entries.
    void attachAlbums();
    // The assistant's starters on the pages, once the pages exist.
    void attachMentorix();
    // After the catalogue's tables were reopened, replaced or changed in bulk: the views,
    // the bar, the status line and the Photo page show the current row again; with
    // `searchDataChanged` the search controls and the web pages are refilled first.
    void showSearchDataAgain(bool searchDataChanged);
    void waitForSplash();
    void reopenSplash();
    void LoadSettings();
    bool SaveSettings();
    // The close request accepted while the views are not enlarged; false keeps the window open.
    bool closeAccepted();
    void addMailImport();
    void addInternetPage();
    // The webcam window and its openers: the Import page's button, File > Import > From
    // Webcam and the people register's "Take a picture".
    void addTakePicture();
    // The Internet page's album and mailbox pages, once the e-mail window exists.
    void addServicePanels();
    // A service album group on the "Albums" page, as its album choice shows one.
    void showAlbumOnTheRight(const QString& group);
    void emptyEmailAttachmentsFolder();
    void showScreenSizeMessage();
    // What the recovery after an interrupted start did, once the main window shows.
    void showRecoveryMessage(const QString& message);
    // A message box over the main window that does not hold the start up.
    void openStartMessage(const QString& name, const QString& message);

    HomeSession& m_session;
    std::unique_ptr<Catalogue> m_catalogue;
    std::unique_ptr<TFormPhotoManager> m_mainWindow;
    std::unique_ptr<TsplashScreenPhotos> m_splash;
    std::unique_ptr<TformProgression> m_progressWindow;
    std::unique_ptr<ServiceAccount> m_serviceAccount;
    std::unique_ptr<TFormPeople> m_peopleWindow;
    std::unique_ptr<TFormPhotoManagerhelp> m_helpWindow;
    std::unique_ptr<TFormMentorix> m_mentorix;
    std::unique_ptr<TFormTranslate> m_translateWindow;
    std::unique_ptr<TFormTakePicture> m_takePictureWindow;
    // Windows whose contents come with their own subsystems; each exists once, as the others.
    EmailOpeners* m_emailOpeners = nullptr;
    std::vector<std::unique_ptr<QWidget>> m_shellWindows;
    BackupPage* m_backupPage = nullptr; // owned by the main window, as the two below
    ServerSetupPage* m_serverSetupPage = nullptr;
    ImportPage* m_importPage = nullptr;
    InternetPage* m_internetPage = nullptr;
    TFormInputText* m_inputTextWindow = nullptr;
    ServiceAlbumsPanel* m_serviceAlbumsPanel = nullptr;
    ServiceMailboxPanel* m_serviceMailboxPanel = nullptr;
    SearchPage* m_searchPage = nullptr;
    SlideShowPage* m_slideShowPage = nullptr;
    ImageOperationsPage* m_imageOperationsPage = nullptr;
    PrintPage* m_printPage = nullptr;
    AlbumsPage* m_albumsPage = nullptr;
    PhotoViews* m_views = nullptr;
    std::unique_ptr<RaiseRequests> m_raiseRequests;
    QObject* m_helpKeyFilter = nullptr;
    LanguageWindows m_languageWindows;
    PhotoSettings m_settings; // the values no control shows: language, backup counter and time, mail id
    std::string m_serverAddress = "0.0.0.0";
    bool m_startingUp = true;
    bool m_closingDown = false;
};

} // namespace telvaris
