// The IMAP password: in a real desktop secret store (gnome-keyring on a private session
// bus) when one runs, otherwise asked once per run; never written into the home folder.

#include "../cli/CliRunner.h"
#include "Catalogue.h"
#include "ImapPeer.h"
#include "Importer.h"
#include "MailImport.h"
#include "MailSettings.h"
#include "MailTestSupport.h"
#include "SecretPasswords.h"
#include "SecretServicePeer.h"
#include "SettingsFile.h"

#include <QDirIterator>
#include <QTemporaryDir>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// Checks where the IMAP password comes from and where it is kept: SecretPasswords stores and looks
// it up by user, server and port, an import asks for it through a callback when the stored one is
// refused, and the telvaris-cli command asks once per run. A DovecotPeer mail server, a
// SecretServicePeer and the fixture messages are started once for the whole suite and shared by
// every test. Each test takes a fresh server user in SetUp and appends the fixture messages to
// that user's mailbox, so entries in the shared secret store and import counts do not carry over
// between tests. The last test runs the real command in a child process and then searches every
// file in its home folder for the password.
class MailPasswordTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_temp = new QTemporaryDir;
        s_fixtures = new MailFixtures(makeMailFixtures(s_temp->filePath(QStringLiteral("mail"))));
        s_dovecot = new DovecotPeer;
        s_secrets = new SecretServicePeer;
        // Entered once, before any test calls SecretPasswords.
        s_secrets->enterEnvironment();
    }
    static void TearDownTestSuite()
    {
        // Released in the reverse order of creation.
        delete s_secrets;
        delete s_dovecot;
        delete s_fixtures;
        delete s_temp;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_dovecot->started()) << s_dovecot->log().toStdString();
        ASSERT_TRUE(s_secrets->started());
        // Checked before the increment, so users 1 to DovecotPeer::Users are handed out, one per
        // test, and the suite fails rather than reuse one.
        ASSERT_LT(s_nextUser, DovecotPeer::Users);
        m_user = DovecotPeer::user(++s_nextUser);
        ASSERT_TRUE(s_dovecot->append(m_user, maildirMessageFiles(*s_fixtures)));
    }

    MailSourceSettings source() const
    {
        MailSourceSettings settings;
        settings.kind = MailSourceSettings::Kind::Imap;
        settings.imapHost = QStringLiteral("127.0.0.1");
        settings.imapPort = s_dovecot->port();
        settings.imapUser = m_user;
        settings.imapCaFile = s_dovecot->caFile();
        return settings;
    }

    QString m_user;
    static QTemporaryDir* s_temp;
    static MailFixtures* s_fixtures;
    static DovecotPeer* s_dovecot;
    static SecretServicePeer* s_secrets;
    static int s_nextUser;
};

QTemporaryDir* MailPasswordTest::s_temp = nullptr;
MailFixtures* MailPasswordTest::s_fixtures = nullptr;
DovecotPeer* MailPasswordTest::s_dovecot = nullptr;
SecretServicePeer* MailPasswordTest::s_secrets = nullptr;
int MailPasswordTest::s_nextUser = 0;

TEST_F(MailPasswordTest, TheSecretStoreFilesAPasswordByUserServerAndPort)
{
    const int port = s_dovecot->port();
    EXPECT_EQ(SecretPasswords::lookup(m_user, QStringLiteral("127.0.0.1"), port).kind, SecretLookup::Kind::None);
    ASSERT_TRUE(SecretPasswords::store(m_user, QStringLiteral("127.0.0.1"), port, QStringLiteral("first")));
    ASSERT_TRUE(SecretPasswords::store(m_user, QStringLiteral("127.0.0.1"), port, QStringLiteral("sécond \"one\"")));
    struct Case {
        const char* what;
        QString user;
        QString server;
        int port;
        SecretLookup::Kind kind;
        QString password;
    } cases[] = {
        {"the same account, stored twice: the last", m_user, QStringLiteral("127.0.0.1"), port, SecretLookup::Kind::Found,
         QStringLiteral("sécond \"one\"")},
        {"another port", m_user, QStringLiteral("127.0.0.1"), port + 1, SecretLookup::Kind::None, QString()},
        {"another server", m_user, QStringLiteral("localhost"), port, SecretLookup::Kind::None, QString()},
        {"another user", m_user + u'x', QStringLiteral("127.0.0.1"), port, SecretLookup::Kind::None, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SecretLookup found = SecretPasswords::lookup(c.user, c.server, c.port);
        EXPECT_EQ(found.kind, c.kind);
        EXPECT_EQ(found.password, c.password);
    }
}

// A password the server refused is replaced by the one the user types, once accepted; the
// next run takes it from the store without asking.
TEST_F(MailPasswordTest, ARefusedStoredPasswordIsAskedForAndReplaced)
{
    // A wrong password already sits in the store, so the first login fails and the callback must
    // be called.
    ASSERT_TRUE(SecretPasswords::store(m_user, QStringLiteral("127.0.0.1"), s_dovecot->port(), QStringLiteral("outdated")));
    ScratchCatalogue scratch;
    Importer& importer = *scratch.importer;

    int asked = 0;
    {
        // The callback counts how often it is called and answers with the server's real password.
        auto store = createMailStore(source(), [&](const QString&, const QString&) {
            ++asked;
            return DovecotPeer::password();
        });
        RecordingView view;
        QString last;
        MailImport(importer, *store, &view).ReadMailPictures(last);
        EXPECT_TRUE(view.messages.isEmpty()) << view.messages.join(u'\n').toStdString();
        EXPECT_EQ(asked, 1);
        // All four fixture messages are imported after a single ask.
        EXPECT_EQ(importer.counters(), (ImportCounters{4, 0, 0}));
    }
    const SecretLookup stored = SecretPasswords::lookup(m_user, QStringLiteral("127.0.0.1"), s_dovecot->port());
    // The accepted password has replaced the outdated one in the store.
    EXPECT_EQ(stored.password, DovecotPeer::password());

    // This callback answers with nothing, so any call to it would both be counted and fail the
    // login.
    auto nextRun = createMailStore(source(), [&](const QString&, const QString&) {
        ++asked;
        return QString();
    });
    QString last;
    MailImport(importer, *nextRun).ReadMailPictures(last);
    EXPECT_EQ(asked, 1);
    // No new ask: the stored password was used, and the same importer's counters go from {4, 0, 0}
    // to {4, 4, 0} as it meets the four messages again.
    EXPECT_EQ(importer.counters(), (ImportCounters{4, 4, 0}));
}

Outcome importMail(const QStringList& arguments, const QByteArray& input, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(binary("telvaris-cli"), arguments);
    // Standard input is written and then closed, so a prompt that reads it sees end of input
    // rather than waiting.
    process.write(input);
    process.closeWriteChannel();
    // After 60 seconds the process is killed, and a crashed or killed process is reported with
    // exit code -1.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Every byte the program left in its home folder.
QByteArray everythingIn(const QString& folder)
{
    QByteArray all;
    // Hidden files and subfolders are included, and a file that cannot be opened adds nothing.
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

TEST_F(MailPasswordTest, TheCommandLineAsksOncePerRunAndKeepsThePasswordOnlyInTheSecretStore)
{
    QProcessEnvironment noSecrets = QProcessEnvironment::systemEnvironment();
    // The session bus address points at a socket path in the temporary folder that nothing
    // creates, so no secret store can be reached, and DISPLAY is removed as well.
    noSecrets.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + s_temp->filePath(QStringLiteral("no-bus")));
    noSecrets.remove(QStringLiteral("DISPLAY"));
    const QByteArray typed = DovecotPeer::password().toUtf8() + '\n';
    const QString summary = QStringLiteral("Imported %1 photo(s) in 640x640 or smaller format (originals remain on disk).");

    struct Step {
        const char* what;
        bool secretStore;
        QByteArray input;
        QStringList extra;
        int exitCode;
        QString lastLine;
    } steps[] = {
        {"no secret store: the typed password", false, typed, {}, 0, summary.arg(4)},
        {"no secret store: nothing typed", false, {}, {QStringLiteral("--from-start")}, 1, summary.arg(0)},
        {"a secret store: the typed password, then kept", true, typed, {QStringLiteral("--from-start")}, 0,
         summary.arg(0) + QStringLiteral(" 4 already present.")},
        {"a secret store: nothing typed, the kept password", true, {}, {QStringLiteral("--from-start")}, 0,
         summary.arg(0) + QStringLiteral(" 4 already present.")},
    };
    QTemporaryDir homes;
    const QString home = homes.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    QString error;
    // Each run gets a settings file in the home folder, so everythingIn also searches the
    // settings.
    ASSERT_TRUE(writeSettingsFile(home + QStringLiteral("/TelvarisPhoto.ini"), defaultSettings(home), &error));
    const QStringList command{QStringLiteral("--home"), home, QStringLiteral("import-mail"), QStringLiteral("--imap"),
                              QStringLiteral("127.0.0.1:%1").arg(s_dovecot->port()), QStringLiteral("--user"), m_user,
                              QStringLiteral("--ca-file"), s_dovecot->caFile()};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const Outcome outcome = importMail(command + step.extra, step.input, step.secretStore ? s_secrets->environment() : noSecrets);
        EXPECT_EQ(outcome.exitCode, step.exitCode) << outcome.err.toStdString();
        // Only the last line of standard output, the summary, is compared.
        EXPECT_EQ(outcome.out.trimmed().section(u'\n', -1), step.lastLine);
        // Asked once, whatever the run needed.
        EXPECT_EQ(outcome.err.count(QStringLiteral("Password of ") + m_user + QStringLiteral("@127.0.0.1")), step.input.isEmpty() && step.secretStore ? 0 : 1)
            << outcome.err.toStdString();
    }
    // No file the program left in its home folder contains the password bytes.
    EXPECT_FALSE(everythingIn(home).contains(DovecotPeer::password().toUtf8()));
    EXPECT_EQ(SecretPasswords::lookup(m_user, QStringLiteral("127.0.0.1"), s_dovecot->port()).password, DovecotPeer::password());
}

} // namespace
