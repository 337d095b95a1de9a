// wrk against the server on loopback: 50 connections for 10 seconds over every kind of
// reply. Nothing fails, nothing crashes, memory stays put. Speed is the benchmark's
// business, not this test's.

#include "WebServerTestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <gtest/gtest.h>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// Reads the VmRSS line of /proc/self/status, so the figure is only available on Linux. When the
// file cannot be opened or the line is absent, the result is 0 (an empty capture converts to 0).
// With 0 both before and after, the memory check passes without measuring anything.
qint64 residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+)")).match(QString::fromLatin1(status.readAll()));
    return match.captured(1).toLongLong();
}

// requests starts at -1 so that a run that was killed, or that printed no summary, fails the
// ASSERT_GT checks. The two error counts stay 0 when wrk prints no line for them.
struct WrkRun {
    qint64 requests = -1;
    qint64 socketErrors = 0;  // connect, read, write and timeout together
    qint64 non2xx = 0;
    QString output;
};

// Runs wrk with 2 threads, 50 connections and a 10 s timeout per request, using the Lua script to
// choose each path.
WrkRun runWrk(const QString& wrk, const QString& script, int port, int seconds)
{
    QProcess process;
    process.start(wrk, {QStringLiteral("-t2"), QStringLiteral("-c50"), QStringLiteral("-d%1s").arg(seconds),
                        QStringLiteral("--timeout"), QStringLiteral("10s"), QStringLiteral("-s"), script,
                        QStringLiteral("http://127.0.0.1:%1/").arg(port)});
    WrkRun run;
    // wrk gets 30 s beyond its own duration, so 40 s for the 10 s run. If it is still running
    // after that, it is killed and reaped before the QProcess goes out of scope, and the run comes
    // back with requests at -1.
    if (!process.waitForFinished((seconds + 30) * 1000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // Both streams are joined so the patterns below match whichever stream wrk writes to. The same
    // text is printed when an assertion fails.
    run.output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    if (const auto m = QRegularExpression(QStringLiteral("(\\d+) requests in")).match(run.output); m.hasMatch())
        run.requests = m.captured(1).toLongLong();
    const auto errors = QRegularExpression(QStringLiteral("Socket errors: connect (\\d+), read (\\d+), write (\\d+), timeout (\\d+)"))
                            .match(run.output);
    // Adds up the four kinds of socket error. For example, connect 0, read 3, write 0, timeout 1
    // gives 4. When the line is absent, the total stays 0.
    for (int i = 1; errors.hasMatch() && i <= 4; ++i)
        run.socketErrors += errors.captured(i).toLongLong();
    if (const auto m = QRegularExpression(QStringLiteral("Non-2xx or 3xx responses: (\\d+)")).match(run.output); m.hasMatch())
        run.non2xx = m.captured(1).toLongLong();
    return run;
}

TEST(Load, FiftyConnectionsForTenSeconds)
{
    const QString wrk = QStandardPaths::findExecutable(QStringLiteral("wrk"));
    ASSERT_FALSE(wrk.isEmpty()) << "wrk is missing: run scripts/install-deps.sh";
    // The XXXXXX is replaced to make a unique name, and the .lua suffix is kept. The file object
    // lives until the end of the test, so wrk can still read the file.
    QTemporaryFile script(QDir::tempPath() + QStringLiteral("/requestsXXXXXX.lua"));
    ASSERT_TRUE(script.open());
    // Lua tables start at index 1, so (i % #paths) + 1 walks through all eight paths in turn. For
    // example, i = 8 gives index 1.
    script.write(R"(
local paths = {"/", "/?h1=directory&h2=/home/ana/Photos", "/beach.jpg.jpg?h1=thumbphoto&h2=1",
               "/?h1=photo&h2=2", "/?h1=photo&h2=4", "/?h4=wmlcard", "/albums", "/?h1=thumbphoto&h2=99"}
local i = 0
request = function()
  i = i + 1
  return wrk.format("GET", paths[(i % #paths) + 1])
end
)");
    script.close();

    LoopbackServer fixture;
    ASSERT_TRUE(fixture.start());
    // A 2 s warm-up happens before the baseline memory reading, so growth from the first requests
    // is not counted against the server.
    const WrkRun warmUp = runWrk(wrk, script.fileName(), fixture.server.port(), 2);
    ASSERT_GT(warmUp.requests, 0) << warmUp.output.toStdString();
    const qint64 before = residentKilobytes();

    const WrkRun run = runWrk(wrk, script.fileName(), fixture.server.port(), 10);
    ASSERT_GT(run.requests, 0) << run.output.toStdString();
    EXPECT_EQ(run.socketErrors, 0) << run.output.toStdString();
    // Two of the eight paths name a picture that is not there: those, and only those, are not found.
    EXPECT_LE(run.non2xx, run.requests / 4 + 100) << run.output.toStdString();
    const qint64 after = residentKilobytes();
    // Allows at most 32 MB (32768 KB) of growth over the 10 s run.
    EXPECT_LT(after - before, 32 * 1024) << "resident memory grew from " << before << " KB to " << after << " KB";

    // And the server still answers as before.
    httplib::Client client = fixture.client();
    // Photo 1 is not among the load paths. Its bytes must still match the store exactly after the
    // load.
    auto photo = client.Get("/?h1=photo&h2=1");
    ASSERT_TRUE(photo);
    EXPECT_EQ(QByteArray::fromStdString(photo->body), fixture.store.bytesOf(1));
    std::cout << "wrk, 50 connections for 10 s: " << run.requests << " requests; resident memory " << before << " KB before, "
              << after << " KB after\n";
}

} // namespace
