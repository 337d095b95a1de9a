// telvaris-cli import, run as a real process on pictures written at test time.

#include "CliRunner.h"
#include "SettingsFile.h"
#include "../maintenance/ReadOnlyFolder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace telvaris::testing;

namespace {

// Trims the text, then keeps what follows the last newline. For example, "a\nb\n" gives "b", and
// text without a newline is returned whole after trimming.
QString lastLine(const QString& text)
{
    return text.trimmed().section(u'\n', -1);
}

TEST(ImportCommand, ImportsFoldersAndFilesAndSaysHowItWent)
{
    QTemporaryDir temp;
    const QString home = temp.filePath(QStringLiteral("home"));
    const QString photos = temp.filePath(QStringLiteral("photos"));
    ASSERT_TRUE(QDir().mkpath(photos + QStringLiteral("/sub")));
    // 800x600 is larger than the 640x640 format the summary names, so the stored copy has to be
    // reduced.
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(photos + QStringLiteral("/a.jpg")));
    ASSERT_TRUE(picture.save(photos + QStringLiteral("/sub/b.png")));
    // A .jpg name holding plain text: the import must count it as invalid, not store it.
    QFile broken(photos + QStringLiteral("/c.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("no picture");
    broken.close();

    // --no-subfolders keeps sub/b.png out, so only a.jpg (stored) and c.jpg (invalid) are seen,
    // giving 1 imported and 1 invalid.
    Outcome r = cli({QStringLiteral("--home"), home, QStringLiteral("import"), QStringLiteral("--no-subfolders"), photos});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(lastLine(r.out), QStringLiteral("Imported 1 photo(s) in 640x640 or smaller format (originals remain on disk). "
                                               "1 invalid."));

    // The folder is walked with subfolders this time, and a.jpg is also named on its own. The
    // summary counts b.png as the one new photo and three items as already present.
    r = cli({QStringLiteral("--home"), home, QStringLiteral("import"), photos, photos + QStringLiteral("/a.jpg")});
    EXPECT_EQ(lastLine(r.out), QStringLiteral("Imported 1 photo(s) in 640x640 or smaller format (originals remain on disk). "
                                               "3 already present."));

    r = cli({QStringLiteral("--home"), home, QStringLiteral("photos")});
    EXPECT_EQ(r.out.trimmed().split(u'\n').size(), 4); // header and three photos

    // In Portuguese once the program speaks it.
    QFile settings(home + QStringLiteral("/TelvarisPhoto.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("Portuguese\n");
    settings.close();
    // With the settings switched to Portuguese, the same summary comes out translated: 0 new and 1
    // already present.
    r = cli({QStringLiteral("--home"), home, QStringLiteral("import"), photos + QStringLiteral("/a.jpg")});
    EXPECT_EQ(lastLine(r.out), QStringLiteral("Importadas 0 foto(s) no formato 640x640 ou menor (os originais continuam no "
                                               "disco). 1 já presentes."));
}

// Each case's error output must match the message exactly once trimmed. Wrong usage ends with 2,
// and a path that does not exist ends with 1.
TEST(ImportCommand, Mistakes)
{
    QTemporaryDir temp;
    struct Case {
        QStringList arguments;
        int exitCode;
        QString error;
    } cases[] = {
        {{QStringLiteral("import")}, 2, QStringLiteral("Name the files or folders to import.")},
        {{QStringLiteral("import"), QStringLiteral("--recursive"), temp.path()}, 2, QStringLiteral("Unknown option: --recursive")},
        {{QStringLiteral("import"), temp.filePath(QStringLiteral("nowhere"))}, 1,
         QStringLiteral("There is no file or folder ") + temp.filePath(QStringLiteral("nowhere"))},
    };
    for (const Case& c : cases) {
        // Every case uses the same home under the temp folder, put before the case's own
        // arguments.
        const Outcome r = cli(QStringList{QStringLiteral("--home"), temp.filePath(QStringLiteral("home"))} + c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.error.toStdString();
        EXPECT_EQ(r.err.trimmed(), c.error);
    }
}

// Writes count JPEG files, p0.jpg to p(count-1).jpg, each 320x240 in hue i*60; for 4 pictures the
// hues are 0, 60, 120 and 180, so each file differs. A failing ASSERT here leaves only this
// helper, and the calling test goes on.
void writePictures(const QString& folder, int count)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < count; ++i) {
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 60, 200, 200));
        ASSERT_TRUE(picture.save(folder + QStringLiteral("/p%1.jpg").arg(i)));
    }
}

// The optional rest is appended directly after the final period, so it must start with its own
// space. For example, importSummary(1, " 2 invalid.") ends "on disk). 2 invalid.".
QString importSummary(int imported, const QString& rest = {})
{
    return QStringLiteral("Imported %1 photo(s) in 640x640 or smaller format (originals remain on disk).").arg(imported)
           + rest;
}

// The folder holds one good picture, a FIFO, a link to /dev/zero and a link to its own parent
// folder. The import must store one photo, count two invalid, and report all three skipped entries
// on the error output, each with its reason.
TEST(ImportCommand, SaysOnTheErrorOutputWhatItPassedByAndWhy)
{
    QTemporaryDir temp;
    const QString home = temp.filePath(QStringLiteral("home"));
    const QString photos = temp.filePath(QStringLiteral("photos"));
    ASSERT_TRUE(QDir().mkpath(photos));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(photos + QStringLiteral("/good.jpg")));
    // Each of these once hung the command or made it read until memory ran out; the run is
    // bounded, so such a fault fails here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(photos + QStringLiteral("/x.jpg")).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), photos + QStringLiteral("/zero.jpg")));
    // up points at the temp folder, which contains photos, so following it would walk into photos
    // again without end.
    ASSERT_TRUE(QFile::link(temp.path(), photos + QStringLiteral("/up")));

    const Outcome r = cli({QStringLiteral("--home"), home, QStringLiteral("import"), photos});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(lastLine(r.out), importSummary(1, QStringLiteral(" 2 invalid.")));
    // Sorting makes the comparison independent of the order in which the walk reports the entries.
    QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    EXPECT_EQ(lines, (QStringList{photos + QStringLiteral("/up: a link to a folder, not followed"),
                                  photos + QStringLiteral("/x.jpg: not a regular file"),
                                  photos + QStringLiteral("/zero.jpg: not a regular file")}));
}

// With the picture store made read-only, the import must end with 1, store nothing and explain
// why. Once the block ends, the same import must store all four pictures, so the failed run left
// nothing that counts as already present.
TEST(ImportCommand, AStoreThatCannotBeWrittenIsAnError)
{
    QTemporaryDir temp;
    const QString home = temp.filePath(QStringLiteral("home"));
    const QString photos = temp.filePath(QStringLiteral("photos"));
    writePictures(photos, 4);
    ASSERT_EQ(cli({QStringLiteral("--home"), home, QStringLiteral("photos")}).exitCode, 0); // makes the home
    const QString store = home + QStringLiteral("/PhotosTelvarisDatabase/images");
    ASSERT_TRUE(QDir().mkpath(store));
    {
        const ReadOnlyFolder readOnly(store);
        // When the folder cannot be made read-only, the test is skipped rather than failed.
        if (!readOnly.active())
            GTEST_SKIP() << "the store folder cannot be made read-only here";
        const Outcome r = cli({QStringLiteral("--home"), home, QStringLiteral("import"), photos});
        EXPECT_EQ(r.exitCode, 1);
        // Four pictures were offered, but the summary shows 0 stored and 1 invalid, so the run
        // stops at the first picture it cannot store and never counts the other three.
        EXPECT_EQ(lastLine(r.out), importSummary(0, QStringLiteral(" 1 invalid.")));
        EXPECT_TRUE(lastLine(r.err).startsWith(QStringLiteral("The import stopped: the picture store cannot be written: ") + store))
            << r.err.toStdString();
    }
    const Outcome r = cli({QStringLiteral("--home"), home, QStringLiteral("import"), photos});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(lastLine(r.out), importSummary(4));
}

// Starts from saved settings with 7 photos since the last backup. Importing 3 pictures must raise
// the count to 10 and leave every other setting as written. A repeat import stores nothing and
// must leave 10.
TEST(ImportCommand, ImportedPhotosCountTowardTheAutomaticBackup)
{
    QTemporaryDir temp;
    const QString home = temp.filePath(QStringLiteral("home"));
    const QString photos = temp.filePath(QStringLiteral("photos"));
    writePictures(photos, 3);
    ASSERT_TRUE(QDir().mkpath(home));
    const QString settingsFile = home + QStringLiteral("/TelvarisPhoto.ini");
    telvaris::PhotoSettings settings = telvaris::defaultSettings(home);
    settings.photosStoredSinceBackup = 7;
    settings.daysForBackup = QStringLiteral("30");
    QString error;
    ASSERT_TRUE(telvaris::writeSettingsFile(settingsFile, settings, &error)) << error.toStdString();

    Outcome r = cli({QStringLiteral("--home"), home, QStringLiteral("import"), photos});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    telvaris::PhotoSettings after = telvaris::readSettingsFile(settingsFile, telvaris::defaultSettings(home)).values;
    EXPECT_EQ(after.photosStoredSinceBackup, 10);
    // After this update, the whole-struct comparison below checks that no field other than the
    // counter moved.
    settings.photosStoredSinceBackup = 10;
    EXPECT_EQ(after, settings); // nothing else changed

    // Nothing new stored, nothing counted.
    r = cli({QStringLiteral("--home"), home, QStringLiteral("import"), photos});
    EXPECT_EQ(telvaris::readSettingsFile(settingsFile, telvaris::defaultSettings(home)).values.photosStoredSinceBackup, 10);
}

} // namespace
