// telvaris-cli serve as a real process: it serves an imported photo on loopback and ends
// cleanly on SIGTERM.

#include "CliRunner.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <httplib.h>

using namespace telvaris::testing;

namespace {

// Each test imports one 300x200 picture into a fresh home and writes a password file. Any server
// still running at the end is killed, so no process outlives its test.
class ServeCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString photos = temp.filePath(QStringLiteral("photos"));
        ASSERT_TRUE(QDir().mkpath(photos));
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(photos + QStringLiteral("/a.jpg")));
        const Outcome imported = cli({QStringLiteral("--home"), home(), QStringLiteral("import"), photos});
        ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
        QFile file(temp.filePath(QStringLiteral("password")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The password is the first line, s3cret. The test logs in with s3cret alone, so the
        // carriage return and the second line must not become part of it.
        file.write("s3cret\r\nnot this line\n");
    }
    void TearDown() override
    {
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished();
        }
    }
    QString home() const { return temp.filePath(QStringLiteral("home")); }

    // Starts the server and returns the port it says it serves on; 0 when it did not.
    int startServing(const QStringList& options)
    {
        server.start(binary("telvaris-cli"), QStringList{QStringLiteral("--home"), home(), QStringLiteral("serve")} + options);
        QString said;
        while (server.waitForReadyRead(15000)) {
            said += QString::fromUtf8(server.readAllStandardOutput());
            const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("http://127\\.0\\.0\\.1:(\\d+)/")).match(said);
            if (match.hasMatch())
                return match.captured(1).toInt();
        }
        return 0;
    }

    QTemporaryDir temp;
    QProcess server;
};

TEST_F(ServeCommand, ServesUntilSigtermWithThePasswordFromTheFile)
{
    // Port 0 lets the system choose a free port, which the server then announces on its standard
    // output.
    const int port = startServing({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--address"),
                                   QStringLiteral("127.0.0.1"), QStringLiteral("--password-file"), temp.filePath(QStringLiteral("password"))});
    ASSERT_GT(port, 0) << server.readAllStandardError().toStdString();

    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10);
    auto prompt = client.Get("/");
    ASSERT_TRUE(prompt);
    // Without the password, the page is the prompt, which holds a field named h11.
    EXPECT_NE(prompt->body.find("name=\"h11\""), std::string::npos);

    const std::string photos = QDir(temp.filePath(QStringLiteral("photos"))).absolutePath().toStdString();
    // h11 carries the password, h1 asks for a folder listing and h2 names the folder; the listing
    // must link a.jpg and no longer show the prompt.
    auto folder = client.Get("/?h11=s3cret&h1=directory&h2=" + photos);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->body.find("name=\"h11\""), std::string::npos);
    EXPECT_NE(folder->body.find("a.jpg</a></BR>"), std::string::npos) << folder->body;
    auto thumbnail = client.Get("/a.jpg.jpg?h11=s3cret&h1=thumbphoto&h2=1");
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->get_header_value("Content-Type"), "image/jpeg");
    // The thumbnail of the 300x200 photo must be returned as a 50x50 JPEG.
    EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(thumbnail->body)).size(), QSize(50, 50));

    // terminate sends SIGTERM. The server must stop with a normal exit and code 0, after which a
    // request finds nothing listening.
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(15000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0) << server.readAllStandardError().toStdString();
    EXPECT_FALSE(client.Get("/"));
}

TEST_F(ServeCommand, WrongOptionsAndATakenPort)
{
    // A port that is not a number, one above 65535, a port with no value and an unknown option
    // must each end with 2.
    for (const QStringList& options : {QStringList{"--port", "http"}, QStringList{"--port", "70000"}, QStringList{"--port"},
                                       QStringList{"--verbose"}}) {
        const Outcome r = cli(QStringList{QStringLiteral("--home"), home(), QStringLiteral("serve")} + options);
        EXPECT_EQ(r.exitCode, 2) << options.join(' ').toStdString();
    }
    Outcome r = cli({QStringLiteral("--home"), home(), QStringLiteral("serve"), QStringLiteral("--password-file"),
                     temp.filePath(QStringLiteral("missing"))});
    EXPECT_EQ(r.exitCode, 1);

    // The test holds a loopback port itself, so serve on that port must fail with 1 and name the
    // port in its error.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    r = cli({QStringLiteral("--home"), home(), QStringLiteral("serve"), QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
             QStringLiteral("--port"), QString::number(taken.serverPort())});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QString::number(taken.serverPort()))) << r.err.toStdString();
}

} // namespace
