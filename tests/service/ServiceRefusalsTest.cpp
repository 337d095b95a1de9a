// What the user is told when the service refuses a request: the service's own reason, once
// per listing or export, in the command line and through the client alike; and a password
// that would travel over plain http is not sent. The service is a stand-in on loopback that
// refuses as telvaris-service does (a 4xx status and a page with the reason).

#include "CliRunner.h"
#include "ServiceClient.h"
#include "ServicePeers.h"
#include "StandInService.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace telvaris {
namespace {

using testing::Outcome;
using testing::requestParameter;
using testing::serviceListReply;
using testing::TestCertificates;
using testing::TlsTestServer;

// The prefix the client puts before the service's own reason. The tests compare whole messages
// against it, so the wording must match the client's exactly.
const char Refused[] = "The Telvaris service refused the request: ";
// Part of the message for a broken exchange. A refusal must never show it, so the tests check that
// it is absent after a 4xx reply.
const char ConnectionFailed[] = "Check your internet connection";
const std::string AlbumId = "11111111-2222-3333-4444-555555555555";

// The refusal page of telvaris-service: the reason on the line after <BODY, escaped.
std::string refusalPage(const std::string& escapedReason)
{
    // The reason sits alone on the line after the <BODY> tag. The caller must escape it already,
    // because it is placed into the HTML exactly as given.
    return "<HTML><HEAD><META charset=\"utf-8\"><TITLE>Telvaris</TITLE></HEAD><BODY>\r\n" + escapedReason
           + "<BR>\r\n</BODY></HTML>\r\n";
}

// One canned refusal: the HTTP status to answer with and the reason text that goes into the
// refusal page.
struct Refusal {
    int status = 0;
    std::string page; // the reason, as the page escapes it
};

// Stands in for the service. It answers by action, records every action it sees, and refuses
// whichever actions the test has registered.
class ServiceRefusalsTest : public testing::StandInServiceTest {
protected:
    void answer(const httplib::Request& request, httplib::Response& response) override
    {
        // answer() reads and writes the same maps that refuse() and takeActions() change from the
        // test side, so each of them takes m_mutex.
        std::lock_guard lock(m_mutex);
        // requestParameter reads the action from parameter h1. Every action is logged before
        // deciding, refused ones included.
        const std::string action = requestParameter(request, "h1");
        m_actions.push_back(action);
        // This is a starts-with test. Any action beginning with "NEW DATA" is looked up under the
        // key "NEW DATA", so one refuse("NEW DATA", …) catches every variant, e.g. "NEW DATA 7"
        // uses the key "NEW DATA".
        const auto refusal = m_refusals.find(action.rfind("NEW DATA", 0) == 0 ? std::string("NEW DATA") : action);
        // A registered refusal wins over the normal answers below, so refusing "GET FOLDERS LIST"
        // hides the album listing.
        if (refusal != m_refusals.end()) {
            response.status = refusal->second.status;
            response.set_content(refusalPage(refusal->second.page), "text/html; charset=utf-8");
        } else if (action == "GET FOLDERS LIST") {
            // One folder whose id is AlbumId written twice. Its title "Trip (images)" is what lets
            // the tests address the album as "Trip".
            response.set_content(serviceListReply({{"FOLDER  " + AlbumId + AlbumId, "Trip (images)"}}), "text/html");
        } else if (action == "FETCH LIST OF OBJECTS") {
            std::vector<std::pair<std::string, std::string>> entries;
            // Three entries with ids ending in 1, 2 and 3, named photo1.jpg to photo3.jpg. The
            // import test's "Requests that failed: 3" counts these.
            for (int i = 1; i <= 3; ++i)
                entries.push_back({"IMG     bbbbbbbb-0000-0000-0000-00000000000" + std::to_string(i)
                                           + "AAAAAAAA-0000-0000-0000-00000000000" + std::to_string(i),
                                   "photo" + std::to_string(i) + ".jpg"});
            response.set_content(serviceListReply(entries), "text/html");
        } else {
            // Any other action gets an empty page with no reason and no listing.
            response.set_content("<HTML><BODY>\r\n</BODY></HTML>", "text/html");
        }
    }

    void refuse(const std::string& action, Refusal refusal)
    {
        std::lock_guard lock(m_mutex);
        // A second call for the same action replaces the earlier refusal. Refusals stay in place
        // until m_refusals is cleared.
        m_refusals[action] = std::move(refusal);
    }
    std::vector<std::string> takeActions()
    {
        std::lock_guard lock(m_mutex);
        // Returns the log and leaves it empty, so each call sees only the actions since the
        // previous call.
        return std::exchange(m_actions, {});
    }

    // A home whose extra settings name `base` (the stand-in by default) and trust the test CA.
    QString home(const QString& name, const QString& base = QString(), const QString& more = QString())
    {
        // Each name gets its own folder under m_folder, so cases with different settings do not
        // share a home.
        const QString path = m_folder.filePath(name);
        QDir().mkpath(path);
        QFile extra(QDir(path).filePath(QStringLiteral("TelvarisExtra.ini")));
        // If the file cannot be opened, nothing is written. `more` is appended verbatim after the
        // two fixed lines, so callers pass whole lines ending in a newline, e.g.
        // "service.allowHttp=yes\n".
        if (extra.open(QIODevice::WriteOnly))
            extra.write(QStringLiteral("service.base=%1\nservice.caFile=%2\n%3")
                                .arg(base.isEmpty() ? m_server->url("") : base, TestCertificates::shared().caFile, more)
                                .toUtf8());
        return path;
    }
    QString passwordFile()
    {
        // Every call rewrites the same file with "Ann secret". The plain-http test expects exactly
        // that text to arrive.
        const QString path = m_folder.filePath(QStringLiteral("password"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("Ann secret\n");
        return path;
    }
    Outcome service(const QString& homePath, const QStringList& arguments)
    {
        // The order is --home, then "service", then the caller's arguments, then the fixed user
        // and password file. Every call therefore logs in as "Ann Lee".
        return testing::cli(QStringList{QStringLiteral("--home"), homePath, QStringLiteral("service")} + arguments
                            + QStringList{QStringLiteral("--user"), QStringLiteral("Ann Lee"), QStringLiteral("--password-file"),
                                          passwordFile()});
    }

    QTemporaryDir m_folder;
    // Guards m_refusals and m_actions, which are shared between answer() and the test body.
    std::mutex m_mutex;
    std::map<std::string, Refusal> m_refusals;
    std::vector<std::string> m_actions;
};

// Every refusal telvaris-service gives, as it words them.
const struct {
    int status;
    // The reason as placed in the page, possibly with HTML entities.
    const char* page;
    // What the user should be shown. In the last entry the &quot;, &lt; and &amp; entities come
    // back as ", < and &.
    const char* shown;
} Refusals[] = {
    {400, "FAILED: that album name cannot be used.", "FAILED: that album name cannot be used."},
    {403, "Login failed", "Login failed"},
    {404, "FAILED: there is no such album.", "FAILED: there is no such album."},
    {409, "FAILED: another account has the home page of this name.", "FAILED: another account has the home page of this name."},
    {413, "FAILED: the album is full.", "FAILED: the album is full."},
    {415, "FAILED: the file is not a JPEG picture.", "FAILED: the file is not a JPEG picture."},
    {400, "FAILED: the name &quot;a&lt;b&amp;c&quot; cannot be used.", "FAILED: the name \"a<b&c\" cannot be used."},
};

// For every refusal, exactly one message is shown, made of the Refused prefix and the unescaped
// reason. lastRefusal() holds the reason alone.
TEST_F(ServiceRefusalsTest, TheClientShowsTheServicesReason)
{
    QStringList shown;
    ServiceClient client(QUrl(m_server->url()), TestCertificates::shared().caFile, m_folder.path(),
                         {{}, [&shown](const QString& message) { shown << message; }});
    for (const auto& refusal : Refusals) {
        SCOPED_TRACE(refusal.page);
        refuse("ASK", {refusal.status, refusal.page});
        shown.clear();
        // Key 1 carries the action that answer() matches, so "ASK" meets the refusal registered
        // just above.
        EXPECT_FALSE(client.request({{1, QStringLiteral("ASK")}, {2, QStringLiteral("Ann Lee")}, {3, QStringLiteral("secret")}}));
        EXPECT_EQ(shown, QStringList{QString::fromLatin1(Refused) + QString::fromUtf8(refusal.shown)});
        EXPECT_EQ(client.lastRefusal(), QString::fromUtf8(refusal.shown));
    }
    // A refusal without a reason still says it was one; a broken exchange is still a broken exchange.
    refuse("ASK", {403, ""});
    shown.clear();
    EXPECT_FALSE(client.request({{1, QStringLiteral("ASK")}}));
    // An empty page under a 4xx status still yields a refusal message, with the status number
    // appended in place of a reason.
    EXPECT_EQ(shown, QStringList{QStringLiteral("The Telvaris service refused the request. (HTTP 403)")});
    refuse("ASK", {500, "Internal error"});
    shown.clear();
    EXPECT_FALSE(client.request({{1, QStringLiteral("ASK")}}));
    ASSERT_EQ(shown.size(), 1);
    // A 500 is not treated as a refusal. It gives the connection message instead.
    EXPECT_TRUE(shown.first().contains(QLatin1String(ConnectionFailed)));
    // A page of a thousand lines is not a message box of a thousand lines.
    refuse("ASK", {400, std::string(100000, 'x') + "\r\n<script>alert(1)</script>"});
    shown.clear();
    EXPECT_FALSE(client.request({{1, QStringLiteral("ASK")}}));
    ASSERT_EQ(shown.size(), 1);
    // A 100000-character reason followed by markup must come out as one message of fewer than 400
    // characters.
    EXPECT_LT(shown.first().size(), 400);
}

// Each refusal of the album listing ends the command with exit code 1. The reason is shown, and
// the connection hint is not.
TEST_F(ServiceRefusalsTest, TheCommandLineSaysWhyOncePerListingOrExport)
{
    const QString path = home(QStringLiteral("cli"));
    for (const auto& refusal : Refusals) {
        SCOPED_TRACE(refusal.page);
        refuse("GET FOLDERS LIST", {refusal.status, refusal.page});
        const Outcome listed = service(path, {QStringLiteral("albums")});
        EXPECT_EQ(listed.exitCode, 1);
        EXPECT_TRUE(listed.err.contains(QString::fromLatin1(Refused) + QString::fromUtf8(refusal.shown))) << listed.err.toStdString();
        EXPECT_FALSE(listed.err.contains(QLatin1String(ConnectionFailed))) << listed.err.toStdString();
    }
    {
        // There is no helper to drop a refusal, so the map is cleared directly under the same lock
        // answer() uses.
        std::lock_guard lock(m_mutex);
        m_refusals.clear();
    }

    // Every picture of the album refused: one message for the listing, with the count.
    refuse("ReturnUIDasFile", {404, "There is no such photo."});
    const Outcome imported = service(path, {QStringLiteral("import"), QStringLiteral("Trip")});
    EXPECT_EQ(imported.err.count(QStringLiteral("There is no such photo.")), 1) << imported.err.toStdString();
    EXPECT_TRUE(imported.err.contains(QStringLiteral("Requests that failed: 3"))) << imported.err.toStdString();

    // The album is full: the export stops and says so, once.
    const QString photos = m_folder.filePath(QStringLiteral("photos"));
    QDir().mkpath(photos);
    // Three 200×150 JPEGs with hues 0, 60 and 120. They are imported locally first so the export
    // has pictures to send.
    for (int i = 0; i < 3; ++i) {
        QImage picture(200, 150, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 60, 200, 200));
        picture.save(QDir(photos).filePath(QStringLiteral("local%1.jpg").arg(i)), "JPG");
    }
    ASSERT_EQ(testing::cli({QStringLiteral("--home"), path, QStringLiteral("import"), photos}).exitCode, 0);
    // Matches every action starting with "NEW DATA", through the prefix rule in answer().
    refuse("NEW DATA", {413, "FAILED: the album is full."});
    const Outcome exported = service(path, {QStringLiteral("export"), QStringLiteral("Trip")});
    EXPECT_EQ(exported.exitCode, 1);
    EXPECT_EQ(exported.err.count(QStringLiteral("FAILED: the album is full.")), 1) << exported.err.toStdString();
    EXPECT_FALSE(exported.err.contains(QLatin1String(ConnectionFailed))) << exported.err.toStdString();
}

TEST_F(ServiceRefusalsTest, NoPasswordGoesOverPlainHttpUnlessAllowed)
{
    // A plain http stand-in that records what reaches it.
    httplib::Server plain;
    std::mutex mutex;
    std::vector<std::string> passwords;
    plain.Post("/dllFunctionAsp.html", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        // Records the h3 value, or an empty string when it is missing. This way a request without
        // that parameter still shows up as one entry.
        passwords.push_back(request.has_param("h3") ? request.get_param_value("h3") : std::string());
        response.set_content(serviceListReply({{"FOLDER  " + AlbumId + AlbumId, "Trip (images)"}}), "text/html");
    });
    // The ASSERT stops the test if no loopback port could be bound.
    const int port = plain.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    // listen_after_bind blocks, so it runs on its own thread until plain.stop().
    std::thread serving([&plain] { plain.listen_after_bind(); });
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(port);

    struct Case {
        const char* name;
        QString more;
        int exitCode;
        std::vector<std::string> arrived;
    };
    // Unless allowHttp is exactly "yes", nothing may reach the server and the command exits 1.
    // With "yes", the listing sends two requests, each carrying "Ann secret".
    const Case cases[] = {
        {"not-allowed", QString(), 1, {}},
        {"setting-not-yes", QStringLiteral("service.allowHttp=no\n"), 1, {}},
        {"allowed-explicitly", QStringLiteral("service.allowHttp=yes\n"), 0, {"Ann secret", "Ann secret"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(mutex);
            passwords.clear();
        }
        // The home points service.base at the plain http address and adds the case's extra setting
        // line.
        const Outcome listed = service(home(QString::fromLatin1(c.name), address, c.more), {QStringLiteral("albums")});
        EXPECT_EQ(listed.exitCode, c.exitCode) << listed.err.toStdString();
        std::lock_guard lock(mutex);
        EXPECT_EQ(passwords, c.arrived);
        if (c.exitCode != 0) {
            // The refusal message must name the exact setting that would allow plain http.
            EXPECT_TRUE(listed.err.contains(QStringLiteral("service.allowHttp=yes"))) << listed.err.toStdString();
        }
    }

    // A request without a password still goes (the name check of a new account).
    {
        std::lock_guard lock(mutex);
        passwords.clear();
    }
    QStringList shown;
    // A client built directly with a plain http URL and no CA file, to show what it sends on its
    // own.
    ServiceClient client(QUrl(address + QStringLiteral("/dllFunctionAsp.html")), QString(), m_folder.path(),
                         {{}, [&shown](const QString& message) { shown << message; }});
    // Has no key 3, so it is sent and succeeds.
    EXPECT_TRUE(client.request({{1, QStringLiteral("Exists Telvaris")}, {5, QStringLiteral("Ann Lee")}}));
    // Carries a password over http, so it is stopped with a single message.
    EXPECT_FALSE(client.request({{1, QStringLiteral("LOGIN")}, {2, QStringLiteral("Ann Lee")}, {3, QStringLiteral("secret")}}));
    EXPECT_EQ(shown.size(), 1);
    // stop() ends listen_after_bind so that join() returns.
    plain.stop();
    serving.join();
    std::lock_guard lock(mutex);
    // Only the passwordless request reached the server, recorded as an empty string.
    EXPECT_EQ(passwords, std::vector<std::string>{""});
}

} // namespace
} // namespace telvaris
