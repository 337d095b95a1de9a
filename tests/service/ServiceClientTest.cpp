// The request routines against a small HTTPS server in the test: what goes on the wire,
// what comes back, and every way an exchange fails.

#include "ServiceClient.h"
#include "StandInService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace telvaris {
namespace {

using namespace std::chrono_literals;
using testing::TestCertificates;
using testing::TlsTestServer;

// What the server saw of the last request.
struct Seen {
    // The raw body, kept so that the test can check the order of the names as they were sent.
    std::string body;
    std::string contentType;
    std::string accept;
    std::string cookie;
    std::vector<std::pair<std::string, std::string>> params;
    // Multipart parts keyed by name; if a name is repeated, only the last part is kept.
    std::map<std::string, httplib::MultipartFormData> parts;
};

class ServiceClientTest : public testing::StandInServiceTest {
protected:
    void answer(const httplib::Request& request, httplib::Response& response) override
    {
        // The action slot h1 arrives as a form parameter in URL-encoded posts and as a multipart
        // part in uploads, so both places are checked.
        std::string action;
        {
            // The lock covers only the recording, so the SLEEP action below does not keep seen()
            // waiting for 1500 ms.
            std::lock_guard lock(m_mutex);
            m_seen = Seen();
            m_seen.body = request.body;
            m_seen.contentType = request.get_header_value("Content-Type");
            m_seen.accept = request.get_header_value("Accept");
            m_seen.cookie = request.get_header_value("Cookie");
            for (const auto& [name, value] : request.params)
                m_seen.params.emplace_back(name, value);
            for (const auto& [name, part] : request.files)
                m_seen.parts[name] = part;
            action = request.has_param("h1") ? request.get_param_value("h1")
                     : request.files.count("h1") ? request.files.find("h1")->second.content : std::string();
        }
        // The 1500 ms sleep is longer than the 300 ms time-outs the time-out tests set, so the
        // client gives up first.
        if (action == "SLEEP") {
            std::this_thread::sleep_for(1500ms);
        } else if (action == "STATUS500") {
            // A 500 status still gets the ordinary body set below, so the client has to fail on
            // the status alone.
            response.status = 500;
        } else if (action == "REDIRECT") {
            response.set_redirect("/elsewhere.html");
            return;
        } else if (action == "CUT") {
            // Promises 1000 bytes, writes 9, then returns false at the next offset, so the
            // connection ends before the declared length.
            response.set_content_provider(1000, "text/html", [](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset > 0)
                    return false;
                sink.write("<HTML>cut", 9);
                return true;
            });
            return;
        } else if (action == "HUGE") {
            // Not a text type, so the server sends it as it is rather than compressing it.
            response.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                // Streams 256 KiB blocks until more than 1 MiB beyond MaxReplyBytes has gone out,
                // so the reply is sure to exceed the client's limit, and then ends the stream.
                if (offset > size_t(ServiceClient::MaxReplyBytes) + 1024 * 1024) {
                    sink.done();
                    return true;
                }
                // Static, so the 256 KiB block is built once and reused on every call.
                static const std::string block(256 * 1024, 'x');
                return sink.write(block.data(), block.size());
            });
            return;
        } else if (action == "COOKIE") {
            // The session cookie set here should come back on the client's next request.
            response.set_header("Set-Cookie", "telvsession=abc123; Path=/");
        }
        response.set_content("<HTML><BODY>\r\nok " + action + "</BODY></HTML>", "text/html; charset=utf-8");
    }

    // Returns a copy taken under the lock, so the caller never reads fields the server thread is
    // writing.
    Seen seen()
    {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

    std::unique_ptr<ServiceClient> client(const QString& caFile = TestCertificates::shared().caFile)
    {
        ServiceClient::Feedback feedback;
        feedback.showFailure = [this](const QString& message) { m_failures.push_back(message); };
        feedback.waitCursor = [this](bool busy) { m_cursor.push_back(busy); };
        return std::make_unique<ServiceClient>(QUrl(m_server->url()), caFile, m_work.path(), feedback);
    }

    QTemporaryDir m_work;
    std::mutex m_mutex;
    Seen m_seen;
    QStringList m_failures;
    std::vector<bool> m_cursor;
};

// Slots are numbered positions h1 to h16 in these cases, and only the filled ones must reach the
// server.
TEST_F(ServiceClientTest, FormPostSendsOnlyFilledSlotsInOrderAndIntact)
{
    struct Case {
        const char* name;
        ServiceSlots filled;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    const std::vector<Case> cases = {
        {"three slots, the rest empty", {{1, "LOGIN"}, {2, "ann"}, {3, "secret"}},
         {{"h1", "LOGIN"}, {"h2", "ann"}, {"h3", "secret"}}},
        {"gaps are not sent", {{1, "NEW DATA"}, {6, "Folder"}, {16, "last"}},
         {{"h1", "NEW DATA"}, {"h6", "Folder"}, {"h16", "last"}}},
        {"blanks, ampersand, equals, plus, percent", {{1, "LOGIN"}, {3, "a b&c=d+e%20f"}},
         {{"h1", "LOGIN"}, {"h3", "a b&c=d+e%20f"}}},
        {"accented letters", {{1, "Exists Telvaris"}, {5, QStringLiteral("João Ção")}},
         {{"h1", "Exists Telvaris"}, {"h5", "Jo\xC3\xA3o \xC3\x87\xC3\xA3o"}}},
    };
    auto service = client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ServiceReply> reply = service->request(c.filled);
        ASSERT_TRUE(reply) << service->lastError().toStdString();
        const Seen request = seen();
        // An equal count shows that no empty slot was sent, even as an empty parameter.
        EXPECT_EQ(request.params.size(), c.expected.size());
        for (const auto& pair : c.expected)
            EXPECT_TRUE(std::find(request.params.begin(), request.params.end(), pair) != request.params.end()) << pair.first;
        // The names appear in the body in slot order.
        size_t at = 0;
        // Each search starts one past the previous hit, so for "h1=LOGIN&h2=ann&h3=secret" the
        // names must appear in this order or a find fails.
        for (const auto& pair : c.expected) {
            const size_t found = request.body.find(pair.first + "=", at);
            ASSERT_NE(found, std::string::npos) << pair.first;
            at = found + 1;
        }
        EXPECT_EQ(request.contentType, "application/x-www-form-urlencoded");
        EXPECT_EQ(request.accept, "text/html, */*");
    }
    EXPECT_TRUE(m_failures.isEmpty());
}

TEST_F(ServiceClientTest, ReplyBodyContentTypeAndCookiesComeBack)
{
    auto service = client();
    QString body;
    QString contentType;
    // ServiceRequest fills the body and the content type through its two output arguments.
    ASSERT_TRUE(service->ServiceRequest(body, contentType, {{1, "COOKIE"}}));
    EXPECT_EQ(body, QStringLiteral("<HTML><BODY>\r\nok COOKIE</BODY></HTML>"));
    EXPECT_EQ(contentType, QStringLiteral("text/html; charset=utf-8"));
    // The first request has no cookie to send, because the session cookie only arrives in this
    // request's reply.
    EXPECT_EQ(seen().cookie, "");

    ASSERT_TRUE(service->ServiceRequest(body, contentType, {{1, "LOGIN"}}));
    // Only the name and value are sent back; the Path attribute stays out of the header.
    EXPECT_EQ(seen().cookie, "telvsession=abc123");
    // The wait cursor is switched on and then off around each of the two requests.
    EXPECT_EQ((m_cursor), (std::vector<bool>{true, false, true, false}));
}

TEST_F(ServiceClientTest, FailedExchangesShowTheMessageOnceAndEmptyTheOutputs)
{
    struct Case {
        const char* name;
        const char* action;
    };
    const Case cases[] = {
        {"HTTP error status", "STATUS500"},
        {"redirect is not followed", "REDIRECT"},
        {"reply cut off", "CUT"},
        {"reply too large", "HUGE"},
    };
    auto service = client();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_failures.clear();
        // The outputs start with text in them so the checks can show that a failure empties them.
        QString body = QStringLiteral("left over");
        QString contentType = QStringLiteral("left over");
        EXPECT_FALSE(service->ServiceRequest(body, contentType, {{1, QString::fromLatin1(c.action)}}));
        EXPECT_TRUE(body.isEmpty());
        EXPECT_TRUE(contentType.isEmpty());
        // Each of the four kinds of failure shows the same single message exactly once; the detail
        // goes to lastError.
        EXPECT_EQ(m_failures, QStringList{QStringLiteral("Connection to Telvaris server failed.  Check your internet connection.")});
        EXPECT_FALSE(service->lastError().isEmpty());
    }
    // A later request still works on the same client.
    EXPECT_TRUE(service->request({{1, "LOGIN"}}));
}

TEST_F(ServiceClientTest, ReadTimeOutFailsTheRequest)
{
    auto service = client();
    // 300 ms, well under the server's 1500 ms sleep.
    service->setTimeouts(300ms, 300ms);
    EXPECT_FALSE(service->request({{1, "SLEEP"}}));
    EXPECT_EQ(m_failures.size(), 1);
}

TEST_F(ServiceClientTest, ConnectionRefusedFails)
{
    auto service = client();
    // With the server stopped, the connection is refused before any TLS handshake.
    m_server->stop();
    EXPECT_FALSE(service->request({{1, "LOGIN"}}));
    EXPECT_EQ(m_failures.size(), 1);
}

TEST_F(ServiceClientTest, CertificatesAreVerified)
{
    const TestCertificates& certificates = TestCertificates::shared();
    TlsTestServer stranger(certificates.strangerCert, certificates.strangerKey);
    // The stranger answers posts on this path, so a failure here can only come from its
    // certificate.
    stranger.server().Post("/dllFunctionAsp.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("Welcome", "text/html");
    });
    ASSERT_TRUE(stranger.start());
    const QString missing = m_work.filePath(QStringLiteral("missing.pem"));
    struct Case {
        const char* name;
        QString url;
        QString caFile;
        bool succeeds;
    };
    const Case cases[] = {
        {"certificate of the trusted CA", m_server->url(), certificates.caFile, true},
        {"by host name of the certificate", m_server->url().replace(QLatin1String("127.0.0.1"), QLatin1String("localhost")),
         certificates.caFile, true},
        {"certificate of another CA", stranger.url(), certificates.caFile, false},
        {"CA file not given: the system's store does not know the test CA", m_server->url(), QString(), false},
        {"CA file missing", m_server->url(), missing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_failures.clear();
        // The Feedback is built from an empty first member and a callback that records failure
        // messages.
        ServiceClient service(QUrl(c.url), c.caFile, m_work.path(),
                              {{}, [this](const QString& message) { m_failures.push_back(message); }});
        EXPECT_EQ(bool(service.request({{1, "LOGIN"}})), c.succeeds) << service.lastError().toStdString();
        EXPECT_EQ(m_failures.size(), c.succeeds ? 0 : 1);
    }
}

TEST_F(ServiceClientTest, UploadSendsFieldsAndPictureAndRemovesTheWorkFile)
{
    auto service = client();
    const QString workFile = m_work.filePath(QStringLiteral("temp.JPG"));
    {
        // A longer older work file exists beforehand; the check after the upload shows that upload
        // leaves no file under this name.
        QFile older(workFile);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("an older work file, longer than the picture");
    }
    // The length is passed explicitly because the bytes contain a zero byte.
    const QByteArray picture("\xFF\xD8\xFF\xE0 not really a JPEG \x00\x01 but bytes", 34);
    // The ".JPG" extension names the work file temp.JPG and gives the file part the content type
    // image/jpeg.
    ASSERT_TRUE(service->upload(QStringLiteral(".JPG"), &picture, {{1, "NEW DATAUID"}, {2, "ann"}, {7, "a b&c=d"}}));
    const Seen request = seen();
    EXPECT_EQ(request.contentType.rfind("multipart/form-data", 0), 0u);
    EXPECT_EQ(request.accept, "text/html, */*");
    // Four parts: the three filled slots and the file.
    ASSERT_EQ(request.parts.size(), 4u);
    EXPECT_EQ(request.parts.at("h1").content, "NEW DATAUID");
    EXPECT_EQ(request.parts.at("h2").content, "ann");
    EXPECT_EQ(request.parts.at("h7").content, "a b&c=d");
    const httplib::MultipartFormData& file = request.parts.at("file");
    EXPECT_EQ(file.filename, "temp.JPG");
    EXPECT_EQ(file.content_type, "image/jpeg");
    EXPECT_EQ(file.content, picture.toStdString());
    EXPECT_FALSE(QFile::exists(workFile));

    // With a null picture the upload sends the slots alone and no file part.
    ASSERT_TRUE(service->upload(QStringLiteral(".JPG"), nullptr, {{1, "NEW DATA"}}));
    EXPECT_EQ(seen().parts.count("file"), 0u);
}

TEST_F(ServiceClientTest, FailedUploadsLeaveNoWorkFile)
{
    const QByteArray picture(5000, 'j');
    const QString workFile = m_work.filePath(QStringLiteral("temp.JPG"));
    {
        SCOPED_TRACE("read time-out");
        auto service = client();
        service->setTimeouts(300ms, 300ms);
        EXPECT_FALSE(service->upload(QStringLiteral(".JPG"), &picture, {{1, "SLEEP"}}));
        EXPECT_FALSE(QFile::exists(workFile));
    }
    {
        SCOPED_TRACE("certificate refused");
        // An empty CA file makes the client refuse the test certificate, so this upload fails at
        // the handshake.
        auto service = client(QString());
        EXPECT_FALSE(service->upload(QStringLiteral(".JPG"), &picture, {{1, "NEW DATA"}}));
        EXPECT_FALSE(QFile::exists(workFile));
    }
    {
        SCOPED_TRACE("error status");
        auto service = client();
        EXPECT_FALSE(service->upload(QStringLiteral(".JPG"), &picture, {{1, "STATUS500"}}));
        EXPECT_FALSE(QFile::exists(workFile));
    }
    // One message for each of the three failed uploads.
    EXPECT_EQ(m_failures.size(), 3);
}

} // namespace
} // namespace telvaris
