/*
 * Checks that warnings the PNG and TIFF libraries raise while decodePicture reads a damaged file
 * never reach the standard error, and that setting TELVARIS_DECODER_LOG to a path sends them to
 * that file. standardErrorOf swaps descriptor 2 for a temporary file around one call and returns
 * what landed there. Each case decodes the same damaged bytes twice: once with the variable unset
 * and once with it set.
 */
#include "codecs/PictureDecoder.h"

#include "CodecsTestSupport.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

using namespace telvaris;
using telvaris::codectest::ToolFolder;

namespace {

// What the call writes on the standard error while it runs.
template <typename Call>
QByteArray standardErrorOf(Call call)
{
    // If the capture file cannot be opened, the returned text is not empty, so the comparison with
    // "" fails instead of passing unchecked.
    QTemporaryFile capture;
    if (!capture.open())
        return "cannot capture";
    // The flush before the swap keeps earlier buffered output out of the capture. The flush after
    // the call pushes the call's own buffered writes into it before descriptor 2 is restored.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(capture.handle(), STDERR_FILENO);
    call();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    capture.seek(0);
    return capture.readAll();
}

TEST(DecoderLog, LibraryMessagesStayOffTheTerminalUnlessAsked)
{
    struct Case {
        const char* command; // makes a.file, which its library complains about
        const char* extension;
        const char* logged;  // a word of the message
    } cases[] = {
        // A chunk whose CRC does not match.
        {"convert -size 40x30 xc:red a.png && printf 'X' | dd of=a.png bs=1 seek=40 conv=notrunc 2>/dev/null && mv a.png a.file",
         ".PNG", "libpng"},
        // Its last tag renumbered below to one libtiff does not know.
        {"convert -size 40x30 xc:red -compress none -endian LSB a.tif && mv a.tif a.file", ".TIF", "libtiff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Each case starts in an empty folder, and a case whose command fails, such as when a tool
        // is missing, is skipped.
        ToolFolder folder;
        if (!folder.run(QString::fromLatin1(c.command)))
            continue;
        QByteArray bytes = folder.read(QStringLiteral("a.file"));
        if (bytes.startsWith("II*")) {
            const quint32 directory = qFromLittleEndian<quint32>(bytes.constData() + 4);
            const quint16 entries = qFromLittleEndian<quint16>(bytes.constData() + directory);
            // The last entry's tag lies 2 bytes past the directory's count plus 12 bytes per
            // earlier entry. With the directory at 8 and 10 entries that is byte 118. Changing the
            // last entry keeps the tags in the ascending order TIFF requires.
            qToLittleEndian<quint16>(65000, bytes.data() + directory + 2 + 12 * (entries - 1));
        }
        qunsetenv("TELVARIS_DECODER_LOG");
        EXPECT_EQ(standardErrorOf([&] { decodePicture({bytes, c.extension, {}}); }), "");

        const QString log = folder.path(QStringLiteral("decoder.log"));
        qputenv("TELVARIS_DECODER_LOG", log.toUtf8());
        EXPECT_EQ(standardErrorOf([&] { decodePicture({bytes, c.extension, {}}); }), "");
        qunsetenv("TELVARIS_DECODER_LOG");
        EXPECT_TRUE(folder.read(QStringLiteral("decoder.log")).contains(c.logged)) << folder.read(QStringLiteral("decoder.log")).toStdString();
    }
}

} // namespace
