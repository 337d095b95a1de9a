// The real client (telvaris-cli and the client classes) against a real telvaris-service
// over TLS on loopback, with its reset mails going to an aiosmtpd relay.

#include "AccountOperations.h"
#include "CliRunner.h"
#include "ServiceClient.h"
#include "ServicePeers.h"

#include <httplib.h>

#include "table/SqliteDatabase.h"

#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace telvaris {
namespace {

using testing::Outcome;
using testing::ServiceProcess;
using testing::SmtpRelay;
using testing::TestCertificates;

class ServiceEndToEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = new QTemporaryDir;
        s_relay = new SmtpRelay;
        s_service = new ServiceProcess(s_folder->filePath(QStringLiteral("service")));
        s_setupError = s_relay->start() ? s_service->startWithTestCertificates({QStringLiteral("--smtp"), s_relay->url()})
                                        : QStringLiteral("aiosmtpd did not start");
    }
    static void TearDownTestSuite()
    {
        delete s_service;
        delete s_relay;
        delete s_folder;
    }
    void SetUp() override { ASSERT_TRUE(s_setupError.isEmpty()) << s_setupError.toStdString(); }

    static QString passwordFile(const QString& password)
    {
        static int count = 0;
        const QString path = s_folder->filePath(QStringLiteral("password%1").arg(++count));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(password.toUtf8() + "\n");
        return path;
    }
    static Outcome cli(const QString& command, const QString& user, const QString& password,
                       const QString& base = s_service->baseAddress())
    {
        return testing::cli({QStringLiteral("--home"), s_folder->filePath(QStringLiteral("home")), command,
                             QStringLiteral("--user"), user, QStringLiteral("--password-file"), passwordFile(password),
                             QStringLiteral("--service"), base, QStringLiteral("--ca-file"),
                             TestCertificates::shared().caFile});
    }
    static std::unique_ptr<ServiceClient> client()
    {
        return std::make_unique<ServiceClient>(QUrl(s_service->baseAddress() + QStringLiteral("/dllFunctionAsp.html")),
                                               TestCertificates::shared().caFile, s_folder->path());
    }
    static std::unique_ptr<httplib::SSLClient> webClient()
    {
        auto web = std::make_unique<httplib::SSLClient>("127.0.0.1", s_service->port());
        web->set_ca_cert_path(TestCertificates::shared().caFile.toLocal8Bit().constData());
        web->enable_server_certificate_verification(true);
        return web;
    }

    static inline QTemporaryDir* s_folder = nullptr;
    static inline SmtpRelay* s_relay = nullptr;
    static inline ServiceProcess* s_service = nullptr;
    static inline QString s_setupError;
};

// The steps run in order against one service, so later steps rely on earlier ones. "Family Member
// One" must be registered before the duplicate and login steps. The expected text is looked for on
// standard output when the step expects exit code 0, and on the error output otherwise.
TEST_F(ServiceEndToEndTest, CommandLineRegistersAndLogsIn)
{
    struct Step {
        const char* name;
        const char* command;
        QString user;
        QString password;
        int exitCode;
        QString said; // on the output when it succeeds, on the error output otherwise
    };
    // Names are compared after folding case and accents, so "family member one" and "Family Mémber
    // One" both clash with the first entry. " ab " is rejected as two characters, so the blanks
    // are trimmed before the length check. A 10-character name and a 9-character name get
    // different welcome texts. A wrong password and an unknown user get the same message.
    const Step steps[] = {
        {"name of 10 characters or more", "register", QStringLiteral("Family Member One"), QStringLiteral("p&ss = word"), 0,
         QStringLiteral("Success!  Welcome to the Telvaris community.")},
        {"name of 9 characters", "register", QStringLiteral("Nine Char"), QStringLiteral("pw9"), 0,
         QStringLiteral("Success!  Payment will be asked for later.")},
        {"name taken, in other case", "register", QStringLiteral("family member one"), QStringLiteral("x"), 1,
         QStringLiteral("That name is already taken. Choose another.")},
        {"name taken, but for accents", "register", QStringLiteral("Family M\u00e9mber One"), QStringLiteral("x"), 1,
         QStringLiteral("That name is already taken. Choose another.")},
        {"two letters with blanks", "register", QStringLiteral(" ab "), QStringLiteral("x"), 1,
         QStringLiteral("Username must have at least 3 characters.")},
        {"right password", "login", QStringLiteral("Family Member One"), QStringLiteral("p&ss = word"), 0,
         QStringLiteral("Family Member One")},
        {"wrong password", "login", QStringLiteral("Family Member One"), QStringLiteral("p&ss = worD"), 1,
         QStringLiteral("User name and password are not valid. Wait 20 seconds and try again.")},
        {"unknown user", "login", QStringLiteral("Nobody At All"), QStringLiteral("x"), 1,
         QStringLiteral("User name and password are not valid. Wait 20 seconds and try again.")},
    };
    // SCOPED_TRACE adds the step's name to any failure reported inside this pass of the loop.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Each call writes a fresh password file, so a step never reads the password of another
        // step.
        const Outcome outcome = cli(QLatin1String(step.command), step.user, step.password);
        EXPECT_EQ(outcome.exitCode, step.exitCode) << outcome.err.toStdString();
        EXPECT_TRUE((step.exitCode == 0 ? outcome.out : outcome.err).contains(step.said))
                << outcome.out.toStdString() << outcome.err.toStdString();
    }
}

// The account is registered through the command line, and the password is then changed through the
// client classes, so both paths are tested against the same account.
TEST_F(ServiceEndToEndTest, ChangePassword)
{
    ASSERT_EQ(cli(QStringLiteral("register"), QStringLiteral("Password Changer"), QStringLiteral("old one")).exitCode, 0);
    auto service = client();
    struct Case {
        const char* name;
        QString old, fresh, confirmation;
        bool changed;
        QString message;
    };
    // The order matters: the two refusals come before the real change. That keeps "old one" valid
    // for every request in the loop.
    const Case cases[] = {
        {"confirmation differs", QStringLiteral("old one"), QStringLiteral("new one"), QStringLiteral("new two"), false,
         QStringLiteral("The new password and its confirmation differ.")},
        {"old password wrong", QStringLiteral("not it"), QStringLiteral("new one"), QStringLiteral("new one"), false,
         QStringLiteral("The old password is not right.")},
        {"changed", QStringLiteral("old one"), QStringLiteral("new one"), QStringLiteral("new one"), true,
         QStringLiteral("SUCCESS: password changed.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument stays "old one" in every case. The case's own old password goes in
        // the third position, so only that value differs between the refused case and the accepted
        // case.
        const std::optional<ServiceReply> reply = service->request(ChangePasswordRequest(
                QStringLiteral("Password Changer"), QStringLiteral("old one"), c.old, c.fresh, c.confirmation));
        // An empty optional means the exchange itself failed, and lastError() holds the reason.
        // That is why this is an ASSERT: the answer cannot be read without a reply.
        ASSERT_TRUE(reply) << service->lastError().toStdString();
        const PasswordChangeAnswer answer = ReadPasswordChangeAnswer(reply->text());
        EXPECT_EQ(answer.changed, c.changed);
        EXPECT_EQ(answer.message, c.message);
    }
    // After the change, the old password must fail and the new one must succeed.
    EXPECT_EQ(cli(QStringLiteral("login"), QStringLiteral("Password Changer"), QStringLiteral("old one")).exitCode, 1);
    EXPECT_EQ(cli(QStringLiteral("login"), QStringLiteral("Password Changer"), QStringLiteral("new one")).exitCode, 0);
}

// Two accounts are added straight through the service's own command: one with a mail address and
// one without. The test then covers the three answers: no address, no account, and mail sent.
TEST_F(ServiceEndToEndTest, ForgottenPasswordMailsAOneTimeLink)
{
    ASSERT_EQ(s_service->addUser(QStringLiteral("Mail Owner"), passwordFile(QStringLiteral("forgotten")),
                                 QStringLiteral("owner@club.test")).exitCode, 0);
    ASSERT_EQ(s_service->addUser(QStringLiteral("Without Mail"), passwordFile(QStringLiteral("x"))).exitCode, 0);
    auto service = client();
    // The request is built from raw numbered fields: field 1 is the action and field 5 is the user
    // name. A failed exchange becomes a text that matches none of the expected answers, so it
    // shows as a plain mismatch.
    const auto ask = [&service](const QString& user) {
        const std::optional<ServiceReply> reply =
                service->request({{1, QStringLiteral("Send Password by Mail")}, {5, user}});
        return reply ? PasswordMailMessage(reply->text()).english : QStringLiteral("exchange failed");
    };
    EXPECT_EQ(ask(QStringLiteral("Without Mail")), QStringLiteral("The e-mail address was not found"));
    EXPECT_EQ(ask(QStringLiteral("No Such Account")), QStringLiteral("No password was found"));
    // Earlier tests in the suite may already have sent mail through the shared relay. The count
    // before this request lets the wait look for exactly one more message.
    const qsizetype before = s_relay->messages().size();
    // The user is asked for in lower case, so the account is found regardless of case.
    EXPECT_EQ(ask(QStringLiteral("mail owner")), QStringLiteral("The password was sent to you by e-mail."));

    const QStringList mails = s_relay->waitForMessages(before + 1);
    ASSERT_EQ(mails.size(), before + 1);
    QString mail;
    // The last stored message addressed to the owner is used. Other messages in the relay are
    // ignored.
    for (const QString& candidate : mails) {
        if (candidate.contains(QLatin1String("owner@club.test")))
            mail = candidate;
    }
    // Undo the quoted-printable soft breaks and '=' escapes around the link.
    mail.replace(QLatin1String("=\r\n"), QString()).replace(QLatin1String("=\n"), QString()).replace(QLatin1String("=3D"), QLatin1String("="));
    // The mail must carry a link, never the stored password "forgotten".
    EXPECT_FALSE(mail.contains(QLatin1String("forgotten")));
    // The token is taken as exactly 64 lowercase hex characters after the loopback reset address.
    const QRegularExpressionMatch link =
            QRegularExpression(QStringLiteral("https://127\\.0\\.0\\.1:\\d+/reset\\?token=([0-9a-f]{64})")).match(mail);
    ASSERT_TRUE(link.hasMatch()) << mail.toStdString();
    const std::string token = link.captured(1).toStdString();

    auto web = webClient();
    // Reset steps: the GET shows the form (200), the first POST sets the password (200), and the
    // same POST again is refused (404). This shows the token works only once.
    const auto form = web->Get(("/reset?token=" + token).c_str());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 200);
    // In form encoding '+' decodes to a space, so the new password is "chosen again". The login at
    // the end uses that password.
    const std::string post = "token=" + token + "&password=chosen+again&confirmation=chosen+again";
    const auto changed = web->Post("/reset", post, "application/x-www-form-urlencoded");
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->status, 200);
    const auto again = web->Post("/reset", post, "application/x-www-form-urlencoded");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 404);
    EXPECT_EQ(cli(QStringLiteral("login"), QStringLiteral("Mail Owner"), QStringLiteral("chosen again")).exitCode, 0);
}

// Each malformed body must be answered with an HTML error page, not a dropped connection. The 400
// cases are: a bad percent escape, a byte that is not valid UTF-8, an unknown action, and a
// 5000-character parameter. The 2 MiB body gets 413.
TEST_F(ServiceEndToEndTest, MalformedAndOversizedRequestsGetErrorPages)
{
    auto web = webClient();
    struct Case {
        const char* name;
        std::string body;
        int status;
    };
    const Case cases[] = {
        {"broken escape", "h1=LOGIN&h2=%G1", 400},
        {"not UTF-8", "h1=LOGIN&h2=%FF", 400},
        {"unknown action", "h1=NO+SUCH+THING", 400},
        {"parameter too long", "h1=LOGIN&h2=" + std::string(5000, 'a'), 400},
        {"body too large", "h1=LOGIN&h2=" + std::string(2 * 1024 * 1024, 'a'), 413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto response = web->Post("/dllFunctionAsp.html", c.body, "application/x-www-form-urlencoded");
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        EXPECT_NE(response->body.find("<BODY"), std::string::npos);
    }
    // The pages the program opens, in both languages.
    for (const char* path : {"/", "/exampleAllImages.html", "/exampleReceivingEmailWithPictures.html", "/clubs.html",
                             "/storagepricestable.html", "/tabeladeprecosarmazenagem.html",
                             "/outlookinstructions.html?h5=ann", "/instrucoesoutlook.html?h5=ann"}) {
        const auto page = web->Get(path);
        ASSERT_TRUE(page) << path;
        EXPECT_EQ(page->status, 200) << path;
    }
    // Only the Accept-Language header changes, and the page must then declare Portuguese.
    const auto portuguese = web->Get("/", {{"Accept-Language", "pt-PT,pt;q=0.9"}});
    ASSERT_TRUE(portuguese);
    EXPECT_NE(portuguese->body.find("lang=\"pt\""), std::string::npos);
}

// Clients that connect and then say nothing (no TLS handshake, or no request after it) hold
// a connection each; the others are still answered while they wait.
TEST_F(ServiceEndToEndTest, IdleConnectionsDoNotKeepOtherClientsWaiting)
{
    // The account is made first, so the final login can fail only because the service is busy.
    ASSERT_EQ(s_service->addUser(QStringLiteral("Busy Server"), passwordFile(QStringLiteral("pw"))).exitCode, 0);
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // The 24 plain TCP connections never begin a TLS handshake.
    for (int i = 0; i < 24; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, quint16(s_service->port()));
        ASSERT_TRUE(idle.back()->waitForConnected(5000));
    }
    std::vector<std::unique_ptr<httplib::SSLClient>> silent;
    // The 8 TLS clients finish one request each and keep their connections open. They stay silent
    // until the vector is destroyed at the end of the test.
    for (int i = 0; i < 8; ++i) {
        silent.push_back(webClient());
        silent.back()->set_keep_alive(true);
        const auto page = silent.back()->Get("/");
        ASSERT_TRUE(page);
    }
    // With all 32 connections held open, a new command-line login must still be answered.
    const Outcome outcome = cli(QStringLiteral("login"), QStringLiteral("Busy Server"), QStringLiteral("pw"));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
}

// Two accounts of an earlier version whose names fold to one mailbox: the service names them
// when it starts and opens that mailbox to neither until the administrator binds it.
TEST_F(ServiceEndToEndTest, AMailboxSharedByEarlierAccountsIsHeldUntilBound)
{
    // The data folder is built by hand as the earlier version left it. It has a maildir
    // "jose_silva" with the usual new/cur/tmp folders and one message in new.
    const QString data = s_folder->filePath(QStringLiteral("earlier"));
    const QString jose = QStringLiteral("Jos\u00e9 Silva");
    const QDir mailbox(data + QStringLiteral("/maildirs/jose_silva"));
    for (const char* folder : {"new", "cur", "tmp"})
        ASSERT_TRUE(mailbox.mkpath(QLatin1String(folder)));
    QFile mail(mailbox.filePath(QStringLiteral("new/1.a.host")));
    ASSERT_TRUE(mail.open(QIODevice::WriteOnly));
    mail.write("From: Phone <phone@example.org>\r\nSubject: for Jose\r\nDate: Sun, 13 Dec 2026 10:00:00 +0000\r\n\r\nHi\r\n");
    mail.close();
    {
        Result<SqliteDatabase> old =
                SqliteDatabase::open(data + QStringLiteral("/accounts.sqlite"), SqliteDatabase::Access::ReadWriteCreate);
        ASSERT_TRUE(old);
        ASSERT_TRUE(old->execute(QStringLiteral(
                "CREATE TABLE accounts(key TEXT PRIMARY KEY, name TEXT NOT NULL, hash TEXT NOT NULL,"
                " email TEXT NOT NULL DEFAULT '', created INTEGER NOT NULL DEFAULT (strftime('%s','now')));")));
        ASSERT_TRUE(old->execute(QStringLiteral("CREATE TABLE resets(digest TEXT PRIMARY KEY, key TEXT NOT NULL, expires INTEGER NOT NULL);")));
    }
    // The password "pw" as the service hashes it.
    ServiceProcess scratch(s_folder->filePath(QStringLiteral("scratch")));
    ASSERT_EQ(scratch.addUser(QStringLiteral("Hash Maker"), passwordFile(QStringLiteral("pw"))).exitCode, 0);
    Result<SqliteDatabase> made = SqliteDatabase::open(s_folder->filePath(QStringLiteral("scratch/accounts.sqlite")),
                                                       SqliteDatabase::Access::ReadOnly);
    ASSERT_TRUE(made);
    Result<SqliteStatement> hashOf = made->prepare(QStringLiteral("SELECT hash FROM accounts"));
    ASSERT_TRUE(hashOf && hashOf->step() == SqliteStep::Row);
    const QString hash = hashOf->text(0);
    // The accounts as the earlier version added them, one beside the other.
    const auto addEarlier = [&](const QString& name) {
        Result<SqliteDatabase> old =
                SqliteDatabase::open(data + QStringLiteral("/accounts.sqlite"), SqliteDatabase::Access::ReadWrite);
        ASSERT_TRUE(old);
        Result<SqliteStatement> insert = old->prepare(QStringLiteral("INSERT INTO accounts(key, name, hash) VALUES (?1, ?2, ?3)"));
        ASSERT_TRUE(insert);
        insert->bindText(1, name.toLower().replace(u' ', u'_'));
        insert->bindText(2, name);
        insert->bindText(3, hash);
        ASSERT_TRUE(insert->execute());
    };
    addEarlier(jose);
    addEarlier(QStringLiteral("Jose Silva"));
    // The accounts command with --collisions must name the shared mailbox and both account names.
    // The second name appears in quotes.
    const Outcome listed = testing::run(testing::binary("telvaris-service"),
                                        {QStringLiteral("--data"), data, QStringLiteral("accounts"), QStringLiteral("--collisions")});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    for (const QString& said : {QStringLiteral("jose_silva"), jose, QStringLiteral("\"Jose Silva\"")})
        EXPECT_TRUE(listed.out.contains(said)) << listed.out.toStdString();

    ServiceProcess earlier(data);
    // Every call uses a new HTTPS client that trusts the test CA. It asks for the "Arrived" list
    // with the password "pw". A failed exchange is returned as status 0 with an empty body.
    const auto listMail = [&earlier](const QString& user) {
        httplib::SSLClient web("127.0.0.1", earlier.port());
        web.set_ca_cert_path(TestCertificates::shared().caFile.toLocal8Bit().constData());
        web.enable_server_certificate_verification(true);
        const QByteArray form = "h1=FETCH+LIST+OF+OBJECTS&h2=" + QUrl::toPercentEncoding(user)
                                + "&h3=pw&h4=HTML&h5=MailSMTP&h6=Arrived";
        const auto reply = web.Post("/dllFunctionAsp.html", form.toStdString(), "application/x-www-form-urlencoded");
        return reply ? std::make_pair(reply->status, reply->body) : std::make_pair(0, std::string());
    };
    // An empty string means the service started. Its start-up output must name the contested
    // mailbox, and both accounts are refused with 409.
    ASSERT_EQ(earlier.startWithTestCertificates(), QString());
    EXPECT_TRUE(earlier.output().contains(QStringLiteral("jose_silva"))) << earlier.output().toStdString();
    EXPECT_EQ(listMail(jose).first, 409);
    EXPECT_EQ(listMail(QStringLiteral("Jose Silva")).first, 409);
    earlier.stop();

    // The service is stopped before --bind, so the accounts command works on the data folder while
    // no service is running on it.
    const Outcome bound = testing::run(testing::binary("telvaris-service"),
                                       {QStringLiteral("--data"), data, QStringLiteral("accounts"), QStringLiteral("--bind"), jose});
    EXPECT_EQ(bound.exitCode, 0) << bound.err.toStdString();
    ASSERT_EQ(earlier.startWithTestCertificates(), QString());
    EXPECT_FALSE(earlier.output().contains(QStringLiteral("jose_silva"))) << earlier.output().toStdString();
    const auto own = listMail(jose);
    EXPECT_EQ(own.first, 200);
    EXPECT_NE(own.second.find("phone@example.org"), std::string::npos) << own.second;
    EXPECT_EQ(listMail(QStringLiteral("Jose Silva")).first, 409);
}

// The stranger service presents a certificate from a CA the client does not trust. The account
// exists there, so the login can fail only because of the TLS check, and the failure is reported
// as a connection failure.
TEST_F(ServiceEndToEndTest, AServiceWithACertificateOfAnotherCaIsRefused)
{
    const TestCertificates& certificates = TestCertificates::shared();
    ServiceProcess stranger(s_folder->filePath(QStringLiteral("stranger")));
    ASSERT_TRUE(stranger.start(certificates.strangerCert, certificates.strangerKey)) << stranger.error().toStdString();
    ASSERT_EQ(stranger.addUser(QStringLiteral("Family Member One"), passwordFile(QStringLiteral("pw"))).exitCode, 0);
    const Outcome outcome = cli(QStringLiteral("login"), QStringLiteral("Family Member One"), QStringLiteral("pw"),
                                stranger.baseAddress());
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.err.contains(QLatin1String("Connection to Telvaris server failed.  Check your internet connection.")))
            << outcome.err.toStdString();
}

} // namespace
} // namespace telvaris
