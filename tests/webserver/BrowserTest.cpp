// Headless Chromium, driven through chromedriver, browses the HTML pages as a visitor would.

#include "HeadlessBrowser.h"
#include "WebServerTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <thread>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// Skipped, not failed, when no browser and driver are found on the machine.
TEST(Browser, FollowsFolderLinksAndEveryThumbnailDecodesTo50By50)
{
    QString chromium, driver;
    if (!findBrowser(chromium, driver))
        GTEST_SKIP() << NoBrowser;

    LoopbackServer fixture;
    ASSERT_TRUE(fixture.start());
    // With a password set, the first page is the login form.
    fixture.server.setPassword(QStringLiteral("open sesame"));
    Browser browser;
    ASSERT_TRUE(browser.open(chromium, driver)) << "chromedriver did not start a session";

    // The server listens on a port of its own choosing; the URL is built from the one it reports.
    const QString root = QStringLiteral("http://127.0.0.1:%1/").arg(fixture.server.port());
    browser.go(root);
    // The login form posts the password; the session cookie carries it from then on.
    browser.script(QStringLiteral("document.getElementsByName('h11')[0].value = 'open sesame'; document.forms[0].submit();"));
    // Polls up to 100 times, 100 ms apart (about 10 s), until the page text shows "ALBUM:", which
    // only the root page past the login shows.
    for (int wait = 0; wait < 100 && !browser.script("return document.body.innerText").toString().contains("ALBUM:"); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Starts again from the root, now logged in, so the clicks below begin from the root's links.
    browser.go(root);
    // Follows the folder links in this order, each click on the page the previous one opened.
    for (const char* folder : {"/", "home", "ana", "Photos"})
        ASSERT_TRUE(browser.click(QString::fromUtf8(folder))) << "no link to " << folder;

    // One entry per image: whether it finished loading, its decoded width and height, and its URL
    // for the trace.
    const QJsonArray images = browser
                                  .script(QStringLiteral("return Array.from(document.images).map("
                                                         "i => [i.complete, i.naturalWidth, i.naturalHeight, i.src]);"))
                                  .toArray();
    // That folder lists two photos, so two thumbnails.
    ASSERT_EQ(images.size(), 2);
    for (const QJsonValue& image : images) {
        const QJsonArray values = image.toArray();
        SCOPED_TRACE(values[3].toString().toStdString());
        EXPECT_TRUE(values[0].toBool());
        EXPECT_EQ(values[1].toInt(), 50);
        EXPECT_EQ(values[2].toInt(), 50);
    }
    // Opening a photo shows the full picture: width 64, not the thumbnail's 50.
    EXPECT_TRUE(browser.click(QStringLiteral("Tom & Jerry")));
    EXPECT_EQ(browser.script(QStringLiteral("return document.images.length ? document.images[0].naturalWidth : 0;")).toInt(), 64);
}

// Accented names read as they were written, and an accented password typed into the login
// form logs in: the pages and the form speak UTF-8.
TEST(Browser, AccentedNamesAndPasswordSurviveTheRoundTrip)
{
    QString chromium, driver;
    if (!findBrowser(chromium, driver))
        GTEST_SKIP() << NoBrowser;
    // Written as escapes so the test does not depend on the source file's encoding.
    const QString name = QStringLiteral("ma\u00E7\u00E3");

    SampleStore store;
    // A hand-made snapshot: a folder and its sub-folder both carry the accented name, the
    // sub-folder's path being name\name, with one placement and its UID in that group.
    ServerSnapshot::Contents contents;
    contents.folders.push_back({name, name, {{name, name + u'\\' + name, {}}}});
    contents.placements = {{1, name, 1}};
    contents.placementGroups = {name + u'\\' + name};
    contents.photoUids = {{1, QStringLiteral("UID-1")}};
    contents.pictureStore = store.folder();
    // Thumbnails come from a fake, so no real catalogue is needed.
    contents.thumbnails = std::make_shared<FakeThumbnails>();
    WebServer server(LoopbackServer::loopback());
    server.publish(std::make_shared<const ServerSnapshot>(std::move(contents)));
    // Port 0 lets the system pick a free port; port() tells which one was taken.
    ASSERT_TRUE(server.start(0));
    // The accented name is also the password, so the login checks that form input is read as
    // UTF-8.
    server.setPassword(name);
    Browser browser;
    ASSERT_TRUE(browser.open(chromium, driver)) << "chromedriver did not start a session";

    browser.go(QStringLiteral("http://127.0.0.1:%1/").arg(server.port()));
    EXPECT_EQ(browser.script(QStringLiteral("return document.characterSet;")).toString(), "UTF-8");
    // Typed through the driver, key by key, rather than set by script as in the test above.
    ASSERT_TRUE(browser.type(QStringLiteral("input[name=h11]"), name));
    ASSERT_TRUE(browser.clickOn("css selector", QStringLiteral("input[name=ba3]")));
    // After the login the root page lists the folder under the accented name.
    ASSERT_TRUE(browser.waitForText(name)) << "the typed password was refused";

    // The folder and its sub-folder have the same link text; each click finds it on the newly
    // opened page.
    ASSERT_TRUE(browser.click(name)) << "no link to the top folder";
    ASSERT_TRUE(browser.click(name)) << "no link to the sub-folder";
    // The sub-folder lists its photo under its name, with a thumbnail that loads.
    for (int wait = 0; wait < 100 && browser.script("return document.images.length").toInt() == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The page text holds nothing but the photo's name.
    EXPECT_EQ(browser.script(QStringLiteral("return document.body.innerText.trim();")).toString(), name);
    const QJsonArray image =
        browser.script(QStringLiteral("const i = document.images[0]; return i ? [i.complete, i.naturalWidth] : [];")).toArray();
    ASSERT_EQ(image.size(), 2);
    EXPECT_TRUE(image[0].toBool());
    EXPECT_EQ(image[1].toInt(), 50);
}

} // namespace
