/*
 * Tests how the home folder is chosen and prepared. chooseHomeFolder takes the command line, then
 * the environment, then the program folder if it holds initialDatabase, and otherwise the per-user
 * folder. shippedDataFolder maps an installed bin folder to share/telvaris-photo-manager beside
 * it. prepareHomeFolder creates the subfolders, seeds the data folder from an initialDatabase only
 * when the data folder is new, and returns an error text that is empty on success.
 */
#include "HomeFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace telvaris;

namespace {

// An ASSERT in a void helper only returns from the helper, so the calling test goes on after a
// failed open.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing file reads as "<missing>", so a failed comparison shows a readable value instead
    // of an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(HomeFolder, ChoiceFollowsPrecedence)
{
    QTemporaryDir temp;
    const QString portable = temp.filePath(QStringLiteral("portable"));
    const QString installed = temp.filePath(QStringLiteral("installed/bin"));
    // The initialDatabase subfolder is what makes this folder count as portable; the installed
    // folder has none.
    QDir().mkpath(portable + QStringLiteral("/initialDatabase"));
    QDir().mkpath(installed);
    const QString user = temp.filePath(QStringLiteral("user"));

    struct Case {
        const char* name;
        // The cases fill these fields in order: command line, environment, program folder,
        // per-user folder.
        HomeFolderSources sources;
        QString expected;
    } cases[] = {
        {"command line first", {QStringLiteral("/a"), QStringLiteral("/b"), portable, user}, QStringLiteral("/a")},
        {"then the environment", {{}, QStringLiteral("/b"), portable, user}, QStringLiteral("/b")},
        {"then a portable installation", {{}, {}, portable, user}, portable},
        {"an installed program keeps its data per user", {{}, {}, installed, user}, user},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseHomeFolder(c.sources), c.expected) << c.name;

    // A portable folder ships its data in itself, while installed/bin maps to
    // installed/share/telvaris-photo-manager.
    EXPECT_EQ(shippedDataFolder(portable), portable);
    EXPECT_EQ(shippedDataFolder(installed), temp.filePath(QStringLiteral("installed/share/telvaris-photo-manager")));
}

TEST(HomeFolder, FirstPreparationSeedsTheDataFolderOnce)
{
    QTemporaryDir temp;
    const QString shipped = temp.filePath(QStringLiteral("shipped"));
    QDir().mkpath(shipped + QStringLiteral("/initialDatabase"));
    writeFile(shipped + QStringLiteral("/initialDatabase/photos.txt"), "seed photos");
    // Neither level of this path exists yet, so preparation must create parent folders too.
    const HomeFolder home(temp.filePath(QStringLiteral("home/nested")));

    ASSERT_EQ(prepareHomeFolder(home, shipped), QString());
    for (const QString& folder : {home.dataFolder(), home.pictureStore(), home.backupFolder(),
                                  home.emailAttachmentsFolder()})
        EXPECT_TRUE(QDir(folder).exists()) << folder.toStdString();
    // The starting-up marker must not be left behind once preparation succeeds.
    EXPECT_FALSE(QDir(home.startingUpMarker()).exists());
    EXPECT_EQ(readFile(home.dataFolder() + QStringLiteral("/photos.txt")), "seed photos");

    // A data folder that exists is the user's catalogue: never seeded again.
    writeFile(home.dataFolder() + QStringLiteral("/photos.txt"), "user photos");
    // A new seed file is added so the test can show that the whole copy is skipped, not just that
    // existing files are not overwritten.
    writeFile(shipped + QStringLiteral("/initialDatabase/people.txt"), "seed people");
    ASSERT_EQ(prepareHomeFolder(home, shipped), QString());
    EXPECT_EQ(readFile(home.dataFolder() + QStringLiteral("/photos.txt")), "user photos");
    EXPECT_FALSE(QFile::exists(home.dataFolder() + QStringLiteral("/people.txt")));
}

TEST(HomeFolder, PortableHomeSeedsFromItsOwnInitialDatabase)
{
    QTemporaryDir temp;
    const HomeFolder home(temp.filePath(QStringLiteral("copy")));
    QDir().mkpath(home.initialDatabaseFolder());
    writeFile(home.initialDatabaseFolder() + QStringLiteral("/photos.txt"), "own seed");

    // The shipped folder given here does not exist, so the seed can only come from the home's own
    // initialDatabase.
    ASSERT_EQ(prepareHomeFolder(home, temp.filePath(QStringLiteral("missing"))), QString());
    EXPECT_EQ(readFile(home.dataFolder() + QStringLiteral("/photos.txt")), "own seed");
}

TEST(HomeFolder, UnusableHomeIsReported)
{
    QTemporaryDir temp;
    // A plain file where a parent folder should be makes the home impossible to create.
    writeFile(temp.filePath(QStringLiteral("plain-file")), "x");
    const HomeFolder home(temp.filePath(QStringLiteral("plain-file/home")));

    const QString error = prepareHomeFolder(home, temp.path());
    EXPECT_TRUE(error.startsWith(QStringLiteral("The home folder cannot be created: "))) << error.toStdString();
    // The error message names the home path at its end.
    EXPECT_TRUE(error.endsWith(home.path()));
}

} // namespace
