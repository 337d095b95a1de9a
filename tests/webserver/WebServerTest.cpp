// The server over real sockets: headers, sessions by cookie, pictures, limits and WML that
// an XML parser accepts.

#include "RawHttp.h"
#include "WebServerTestSupport.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <thread>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

std::string get(int port, const std::string& target, const std::string& headers = {})
{
    return exchangeRaw(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + headers
                              + "Connection: close\r\n\r\n");
}

std::string bodyOf(const std::string& reply)
{
    const size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

bool hasHeaderLine(const std::string& reply, const std::string& line)
{
    // Adding 2 keeps the CR LF that ends the last header, so each header line is framed by CR LF
    // on both sides and the status line can never match. With no blank line, npos + 2 wraps to 1
    // and head is just the first character, so nothing is found.
    const std::string head = reply.substr(0, reply.find("\r\n\r\n") + 2);
    return head.find("\r\n" + line + "\r\n") != std::string::npos;
}

std::string headerValue(const std::string& reply, const std::string& name)
{
    const std::string head = reply.substr(0, reply.find("\r\n\r\n") + 2);
    const size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return "<none>";
    // Skip 2 for the leading CR LF and 2 for ": ". For "Date" found at position p, the value
    // starts at p + 8.
    const size_t start = at + name.size() + 4;
    return head.substr(start, head.find("\r\n", start) - start);
}

class WebServerTest : public ::testing::Test {
protected:
    // The fixture starts the server on port 0, which picks a free port. If that fails, the
    // assertion stops the test before it sends any request.
    void SetUp() override { ASSERT_TRUE(fixture.start()); }
    int port() const { return fixture.server.port(); }

    LoopbackServer fixture;
};

TEST_F(WebServerTest, RootPageBytesAndHeaders)
{
    const std::string reply = get(port(), "/");
    // 17 is the length of "HTTP/1.1 200 OK\r\n", so this checks the whole status line, including
    // its line end.
    EXPECT_EQ(reply.substr(0, 17), "HTTP/1.1 200 OK\r\n");
    EXPECT_TRUE(hasHeaderLine(reply, "Server: TELVARIS Photo manager byBRIX"));
    EXPECT_NE(headerValue(reply, "Date"), "<none>");
    EXPECT_NE(headerValue(reply, "Expires"), "<none>");
    EXPECT_EQ(headerValue(reply, "Cache-Control"), "<none>");
    EXPECT_EQ(headerValue(reply, "Pragma"), "<none>");
    EXPECT_EQ(headerValue(reply, "Content-Type"), "text/html; charset=UTF-8");
    // rfind with start 0 only tests whether the value begins with the cookie name.
    EXPECT_EQ(headerValue(reply, "Set-Cookie").rfind("TELVARISSESSION=", 0), 0u);
    const std::string host = "127.0.0.1:" + std::to_string(port());
    EXPECT_EQ(bodyOf(reply),
              "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n<HTML>\r\n<HEAD>\r\n"
              "<META http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n</HEAD><BODY >\r\n"
              "<a href=\"http://" + host + "?h1=directory&amp;h2=/\">/</a></BR>\r\n"
              "<a href=\"http://" + host + "?h1=directory&amp;h2=ALBUM:\">ALBUM:</a></BR>\r\n"
              "</CENTER></BODY></HTML>\r\n\r\n");

    // Asking for WML changes the Content-Type, which then carries no charset, and wraps the same
    // links in a card.
    const std::string wap = get(port(), "/", "Accept: text/vnd.wap.wml\r\n");
    EXPECT_EQ(headerValue(wap, "Content-Type"), "text/vnd.wap.wml");
    EXPECT_NE(bodyOf(wap).find("<card><a href=\"http://" + host + "?h1=directory&amp;h2=/\">/</a><br/>\r\n"), std::string::npos);
    EXPECT_NE(bodyOf(wap).find("\r\n</card></wml>\r\n\r\n"), std::string::npos);

    // HEAD gets the same status line as GET but an empty body.
    const std::string head = exchangeRaw(port(), "HEAD / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(head.substr(0, 17), "HTTP/1.1 200 OK\r\n");
    EXPECT_EQ(bodyOf(head), "");
}

TEST_F(WebServerTest, PicturesOverHttp)
{
    httplib::Client client = fixture.client();
    // Placement 1 is photo 1. Its fake thumbnail is 80x40, yet the reply must decode as a 50x50
    // JPEG.
    auto thumb = client.Get("/beach.jpg?h1=thumbphoto&h2=1");
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->status, 200);
    EXPECT_EQ(thumb->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(thumb->body), "JPEG").size(), QSize(50, 50));

    auto photo = client.Get("/?h1=photo&h2=2");
    ASSERT_TRUE(photo);
    // The photo reply must be the stored copy byte for byte.
    EXPECT_EQ(QByteArray::fromStdString(photo->body), fixture.store.bytesOf(2));

    // A missing copy and an unknown number: not found, an empty reply that names no type.
    for (const char* target : {"/?h1=photo&h2=4", "/?h1=photo&h2=77", "/?h1=thumbphoto&h2=4", "/?h1=thumbphoto&h2=x"}) {
        SCOPED_TRACE(target);
        const std::string reply = get(port(), target);
        // 24 is the length of "HTTP/1.1 404 Not Found\r\n". Placement 4 is photo 3, which has no
        // copy or thumbnail, 77 is unknown, and "x" is not a number.
        EXPECT_EQ(reply.substr(0, 24), "HTTP/1.1 404 Not Found\r\n");
        EXPECT_EQ(bodyOf(reply), "");
        EXPECT_EQ(headerValue(reply, "Content-Length"), "0");
        EXPECT_EQ(headerValue(reply, "Content-Type"), "<none>");
        EXPECT_EQ(headerValue(reply, "Expires"), "<none>");
    }
}

TEST_F(WebServerTest, PasswordLivesInTheSessionCookie)
{
    // The space and ampersand force URL encoding in the form body below: "+" stands for the space
    // and %26 for "&".
    fixture.server.setPassword(QStringLiteral("se cr&t"));
    httplib::Client client = fixture.client();
    auto prompt = client.Get("/");
    ASSERT_TRUE(prompt);
    EXPECT_NE(prompt->body.find("name=\"h11\""), std::string::npos);
    const std::string cookie = prompt->get_header_value("Set-Cookie");
    // Only the name=value part before the first ';' is sent back as the Cookie header.
    std::string session = cookie.substr(0, cookie.find(';'));

    // The form posts back to the same address; the session goes on under a new id.
    auto posted = client.Post("/", {{"Cookie", session}}, "h11=se+cr%26t", "application/x-www-form-urlencoded");
    ASSERT_TRUE(posted);
    EXPECT_NE(posted->body.find("h1=directory&amp;h2=/"), std::string::npos);
    const std::string renewed = posted->get_header_value("Set-Cookie");
    ASSERT_EQ(renewed.rfind("TELVARISSESSION=", 0), 0u);
    EXPECT_NE(renewed.substr(0, renewed.find(';')), session);
    session = renewed.substr(0, renewed.find(';'));

    // After login, the listing of /home/ana/Photos links to placement 1's thumbnail.
    auto again = client.Get("/?h1=directory&h2=/home/ana/Photos", {{"Cookie", session}});
    ASSERT_TRUE(again);
    EXPECT_NE(again->body.find("h1=thumbphoto&amp;h2=1"), std::string::npos);
    auto thumb = client.Get("/beach.jpg?h1=thumbphoto&h2=1", {{"Cookie", session}});
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->get_header_value("Content-Type"), "image/jpeg");

    // Another client, or a made-up session, has no password.
    for (const std::string& other : {std::string(), std::string("TELVARISSESSION=00112233445566778899aabbccddeeff")}) {
        auto stranger = client.Get("/beach.jpg?h1=thumbphoto&h2=1", {{"Cookie", other}});
        ASSERT_TRUE(stranger);
        EXPECT_NE(stranger->body.find("name=\"h11\""), std::string::npos);
        // 48 characters covers "TELVARISSESSION=" (16) plus a 32-character id. The stranger must
        // be given a cookie different from the first one.
        EXPECT_NE(stranger->get_header_value("Set-Cookie").substr(0, 48), cookie.substr(0, 48));
    }
}

TEST(WebServerSessions, EndAfterTheirIdleLifetime)
{
    WebServer::Options options = LoopbackServer::loopback();
    options.sessionLifetime = std::chrono::milliseconds(300);
    LoopbackServer fixture(options);
    ASSERT_TRUE(fixture.start());
    fixture.server.setPassword(QStringLiteral("pw"));
    httplib::Client client = fixture.client();
    // The password sent as the h11 query parameter of a GET logs the session in.
    auto first = client.Get("/?h11=pw");
    ASSERT_TRUE(first);
    const std::string cookie = first->get_header_value("Set-Cookie");
    const httplib::Headers session{{"Cookie", cookie.substr(0, cookie.find(';'))}};
    // Three visits 100 ms apart span 300 ms, the whole lifetime, so the session survives only if
    // the lifetime counts from the last visit, not from creation.
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto kept = client.Get("/", session);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->body.find("name=\"h11\""), std::string::npos) << "request " << i;
    }
    // 700 ms of silence is longer than the 300 ms lifetime, so the session ends and a new cookie
    // is issued.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    auto expired = client.Get("/", session);
    ASSERT_TRUE(expired);
    EXPECT_NE(expired->body.find("name=\"h11\""), std::string::npos);
    EXPECT_TRUE(expired->has_header("Set-Cookie"));
}

TEST(SessionStore, StaysBoundedWhenCookiesNeverComeBack)
{
    SessionStore store(std::chrono::seconds(50), 100);
    const auto now = SessionStore::Clock::now();
    // Visiting with an empty id creates a new session and returns its id.
    const SessionStore::Visit kept = store.visit({}, now);
    store.setPassword(kept.id, QStringLiteral("pw"));
    for (int i = 0; i < 1000; ++i) {
        // Each cookie-less visit adds a session, 1000 in all, against a limit of 100. The kept
        // session, revisited every tenth time, must keep its password through this churn.
        store.visit({}, now);
        if (i % 10 == 0) {
            EXPECT_EQ(store.visit(kept.id, now).password, "pw");
        }
    }
    EXPECT_LE(store.size(), 100u);
    EXPECT_EQ(store.visit(kept.id, now).password, "pw");
}

TEST_F(WebServerTest, WmlIsWellFormedXml)
{
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    ASSERT_FALSE(xmllint.isEmpty()) << "xmllint is missing: run scripts/install-deps.sh";
    fixture.server.setPassword(QStringLiteral("pw"));
    // The targets cover a listing with "Tom & Jerry", whose ampersand must be escaped in XML; the
    // prompt shown without a password; /albums; and ALBUM:\Trip with its backslash encoded as %5C.
    for (const char* target : {"/?h11=pw", "/?h11=pw&h1=directory&h2=/home/ana/Photos", "/?h1=directory&h2=/",
                               "/albums?h11=pw", "/?h11=pw&h1=directory&h2=ALBUM:%5CTrip"}) {
        SCOPED_TRACE(target);
        const std::string body = bodyOf(get(port(), target, "Accept: text/vnd.wap.wml\r\n"));
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        file.write(body.data(), qint64(body.size()));
        // Closing flushes the body to disk. QTemporaryFile keeps the file until it is destroyed,
        // so xmllint can still read it.
        file.close();
        QProcess lint;
        // --nonet keeps xmllint from fetching the WML DTD named in the doctype.
        lint.start(xmllint, {QStringLiteral("--noout"), QStringLiteral("--nonet"), file.fileName()});
        ASSERT_TRUE(lint.waitForFinished(30000));
        EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString() << body;
    }
}

TEST_F(WebServerTest, OverLongRequestsGetAnErrorAnswer)
{
    // A 20000-character request line must get 414, an oversized header 400, and a 200000-byte form
    // body 413.
    const std::string longLine = get(port(), "/?h2=" + std::string(20000, 'a'));
    EXPECT_EQ(longLine.substr(0, 12), "HTTP/1.1 414");
    const std::string longHeader = get(port(), "/", "X-Filler: " + std::string(20000, 'b') + "\r\n");
    EXPECT_EQ(longHeader.substr(0, 12), "HTTP/1.1 400");
    const std::string longForm = exchangeRaw(port(), "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                                  "Content-Length: 200000\r\nConnection: close\r\n\r\n" + std::string(200000, 'c'));
    EXPECT_EQ(longForm.substr(0, 12), "HTTP/1.1 413");
}

TEST_F(WebServerTest, SilentClientsDoNotHoldTheServerForever)
{
    // More silent connections than the server serves at once: each gives its place back
    // when its read times out, so a real request is answered after them.
    std::vector<std::unique_ptr<RawConnection>> silent;
    for (int i = 0; i < 12; ++i) {
        silent.push_back(std::make_unique<RawConnection>(port()));
        ASSERT_TRUE(silent.back()->isOpen());
        // The request line is left unfinished, so each connection stays open with a pending read.
        silent.back()->send("GET / HT");
    }
    httplib::Client client = fixture.client();
    // This 30 s timeout is longer than the 10 s the fixture client uses, so the silent connections
    // have time to time out before this request is given up.
    client.set_read_timeout(30);
    auto reply = client.Get("/");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
}

TEST(WebServerStart, TakenPortIsAnErrorWithTheReason)
{
    LoopbackServer first;
    ASSERT_TRUE(first.start());
    WebServer second(LoopbackServer::loopback());
    // The port is still held by the first server, so start must fail and explain why.
    const Status status = second.start(first.server.port());
    EXPECT_FALSE(status);
    EXPECT_FALSE(status.message().isEmpty());
    EXPECT_FALSE(second.isActive());
    // 70000 is above 65535, the largest TCP port, so start must fail.
    EXPECT_FALSE(second.start(70000));

    // Stopped, the port is free again and the server starts anew.
    const int port = first.server.port();
    first.server.stop();
    EXPECT_FALSE(first.server.isActive());
    EXPECT_TRUE(second.start(port));
    // The restarted server answers on the freed port with the root page.
    EXPECT_EQ(bodyOf(get(port, "/")).substr(0, 9), "<!DOCTYPE");
}

} // namespace
