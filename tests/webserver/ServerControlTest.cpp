// The server part of the "Setup" page, without its window.

#include "ServerControl.h"
#include "WebServerTestSupport.h"

#include <gtest/gtest.h>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// Text that is not a whole number, including empty text, falls back to 80. "0" is kept, and the
// later tests use it so that the server picks a free port.
TEST(ServerControl, PortTextThatIsNotANumberMeansPort80)
{
    EXPECT_EQ(ServerControl::portFromText("8080"), 8080);
    EXPECT_EQ(ServerControl::portFromText("80a"), 80);
    EXPECT_EQ(ServerControl::portFromText(""), 80);
    EXPECT_EQ(ServerControl::portFromText("0"), 0);
}

// Applying the settings while the box is unticked shows only the explanation and leaves the server
// stopped. Ticking the box starts the server, clears the error, and gives a caption for the
// loopback address.
TEST(ServerControl, TickingShowsTheControlsAndStartsTheServer)
{
    WebServer server(LoopbackServer::loopback());
    ServerControl control(server);
    control.setPortText("0");
    ServerSetupView view = control.ApplyServerSettings();
    EXPECT_FALSE(view.serverControlsVisible);
    EXPECT_TRUE(view.explanationVisible);
    EXPECT_FALSE(server.isActive());

    control.setServerEnabled(true);
    view = control.CheckBoxEnableServerFunctionsMouseUp();
    EXPECT_TRUE(view.serverControlsVisible);
    EXPECT_FALSE(view.explanationVisible);
    EXPECT_TRUE(view.error.isEmpty());
    EXPECT_EQ(view.localIpCaption, "http://127.0.0.1");
    ASSERT_TRUE(server.isActive());
    EXPECT_GT(server.port(), 0);

    control.setServerEnabled(false);
    view = control.CheckBoxEnableServerFunctionsMouseUp();
    EXPECT_FALSE(view.serverControlsVisible);
    EXPECT_FALSE(server.isActive());
}

// A server bound to every address still offers the loopback address in its caption. No fixture
// owns this server, so it is stopped by hand.
TEST(ServerControl, AllAddressesShowAsLoopback)
{
    WebServer::Options options;
    options.address = "0.0.0.0";
    WebServer server(options);
    ServerControl control(server);
    control.setPortText("0");
    control.setServerEnabled(true);
    EXPECT_EQ(control.ApplyServerSettings().localIpCaption, "http://127.0.0.1");
    server.stop();
}

// The other fixture holds a port, so applying that port fails with an error that names it, and the
// server stays stopped. Switching the port text to "0" restarts the server on a free port, and
// clicking again keeps it running with the text unchanged.
TEST(ServerControl, PortClickRestartsOnTheNewPortAndATakenPortIsReported)
{
    LoopbackServer other;
    ASSERT_TRUE(other.start());
    WebServer server(LoopbackServer::loopback());
    ServerControl control(server);
    control.setServerEnabled(true);
    control.setPortText(QString::number(other.server.port()));
    ServerSetupView view = control.ApplyServerSettings();
    EXPECT_FALSE(view.error.isEmpty());
    EXPECT_TRUE(view.error.contains(QString::number(other.server.port())));
    EXPECT_TRUE(view.serverControlsVisible); // the box stays ticked
    EXPECT_FALSE(server.isActive());
    EXPECT_TRUE(control.applyAtStartUp().error.isEmpty());

    control.setPortText("0");
    view = control.EditPortMouseUp();
    EXPECT_TRUE(view.error.isEmpty());
    const int first = server.port();
    EXPECT_GT(first, 0);
    view = control.EditPortMouseUp();
    EXPECT_TRUE(server.isActive());
    EXPECT_EQ(control.portText(), "0");
}

// Blank port text becomes "80". Surrounding spaces are trimmed both in the request and in the text
// the control keeps, so " 8080 " becomes "8080".
TEST(ServerControl, LocalHostButtonOpensCaptionAndPort)
{
    WebServer server;
    ServerControl control(server);
    control.setPortText("  ");
    LocalBrowserRequest request = control.ButtonLocalHostClick("http://localhost");
    EXPECT_EQ(request.portText, "80");
    EXPECT_EQ(request.address, "http://localhost:80");
    control.setPortText(" 8080 ");
    request = control.ButtonLocalHostClick("http://127.0.0.1");
    EXPECT_EQ(request.portText, "8080");
    EXPECT_EQ(request.address, "http://127.0.0.1:8080");
    EXPECT_EQ(control.portText(), "8080");
}

} // namespace
