// Headless Chromium, driven through chromedriver, browses the HTML pages as a visitor would.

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

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A WebDriver session over chromedriver's HTTP interface.
class Browser {
public:
    bool open(const QString& chromium, const QString& driver)
    {
        m_port = freePort();
        m_driver.start(driver, {QStringLiteral("--port=%1").arg(m_port)});
        if (!m_driver.waitForStarted(10000))
            return false;
        m_client = std::make_unique<httplib::Client>("127.0.0.1", m_port);
        m_client->set_read_timeout(60);
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (auto status = m_client->Get("/status"); status && status->status == 200)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const QJsonObject options{{"binary", chromium},
                                  {"args", QJsonArray{"--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                                                      "--no-first-run", "--user-data-dir=" + m_profile.path()}}};
        const QJsonObject reply = call("POST", "/session",
                                       {{"capabilities", QJsonObject{{"alwaysMatch", QJsonObject{{"goog:chromeOptions", options}}}}}});
        m_session = reply["value"].toObject()["sessionId"].toString();
        return !m_session.isEmpty();
    }
    ~Browser()
    {
        if (!m_session.isEmpty())
            call("DELETE", "/session/" + m_session, {});
        m_driver.terminate();
        if (!m_driver.waitForFinished(5000)) {
            m_driver.kill();
            m_driver.waitForFinished();
        }
    }

    QJsonValue command(const char* method, const QString& path, const QJsonObject& body = {})
    {
        return call(method, "/session/" + m_session + path, body)["value"];
    }
    void go(const QString& url) { command("POST", "/url", {{"url", url}}); }
    // Clicks the link whose text is `text`; false when there is none.
    bool click(const QString& text)
    {
        const QJsonObject found = command("POST", "/element", {{"using", "link text"}, {"value", text}}).toObject();
        if (found.isEmpty() || found.contains("error"))
            return false;
        command("POST", "/element/" + found.begin().value().toString() + "/click");
        return true;
    }
    QJsonValue script(const QString& source) { return command("POST", "/execute/sync", {{"script", source}, {"args", QJsonArray()}}); }

private:
    QJsonObject call(const char* method, const QString& path, const QJsonObject& body)
    {
        const std::string target = path.toStdString();
        const std::string payload = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
        httplib::Result result = std::string(method) == "GET"      ? m_client->Get(target)
                                 : std::string(method) == "DELETE" ? m_client->Delete(target)
                                                                   : m_client->Post(target, payload, "application/json");
        return result ? QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).object() : QJsonObject();
    }

    QProcess m_driver;
    QTemporaryDir m_profile;
    int m_port = 0;
    std::unique_ptr<httplib::Client> m_client;
    QString m_session;
};

TEST(Browser, FollowsFolderLinksAndEveryThumbnailDecodesTo50By50)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    const QString driver = QStandardPaths::findExecutable(QStringLiteral("chromedriver"));
    if (chromium.isEmpty() || driver.isEmpty())
        GTEST_SKIP() << "chromium or chromedriver is not installed (Debian packages chromium, chromium-driver): "
                        "the browser test does not run";

    LoopbackServer fixture;
    ASSERT_TRUE(fixture.start());
    fixture.server.setPassword(QStringLiteral("open sesame"));
    Browser browser;
    ASSERT_TRUE(browser.open(chromium, driver)) << "chromedriver did not start a session";

    const QString root = QStringLiteral("http://127.0.0.1:%1/").arg(fixture.server.port());
    browser.go(root);
    // The login form posts the password; the session cookie carries it from then on.
    browser.script(QStringLiteral("document.getElementsByName('h11')[0].value = 'open sesame'; document.forms[0].submit();"));
    for (int wait = 0; wait < 100 && !browser.script("return document.body.innerText").toString().contains("ALBUM:"); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    browser.go(root);
    for (const char* folder : {"/", "home", "ana", "Photos"})
        ASSERT_TRUE(browser.click(QString::fromUtf8(folder))) << "no link to " << folder;

    const QJsonArray images = browser
                                  .script(QStringLiteral("return Array.from(document.images).map("
                                                         "i => [i.complete, i.naturalWidth, i.naturalHeight, i.src]);"))
                                  .toArray();
    ASSERT_EQ(images.size(), 2);
    for (const QJsonValue& image : images) {
        const QJsonArray values = image.toArray();
        SCOPED_TRACE(values[3].toString().toStdString());
        EXPECT_TRUE(values[0].toBool());
        EXPECT_EQ(values[1].toInt(), 50);
        EXPECT_EQ(values[2].toInt(), 50);
    }
    EXPECT_TRUE(browser.click(QStringLiteral("Tom & Jerry")));
    EXPECT_EQ(browser.script(QStringLiteral("return document.images.length ? document.images[0].naturalWidth : 0;")).toInt(), 64);
}

} // namespace
