// A process killed at any system call while it writes a changed picture over its file leaves
// a file that decodes: the old picture or the new one, never a missing or half-written file.

#include "codecs/PictureDecoder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace telvaris;

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the child on `path`; true when it finished its work.
bool runChild(const QStringList& wrapper, const QString& path)
{
    // The wrapper's first entry becomes the program to start; the child program and the file
    // follow the wrapper's own arguments.
    QStringList arguments = wrapper;
    arguments << QStringLiteral(IMAGE_WRITE_CHILD) << path;
    QProcess child;
    child.start(arguments.takeFirst(), arguments);
    EXPECT_TRUE(child.waitForFinished(60000));
    // A child killed by a signal does not exit normally, so this is false for every injected kill.
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
           && child.readAllStandardOutput().contains("done");
}

TEST(ImageWriteKill, EveryKillLeavesTheOldOrTheNewPicture)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed";
    QTemporaryDir temp;
    // Noise, so that the JPEG is large enough to be written in several calls.
    QImage picture(1600, 1200, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            picture.setPixel(x, y, seed >> 8);
        }
    QByteArray original;
    QBuffer buffer(&original);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "JPEG", 95));
    const QString path = temp.filePath(QStringLiteral("photo.jpg"));
    // Restores the original bytes before each run, so every kill starts from the same file.
    const auto reset = [&] {
        QFile::remove(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(original);
    };

    const QString traced = QStringLiteral("write,fsync,fdatasync,rename,renameat,renameat2,unlink");
    const QString log = temp.filePath(QStringLiteral("calls.log"));
    reset();
    // A first traced run without kills logs the calls the child makes; if it fails, tracing is not
    // permitted and the test is skipped.
    if (!runChild({strace, QStringLiteral("-qq"), QStringLiteral("-o"), log, QStringLiteral("-e"),
                   QStringLiteral("trace=") + traced},
                  path))
        GTEST_SKIP() << "tracing is not allowed here";
    const QByteArray replaced = readFile(path);
    ASSERT_NE(replaced, original);
    QMap<QString, int> calls;
    for (const QByteArray& line : readFile(log).split('\n'))
        if (const qsizetype paren = line.indexOf('('); paren > 0)
            ++calls[QString::fromLatin1(line.left(paren))];
    ASSERT_GT(calls.value(QStringLiteral("write")), 0);

    int kills = 0;
    for (auto it = calls.cbegin(); it != calls.cend(); ++it) {
        // Kills are spread over each call's occurrences, at most about eight per call: with 20
        // writes the step is 2, so kills land at writes 1, 3 up to 19.
        const int step = std::max(1, it.value() / 8);
        for (int when = 1; when <= it.value(); when += step) {
            SCOPED_TRACE(testing::Message() << "killed at " << it.key().toStdString() << " number " << when);
            reset();
            QFile::remove(log);
            // strace sends SIGKILL at the chosen occurrence of the named call, so the child must
            // not report success.
            EXPECT_FALSE(runChild({strace, QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                   QStringLiteral("-e"), QStringLiteral("trace=") + traced, QStringLiteral("-e"),
                                   QStringLiteral("inject=%1:signal=KILL:when=%2").arg(it.key()).arg(when)},
                                  path));
            const QByteArray left = readFile(path);
            EXPECT_TRUE(left == original || left == replaced) << "size " << left.size();
            EXPECT_FALSE(decodePicture({left, QStringLiteral(".JPG"), QSize()}).image.isNull());
            ++kills;
        }
    }
    // At least three kills must have run, or the check above proved little.
    EXPECT_GE(kills, 3);
}

} // namespace
