// The e-mail window: filled from the main window's openers, the estimate, recipients and
// their edits, and both ways of sending against real peers (the mail program through
// xdg-email and a desktop entry, the service through DNS and SMTP servers on loopback).

#include "../MailPeers.h"
#include "Catalogue.h"
#include "CommonRoutines.h"
#include "EmailComposer.h"
#include "EmailOpeners.h"
#include "ExtraSettings.h"
#include "CliRunner.h"
#include "ProgramTestSupport.h"
#include "ServiceAccount.h"
#include "SettingsFile.h"
#include "TFormPhotoManager.h"
#include "TFormPhotosEmail.h"
#include "WidgetTestSupport.h"
#include "ui_TFormPhotoManager.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// Answers every message box that opens with `answer`, keeping their texts.
class MessageAnswerer {
public:
    // Polls every 10 ms for the active modal widget and answers it if it is a message box, so code
    // that calls exec() on a box from inside a test keeps going instead of blocking the test.
    explicit MessageAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Boxes with this object name are neither recorded nor answered; a poll that finds no
            // message box does nothing.
            if (!box || box->objectName() == QLatin1String("ScreenSizeMessage"))
                return;
            texts.append(box->text());
            // Queued answers are used up first; after that, every box gets the constructor's
            // answer. If the box has no such button, it is rejected instead, so the poll never
            // leaves a box open.
            if (QAbstractButton* b = box->button(answers.isEmpty() ? answer : answers.takeFirst()))
                b->click();
            else
                box->reject();
        });
        m_poll.start(10);
    }
    // The text of each answered box, in the order the boxes appeared. Tests clear it before the
    // step they check.
    QStringList texts;
    QList<QMessageBox::StandardButton> answers; // used first, in order

private:
    // A member of the object, so the polling stops when the answerer goes out of scope; the
    // lambda's captured `this` never outlives it.
    QTimer m_poll;
};

TEST(EmailComposer, TheQuestionComesBeforeEveryHundredthPhoto)
{
    struct Case {
        int shown;
        QList<bool> answers;
        int taken;
        int asked;
    };
    // Each case lists photos shown, answers given, photos expected and questions expected. For 250
    // photos answered {true, false}: asked at 100 (go on), asked at 200 (stop), so 200 are taken.
    // Exactly 100 photos ask nothing, because no photo follows the hundredth.
    const Case cases[] = {{100, {}, 100, 0}, {101, {true}, 101, 1}, {250, {true, false}, 200, 2},
                          {250, {false}, 100, 1}, {250, {true, true}, 250, 2}};
    for (const Case& c : cases) {
        QList<qint32> shown;
        for (int i = 1; i <= c.shown; ++i)
            shown.append(i);
        QList<int> askedAt;
        QList<bool> answers = c.answers;
        // The callback receives the number taken so far and returns whether to go on. takeFirst()
        // would fail if the code asked more often than the case has answers.
        const QList<qint32> taken = CollectPlacementsToSend(shown, [&](int count) {
            askedAt.append(count);
            return answers.takeFirst();
        });
        EXPECT_EQ(taken.size(), c.taken) << c.shown;
        EXPECT_EQ(askedAt.size(), c.asked) << c.shown;
        for (int i = 0; i < askedAt.size(); ++i)
            EXPECT_EQ(askedAt[i], 100 * (i + 1));
    }
    EXPECT_EQ(DefaultEmailSubject(1), QStringLiteral("Hope you like it!"));
    EXPECT_EQ(DefaultEmailSubject(2), QStringLiteral("Here are some photos!"));
    // Three stored copies of 100 000 bytes on "56k modem": 300 000 * 11 / 57 344 = 57, plus 2.
    EXPECT_EQ(EstimatedSendSeconds(300000, 0), 59);
    EXPECT_EQ(EstimatedSendSeconds(300000, 2), 8);
}

// One DNS peer serves the whole suite. Each test gets fresh home and picture folders, a catalogue
// of three imported photos, and its own running program.
class EmailWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_dns = new DnsPeer; }
    static void TearDownTestSuite()
    {
        delete s_dns;
        s_dns = nullptr;
    }
    void SetUp() override
    {
        // Every test depends on the suite's DNS peer; without it, the mail settings below would
        // point nowhere.
        ASSERT_TRUE(s_dns->running());
        appTranslator().setTranslatorAllowed(false);
        // Three 400x300 JPEGs with hues 0, 90 and 180. The window tests expect exactly these three
        // photos.
        for (int i = 0; i < 3; ++i) {
            QImage picture(400, 300, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(90 * i, 220, 220));
            ASSERT_TRUE(picture.save(m_pictures.filePath(QStringLiteral("IMG_%1.JPG").arg(i)), "JPEG"));
        }
        // Imports through the command line before the program starts, so the program opens a
        // catalogue that already holds the photos.
        const Outcome imported = cli({QStringLiteral("--home"), m_home.path(), QStringLiteral("import"), m_pictures.path()});
        ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
        // The service's domain is read at start-up; the exchangers are found through it.
        ExtraSettings extra;
        extra.setValue(QStringLiteral("mail.dnsServer"), s_dns->server());
        extra.setValue(QStringLiteral("mail.smtpPort"), QString::number(m_smtpPort));
        extra.setValue(QStringLiteral("service.domain"), QStringLiteral("test.example"));
        // Only a subclass that fills m_webAddress before calling this SetUp writes service.web;
        // otherwise the key is left unset.
        if (!m_webAddress.isEmpty())
            extra.setValue(QStringLiteral("service.web"), m_webAddress);
        QString error;
        ASSERT_TRUE(extra.write(HomeFolder(m_home.path()).extraSettingsFile(), &error)) << error.toStdString();
        m_running = startProgram(m_home.path(), "BitBtnEnglish");
        ASSERT_TRUE(m_running.program);
    }
    void TearDown() override
    {
        // Puts the translator back to English, because a test may have switched the program to
        // another language.
        appTranslator().setLanguageIsEnglish(true);
        appTranslator().setAppliedLanguage(QStringLiteral("English"));
        if (window())
            window()->close();
        m_running = {};
    }
    TFormPhotoManager& mainWindow() { return m_running.program->mainWindow(); }
    // Can be null before any opener has shown the window, which is why TearDown checks it first.
    TFormPhotosEmail* window() { return mainWindow().findChild<EmailOpeners*>()->emailWindow(); }
    QTreeWidget* recipients() { return window()->findChild<QTreeWidget*>(QStringLiteral("ListViewToSendTo")); }
    QTableWidget* photos() { return window()->findChild<QTableWidget*>(QStringLiteral("ListOfPhotosToSend")); }
    void addRecipient(const QString& address, const QString& name)
    {
        // Column 0 holds the address and column 1 the name; the row is appended under the list.
        new QTreeWidgetItem(recipients(), {address, name});
    }
    // Reopens the sent-photos table on each call. Tests compare two readings, so rows from earlier
    // steps cancel out.
    int logRows()
    {
        Catalogue& catalogue = m_running.program->catalogue();
        EXPECT_TRUE(catalogue.OpenPhotosSentTable());
        return int(catalogue.photosSent().count());
    }

    static DnsPeer* s_dns;
    QTemporaryDir m_home;
    QTemporaryDir m_pictures;
    // Chosen when the fixture is built, so SetUp can write it into the settings and a test can
    // start its SMTP peer on it.
    quint16 m_smtpPort = freePort(false);
    // EmailWindowOnAHomeServer fills this in before calling SetUp, and SetUp then writes it as
    // service.web.
    QString m_webAddress; // service.web, set before SetUp by a home-server test
    RunningProgram m_running;
};
DnsPeer* EmailWindow::s_dns = nullptr;

} // namespace

TEST_F(EmailWindow, TheOpenersFillTheWindowWithTheirPhotosAndSubject)
{
    Ui::TFormPhotoManager& ui = mainWindow().ui();
    ui.TabSheetAll->findChild<QPushButton*>(QStringLiteral("BitBtn13"))->click();
    ASSERT_TRUE(window()->isVisible());
    EXPECT_EQ(photos()->rowCount(), 3);
    EXPECT_EQ(window()->findChild<QLineEdit*>(QStringLiteral("EditSubject"))->text(), QStringLiteral("Here are some photos!"));
    EXPECT_EQ(window()->findChild<QPlainTextEdit*>(QStringLiteral("MemoBodyEmail"))->toPlainText(),
              QStringLiteral("About Telvaris Photo Manager..."));
    const auto* time = window()->findChild<QLabel*>(QStringLiteral("LabelUploadTime"));
    // With totalBytes B, the label shows B * 11 / 57344 + 2 seconds, the same rule
    // EstimatedSendSeconds follows with 0.
    EXPECT_EQ(time->text(), QStringLiteral("Time = ") + ElapsedTimeText(window()->composer().totalBytes() * 11 / 57344 + 2));
    EXPECT_GT(window()->composer().totalBytes(), 3000) << "the stored copies count with their size";
    saveScreenshot(*window(), QStringLiteral("email-window"), Language::English);

    // Removes one of the three rows. Closing the window afterwards empties the composer's shown
    // placements.
    window()->findChild<QPushButton*>(QStringLiteral("Button5"))->click();
    EXPECT_EQ(photos()->rowCount(), 2);
    window()->close();
    EXPECT_TRUE(window()->composer().placementsShown().isEmpty());

    // The one-photo opener fills one row and switches the subject to the singular text.
    ui.TabSheetPhotoData->findChild<QPushButton*>(QStringLiteral("ButtonEmailOnePhoto"))->click();
    EXPECT_EQ(photos()->rowCount(), 1);
    EXPECT_EQ(window()->findChild<QLineEdit*>(QStringLiteral("EditSubject"))->text(), QStringLiteral("Hope you like it!"));
    window()->close();

    // In Portuguese the window opens in Portuguese, headers included.
    MessageAnswerer answerer;
    showLanguage(appTranslator(), Language::English); // loads the shipped dictionary
    mainWindow().Image5Click();
    ui.TabSheetAll->findChild<QPushButton*>(QStringLiteral("BitBtn13"))->click();
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Enviar fotos por e-mail"));
    EXPECT_EQ(photos()->horizontalHeaderItem(0)->text(), QStringLiteral("Tamanho"));
    EXPECT_EQ(window()->findChild<QLineEdit*>(QStringLiteral("EditSubject"))->text().toStdString(), "Aqui est\u00e3o algumas fotos!");
    saveScreenshot(*window(), QStringLiteral("email-window"), Language::Portuguese);
}

TEST_F(EmailWindow, SendingThroughTheServiceDeliversLogsAndReportsEachOutcome)
{
    auto exchanger = std::make_unique<SmtpPeer>(QStringLiteral("127.0.0.2"), m_smtpPort, QStringLiteral("accept"));
    ASSERT_TRUE(exchanger->ready());
    mainWindow().ui().TabSheetAll->findChild<QPushButton*>(QStringLiteral("BitBtn13"))->click();
    const int before = logRows();

    // Logged out: the login window asks, and closing it sends nothing.
    QTimer::singleShot(200, [] {
        if (QWidget* login = QApplication::activeModalWidget())
            login->close();
    });
    window()->findChild<QPushButton*>(QStringLiteral("ButtonSendByTelvaris"))->click();
    // No empty recipient row was added, which shows that the send stopped at the login step.
    EXPECT_EQ(recipients()->topLevelItemCount(), 0) << "nothing was attempted";
    EXPECT_TRUE(exchanger->received().isEmpty());

    // Logged in as the Internet page's user.
    mainWindow().ui().EditUserTelvaris->setText(QStringLiteral("ana"));
    m_running.program->serviceAccount().ShowLoggedIn();
    MessageAnswerer answerer;
    // No recipient: nothing is sent and an empty row waits for an address.
    window()->findChild<QPushButton*>(QStringLiteral("ButtonSendByTelvaris"))->click();
    // Sending with no recipients fails and leaves one empty row ready for an address. The test
    // deletes that row before adding real ones.
    EXPECT_FALSE(window()->send(true));
    ASSERT_EQ(recipients()->topLevelItemCount(), 1);
    delete recipients()->topLevelItem(0);

    addRecipient(QStringLiteral("joao"), QStringLiteral("Jo\u00e3o"));
    EXPECT_FALSE(window()->send(true)) << "an address without @ is put in edit mode";
    recipients()->topLevelItem(0)->setText(0, QStringLiteral("joao@far.example"));
    addRecipient(QStringLiteral("bea@far.example"), QString());
    // The sender: the logged-in user at the service's domain.
    window()->composer().subject = QStringLiteral("Teste");
    answerer.texts.clear();
    // One message reaches all recipients. The envelope lists the sender first, then the recipients
    // in list order.
    EXPECT_TRUE(window()->send(true));
    EXPECT_EQ(answerer.texts.value(0), QStringLiteral("Success: message was sent."));
    const auto received = exchanger->received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].envelope, (QStringList{QStringLiteral("ana@test.example"), QStringLiteral("joao@far.example"),
                                                 QStringLiteral("bea@far.example")}));
    EXPECT_EQ(received[0].message.count("Content-Type: image/jpg"), 3);
    // Six rows: three photos for each of two recipients.
    EXPECT_EQ(logRows() - before, 6);

    // No exchanger answers any more: the error, and no log rows.
    exchanger.reset();
    answerer.texts.clear();
    EXPECT_FALSE(window()->send(true));
    EXPECT_EQ(answerer.texts.value(0), QStringLiteral("ERROR: message was not sent."));
    // A failed delivery writes no log rows, so the count stays at the earlier six.
    EXPECT_EQ(logRows() - before, 6);
}

class EmailWindowOnAHomeServer : public EmailWindow {
protected:
    void SetUp() override
    {
        // A documentation-range address; SetUp writes it as service.web.
        m_webAddress = QStringLiteral("https://192.0.2.7:8443");
        EmailWindow::SetUp();
    }
};

// Offers the user's home and web pages in "Add a link" and puts the chosen one at the caret.
static QStringList offeredLinks(TFormPhotoManager& mainWindow, QWidget* emailWindow, QPlainTextEdit*& message)
{
    // Replaces the user's list of web pages with a single page, so the menu offers exactly the
    // home link and one page link.
    mainWindow.findChild<EmailOpeners*>()->setWebPages([] { return QStringList{QStringLiteral("Férias 2026")}; });
    mainWindow.ui().TabSheetAll->findChild<QPushButton*>(QStringLiteral("BitBtn13"))->click();
    message = emailWindow->findChild<QPlainTextEdit*>(QStringLiteral("MemoBodyEmail"));
    message->setPlainText(QStringLiteral("See: "));
    message->moveCursor(QTextCursor::End);
    QStringList offered;
    // Runs while the menu opened by the click below is up. It records every entry, then picks the
    // last one with Return, which inserts it at the caret after "See: ".
    QTimer::singleShot(200, [&offered] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (const QAction* action : menu->actions())
            offered.append(action->text());
        menu->setActiveAction(menu->actions().constLast());
        QTest::keyClick(menu, Qt::Key_Return);
    });
    emailWindow->findChild<QPushButton*>(QStringLiteral("BitBtn1"))->click();
    return offered;
}

TEST_F(EmailWindow, AddALinkOffersTheUsersHomeAndWebPagesAtTheCaret)
{
    mainWindow().ui().EditUserTelvaris->setText(QStringLiteral("Ana Maria"));
    m_running.program->serviceAccount().ShowLoggedIn();
    QPlainTextEdit* message = nullptr;
    const QStringList offered = offeredLinks(mainWindow(), window(), message);
    const QString home = QStringLiteral("http://") + PlainNameFromTitle(QStringLiteral("Ana Maria")) + QStringLiteral(".test.example");
    EXPECT_EQ(offered, (QStringList{home, QLatin1Char(' ') + home + QLatin1Char('/') + PlainNameFromTitle(QStringLiteral("Férias 2026"))}));
    EXPECT_EQ(message->toPlainText(), QStringLiteral("See: ") + offered.value(1));
}

TEST_F(EmailWindowOnAHomeServer, AddALinkPointsAtThePageWhereTheServiceServesIt)
{
    mainWindow().ui().EditUserTelvaris->setText(QStringLiteral("Ana Maria"));
    m_running.program->serviceAccount().ShowLoggedIn();
    QPlainTextEdit* message = nullptr;
    const QStringList offered = offeredLinks(mainWindow(), window(), message);
    const QString user = PlainNameFromTitle(QStringLiteral("Ana Maria"));
    ASSERT_EQ(offered.size(), 2);
    // With service.web set, the page link uses that address plus /pages/, the plain user name and
    // the plain page name, instead of the home link.
    EXPECT_EQ(offered[1], QStringLiteral(" https://192.0.2.7:8443/pages/") + user + QLatin1Char('/')
                              + PlainNameFromTitle(QStringLiteral("Férias 2026")));
    EXPECT_EQ(message->toPlainText(), QStringLiteral("See: ") + offered[1]);
}

TEST_F(EmailWindow, TheMailProgramGetsEverythingThroughXdgEmail)
{
    // A mail program of our own, registered for mailto: links, that writes down what it got.
    QTemporaryDir desktop;
    const QString recorder = desktop.filePath(QStringLiteral("record.sh"));
    QFile script(recorder);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The recorder writes each argument it receives on its own line in args.txt. A non-empty file
    // means it ran.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + desktop.filePath(QStringLiteral("args.txt")).toUtf8() + "\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(desktop.filePath(QStringLiteral("data/applications")));
    QDir().mkpath(desktop.filePath(QStringLiteral("config")));
    QFile entry(desktop.filePath(QStringLiteral("data/applications/testmail.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Test mail\nExec=" + recorder.toUtf8()
                + " %u\nMimeType=x-scheme-handler/mailto;\n");
    entry.close();
    QFile defaults(desktop.filePath(QStringLiteral("config/mimeapps.list")));
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write("[Default Applications]\nx-scheme-handler/mailto=testmail.desktop\n");
    defaults.close();
    // These variables point the XDG lookup at the temporary desktop entry and at mimeapps.list,
    // which makes it the default mailto handler.
    qputenv("XDG_DATA_HOME", desktop.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", desktop.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_DIRS", desktop.filePath(QStringLiteral("data")).toUtf8() + ":/usr/share");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("DISPLAY", ":0");

    mainWindow().ui().TabSheetAll->findChild<QPushButton*>(QStringLiteral("BitBtn13"))->click();
    addRecipient(QStringLiteral("joao@far.example"), QStringLiteral("Jo\u00e3o"));
    const int before = logRows();
    MessageAnswerer answerer;
    EXPECT_TRUE(window()->send(false)) << answerer.texts.join(QLatin1Char('\n')).toStdString();
    // xdg-open starts the mail program and does not wait for it.
    QFile args(desktop.filePath(QStringLiteral("args.txt")));
    // Waits up to 200 x 50 ms, ten seconds, for the recorder to write its file.
    for (int i = 0; i < 200 && args.size() == 0; ++i)
        QTest::qWait(50);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QString mailto = QString::fromUtf8(args.readAll());
    EXPECT_TRUE(mailto.startsWith(QStringLiteral("mailto:joao@far.example?subject=Here%20are%20some%20photos"))) << mailto.toStdString();
    // Each of the three photos is passed as an attach= parameter of the one mailto link.
    EXPECT_EQ(mailto.count(QStringLiteral("attach=")), 3);
    // Three rows: three photos for one recipient.
    EXPECT_EQ(logRows() - before, 3);
}

TEST_F(EmailWindow, TheAddressBookAddsOnlyAddressesNotListedYet)
{
    TFormPhotosEmail::Hooks hooks;
    // Returns an address that is already listed but in a different case, plus a new one. Only the
    // new one is expected to be added.
    hooks.addressBook = [] {
        return QList<MailRecipient>{{QStringLiteral("Joao@Far.example"), QStringLiteral("Jo\u00e3o")},
                                    {QStringLiteral("novo@far.example"), QStringLiteral("Novo")}};
    };
    const HomeFolder home(m_home.path());
    // A composer built directly with the hooks, separate from the main window's openers.
    TFormPhotosEmail composer(m_running.program->catalogue(), home, nullptr, hooks);
    composer.ShowEmailWindow({{QStringLiteral("joao@far.example"), QStringLiteral("Jo\u00e3o")}}, QStringLiteral("x"),
                             true, false, {}, QString());
    composer.findChild<QPushButton*>(QStringLiteral("Button6"))->click();
    auto* list = composer.findChild<QTreeWidget*>(QStringLiteral("ListViewToSendTo"));
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("joao@far.example"));
    // The listed address keeps its original spelling; the book's entry is appended after it.
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("novo@far.example"));
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("Novo"));
    composer.close();
}
