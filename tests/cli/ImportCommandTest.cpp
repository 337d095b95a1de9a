// telvaris-cli import, run as a real process on pictures written at test time.

#include "CliRunner.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace telvaris::testing;

namespace {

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
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(photos + QStringLiteral("/a.jpg")));
    ASSERT_TRUE(picture.save(photos + QStringLiteral("/sub/b.png")));
    QFile broken(photos + QStringLiteral("/c.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("no picture");
    broken.close();

    Outcome r = cli({QStringLiteral("--home"), home, QStringLiteral("import"), QStringLiteral("--no-subfolders"), photos});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(lastLine(r.out), QStringLiteral("Imported 1 photo(s) in 640x640 or smaller format (originals remain on disk). "
                                               "1 invalid."));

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
    r = cli({QStringLiteral("--home"), home, QStringLiteral("import"), photos + QStringLiteral("/a.jpg")});
    EXPECT_EQ(lastLine(r.out), QStringLiteral("Importadas 0 foto(s) no formato 640x640 ou menor (os originais continuam no "
                                               "disco). 1 já presentes."));
}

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
        const Outcome r = cli(QStringList{QStringLiteral("--home"), temp.filePath(QStringLiteral("home"))} + c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.error.toStdString();
        EXPECT_EQ(r.err.trimmed(), c.error);
    }
}

} // namespace
