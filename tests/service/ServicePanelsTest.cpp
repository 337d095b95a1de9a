// The Internet page's album and mailbox pages of the running program against a real
// telvaris-service over TLS on loopback, every step through the pages' own controls.

#include "Catalogue.h"
#include "CompletedAction.h"
#include "ExtraSettings.h"
#include "InternetPage.h"
#include "MailPeers.h"
#include "ProgramTestSupport.h"
#include "Search.h"
#include "ServiceAccount.h"
#include "ServiceAlbumsPanel.h"
#include "ServiceMailboxPanel.h"
#include "ServicePeers.h"
#include "SettingsFile.h"
#include "TFormInputText.h"
#include "TFormPhotoManager.h"
#include "Translator.h"
#include "ui_TFormPhotoManager.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>

namespace telvaris {
namespace {

using testing::Outcome;
using testing::ServiceProcess;
using testing::TestCertificates;

// The number of photos in the album "Trip" that the suite builds, and in each home that imports
// the same photo folder.
constexpr int PhotoCount = 6;

// Answers the modal windows as a user would: message boxes are read and closed with OK, the
// input window gets the next queued answer.
class ModalDriver {
public:
    // Every 10 ms the timer looks at the active modal widget. Modal windows run their own event
    // loop, so the timer still fires while a click is blocked inside one. A message box is
    // recorded and closed with OK. An input window is answered only when it is visible and an
    // answer is queued. Otherwise it is left open for a later tick.
    ModalDriver()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                m_said << box->text();
                box->button(QMessageBox::Ok)->click();
            } else if (auto* input = qobject_cast<TFormInputText*>(modal); input && input->isVisible() && !m_answers.empty()) {
                m_prompts << input->windowTitle();
                input->Edit1()->setText(m_answers.front());
                m_answers.pop_front();
                input->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
            }
        });
        m_timer.start(10);
    }
    // Answers are used in the order they were queued, one for each input window.
    void answer(const QString& text) { m_answers.push_back(text); }
    // Returns everything recorded since the last call and clears it, so each check sees only the
    // messages of its own step.
    QStringList takeSaid() { return std::exchange(m_said, {}); }
    QStringList takePrompts() { return std::exchange(m_prompts, {}); }

private:
    QTimer m_timer;
    std::deque<QString> m_answers;
    QStringList m_said;
    QStringList m_prompts;
};

// Keeps the addresses the pages hand to the browser.
class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    // Registering this object for http and https makes the program's URL opening call open()
    // instead of a real browser. Q_OBJECT and the moc include at the end of the file let the slot
    // be found by its name "open". The destructor removes both handlers.
    BrowserStandIn()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    ~BrowserStandIn() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    // Returns an empty string when nothing has been opened since the last take.
    QString takeLast() { return opened.isEmpty() ? QString() : opened.takeLast(); }
    QStringList opened;

public slots:
    // Addresses are kept fully encoded, so the expected strings use escapes such as "%20".
    void open(const QUrl& url) { opened << url.toString(QUrl::FullyEncoded); }
};

QStringList texts(const QListWidget* list)
{
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->item(i)->text();
    return shown;
}

class ServicePanelsTest : public ::testing::Test {
protected:
    // Setup order: the service starts, Ann Lee and Bob Stone are added with the passwords "<name>
    // secret", six 800x600 JPEGs of different hues are written, and Ann exports them as "Trip"
    // from a command-line home. Any failure only sets s_setupError, and each test's SetUp then
    // stops with that text.
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir;
        s_service = new ServiceProcess(dataFolder());
        s_setupError = s_service->startWithTestCertificates();
        if (!s_setupError.isEmpty())
            return;
        // A failed addUser does not stop the loop, so the other user is still added.
        for (const char* user : {"Ann Lee", "Bob Stone"})
            if (s_service->addUser(QString::fromLatin1(user), passwordFile(QString::fromLatin1(user))).exitCode != 0)
                s_setupError = QStringLiteral("adduser failed");
        // The album "Trip" of six photos, exported from the command line's own home.
        const QString photos = s_folder->filePath(QStringLiteral("photos"));
        QDir().mkpath(photos);
        for (int i = 0; i < PhotoCount; ++i) {
            QImage picture(800, 600, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i * 50, 200, 220));
            picture.save(QDir(photos).filePath(QStringLiteral("photo%1.jpg").arg(i + 1)), "JPG", 90);
        }
        const QString cliHome = home(QStringLiteral("cli"));
        const Outcome imported = testing::cli({QStringLiteral("--home"), cliHome, QStringLiteral("import"), photos});
        const Outcome exported = testing::cli({QStringLiteral("--home"), cliHome, QStringLiteral("service"), QStringLiteral("export"),
                                               QStringLiteral("Trip"), QStringLiteral("--user"), QStringLiteral("Ann Lee"),
                                               QStringLiteral("--password-file"), passwordFile(QStringLiteral("Ann Lee"))});
        if (imported.exitCode != 0 || exported.exitCode != 0)
            s_setupError = QStringLiteral("the album was not made: ") + imported.err + exported.err;
    }
    static void TearDownTestSuite()
    {
        delete s_service;
        delete s_folder;
    }

    // Each test starts with English shown and the translator turned off.
    void SetUp() override
    {
        ASSERT_TRUE(s_setupError.isEmpty()) << s_setupError.toStdString();
        showLanguage(appTranslator(), Language::English);
        appTranslator().setTranslatorAllowed(false);
    }
    // The program is closed and the translator's language is reset to English, so a test that
    // switched to Portuguese leaves nothing behind.
    void TearDown() override
    {
        stopProgram();
        appTranslator().setLanguageIsEnglish(true);
        appTranslator().setAppliedLanguage(QStringLiteral("English"));
    }

    static QString dataFolder() { return s_folder->filePath(QStringLiteral("service")); }
    // The file name depends only on the user, so repeated calls rewrite the same file. Its content
    // matches the password that logIn types.
    static QString passwordFile(const QString& user)
    {
        const QString path = s_folder->filePath(QStringLiteral("password-") + user);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(user.toUtf8() + " secret\n");
        return path;
    }
    // A home folder whose extra settings name the service at `base` (by default the one
    // running) and trust the test CA.
    static QString home(const QString& name, const QString& base = QString(), const QMap<QString, QString>& more = {})
    {
        const QString path = s_folder->filePath(QStringLiteral("home-") + name);
        QDir().mkpath(path);
        PhotoSettings settings = defaultSettings(path);
        settings.backupChoice = 0;
        QString error;
        writeSettingsFile(path + QStringLiteral("/TelvarisPhoto.ini"), settings, &error);
        ExtraSettings extra;
        const QString address = base.isEmpty() ? s_service->baseAddress() : base;
        extra.setValue(QStringLiteral("service.base"), address);
        extra.setValue(QStringLiteral("service.web"), address);
        extra.setValue(QStringLiteral("service.host"), QStringLiteral("club.test"));
        extra.setValue(QStringLiteral("service.domain"), QStringLiteral("club.test"));
        extra.setValue(QStringLiteral("service.caFile"), TestCertificates::shared().caFile);
        for (auto value = more.begin(); value != more.end(); ++value)
            extra.setValue(value.key(), value.value());
        extra.write(path + QStringLiteral("/TelvarisExtra.ini"), &error);
        return path;
    }

    // Any program still running is closed first. The "ScreenSizeMessage" box is closed if it
    // exists, and messages shown during start-up are discarded so they do not count as a step's
    // output.
    void start(const QString& homePath)
    {
        stopProgram();
        running = startProgram(homePath, "BitBtn3");
        ASSERT_TRUE(running.program);
        if (auto* box = running.program->mainWindow().findChild<QMessageBox*>(QStringLiteral("ScreenSizeMessage")))
            box->close();
        driver.takeSaid();
    }
    // Resetting `running` lets start() and TearDown() call this again when no program is running.
    void stopProgram()
    {
        if (running.program) {
            running.program->switchLanguage(QStringLiteral("English"));
            running.program->mainWindow().close();
        }
        running = {};
    }
    // The password typed is "<user> secret", the same as passwordFile writes. If the login fails,
    // the assertion prints the messages the driver collected.
    void logIn(const QString& user)
    {
        ui().EditUserTelvaris->setText(user);
        running.program->internetPage().EditPasswordTelvaris()->setText(user + QStringLiteral(" secret"));
        ui().PageControl1->setCurrentWidget(ui().TabSheetTelvaris);
        button("ButtonLoginToTelvaris")->click();
        ASSERT_TRUE(running.program->serviceAccount().LoggedInToService()) << driver.takeSaid().join(u'\n').toStdString();
    }
    void logOut() { button("ButtonLogout")->click(); }

    Ui::TFormPhotoManager& ui() { return running.program->mainWindow().ui(); }
    Catalogue& catalogue() { return running.program->catalogue(); }
    ServiceAlbumsPanel& panel() { return running.program->serviceAlbumsPanel(); }
    // These helpers find widgets by object name and return null when no such widget exists.
    QPushButton* button(const char* name) { return running.program->mainWindow().findChild<QPushButton*>(QLatin1String(name)); }
    QListWidget* list(const char* name) { return running.program->mainWindow().findChild<QListWidget*>(QLatin1String(name)); }
    QLabel* label(const char* name) { return running.program->mainWindow().findChild<QLabel*>(QLatin1String(name)); }
    // The row is scrolled into view and clicked at its centre through the viewport. This goes
    // through the list's own mouse handling, unlike setCurrentRow.
    void clickRow(QListWidget* widget, int row)
    {
        widget->scrollToItem(widget->item(row));
        QTest::mouseClick(widget->viewport(), Qt::LeftButton, {}, widget->visualItemRect(widget->item(row)).center());
    }
    // Placements per group, as the catalogue holds them.
    QMap<QString, int> groups()
    {
        QMap<QString, int> counts;
        for (const auto [key, placement] : catalogue().placements().rows())
            ++counts[placement.Group];
        return counts;
    }
    // The search shows the album of `group` on the right.
    void expectAlbumShown(const QString& group, qsizetype photos)
    {
        EXPECT_EQ(ui().PageControlTopLeft->currentWidget(), ui().TabSheetAlbums);
        if (auto* choice = ui().TabSheetAlbums->findChild<QComboBox*>(QStringLiteral("ComboBoxAlbums")))
            EXPECT_EQ(choice->currentText(), group);
        else
            EXPECT_EQ(catalogue().search().albumText(), group);
        EXPECT_EQ(catalogue().search().result().count(), photos);
    }

    // The main window in both languages, for looking at.
    void screenshots(const QString& name)
    {
        for (const Language language : {Language::Portuguese, Language::English}) {
            running.program->switchLanguage(language == Language::English ? QStringLiteral("English") : QStringLiteral("Portuguese"));
            QApplication::processEvents(); // the new texts' layout
            saveScreenshot(running.program->mainWindow(), name, language);
        }
    }

    static inline QTemporaryDir* s_folder = nullptr;
    static inline ServiceProcess* s_service = nullptr;
    static inline QString s_setupError;

    // Each test gets its own program, modal driver and browser handler.
    RunningProgram running;
    ModalDriver driver;
    BrowserStandIn browser;
};

// This home imports the six photos first, so the right side holds all of them when the export
// button is pressed.
TEST_F(ServicePanelsTest, CreateExportRemoveAndPublishAnAlbum)
{
    const QString photos = s_folder->filePath(QStringLiteral("photos"));
    const QString path = home(QStringLiteral("exporter"));
    ASSERT_EQ(testing::cli({QStringLiteral("--home"), path, QStringLiteral("import"), photos}).exitCode, 0);
    start(path);
    logIn(QStringLiteral("Ann Lee"));
    QListWidget* albums = list("ListBoxPhotoAlbumsInTelvaris");
    EXPECT_EQ(texts(albums), QStringList{QStringLiteral("Trip")}); // listed at login

    struct Answer {
        QString typed;
        QStringList said;
    };
    // Each click opens the name prompt once. An empty name is refused with the prompt's own text.
    // "TRIP" clashes with "Trip" regardless of case. "Holiday" is accepted and becomes the current
    // album.
    const Answer answers[] = {
        {QString(), {QStringLiteral("Input the Album Name")}},
        {QStringLiteral("TRIP"), {QStringLiteral("That album name aready exists")}},
        {QStringLiteral("Holiday"), {}},
    };
    for (const Answer& answer : answers) {
        SCOPED_TRACE(answer.typed.toStdString());
        driver.answer(answer.typed);
        button("ButtonCreatePhotoAlbumInTelvaris")->click();
        EXPECT_EQ(driver.takePrompts(), QStringList{QStringLiteral("Input the Album Name")});
        EXPECT_EQ(driver.takeSaid(), answer.said);
    }
    // The list is sorted before comparing because only which names are listed is checked, not
    // their order.
    QStringList listed = texts(albums);
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Holiday"), QStringLiteral("Trip")}));
    ASSERT_EQ(albums->currentItem()->text(), QStringLiteral("Holiday"));
    EXPECT_EQ(CompletedAction(), QStringLiteral("New album created"));

    // Every photo on the right goes up; the album is then listed and shown on the right.
    ASSERT_EQ(catalogue().search().result().count(), PhotoCount);
    button("Button62")->click();
    EXPECT_EQ(driver.takeSaid(), QStringList());
    // The expected counters after the export are: 6 checked, 6 sent, 0 errors, 0 repeated, 0 in
    // the last label.
    const QStringList counters = {label("LabelCheckedExport")->text(), label("LabelSucessoExported")->text(),
                                  label("LabelErrosExported")->text(), label("LabelFotosRepetidos")->text(),
                                  label("LabelFotosExported")->text()};
    EXPECT_EQ(counters, (QStringList{QStringLiteral("6"), QStringLiteral("6"), QStringLiteral("0"), QStringLiteral("0"),
                                     QStringLiteral("0")}));
    EXPECT_TRUE(running.program->mainWindow().findChild<QWidget*>(QStringLiteral("PanelExportingContactsToTelvaris"))->isHidden());
    QListWidget* inAlbum = list("ListBoxFotosEmTelvaris");
    EXPECT_EQ(inAlbum->count(), PhotoCount);
    EXPECT_EQ(inAlbum->currentRow(), PhotoCount - 1);
    // The catalogue group of a service album is "TELVARIS:\<account key>\Images\<album>", and the
    // key for Ann Lee is "ann_lee".
    const QString group = QStringLiteral("TELVARIS:\\ann_lee\\Images\\Holiday");
    expectAlbumShown(group, PhotoCount);

    // Removing one moves its placement to the deleted group; the photo stays.
    inAlbum->setCurrentRow(0);
    button("BitBtn10")->click();
    EXPECT_EQ(driver.takeSaid(), QStringList());
    EXPECT_EQ(inAlbum->count(), PhotoCount - 1);
    EXPECT_EQ(groups().value(group), PhotoCount - 1);
    EXPECT_EQ(groups().value(QStringLiteral("TELVARIS:\\Deleted\\ann_lee\\Images\\Holiday")), 1);
    EXPECT_EQ(catalogue().photos().count(), PhotoCount);
    expectAlbumShown(group, PhotoCount - 1);
    // The photo pop-up's export sends the current photo alone, back into the album.
    ui().PageControl1->setCurrentWidget(ui().TabSheetTelvaris);
    inAlbum->setCurrentRow(-1);
    running.program->mainWindow().popupMenuPhoto()->findChild<QAction*>(QStringLiteral("ExportPhotoToTelvarisAlbum1"))->trigger();
    EXPECT_EQ(label("LabelCheckedExport")->text(), QStringLiteral("1"));
    EXPECT_EQ(label("LabelSucessoExported")->text(), QStringLiteral("1"));
    EXPECT_EQ(inAlbum->count(), PhotoCount - 1) << "a photo the album holds is not listed twice";
    // With nothing chosen there is nothing to remove.
    inAlbum->setCurrentRow(-1);
    button("BitBtn10")->click();
    EXPECT_EQ(driver.takeSaid(), QStringList{QStringLiteral("No photo selected.")});

    // The web page is made, listed and opened where the service publishes it.
    button("BitBtnCreateWebPageFromAlbum")->click();
    EXPECT_EQ(texts(list("ListBoxWebPagesInTelvaris")), QStringList{QStringLiteral("images/holiday")});
    EXPECT_EQ(browser.takeLast(), s_service->baseAddress() + QStringLiteral("/pages/ann_lee/images/holiday"));
    EXPECT_EQ(panel().webPageNames(), QStringList{QStringLiteral("images/holiday")});
    EXPECT_EQ(inAlbum->count(), PhotoCount - 1) << "the album stays listed";
    // The e-mail window's "Add a link" offers the page.
    QStringList links;
    QTimer linkChooser;
    QObject::connect(&linkChooser, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            linkChooser.stop();
            for (QAction* item : menu->actions())
                links << item->text();
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    linkChooser.start(10);
    // BitBtn13 on the "all" tab opens the e-mail window. Its BitBtn1 then shows the link menu that
    // linkChooser reads.
    running.program->mainWindow().ui().TabSheetAll->findChild<QPushButton*>(QStringLiteral("BitBtn13"))->click();
    QWidget* email = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("TFormPhotosEmail") && window->isVisible())
            email = window;
    ASSERT_TRUE(email);
    email->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    // The page's link is the address the page list opened above, not the user's host name.
    EXPECT_EQ(links, (QStringList{QStringLiteral("http://ann_lee.club.test"),
                                  QLatin1Char(' ') + s_service->baseAddress() + QStringLiteral("/pages/ann_lee/images/holiday")}));
    email->close();
    inAlbum->setCurrentRow(0);
    panel().ListBoxFotosEmTelvarisClick();
    screenshots(QStringLiteral("InternetAlbums"));

    // Logging out empties the album list, the photo list and the web page list.
    logOut();
    EXPECT_EQ(albums->count() + inAlbum->count() + list("ListBoxWebPagesInTelvaris")->count(), 0);
    // Nothing is chosen after the logout: the export says so and shows where to choose.
    ui().PageControl1->setCurrentWidget(ui().TabSheetImport);
    // The export is pressed from the Import page with no album chosen. It reports this and
    // switches to the Telvaris page.
    button("Button62")->click();
    EXPECT_EQ(driver.takeSaid(), QStringList{QStringLiteral("No album selected")});
    EXPECT_EQ(ui().PageControl1->currentWidget(), ui().TabSheetTelvaris);
}

// This home imports nothing itself. Every photo it ends up with comes from the service.
TEST_F(ServicePanelsTest, AnotherHomeImportsTheAlbumWithStopAndThroughThePopUpMenu)
{
    start(home(QStringLiteral("importer")));
    logIn(QStringLiteral("Ann Lee"));
    QListWidget* albums = list("ListBoxPhotoAlbumsInTelvaris");
    const QList<QListWidgetItem*> trip = albums->findItems(QStringLiteral("Trip"), Qt::MatchExactly);
    ASSERT_EQ(trip.size(), 1);

    // STOP is pressed once two photos are listed: the rest is listed but not imported.
    QPushButton* stop = button("BitBtnCancelImportPhotosFromTelvaris");
    QListWidget* inAlbum = list("ListBoxFotosEmTelvaris");
    bool stopSeen = false;
    QTimer presser;
    // With interval 0 the timer fires on every pass of the event loop during the import. It clicks
    // STOP once, as soon as the button is visible and at least two photos are listed.
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (stop->isVisible() && inAlbum->count() >= 2 && !stopSeen) {
            stopSeen = true;
            stop->click();
        }
    });
    presser.start(0);
    clickRow(albums, albums->row(trip.first()));
    presser.stop();
    ASSERT_TRUE(stopSeen);
    EXPECT_TRUE(stop->isHidden());
    // All six photos are listed, but only between 1 and 5 are imported, because the stop takes
    // effect between photos.
    EXPECT_EQ(inAlbum->count(), PhotoCount);
    EXPECT_EQ(inAlbum->currentRow(), 0);
    const qsizetype imported = catalogue().photos().count();
    EXPECT_GE(imported, 1);
    EXPECT_LT(imported, PhotoCount);
    // Each photo that came is whole: its placement and its picture.
    const QString group = QStringLiteral("TELVARIS:\\ann_lee\\Images\\Trip");
    // Only the Trip group may exist, with one placement for each photo imported. Each imported
    // photo must also have its picture file in the store, named by its UID.
    EXPECT_EQ(groups(), (QMap<QString, int>{{group, int(imported)}}));
    for (const auto [key, photo] : catalogue().photos().rows())
        EXPECT_TRUE(QFile::exists(catalogue().pictureStore() + u'/' + photo.UID)) << photo.UID.toStdString();
    expectAlbumShown(group, imported);

    // "Import from Telvaris album" on the Import page offers the albums in a menu; choosing
    // one lists it on the Internet page and brings what is missing.
    ui().PageControl1->setCurrentWidget(ui().TabSheetImport);
    QStringList offered;
    QTimer chooser;
    // The chooser records the menu's entries. It activates "Trip" and presses Return when Trip is
    // offered, and presses Escape otherwise, so the click never waits on an open menu.
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        chooser.stop();
        for (QAction* item : menu->actions())
            offered << item->text();
        if (offered.contains(QStringLiteral("Trip")))
            menu->setActiveAction(menu->actions().at(offered.indexOf(QStringLiteral("Trip"))));
        QTest::keyClick(menu, offered.contains(QStringLiteral("Trip")) ? Qt::Key_Return : Qt::Key_Escape);
    });
    chooser.start(10);
    button("BitBtnImportFromTelvaris")->click();
    EXPECT_TRUE(offered.contains(QStringLiteral("Trip"))) << offered.join(u'|').toStdString();
    EXPECT_EQ(ui().PageControl1->currentWidget(), ui().TabSheetTelvaris);
    // Choosing the album again brings in the photos the stop left behind, so all six are present
    // with no duplicate placements.
    EXPECT_EQ(catalogue().photos().count(), PhotoCount);
    EXPECT_EQ(groups(), (QMap<QString, int>{{group, PhotoCount}}));
    expectAlbumShown(group, PhotoCount);

    // Another account sees none of Ann's albums.
    logOut();
    logIn(QStringLiteral("Bob Stone"));
    EXPECT_EQ(albums->count(), 0);
    button("BitBtnImportFromTelvaris")->click();
    EXPECT_EQ(driver.takeSaid(), QStringList{QStringLiteral("No photo albums found in Telvaris")});
}

// Messages are written straight into the service's maildir for ann_lee: three in the inbox and one
// in ".Sent".
TEST_F(ServicePanelsTest, MailboxFoldersListCountAndOpenInEitherLanguage)
{
    const QString maildir = dataFolder() + QStringLiteral("/maildirs/ann_lee");
    auto deliver = [](const QString& folder, int count) {
        for (const char* sub : {"new", "cur", "tmp"})
            QDir().mkpath(folder + u'/' + QLatin1String(sub));
        // The modification times are 60*(i - count) seconds from now. For 3 messages that gives
        // -120 s, -60 s and 0 s, so "Picture 3" must come first.
        for (int i = 1; i <= count; ++i) {
            QFile message(folder + QStringLiteral("/new/%1.panel.host").arg(i));
            ASSERT_TRUE(message.open(QIODevice::WriteOnly));
            message.write("From: phone@example.org\r\nSubject: Picture " + QByteArray::number(i) + "\r\n\r\nHello\r\n");
            // A minute apart, so that the newest-first order does not hang on the clock's grain.
            ASSERT_TRUE(message.setFileTime(QDateTime::currentDateTime().addSecs(60 * (i - count)),
                                            QFileDevice::FileModificationTime));
        }
    };
    deliver(maildir, 3);
    deliver(maildir + QStringLiteral("/.Sent"), 1);
    start(home(QStringLiteral("mail")));
    logIn(QStringLiteral("Ann Lee"));
    ui().PageControlLoggedIn->setCurrentWidget(ui().TabSheetServiceEmail);
    auto* folders = ui().TabSheetServiceEmail->findChild<QComboBox*>(QStringLiteral("ComboBoxMailBoxes"));
    QListWidget* messages = list("ListBoxEmailsFromTelvaris");
    QLabel* count = label("LabelNumberOfEmails");
    ServiceMailboxPanel& mailbox = running.program->serviceMailboxPanel();
    EXPECT_EQ(folders->currentIndex(), 0);
    EXPECT_EQ(count->text(), QStringLiteral("0"));
    // The index is set and the panel's change handler is then called directly, as the combo box's
    // change would.
    auto choose = [&](int position) {
        folders->setCurrentIndex(position);
        mailbox.ComboBoxMailBoxesChange();
    };

    choose(1); // "Arrived"
    ASSERT_EQ(messages->count(), 3);
    for (int i = 0; i < 3; ++i) // newest first
        EXPECT_TRUE(messages->item(i)->text().contains(QStringLiteral("Picture %1").arg(3 - i))) << i;
    EXPECT_EQ(count->text(), QStringLiteral("3"));
    clickRow(messages, 1);
    // Clicking a message opens its address in the browser. The address carries the account in h2
    // and the message's id in h11.
    const QString id = mailbox.mailboxes().messages().at(1).id;
    EXPECT_FALSE(id.isEmpty());
    EXPECT_EQ(browser.takeLast(),
              s_service->baseAddress() + QStringLiteral("/dllfunctionasp.html?h1=ACT%20UID&h2=ann_lee&h11=") + id);

    // Index 0 clears the list and leaves the counter empty, not "0".
    choose(0); // "none": emptied without asking
    EXPECT_EQ(messages->count(), 0);
    EXPECT_EQ(count->text(), QString());

    // In Portuguese the folders are shown translated and still asked for by their names.
    running.program->switchLanguage(QStringLiteral("Portuguese"));
    EXPECT_NE(folders->itemText(4), QStringLiteral("Sent Items"));
    choose(4);
    EXPECT_EQ(messages->count(), 1);
    EXPECT_EQ(count->text(), QStringLiteral("1"));
    // The Outlook button opens the Portuguese page while Portuguese is shown. screenshots() ends
    // in English, so the second click opens the English page.
    button("BitBtnInstrucoesOutlook")->click();
    EXPECT_EQ(browser.takeLast(), s_service->baseAddress() + QStringLiteral("/instrucoesoutlook.html?h5=ann_lee"));
    screenshots(QStringLiteral("InternetMail"));
    button("BitBtnInstrucoesOutlook")->click();
    EXPECT_EQ(browser.takeLast(), s_service->baseAddress() + QStringLiteral("/outlookinstructions.html?h5=ann_lee"));

    logOut();
    EXPECT_EQ(folders->currentIndex(), 0);
    EXPECT_EQ(messages->count(), 0);
    EXPECT_EQ(count->text(), QStringLiteral("0"));
}

// The home points at a free loopback port where nothing listens. ShowLoggedIn is called directly,
// so no login request is made first.
TEST_F(ServicePanelsTest, AMailboxThatCannotBeReachedShowsError)
{
    start(home(QStringLiteral("unreachable"), QStringLiteral("https://127.0.0.1:%1").arg(testing::freeLoopbackPort())));
    running.program->serviceAccount().ShowLoggedIn();
    driver.takeSaid(); // the lists' refresh at login could not reach it either
    running.program->switchLanguage(QStringLiteral("Portuguese"));
    auto* folders = ui().TabSheetServiceEmail->findChild<QComboBox*>(QStringLiteral("ComboBoxMailBoxes"));
    folders->setCurrentIndex(2);
    running.program->serviceMailboxPanel().ComboBoxMailBoxesChange();
    // The message box text is compared in English. The counter label must show the translated
    // "Error", which the next check proves differs from the English word.
    EXPECT_EQ(driver.takeSaid(),
              QStringList{QStringLiteral("Connection to Telvaris server failed.  Check your internet connection.")});
    EXPECT_EQ(label("LabelNumberOfEmails")->text(), TranslateText(QStringLiteral("Error")));
    EXPECT_NE(label("LabelNumberOfEmails")->text(), QStringLiteral("Error"));
    EXPECT_EQ(list("ListBoxEmailsFromTelvaris")->count(), 0);
}

// An album name with '/' is refused by the service. The box shows the service's own reason after
// the fixed prefix, once.
TEST_F(ServicePanelsTest, ARefusalIsShownOnceAsTheServicesReason)
{
    start(home(QStringLiteral("refused")));
    logIn(QStringLiteral("Ann Lee"));
    driver.answer(QStringLiteral("a/b"));
    button("ButtonCreatePhotoAlbumInTelvaris")->click();
    EXPECT_EQ(driver.takeSaid(), QStringList{QStringLiteral(
                                         "The Telvaris service refused the request: FAILED: that album name cannot be used.")});

    // The password edit no longer holds the account's password: the listing is refused, in
    // the user's language, once.
    running.program->switchLanguage(QStringLiteral("Portuguese"));
    // A wrong password in the edit makes the album listing fail. The refusal must appear once,
    // with both parts translated, and no photo may be imported.
    running.program->internetPage().EditPasswordTelvaris()->setText(QStringLiteral("not the password"));
    QListWidget* albums = list("ListBoxPhotoAlbumsInTelvaris");
    const QList<QListWidgetItem*> trip = albums->findItems(QStringLiteral("Trip"), Qt::MatchExactly);
    ASSERT_EQ(trip.size(), 1);
    clickRow(albums, albums->row(trip.first()));
    const QString refused = TranslateText(QStringLiteral("The Telvaris service refused the request:")) + u' '
                            + TranslateText(QStringLiteral("Login failed"));
    EXPECT_NE(refused, QStringLiteral("The Telvaris service refused the request: Login failed"));
    EXPECT_EQ(driver.takeSaid(), QStringList{refused});
    EXPECT_EQ(catalogue().photos().count(), 0);
}

TEST_F(ServicePanelsTest, BackupMailsThePhotosOnTheRightToTheUsersMailbox)
{
    // The service's domain is a test domain whose exchanger listens on loopback.
    testing::DnsPeer dns;
    const quint16 port = testing::freePort(false);
    testing::SmtpPeer exchanger(QStringLiteral("127.0.0.2"), port, QStringLiteral("accept"));
    ASSERT_TRUE(dns.running() && exchanger.ready());
    const QString path = home(QStringLiteral("backup"), QString(),
                              {{QStringLiteral("service.domain"), QStringLiteral("test.example")},
                               {QStringLiteral("mail.dnsServer"), dns.server()},
                               {QStringLiteral("mail.smtpPort"), QString::number(port)}});
    ASSERT_EQ(testing::cli({QStringLiteral("--home"), path, QStringLiteral("import"), s_folder->filePath(QStringLiteral("photos"))})
                      .exitCode,
              0);
    start(path);
    logIn(QStringLiteral("Ann Lee"));
    ui().PageControlTopLeft->setCurrentWidget(ui().TabSheetAll);
    // The backup must send one mail to the user's mailbox at the service domain. Its envelope
    // holds only two addresses, and there is one image part for each of the six photos.
    button("BitBtnBackupAtTopLeft")->click();
    EXPECT_EQ(driver.takeSaid(), QStringList());
    const QList<testing::SmtpPeer::Received> received = exchanger.received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_TRUE(received[0].envelope.contains(QStringLiteral("ann_lee@test.example"))) << received[0].envelope.join(u'|').toStdString();
    EXPECT_EQ(received[0].envelope.filter(QStringLiteral("@")).size(), 2) << "the sender and the mailbox only";
    EXPECT_TRUE(received[0].message.contains("Subject: Images/Backup"));
    EXPECT_TRUE(received[0].message.contains("Add_files_as_Attachments_and_send_to_TELVARIS"));
    EXPECT_EQ(received[0].message.count("Content-Type: image/"), PhotoCount);
}

} // namespace
} // namespace telvaris

#include "ServicePanelsTest.moc"
