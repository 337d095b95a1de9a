// Idle, slow and greedy clients against the server over real sockets on loopback: they
// neither keep others waiting nor stay for ever, and one address cannot take every place.

#include "ConnectionGate.h"
#include "RawHttp.h"
#include "WebServerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// Keeps the connection open, so the same client can send again.
const std::string Root = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
// The server closes after replying, so receiveAll can read until the end.
const std::string RootAndClose = "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

// A reply counts as the root page when it starts with the 200 status line (rfind from position 0
// only matches there) and holds the album link.
bool isRootPage(const std::string& reply)
{
    return reply.rfind("HTTP/1.1 200 OK\r\n", 0) == 0 && reply.find("h1=directory&amp;h2=ALBUM:") != std::string::npos;
}

// findRequestExtent tells whether the buffer holds a whole request, and its length if so, with a
// 128-byte head limit and a 1000-byte body limit.
TEST(RequestExtent, WhereTheNextRequestEnds)
{
    using State = RequestExtent::State;
    const std::string form = "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\n";
    const std::string chunked = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    // 205 bytes, over the 128-byte head limit even before the head ends.
    const std::string longHead = "GET /" + std::string(200, 'a');
    struct Case {
        const char* what;
        // Only a Complete state reports a length, and it must equal this part alone, not the bytes
        // that follow.
        std::string request; // what the request takes when it is complete
        std::string after;   // what follows it
        State state;
        // 413 when a body is too large, 400 when its framing is malformed, 501 for a transfer
        // coding other than chunked.
        int status = 0;      // of a refusal
        bool expectsContinue = false;
    };
    // Examples traced through the limits: Content-Length 70000 exceeds 1000, so 413; hex chunk
    // sizes 200 and 200 add up to 1024, over 1000, so 413; "A" is hex for the ten digits that
    // follow it; with both chunked coding and a length, the chunks decide where the request ends.
    const Case cases[] = {
        {"nothing yet", "", "", State::Incomplete},
        {"a request line only", "GET / HTTP/1.1\r\n", "", State::Incomplete},
        {"a head", Root, "", State::Complete},
        {"a head and the next request", Root, "GET /a", State::Complete},
        {"lines ending in LF alone do not end it", "GET / HTTP/1.1\n\n", "", State::Incomplete},
        {"a LF line before the empty line", "GET / HTTP/1.1\nHost: x\n\r\n", "", State::Complete},
        {"a form still coming", form + "h11=", "", State::Incomplete},
        {"a form and more", form + "h11=p", "X", State::Complete},
        {"the header's name in any case", "POST / HTTP/1.1\r\ncontent-LENGTH:  2 \r\n\r\nab", "", State::Complete},
        {"a body larger than the limit", "POST / HTTP/1.1\r\nContent-Length: 70000\r\n\r\n", "ab", State::Refused, 413},
        {"a length that is no number", "POST / HTTP/1.1\r\nContent-Length: 5x\r\n\r\n", "ab", State::Refused, 400},
        {"a negative length", "POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n", "ab", State::Refused, 400},
        {"an overflowing length", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", "ab", State::Refused, 413},
        {"two lengths that differ", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", "ab", State::Refused, 400},
        {"a chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 9\r\n\r\n2\r\nab\r\n0\r\n\r\n", "GET /",
         State::Complete},
        {"chunks with extensions and a trailer", chunked + "3;x=y\r\nabc\r\nA\r\n0123456789\r\n0\r\nX-Sum: 1\r\n\r\n", "",
         State::Complete},
        {"a chunk still coming", chunked + "10\r\nabc", "", State::Incomplete},
        {"no last chunk yet", chunked + "2\r\nab\r\n", "", State::Incomplete},
        {"a trailer not ended", chunked + "0\r\nX-Sum: 1\r\n", "", State::Incomplete},
        {"a chunk size that is no number", chunked + "zz\r\n", "", State::Refused, 400},
        {"a chunk without its line end", chunked + "2\r\nabc\r\n", "", State::Refused, 400},
        {"chunks larger than the limit together", chunked + "200\r\n" + std::string(512, 'a') + "\r\n200\r\n", "", State::Refused, 413},
        {"a chunk size beyond any limit", chunked + "fffffffffffffffffff\r\n", "", State::Refused, 413},
        {"a chunk size line that never ends", chunked + std::string(200, '1'), "", State::Refused, 400},
        {"another transfer coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", "", State::Refused, 501},
        {"a client waiting for 100 Continue", "POST / HTTP/1.1\r\nContent-Length: 9\r\nExpect: 100-continue\r\n\r\n", "",
         State::Incomplete, 0, true},
        {"a chunked body after 100 Continue", "POST / HTTP/1.1\r\nExpect: 100-Continue\r\nTransfer-Encoding: chunked\r\n\r\n", "",
         State::Incomplete, 0, true},
        {"too large to go on with", "POST / HTTP/1.1\r\nContent-Length: 1001\r\nExpect: 100-continue\r\n\r\n", "", State::Refused, 413},
        {"a head over the limit", longHead, "", State::TooLong},
        {"an ended head over the limit", longHead + "\r\n\r\n", "", State::TooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The buffer holds the request and whatever follows it.
        const RequestExtent extent = findRequestExtent(c.request + c.after, 128, 1000);
        EXPECT_EQ(extent.state, c.state);
        // Any state other than Complete reports a zero length.
        EXPECT_EQ(extent.length, c.state == State::Complete ? c.request.size() : 0u);
        EXPECT_EQ(extent.status, c.status);
        EXPECT_EQ(extent.expectsContinue, c.expectsContinue);
    }
}

class SlowClients : public ::testing::Test {
protected:
    // Each call replaces the fixture with a fresh server, which the per-case loop below relies on.
    void startServer(WebServer::Options options = LoopbackServer::loopback())
    {
        fixture = std::make_unique<LoopbackServer>(options);
        ASSERT_TRUE(fixture->start());
    }
    int port() const { return fixture->server.port(); }
    // Opens count raw connections from the given source address, sending nothing on them.
    std::vector<std::unique_ptr<RawConnection>> connect(int count, const char* source = "127.0.0.1")
    {
        std::vector<std::unique_ptr<RawConnection>> connections;
        for (int i = 0; i < count; ++i) {
            connections.push_back(std::make_unique<RawConnection>(port(), source));
            EXPECT_TRUE(connections.back()->isOpen());
        }
        return connections;
    }
    // A request from yet another client, waiting at most 15 s for the reply.
    std::string ordinaryRequest(const char* source = "127.0.0.9")
    {
        RawConnection connection(port(), source);
        if (!connection.send(RootAndClose))
            return {};
        return connection.receiveAll(15000);
    }

    std::unique_ptr<LoopbackServer> fixture;
};

TEST_F(SlowClients, IdleConnectionsKeepNobodyWaiting)
{
    // More idle clients than the server serves at once, each within its address's limit.
    WebServer::Options options = LoopbackServer::loopback();
    // Long enough that the idle connections stay for the whole test, so only their number is
    // tested.
    options.requestTimeout = std::chrono::seconds(60); // none of them runs out of time here
    startServer(options);
    // Fifty from each of two addresses keeps each address within its own limit.
    auto idle = connect(50);
    auto more = connect(50, "127.0.0.2");
    EXPECT_TRUE(isRootPage(ordinaryRequest()));
    // They were not pushed out to make room: each still gets its answer.
    for (auto* group : {&idle, &more}) {
        // Checks every seventh connection of each group (0, 7, ... 49): still open, and answered
        // when it finally asks.
        for (size_t i = 0; i < group->size(); i += 7) {
            SCOPED_TRACE(i);
            RawConnection& connection = *(*group)[i];
            EXPECT_FALSE(connection.closedByServer());
            ASSERT_TRUE(connection.send(Root));
            EXPECT_TRUE(isRootPage(connection.receiveReply()));
        }
    }
}

TEST_F(SlowClients, KeptAliveConnectionsGiveTheirWorkerBack)
{
    startServer();
    // Each has had its answer and keeps its connection open without asking more.
    auto kept = connect(25);
    for (auto& connection : kept) {
        ASSERT_TRUE(connection->send(Root));
        ASSERT_TRUE(isRootPage(connection->receiveReply()));
    }
    EXPECT_TRUE(isRootPage(ordinaryRequest()));
    for (auto& connection : kept) {
        EXPECT_FALSE(connection->closedByServer());
        ASSERT_TRUE(connection->send(Root));
        EXPECT_TRUE(isRootPage(connection->receiveReply()));
    }
}

TEST_F(SlowClients, TricklingHeadsKeepNobodyWaiting)
{
    WebServer::Options options = LoopbackServer::loopback();
    options.requestTimeout = std::chrono::seconds(60); // none of them runs out of time here
    startServer(options);
    auto slow = connect(20);
    // Each sends only a request line, then a header line every 100 ms from the thread below, so no
    // head ever ends.
    for (auto& connection : slow)
        ASSERT_TRUE(connection->send("GET / HTTP/1.1\r\n"));
    std::atomic<bool> done = false;
    std::thread trickle([&] {
        while (!done) {
            for (auto& connection : slow)
                connection->send("X-Slow: a\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const std::string reply = ordinaryRequest();
    // The trickle stops before anything else is sent, so only this thread writes to the
    // connections from here on.
    done = true;
    trickle.join();
    EXPECT_TRUE(isRootPage(reply));
    // Once a head ends, it is answered as any other.
    ASSERT_TRUE(slow.front()->send("\r\n"));
    EXPECT_TRUE(isRootPage(slow.front()->receiveReply()));
}

TEST_F(SlowClients, ThreeHundredTricklingClientsKeepNobodyWaiting)
{
    WebServer::Options options = LoopbackServer::loopback();
    options.requestTimeout = std::chrono::seconds(60); // none of them runs out of time here
    startServer(options);
    // Spread over addresses within their limit, so that only holding them costs anything.
    std::vector<std::unique_ptr<RawConnection>> slow;
    // Three hundred connections over ten addresses, thirty from each.
    for (int i = 0; i < 300; ++i) {
        const std::string source = "127.0.0." + std::to_string(10 + i % 10);
        slow.push_back(std::make_unique<RawConnection>(port(), source.c_str()));
        ASSERT_TRUE(slow.back()->send("GET / HTTP/1.1\r\n"));
    }
    std::atomic<bool> done = false;
    std::thread trickle([&] {
        while (!done) {
            // One more byte per connection about every second; the 100 ms naps let the thread stop
            // quickly once done is set.
            for (auto& connection : slow)
                connection->send("X");
            for (int i = 0; i < 10 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    RawConnection ordinary(port(), "127.0.0.9");
    ASSERT_TRUE(ordinary.send(RootAndClose));
    // Only 5 s for the reply, so a server tied up by the trickling heads fails.
    const std::string reply = ordinary.receiveAll(5000);
    done = true;
    trickle.join();
    EXPECT_TRUE(isRootPage(reply));
}

TEST_F(SlowClients, TricklingUploadsKeepNobodyWaiting)
{
    WebServer::Options options = LoopbackServer::loopback();
    options.requestTimeout = std::chrono::seconds(60); // none of them runs out of time here
    startServer(options);
    // More slow uploads than the server serves at once: chunked ones, and sized ones that
    // asked to be told to go on.
    const std::string form = "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    auto slow = connect(12);
    for (size_t i = 0; i < slow.size(); ++i) {
        // Even-numbered connections send chunked bodies, odd ones a 1000-byte length with Expect:
        // 100-continue, which must be answered with 100 Continue straight away.
        const bool chunked = i % 2 == 0;
        ASSERT_TRUE(slow[i]->send(form + (chunked ? "Transfer-Encoding: chunked\r\n\r\n" : "Content-Length: 1000\r\nExpect: 100-continue\r\n\r\n")));
        if (!chunked) {
            EXPECT_EQ(slow[i]->receiveReply(), "HTTP/1.1 100 Continue\r\n\r\n");
        }
    }
    std::atomic<bool> done = false;
    std::thread trickle([&] {
        while (!done) {
            for (size_t i = 0; i < slow.size(); ++i)
                slow[i]->send(i % 2 == 0 ? "1\r\na\r\n" : "a");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const std::string reply = ordinaryRequest();
    done = true;
    trickle.join();
    EXPECT_TRUE(isRootPage(reply));
    // Once its body ends, an upload is answered as any other, and only once.
    ASSERT_TRUE(slow.front()->send("0\r\n\r\n"));
    EXPECT_TRUE(isRootPage(slow.front()->receiveReply()));
    // The server does not close the connection within 100 ms of replying.
    EXPECT_FALSE(slow.front()->closedByServer(100));
}

TEST_F(SlowClients, UnframableBodiesAreRefused)
{
    startServer();
    const std::string post = "POST / HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    struct Case {
        const char* what;
        std::string request;
        const char* status;
    };
    const Case cases[] = {
        {"chunks larger than the limit", post + "Transfer-Encoding: chunked\r\n\r\n10000\r\n" + std::string(65536, 'a') + "\r\n1\r\n",
         "HTTP/1.1 413"},
        {"a size larger than the limit after 100 Continue", post + "Content-Length: 70000\r\nExpect: 100-continue\r\n\r\n",
         "HTTP/1.1 413"},
        {"a chunk size that is no number", post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", "HTTP/1.1 400"},
        {"a length that is no number", post + "Content-Length: 1x\r\n\r\n", "HTTP/1.1 400"},
        {"another transfer coding", post + "Transfer-Encoding: gzip, chunked\r\n\r\n", "HTTP/1.1 501"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection connection(port());
        ASSERT_TRUE(connection.send(c.request));
        // Answered at once, and closed: nothing the client sends after it is a request.
        const std::string reply = connection.receiveAll(5000);
        // The first 12 characters are the protocol and the status code.
        EXPECT_EQ(reply.substr(0, 12), c.status) << reply;
        EXPECT_NE(reply.find("Connection: close\r\n"), std::string::npos);
    }
    // After the refusals the server still answers others.
    EXPECT_TRUE(isRootPage(ordinaryRequest()));
}

TEST_F(SlowClients, ARequestThatTakesTooLongIsDropped)
{
    WebServer::Options options = LoopbackServer::loopback();
    // 400 ms for a whole request; the loop below waits up to 200 times 50 ms, 10 s in all.
    options.requestTimeout = std::chrono::milliseconds(400);
    startServer(options);
    struct Case {
        const char* what;
        std::string first; // sent at once; then a header line every 50 ms
    };
    const Case cases[] = {
        {"silent from the start", ""},
        {"a head trickling in", "GET / HTTP/1.1\r\n"},
        {"a posted form that never ends", "POST / HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                          "Content-Length: 100\r\n\r\nh11="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection connection(port());
        ASSERT_TRUE(connection.send(c.first));
        bool closed = false;
        // Far longer than the request may take, so only a server that never drops it fails.
        for (int step = 0; step < 200 && !closed; ++step) {
            // Only a head that has begun but not ended gets more header lines; the silent client
            // sends nothing, and the posted form, whose head has ended, never completes its body.
            if (!c.first.empty() && c.first.find("\r\n\r\n") == std::string::npos)
                connection.send("X-Slow: a\r\n");
            closed = connection.closedByServer(50);
        }
        EXPECT_TRUE(closed);
        // Dropped without any reply.
        EXPECT_EQ(connection.receiveAll(0), "");
    }
    EXPECT_TRUE(isRootPage(ordinaryRequest()));
}

TEST_F(SlowClients, OneAddressCannotTakeEveryPlace)
{
    struct Case {
        const char* what;
        size_t perAddress;
        size_t overall;
        // Each idle connection sends one byte, so the server holds a request that has begun but
        // not ended.
        std::vector<const char*> idle; // opened in this order, nothing sent
        const char* newcomer;
        // Traced: with 3 per address, a fourth connection from the address that already holds
        // indexes 0, 2 and 3 pushes out index 0; with 3 overall and all places taken, a newcomer
        // from a fourth address pushes out index 0, the oldest of all.
        int pushedOut; // the idle connection that makes room; -1: none
    };
    const Case cases[] = {
        {"within the limits", 3, 100, {"127.0.0.1", "127.0.0.1", "127.0.0.2"}, "127.0.0.1", -1},
        {"the address's oldest makes room", 3, 100, {"127.0.0.1", "127.0.0.2", "127.0.0.1", "127.0.0.1"}, "127.0.0.1", 0},
        {"another address is not touched", 2, 100, {"127.0.0.2", "127.0.0.2", "127.0.0.1"}, "127.0.0.1", -1},
        {"over the overall limit the oldest of all", 10, 3, {"127.0.0.2", "127.0.0.3", "127.0.0.4"}, "127.0.0.5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WebServer::Options options = LoopbackServer::loopback();
        options.connectionsPerAddress = c.perAddress;
        options.connectionLimit = c.overall;
        startServer(options);
        std::vector<std::unique_ptr<RawConnection>> idle;
        for (const char* source : c.idle) {
            idle.push_back(std::make_unique<RawConnection>(port(), source));
            // The server has taken it in before the next one comes.
            ASSERT_TRUE(idle.back()->send("G"));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        RawConnection newcomer(port(), c.newcomer);
        ASSERT_TRUE(newcomer.send(RootAndClose));
        EXPECT_TRUE(isRootPage(newcomer.receiveAll()));
        for (size_t i = 0; i < idle.size(); ++i) {
            SCOPED_TRACE(i);
            // The connection expected to go may take up to 5 s to be closed; every other one is
            // checked at once and must still be open.
            EXPECT_EQ(idle[i]->closedByServer(int(i) == c.pushedOut ? 5000 : 0), int(i) == c.pushedOut);
        }
    }
}

TEST_F(SlowClients, PipelinedRequestsAreAnsweredInOrder)
{
    startServer();
    RawConnection connection(port());
    // Four requests in one send: the root page, photo 2, an empty posted form and the root page
    // with close, so receiveAll ends after the last reply.
    ASSERT_TRUE(connection.send(Root + "GET /?h1=photo&h2=2 HTTP/1.1\r\nHost: x\r\n\r\n"
                                + "POST / HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 0\r\n\r\n"
                                + RootAndClose));
    const std::string replies = connection.receiveAll();
    size_t count = 0;
    // Counts every 200 status line in the replies; all four requests must have one.
    for (size_t at = replies.find("HTTP/1.1 200 OK"); at != std::string::npos; at = replies.find("HTTP/1.1 200 OK", at + 1))
        ++count;
    EXPECT_EQ(count, 4u);
    // The photo's stored bytes appear in the replies unchanged.
    EXPECT_NE(replies.find(fixture->store.bytesOf(2).toStdString()), std::string::npos);
}

} // namespace
