/*
 * open() starts chromedriver on a port from freePort(), polls its /status, then asks it for a
 * session running Chromium with the given arguments. Every later method goes through call() under
 * that session id, so open() must succeed first. Element lookups give an id or an empty string,
 * which click and type turn into false. The destructor deletes the session if one was made, then
 * stops the driver, killing it if it is still running after five seconds.
 */
#pragma once
// Headless Chromium driven through chromedriver's WebDriver interface, for tests that
// browse pages as a visitor would. Each Browser is its own chromedriver and profile.

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>
#include <thread>

namespace telvaris::testing {

// Listening on port 0 lets the system pick any free loopback port. The probe closes on return,
// freeing the port for chromedriver. If listening fails, serverPort() gives 0.
inline int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A WebDriver session over chromedriver's HTTP interface.
class Browser {
public:
    // `extraArguments` go to Chromium besides the headless ones.
    bool open(const QString& chromium, const QString& driver, const QStringList& extraArguments = {})
    {
        m_port = freePort();
        m_driver.start(driver, {QStringLiteral("--port=%1").arg(m_port)});
        if (!m_driver.waitForStarted(10000))
            return false;
        // The read timeout is 60 seconds, so a command such as a page load may block that long
        // before giving no reply.
        m_client = std::make_unique<httplib::Client>("127.0.0.1", m_port);
        m_client->set_read_timeout(60);
        // Polls up to 100 times, 100 ms apart, for about ten seconds. The loop ends either way, so
        // a driver that never answers shows up as the session request failing.
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (auto status = m_client->Get("/status"); status && status->status == 200)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // The profile folder belongs to this Browser, so each session starts with a fresh Chromium
        // profile.
        QJsonArray arguments{"--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                             "--no-first-run", "--user-data-dir=" + m_profile.path()};
        for (const QString& argument : extraArguments)
            arguments.append(argument);
        const QJsonObject options{{"binary", chromium}, {"args", arguments}};
        // The W3C new-session request nests chromeOptions under capabilities.alwaysMatch.
        // sessionId stays empty when there is no reply or the reply lacks it, and then open()
        // returns false.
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

    // Prefixes the path with the session and returns the reply's "value" member, which is
    // undefined when no reply came.
    QJsonValue command(const char* method, const QString& path, const QJsonObject& body = {})
    {
        return call(method, "/session/" + m_session + path, body)["value"];
    }
    void go(const QString& url) { command("POST", "/url", {{"url", url}}); }
    // Clicks the link whose text is `text`; false when there is none.
    bool click(const QString& text) { return clickOn("link text", text); }
    // using_ is a WebDriver locator strategy, for example "link text" or "css selector".
    bool clickOn(const char* using_, const QString& value)
    {
        const QString element = elementId(using_, value);
        if (element.isEmpty())
            return false;
        command("POST", "/element/" + element + "/click");
        return true;
    }
    // Runs source as a synchronous script with no arguments; the returned value is whatever the
    // script returns.
    QJsonValue script(const QString& source) { return command("POST", "/execute/sync", {{"script", source}, {"args", QJsonArray()}}); }
    // Types `text` into the element `css` selects, key by key; false when there is none.
    bool type(const QString& css, const QString& text)
    {
        const QString element = elementId("css selector", css);
        if (element.isEmpty())
            return false;
        command("POST", "/element/" + element + "/value", {{"text", text}});
        return true;
    }
    // Waits, within a bound, until the page's text contains `text`.
    bool waitForText(const QString& text)
    {
        // Polls up to 100 times, 100 ms apart. Before the page has a body, the script yields an
        // empty string.
        for (int wait = 0; wait < 100; ++wait) {
            if (script("return document.body ? document.body.innerText : ''").toString().contains(text))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

private:
    // A found element comes back as an object with a single key, the element reference, whose
    // value is the id. begin() takes that key. An empty object or one holding "error" gives an
    // empty id.
    QString elementId(const char* using_, const QString& value)
    {
        const QJsonObject found = command("POST", "/element", {{"using", using_}, {"value", value}}).toObject();
        return found.isEmpty() || found.contains("error") ? QString() : found.begin().value().toString();
    }

    // GET and DELETE send no body. Any other method posts the body as compact JSON, even when it
    // is {}. The result is the parsed reply object, or an empty object when there is no reply or
    // the body is not a JSON object.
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

// Chromium and its driver; false when either is not installed.
inline bool findBrowser(QString& chromium, QString& driver)
{
    // Both programs are looked up on the PATH under these names.
    chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    driver = QStandardPaths::findExecutable(QStringLiteral("chromedriver"));
    return !chromium.isEmpty() && !driver.isEmpty();
}

// The message a browser test gives when findBrowser() returns false.
inline const char* const NoBrowser = "chromium or chromedriver is not installed (Debian packages chromium, chromium-driver): "
                              "the browser test does not run";

} // namespace telvaris::testing
