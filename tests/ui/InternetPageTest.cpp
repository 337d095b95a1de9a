// The "Internet" page, the login window and the registration window of the running program
// against a real telvaris-service over TLS on loopback, its reset mails going to an
// aiosmtpd relay; every step as a user takes it, through the windows' own controls.

#include "CompletedAction.h"
#include "InternetPage.h"
#include "ProgramTestSupport.h"
#include "ServiceAccount.h"
#include "ServicePeers.h"
#include "SettingsFile.h"
#include "ExtraSettings.h"
#include "TFormLoginTelvaris.h"
#include "TFormNewUser.h"
#include "TFormPhotoManager.h"
#include "ui_TFormPhotoManager.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace telvaris {
namespace {

using testing::ServiceProcess;
using testing::SmtpRelay;
using testing::TestCertificates;

// Answers the modal windows as a user would: every message box is read and closed with OK;
// each queued action runs once on the window it names when that window is the modal one.
class ModalDriver {
public:
    // Both timers fire every 10 ms, and they also fire inside the nested event loop of any modal
    // window. This lets the queued actions reach windows opened by a click or call that has not
    // yet returned. Each timer keeps to its own kind of window: one handles message boxes, the
    // other handles the named windows.
    ModalDriver()
    {
        // The box's text is recorded before OK is clicked, so takeSaid returns the messages in the
        // order the user saw them.
        QObject::connect(&m_boxes, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                m_said << box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        // The timer waits while there is no modal window, while a message box is on top (the other
        // timer closes those), while the queue is empty, while the window is not yet shown, or
        // while the modal's objectName differs from the front action's window. Only the front
        // action is ever compared, so actions run strictly in queue order.
        QObject::connect(&m_windows, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || qobject_cast<QMessageBox*>(modal) || m_actions.empty() || !modal->isVisible()
                || modal->objectName() != QLatin1String(m_actions.front().window))
                return;
            // The action is moved out and popped before it runs. An action that opens another
            // modal spins a nested loop where this timer fires again, and that loop must find the
            // next action at the front, not this one a second time.
            const auto action = std::move(m_actions.front().action);
            m_actions.pop_front();
            action(modal);
        });
        m_boxes.start(10);
        m_windows.start(10);
    }
    // The window name is stored as a bare pointer and compared later, so it must live until the
    // action runs; every caller passes a string literal.
    void then(const char* window, std::function<void(QWidget*)> action) { m_actions.push_back({window, std::move(action)}); }
    // True once every queued action has run. A test checks this to prove each window it expected
    // was actually shown.
    bool allDone() const { return m_actions.empty(); }
    // Returns the messages gathered so far and empties the list, so each check sees only what was
    // said since the previous take.
    QStringList takeSaid() { return std::exchange(m_said, {}); }

private:
    struct Action {
        const char* window;
        std::function<void(QWidget*)> action;
    };
    // Polls for an open message box to read and close.
    QTimer m_boxes;
    // Polls for the named window at the front of the queue.
    QTimer m_windows;
    // First in, first out: each action runs once, in the order queued.
    std::deque<Action> m_actions;
    QStringList m_said;
};

// Keeps the addresses the page hands to the browser.
class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    // Registering for both schemes routes every QDesktopServices::openUrl of an http or https
    // address to the open slot below, so no real browser starts.
    BrowserStandIn()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    // The handlers are removed again, so later openUrl calls are not routed to a destroyed object.
    ~BrowserStandIn() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    // Every address handed over, in the order the program asked for it.
    QStringList opened;

public slots:
    // The name must match the "open" method name given to setUrlHandler, and it must be a slot so
    // Qt can invoke it by that name.
    void open(const QUrl& url) { opened << url.toString(); }
};

// The service, the mail relay and their folder are shared by every test of the suite; each test
// gets its own freshly started program with its own home folder.
class InternetPageTest : public ::testing::Test {
protected:
    // The relay is started first because the service is given its address with --smtp. If the
    // relay fails, the service is not started and the reason is stored, so every test fails in
    // SetUp with that reason.
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir;
        s_relay = new SmtpRelay;
        s_service = new ServiceProcess(s_folder->filePath(QStringLiteral("service")));
        s_setupError = s_relay->start() ? s_service->startWithTestCertificates({QStringLiteral("--smtp"), s_relay->url()})
                                        : QStringLiteral("aiosmtpd did not start");
    }
    // The service goes before the relay it sends to, and the folder holding the service's files
    // goes last.
    static void TearDownTestSuite()
    {
        delete s_service;
        delete s_relay;
        delete s_folder;
    }

    // Translator prompts are switched off so no translation window opens in the middle of a user's
    // steps.
    void SetUp() override
    {
        ASSERT_TRUE(s_setupError.isEmpty()) << s_setupError.toStdString();
        showLanguage(appTranslator(), Language::English);
        appTranslator().setTranslatorAllowed(false);
        startWith(s_service->baseAddress());
    }
    // The program is closed before the translator is reset, so the next test again starts from
    // English.
    void TearDown() override
    {
        stopProgram();
        appTranslator().setLanguageIsEnglish(true);
        appTranslator().setAppliedLanguage(QStringLiteral("English"));
    }

    // Starts the program on a fresh home folder whose service is at `base`.
    void startWith(const QString& base)
    {
        // Only one program runs at a time; AFailedExchangeChangesNothing calls this once per case
        // to restart against another address.
        stopProgram();
        // Each start gets a new folder (home1, home2, …) inside this test's own temporary
        // directory, so no state is carried over from an earlier start.
        const QString home = m_temp.filePath(QStringLiteral("home%1").arg(++m_homes));
        ASSERT_TRUE(QDir().mkpath(home));
        PhotoSettings settings = defaultSettings(home);
        settings.backupChoice = 0;
        QString error;
        ASSERT_TRUE(writeSettingsFile(home + QStringLiteral("/TelvarisPhoto.ini"), settings, &error)) << error.toStdString();
        // The program reaches the service through these extra settings. The CA file lets TLS
        // verify the test service's certificate, and the host club.test is the domain every
        // expected e-mail address and browser link below uses.
        ExtraSettings extra;
        extra.setValue(QStringLiteral("service.base"), base);
        extra.setValue(QStringLiteral("service.caFile"), TestCertificates::shared().caFile);
        extra.setValue(QStringLiteral("service.host"), QStringLiteral("club.test"));
        ASSERT_TRUE(extra.write(home + QStringLiteral("/TelvarisExtra.ini"), &error)) << error.toStdString();
        running = startProgram(home, "BitBtn3");
        ASSERT_TRUE(running.program);
        // Only the page's own messages are of interest here.
        if (auto* box = running.program->mainWindow().findChild<QMessageBox*>(QStringLiteral("ScreenSizeMessage")))
            box->close();
        // Drops whatever the start-up showed, so a test's first takeSaid holds only its own
        // messages.
        driver.takeSaid();
    }
    void stopProgram()
    {
        // When no program runs, only running is reset, so startWith can always call this first.
        if (running.program) {
            running.program->switchLanguage(QStringLiteral("English"));
            running.program->mainWindow().close();
        }
        running = {};
    }

    // Writes the password plus a newline to a new file, because the service's addUser is given a
    // file path, not the password itself. The counter is static, so names never repeat within the
    // suite folder, which lasts as long as the suite.
    static QString passwordFile(const QString& password)
    {
        static int count = 0;
        const QString path = s_folder->filePath(QStringLiteral("password%1").arg(++count));
        QFile file(path);
        // EXPECT rather than ASSERT, since gtest's fatal assertions can only be used in functions
        // returning void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(password.toUtf8() + "\n");
        return path;
    }

    // These accessors go through running.program on every call, so they follow a program restarted
    // by startWith.
    Ui::TFormPhotoManager& ui() { return running.program->mainWindow().ui(); }
    InternetPage& page() { return running.program->internetPage(); }
    ServiceAccount& account() { return running.program->serviceAccount(); }
    QPushButton* pageButton(const char* name)
    {
        // Buttons are looked up by object name inside the Internet tab only.
        return ui().TabSheetTelvaris->findChild<QPushButton*>(QLatin1String(name));
    }
    // The page in its logged-out form, as after a logout.
    void expectLoggedOutForm()
    {
        // Checks the account state and the visibility of the widgets alike, since either one alone
        // could be out of step with the other.
        EXPECT_FALSE(account().LoggedInToService());
        EXPECT_FALSE(ui().PanelLogin->isHidden());
        EXPECT_TRUE(ui().PageControlLoggedIn->isHidden());
        EXPECT_TRUE(pageButton("ButtonLogout")->isHidden());
    }
    void logIn(const QString& user, const QString& password)
    {
        ui().EditUserTelvaris->setText(user);
        page().EditPasswordTelvaris()->setText(password);
        pageButton("ButtonLoginToTelvaris")->click();
        // Checked straight after the click, so the login must finish before click returns. On a
        // refusal, the recorded messages explain why.
        ASSERT_TRUE(account().LoggedInToService()) << driver.takeSaid().join(u'\n').toStdString();
    }

    // These inline statics live for the whole suite and are set in SetUpTestSuite.
    static inline QTemporaryDir* s_folder = nullptr;
    static inline SmtpRelay* s_relay = nullptr;
    static inline ServiceProcess* s_service = nullptr;
    // Empty when the relay and service both started; otherwise the reason they did not.
    static inline QString s_setupError;

    // A fresh object for each test; it holds the home folders made by startWith.
    QTemporaryDir m_temp;
    // Numbers those home folders; it restarts at zero with each test.
    int m_homes = 0;
    RunningProgram running;
    // Built with the fixture, so its timers run through the whole test, including SetUp's program
    // start.
    ModalDriver driver;
};

// Types `text` into the registration window's edit and presses Enter.
std::function<void(QWidget*)> enter(const QString& text, std::function<void(TFormNewUser&)> check = {})
{
    // The check runs first, so it sees the window as the previous step left it. The Return key
    // then submits the typed text as the next step.
    return [text, check](QWidget* window) {
        auto& newUser = *static_cast<TFormNewUser*>(window);
        if (check)
            check(newUser);
        newUser.Edit1()->setText(text);
        QTest::keyClick(newUser.Edit1(), Qt::Key_Return);
    };
}

TEST_F(InternetPageTest, RegistrationStepByStepLogsIn)
{
    // "Taken Name" is registered first so that "taken name" is refused later, which shows the name
    // check ignores case.
    ASSERT_EQ(s_service->addUser(QStringLiteral("Taken Name"), passwordFile(QStringLiteral("x"))).exitCode, 0);
    expectLoggedOutForm();
    QString actionWhileOpen;
    NewUserRegistration::Step stepAfterMismatch = NewUserRegistration::UserNameStep;
    bool maskedAfterName = false;
    // "  ab " is two characters once trimmed, so it is refused as too short. The check records
    // CompletedAction while the window is open.
    driver.then("TFormNewUser", enter(QStringLiteral("  ab "), [&](TFormNewUser&) { actionWhileOpen = CompletedAction(); }));
    // A blank entry is refused as empty, and the edit still holds the trimmed "ab" from the step
    // before.
    driver.then("TFormNewUser", enter(QStringLiteral("   "), [](TFormNewUser& window) {
                    // A short name stays, without its blanks, for the user to lengthen.
                    EXPECT_EQ(window.Edit1()->text(), QStringLiteral("ab"));
                }));
    driver.then("TFormNewUser", enter(QStringLiteral("taken name")));
    // The name is accepted without its outer blanks, as the page's user edit shows afterwards.
    driver.then("TFormNewUser", enter(QStringLiteral(" Window User One ")));
    // Once the name is accepted, the edit is emptied and masked for the password.
    driver.then("TFormNewUser", enter(QStringLiteral("secret one"), [&](TFormNewUser& window) {
                    maskedAfterName = window.Edit1()->echoMode() == QLineEdit::Password && window.Edit1()->text().isEmpty();
                }));
    // A confirmation different from "secret one" is refused. The next check shows the window went
    // back to the password step, not to the confirmation step.
    driver.then("TFormNewUser", enter(QStringLiteral("secret two")));
    driver.then("TFormNewUser", enter(QStringLiteral("secret one"),
                                      [&](TFormNewUser& window) { stepAfterMismatch = window.registration().step(); }));
    driver.then("TFormNewUser", enter(QStringLiteral("secret one")));
    // The click returns only after the queued actions have led the window through to success.
    pageButton("ButtonNewUser")->click();

    EXPECT_TRUE(driver.allDone());
    EXPECT_EQ(actionWhileOpen, QStringLiteral("Form New User"));
    EXPECT_TRUE(maskedAfterName);
    EXPECT_EQ(stepAfterMismatch, NewUserRegistration::PasswordStep);
    // One message for each refusal, in order, then the success message.
    EXPECT_EQ(driver.takeSaid(), (QStringList{QStringLiteral("Username must have at least 3 characters."),
                                              QStringLiteral("No empty strings allowed."),
                                              QStringLiteral("That name is already taken. Choose another."),
                                              QStringLiteral("Passwords do not match. Please, try again."),
                                              QStringLiteral("Success!  Welcome to the Telvaris community.")}));
    // Logged in without a login request, the page in its logged-in form.
    EXPECT_TRUE(account().LoggedInToService());
    EXPECT_EQ(CompletedAction(), QStringLiteral("User is Logged in"));
    EXPECT_EQ(ui().EditUserTelvaris->text(), QStringLiteral("Window User One"));
    EXPECT_EQ(page().EditPasswordTelvaris()->text(), QStringLiteral("secret one"));
    EXPECT_TRUE(ui().PanelLogin->isHidden());
    EXPECT_FALSE(ui().PageControlLoggedIn->isHidden());
    EXPECT_FALSE(pageButton("ButtonLogout")->isHidden());
    EXPECT_EQ(ui().TabSheetTelvaris->findChild<QLabel*>(QStringLiteral("LabelTelvarisEmailAddress"))->text(),
              QStringLiteral("window_user_one@club.test"));

    // Logging out empties the password but keeps the user name for the next login.
    pageButton("ButtonLogout")->click();
    expectLoggedOutForm();
    EXPECT_EQ(CompletedAction(), QStringLiteral("User is Logged out"));
    EXPECT_TRUE(page().EditPasswordTelvaris()->text().isEmpty());
    EXPECT_EQ(ui().EditUserTelvaris->text(), QStringLiteral("Window User One"));
    // The account is there for a login.
    logIn(QStringLiteral("Window User One"), QStringLiteral("secret one"));
}

TEST_F(InternetPageTest, LoginWrongPasswordAndChangePassword)
{
    // The stored password is "first one"; "First One" below differs only in case and is refused,
    // so passwords are compared case-sensitively.
    ASSERT_EQ(s_service->addUser(QStringLiteral("Page User"), passwordFile(QStringLiteral("first one"))).exitCode, 0);
    ui().EditUserTelvaris->setText(QStringLiteral("Page User"));
    page().EditPasswordTelvaris()->setText(QStringLiteral("First One"));
    // Pressing Return in the password edit logs in, just as the button does.
    QTest::keyClick(page().EditPasswordTelvaris(), Qt::Key_Return);
    EXPECT_EQ(driver.takeSaid(),
              QStringList{QStringLiteral("User name and password are not valid. Wait 20 seconds and try again.")});
    expectLoggedOutForm();
    // A refused login empties the password edit.
    EXPECT_TRUE(page().EditPasswordTelvaris()->text().isEmpty());

    logIn(QStringLiteral("Page User"), QStringLiteral("first one"));
    EXPECT_EQ(CompletedAction(), QStringLiteral("User is Logged in"));
    // Selecting the tab as a user would, before typing into its three edits.
    ui().PageControlLoggedIn->setCurrentWidget(ui().TabSheetChangePassword);
    auto* old = ui().TabSheetChangePassword->findChild<QLineEdit*>(QStringLiteral("EditOldPassword"));
    auto* fresh = ui().TabSheetChangePassword->findChild<QLineEdit*>(QStringLiteral("EditNewPassword"));
    auto* confirmation = ui().TabSheetChangePassword->findChild<QLineEdit*>(QStringLiteral("EditConfirmPassword"));
    struct Case {
        const char* name;
        QString old, fresh, confirmation;
        QString said;
        // Checks that only a successful change updates the password the page logs in with.
        QString loginPassword; // the page's password afterwards
    };
    // The order matters: the two refused cases run while "first one" is still the valid password,
    // and only the last case changes it.
    const Case cases[] = {
        {"confirmation differs", QStringLiteral("first one"), QStringLiteral("second one"), QStringLiteral("second two"),
         QStringLiteral("The new password and its confirmation differ."), QStringLiteral("first one")},
        {"old password wrong", QStringLiteral("not it"), QStringLiteral("second one"), QStringLiteral("second one"),
         QStringLiteral("The old password is not right."), QStringLiteral("first one")},
        {"changed", QStringLiteral("first one"), QStringLiteral("second one"), QStringLiteral("second one"),
         QStringLiteral("SUCCESS: password changed."), QStringLiteral("second one")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        old->setText(c.old);
        fresh->setText(c.fresh);
        confirmation->setText(c.confirmation);
        // Return in the confirmation edit submits the change.
        QTest::keyClick(confirmation, Qt::Key_Return);
        EXPECT_EQ(driver.takeSaid(), QStringList{c.said});
        EXPECT_EQ(page().EditPasswordTelvaris()->text(), c.loginPassword);
        // Every outcome, refused or not, empties all three edits.
        EXPECT_TRUE(old->text().isEmpty() && fresh->text().isEmpty() && confirmation->text().isEmpty());
    }
    pageButton("ButtonLogout")->click();
    // Logging in with the new password shows the change reached the service.
    logIn(QStringLiteral("Page User"), QStringLiteral("second one"));
}

TEST_F(InternetPageTest, ForgottenPassword)
{
    // This user has an e-mail address; the next one has none.
    ASSERT_EQ(s_service->addUser(QStringLiteral("Mail Keeper"), passwordFile(QStringLiteral("lost")),
                                 QStringLiteral("keeper@club.test")).exitCode, 0);
    ASSERT_EQ(s_service->addUser(QStringLiteral("No Mail Here"), passwordFile(QStringLiteral("lost"))).exitCode, 0);
    struct Case {
        const char* name;
        QString user;
        QString said;
    };
    // A name of blanks counts as no name. "mail keeper" finds "Mail Keeper", so the lookup ignores
    // case.
    const Case cases[] = {
        {"no user name", QStringLiteral("   "), QStringLiteral("Input the user name")},
        {"account without an address", QStringLiteral("No Mail Here"), QStringLiteral("The e-mail address was not found")},
        {"no such account", QStringLiteral("Nobody Known"), QStringLiteral("No password was found")},
        {"mailed", QStringLiteral("mail keeper"), QStringLiteral("The password was sent to you by e-mail.")},
    };
    // The relay is shared by the whole suite, so mails are counted from what it already holds.
    const qsizetype before = s_relay->messages().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui().EditUserTelvaris->setText(c.user);
        pageButton("Button51")->click();
        EXPECT_EQ(driver.takeSaid(), QStringList{c.said});
    }
    // Only the "mailed" case sends a mail, so exactly one more message is expected.
    const QStringList mails = s_relay->waitForMessages(before + 1);
    EXPECT_EQ(mails.size(), before + 1);
    // No mail carries the text of the stored password.
    EXPECT_FALSE(mails.join(QString()).contains(QLatin1String("lost")));
}

TEST_F(InternetPageTest, EnsureLoggedInShowsTheLoginWindowUntilTheUserLogsIn)
{
    ASSERT_EQ(s_service->addUser(QStringLiteral("Window Login"), passwordFile(QStringLiteral("right one")),
                                 QStringLiteral("window@club.test")).exitCode, 0);
    // The name typed on the page should already appear in the login window when it opens.
    ui().EditUserTelvaris->setText(QStringLiteral("Window Login"));
    const qsizetype mailsBefore = s_relay->messages().size();
    bool userCopied = false;
    bool passwordFocused = false;
    driver.then("TFormLoginTelvaris", [&](QWidget* window) {
        auto& login = *static_cast<TFormLoginTelvaris*>(window);
        userCopied = login.EditUserTelvaris()->text() == QStringLiteral("Window Login");
        passwordFocused = login.focusWidget() == login.EditPasswordTelvaris();
        login.EditPasswordTelvaris()->setText(QStringLiteral("wrong one"));
        // The refusal's message box opens inside this action. The box timer closes it, while the
        // window timer leaves it alone because a message box is on top.
        QTest::keyClick(login.EditPasswordTelvaris(), Qt::Key_Return);
        // Refused: the window stays, its password emptied.
        EXPECT_TRUE(login.isVisible());
        EXPECT_TRUE(login.EditPasswordTelvaris()->text().isEmpty());
        // The name typed here is the one whose password is mailed.
        login.EditUserTelvaris()->setText(QStringLiteral("window login"));
        // The name typed in this window, in lowercase, is the one the reset mail goes to.
        login.findChild<QPushButton*>(QStringLiteral("Button51"))->click();
        login.EditPasswordTelvaris()->setText(QStringLiteral("right one"));
        // Logging in closes the window, and that lets EnsureLoggedIn return.
        login.findChild<QPushButton*>(QStringLiteral("Button8"))->click();
    });
    // EnsureLoggedIn shows the login window and waits; the queued action runs during that wait.
    EXPECT_TRUE(account().EnsureLoggedIn());
    EXPECT_TRUE(driver.allDone());
    EXPECT_TRUE(userCopied);
    EXPECT_TRUE(passwordFocused);
    EXPECT_EQ(driver.takeSaid(), (QStringList{QStringLiteral("User name and password are not valid. Wait 20 seconds and try again."),
                                              QStringLiteral("The password was sent to you by e-mail.")}));
    EXPECT_EQ(s_relay->waitForMessages(mailsBefore + 1).size(), mailsBefore + 1);
    EXPECT_TRUE(ui().PanelLogin->isHidden());
    // The page's user edit takes the name typed in the login window.
    EXPECT_EQ(ui().EditUserTelvaris->text(), QStringLiteral("window login"));
    // Logged in already: no window.
    EXPECT_TRUE(account().EnsureLoggedIn());

    // Leaving the window without logging in answers false.
    pageButton("ButtonLogout")->click();
    // Closing the window without logging in.
    driver.then("TFormLoginTelvaris", [](QWidget* window) { window->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click(); });
    EXPECT_FALSE(account().EnsureLoggedIn());
    EXPECT_TRUE(driver.allDone());
}

// A service that cannot be reached, or whose certificate no trusted CA signed, is a failed
// exchange: the connection message as it is worded (also in Portuguese), and nothing else
// changes: the login keeps its password, the registration its step.
TEST_F(InternetPageTest, AFailedExchangeChangesNothing)
{
    const TestCertificates& certificates = TestCertificates::shared();
    // A second service whose certificate was not signed by the CA the program trusts.
    ServiceProcess stranger(s_folder->filePath(QStringLiteral("stranger")));
    ASSERT_TRUE(stranger.start(certificates.strangerCert, certificates.strangerKey)) << stranger.error().toStdString();
    const QString failed = QStringLiteral("Connection to Telvaris server failed.  Check your internet connection.");
    const struct {
        const char* name;
        QString base;
    } cases[] = {
        {"nothing listens", QStringLiteral("https://127.0.0.1:%1").arg(testing::freeLoopbackPort())},
        {"certificate of another CA", stranger.baseAddress()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case restarts the program against its own address.
        startWith(c.base);
        // The expected text stays in English even after the switch to Portuguese.
        running.program->switchLanguage(QStringLiteral("Portuguese"));
        ui().EditUserTelvaris->setText(QStringLiteral("Somebody"));
        page().EditPasswordTelvaris()->setText(QStringLiteral("kept"));
        pageButton("ButtonLoginToTelvaris")->click();
        EXPECT_EQ(driver.takeSaid(), QStringList{failed});
        expectLoggedOutForm();
        EXPECT_EQ(page().EditPasswordTelvaris()->text(), QStringLiteral("kept"));

        // These start at values other than the expected ones, so the checks cannot pass if the
        // action never runs.
        NewUserRegistration::Step step = NewUserRegistration::PasswordStep;
        QString kept;
        // The name step needs the service to check the name, so this exchange fails and its
        // message is shown.
        driver.then("TFormNewUser", enter(QStringLiteral("Somebody Else")));
        driver.then("TFormNewUser", [&](QWidget* window) {
            auto& newUser = *static_cast<TFormNewUser*>(window);
            step = newUser.registration().step();
            kept = newUser.Edit1()->text();
            // Button2 closes the registration window, letting the click below return.
            newUser.findChild<QPushButton*>(QStringLiteral("Button2"))->click();
        });
        pageButton("ButtonNewUser")->click();
        EXPECT_TRUE(driver.allDone());
        EXPECT_EQ(step, NewUserRegistration::UserNameStep);
        EXPECT_EQ(kept, QStringLiteral("Somebody Else"));
        EXPECT_EQ(driver.takeSaid(), QStringList{failed});
        EXPECT_FALSE(account().LoggedInToService());
    }
}

TEST_F(InternetPageTest, ThePagesOpenTheServiceAddressesInTheBrowser)
{
    BrowserStandIn browser;
    // Each link opens in turn; the expected list below follows this order.
    for (const char* name : {"BitBtn3", "Button35", "Button36"})
        pageButton(name)->click();
    ui().Button4->click();
    QTest::mouseClick(ui().TabSheetTelvaris->findChild<QLabel*>(QStringLiteral("ImageTelvarisLogo")), Qt::LeftButton);
    // The registration window is used without being shown; LabelNew3Click is called on it
    // directly, once in English and once in Portuguese.
    TFormNewUser& newUser = page().newUserWindow();
    newUser.LabelNew3Click();
    running.program->switchLanguage(QStringLiteral("Portuguese"));
    newUser.LabelNew3Click();
    EXPECT_EQ(browser.opened, (QStringList{QStringLiteral("http://www.club.test"),
                                           QStringLiteral("http://www.club.test/exampleAllImages.html"),
                                           QStringLiteral("http://www.club.test/exampleReceivingEmailWithPictures.html"),
                                           QStringLiteral("http://www.club.test/clubs.html"),
                                           QStringLiteral("http://www.club.test"),
                                           QStringLiteral("http://club.test/storagepricestable.html"),
                                           QStringLiteral("http://club.test/tabeladeprecosarmazenagem.html")}));
}

// Coming to the page, the cursor waits where the user types next; on the Change Password
// page, in the old password.
TEST_F(InternetPageTest, ThePageFocusesWhereTheUserTypesNext)
{
    TFormPhotoManager& window = running.program->mainWindow();
    const struct {
        const char* name;
        QString user;
        const char* focused;
    } cases[] = {{"no user name", QStringLiteral("  "), "EditUserTelvaris"},
                 {"a user name", QStringLiteral("Known Name"), "EditPasswordTelvaris"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaving the Internet tab first, so that coming back to it places the focus again.
        ui().PageControl1->setCurrentWidget(ui().TabSheetImport);
        // A name of blanks counts as none, so the cursor goes to the user edit; a real name sends
        // it to the password.
        ui().EditUserTelvaris->setText(c.user);
        ui().PageControl1->setCurrentWidget(ui().TabSheetTelvaris);
        ASSERT_TRUE(window.focusWidget());
        EXPECT_EQ(window.focusWidget()->objectName(), QLatin1String(c.focused));
    }
    // Shows the logged-in form without a service exchange.
    account().ShowLoggedIn();
    // Starts from the first page, then moves to Change Password, as a user switching pages would.
    ui().PageControlLoggedIn->setCurrentIndex(0);
    ui().PageControlLoggedIn->setCurrentWidget(ui().TabSheetChangePassword);
    ASSERT_TRUE(window.focusWidget());
    EXPECT_EQ(window.focusWidget()->objectName(), QStringLiteral("EditOldPassword"));
}

TEST_F(InternetPageTest, TheTypedNameHighlightsItsPriceRow)
{
    TFormNewUser& newUser = page().newUserWindow();
    const struct {
        const char* typed;
        int row; // -1: none
    } cases[] = {{"a", 9}, {"", -1}, {" ab ", 9}, {"abc", 8}, {"abcdefghi", 2}, {"abcdefghij", 1}, {"a very long name", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        newUser.Edit1()->setText(QString::fromLatin1(c.typed));
        // All ten rows and three columns are checked, so exactly one row, or none, is lit orange
        // and every other cell stays white.
        for (int row = 0; row < 10; ++row)
            for (int column = 0; column < 3; ++column)
                EXPECT_EQ(newUser.priceLabel(row, column)->palette().color(QPalette::Window),
                          row == c.row ? QColor(255, 192, 96) : QColor(255, 255, 255))
                        << row << ',' << column;
    }
}

} // namespace
} // namespace telvaris

#include "InternetPageTest.moc"
