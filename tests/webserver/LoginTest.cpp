// Guessing the server's password: wrong ones throttled per client address, the session id
// renewed at login, and logged-in visitors kept when strangers fill the session store.

#include "LoginThrottle.h"
#include "RawHttp.h"
#include "WebServerTestSupport.h"

#include <gtest/gtest.h>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

using namespace std::chrono_literals;

// According to the cases below, this policy allows two failures without a pause. The third failure
// pauses for 2 s, each further failure doubles the pause up to 10 s, and failures are forgotten by
// 100 s. Worked through: failures at 0, 0 and 0 pause until 2 s; a failure at 2 s pauses 4 s,
// until 6 s; a failure at 6 s pauses 8 s, which is the 8 s expected at 6 s. A failure at 14 s
// would pause 16 s but is capped at 10 s.
TEST(LoginThrottle, PausesGrowAfterTheFreeFailures)
{
    const LoginThrottle::Policy policy{3, 2s, 10s, 60s, 100};
    enum Step { Fail, Succeed };
    // Each step happens at the given offset from start. pause is the time still left at the moment
    // at.
    struct Case {
        const char* what;
        std::vector<std::pair<std::chrono::seconds, Step>> steps; // at that moment
        std::chrono::seconds at;
        std::chrono::seconds pause; // left at `at`
    };
    const Case cases[] = {
        {"never failed", {}, 0s, 0s},
        {"within the free failures", {{0s, Fail}, {0s, Fail}}, 0s, 0s},
        {"the last free failure pauses", {{0s, Fail}, {0s, Fail}, {0s, Fail}}, 0s, 2s},
        {"the pause ends", {{0s, Fail}, {0s, Fail}, {0s, Fail}}, 2s, 0s},
        {"twice as long after each further one", {{0s, Fail}, {0s, Fail}, {0s, Fail}, {2s, Fail}, {6s, Fail}}, 6s, 8s},
        {"no longer than the longest", {{0s, Fail}, {0s, Fail}, {0s, Fail}, {2s, Fail}, {6s, Fail}, {14s, Fail}}, 14s, 10s},
        {"a right password clears the address", {{0s, Fail}, {0s, Fail}, {0s, Succeed}, {0s, Fail}}, 0s, 0s},
        {"old failures are forgotten", {{0s, Fail}, {0s, Fail}, {100s, Fail}}, 100s, 0s},
    };
    // A fresh throttle is built for each case so that no failures carry over between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoginThrottle throttle(policy);
        const auto start = LoginThrottle::Clock::now();
        for (const auto& [at, step] : c.steps) {
            if (step == Fail)
                throttle.failed("10.0.0.5", start + at);
            else
                throttle.succeeded("10.0.0.5");
        }
        EXPECT_EQ(throttle.pauseLeft("10.0.0.5", start + c.at), c.pause);
        // Failures are counted per address, so a neighbouring address is never paused.
        EXPECT_EQ(throttle.pauseLeft("10.0.0.6", start + c.at), 0s) << "another address";
    }
}

// With one allowed failure, every failure pauses for 60 s. The 1000 addresses go well past the
// bound of 10.
TEST(LoginThrottle, RemembersABoundedNumberOfAddresses)
{
    LoginThrottle throttle(LoginThrottle::Policy{1, 60s, 60s, 3600s, 10});
    const auto now = LoginThrottle::Clock::now();
    throttle.failed("10.0.0.1", now);
    for (int i = 0; i < 1000; ++i)
        throttle.failed("10.1." + std::to_string(i / 256) + '.' + std::to_string(i % 256), now + 1s);
    // The last address written is i = 999, which is 10.1.(999 / 256 = 3).(999 % 256 = 231).
    EXPECT_GT(throttle.pauseLeft("10.1.3.231", now + 1s), 0s);
    EXPECT_EQ(throttle.pauseLeft("10.0.0.1", now + 1s), 0s) << "the oldest made room";
}

// The store has a 50 s idle lifetime and room for 100 sessions. Each visit with an empty id
// creates a new anonymous session, so 1000 of them push the store to its limit without removing
// the logged-in one.
TEST(SessionStore, LoggedInSessionsOutliveAnonymousOnes)
{
    SessionStore store(50s, 100);
    const auto now = SessionStore::Clock::now();
    const SessionStore::Visit visitor = store.visit({}, now);
    const std::string loggedIn = store.logIn(visitor.id, QStringLiteral("pw"), now);
    for (int i = 0; i < 1000; ++i)
        store.visit({}, now + 1s);
    EXPECT_LE(store.size(), 100u);
    const SessionStore::Visit back = store.visit(loggedIn, now + 2s);
    EXPECT_FALSE(back.isNew);
    EXPECT_TRUE(back.loggedIn);
    EXPECT_EQ(back.password, "pw");

    // Full of logged-in sessions, the one seen longest ago goes first, and a newcomer still
    // gets a place.
    SessionStore full(50s, 3);
    // Three logged-in sessions are last seen at 0, 1 and 2 s and fill the store. The newcomer at 5
    // s takes the place of ids[0], the one seen longest ago.
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(full.logIn(full.visit({}, now + std::chrono::seconds(i)).id, QStringLiteral("pw"), now + std::chrono::seconds(i)));
    const SessionStore::Visit newcomer = full.visit({}, now + 5s);
    EXPECT_EQ(full.size(), 3u);
    EXPECT_TRUE(full.visit(ids[0], now + 6s).isNew);
    EXPECT_FALSE(full.visit(ids[2], now + 6s).isNew);

    // Logged-in sessions end after their idle lifetime all the same.
    EXPECT_TRUE(store.visit(loggedIn, now + 60s).isNew);
}

// After logIn, only the returned 32-character id carries the password. An id that the store does
// not know, such as "gone", is still given a new logged-in session.
TEST(SessionStore, LoginRenewsTheId)
{
    SessionStore store(50s, 100);
    const auto now = SessionStore::Clock::now();
    const SessionStore::Visit planted = store.visit({}, now);
    const std::string renewed = store.logIn(planted.id, QStringLiteral("pw"), now);
    EXPECT_NE(renewed, planted.id);
    EXPECT_EQ(renewed.size(), 32u);
    const SessionStore::Visit old = store.visit(planted.id, now);
    EXPECT_TRUE(old.isNew) << "the id from before the login names nothing";
    EXPECT_EQ(old.password, "");
    EXPECT_EQ(store.visit(renewed, now).password, "pw");
    // A session that ended meanwhile still logs in.
    EXPECT_EQ(store.visit(store.logIn("gone", QStringLiteral("pw"), now), now).password, "pw");
}

// The password travels in the form field h11, and Content-Length is counted from the body. source
// sets the client address the throttle sees, and a cookie header is added only when one is given.
std::string postPassword(int port, const std::string& password, const char* source, const std::string& cookie = {})
{
    const std::string body = "h11=" + password;
    return exchangeRaw(port, "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                 + (cookie.empty() ? std::string() : "Cookie: " + cookie + "\r\n")
                                 + "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body,
                       source);
}

// Returns the header value up to its first ';'. For example, "Set-Cookie: sid=abc; Path=/" gives
// "sid=abc"; 12 is the length of "Set-Cookie: ". Returns an empty string when the reply sets no
// cookie.
std::string cookieOf(const std::string& reply)
{
    const size_t at = reply.find("Set-Cookie: ");
    return at == std::string::npos ? std::string() : reply.substr(at + 12, reply.find(';', at) - at - 12);
}

TEST(LoginOverHttp, WrongPasswordsAreThrottledPerAddress)
{
    WebServer::Options options = LoopbackServer::loopback();
    options.loginThrottle.firstPause = 60s; // the pause lasts the whole test
    LoopbackServer fixture(options);
    ASSERT_TRUE(fixture.start());
    fixture.server.setPassword(QStringLiteral("pw"));
    const int port = fixture.server.port();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const std::string reply = postPassword(port, "guess" + std::to_string(i), "127.0.0.3");
        EXPECT_EQ(reply.substr(0, 15), "HTTP/1.1 200 OK");
        EXPECT_NE(reply.find("name=\"h11\""), std::string::npos);
    }
    // Now even the right password waits, with an answer that says so.
    for (const std::string& accept : {std::string(), std::string("Accept: text/vnd.wap.wml\r\n")}) {
        SCOPED_TRACE(accept);
        const std::string refused = exchangeRaw(port, "GET /?h11=pw HTTP/1.1\r\nHost: x\r\n" + accept + "Connection: close\r\n\r\n",
                                                "127.0.0.3");
        EXPECT_EQ(refused.substr(0, 12), "HTTP/1.1 429");
        EXPECT_NE(refused.find("\r\nRetry-After: 60\r\n"), std::string::npos);
        EXPECT_NE(refused.find("Too many wrong passwords. Wait a moment and try again."), std::string::npos);
        EXPECT_EQ(refused.find("h1=directory"), std::string::npos);
        EXPECT_NE(refused.find(accept.empty() ? "</HTML>" : "</wml>"), std::string::npos);
    }
    // The session did not take the password it was refused.
    const std::string cookie = cookieOf(postPassword(port, "guess", "127.0.0.3"));
    EXPECT_NE(exchangeRaw(port, "GET / HTTP/1.1\r\nHost: x\r\nCookie: " + cookie + "\r\nConnection: close\r\n\r\n", "127.0.0.3")
                  .find("name=\"h11\""),
              std::string::npos);

    // Other clients log in as before.
    const std::string other = postPassword(port, "pw", "127.0.0.4");
    EXPECT_EQ(other.substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_NE(other.find("h1=directory"), std::string::npos);
}

// The cookie from the first visit is sent with the login, and the reply must set a different one.
// From then on, only the new cookie reaches the directory page.
TEST(LoginOverHttp, TheSessionIdChangesAtLogin)
{
    LoopbackServer fixture;
    ASSERT_TRUE(fixture.start());
    fixture.server.setPassword(QStringLiteral("pw"));
    const int port = fixture.server.port();
    const std::string before = cookieOf(exchangeRaw(port, "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    ASSERT_FALSE(before.empty());
    const std::string login = postPassword(port, "pw", "127.0.0.1", before);
    const std::string after = cookieOf(login);
    EXPECT_NE(login.find("h1=directory"), std::string::npos);
    ASSERT_FALSE(after.empty());
    EXPECT_NE(after, before);
    const auto rootWith = [port](const std::string& cookie) {
        return exchangeRaw(port, "GET / HTTP/1.1\r\nHost: x\r\nCookie: " + cookie + "\r\nConnection: close\r\n\r\n");
    };
    EXPECT_NE(rootWith(after).find("h1=directory"), std::string::npos);
    EXPECT_EQ(rootWith(before).find("h1=directory"), std::string::npos) << "the id from before the login is worth nothing";
    // Logged in, bringing the password again keeps the id.
    EXPECT_EQ(cookieOf(postPassword(port, "pw", "127.0.0.1", after)), "");
}

} // namespace
