// telvaris-cli backup and restore, run as real processes on a catalogue made by import.

#include "CliRunner.h"
#include "InstanceRaise.h"
#include "SettingsFile.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// Fixture that imports one picture, a.jpg, through the CLI, so every test starts with a one-photo
// catalogue made the way a user would make it.
class BackupCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(pictures()));
        addPicture(QStringLiteral("a.jpg"), Qt::darkCyan);
        ASSERT_EQ(tpm({QStringLiteral("import"), pictures()}).exitCode, 0);
    }

    // home, pictures and usb are sibling folders inside the same temporary directory.
    QString home() const { return temp.filePath(QStringLiteral("home")); }
    QString pictures() const { return temp.filePath(QStringLiteral("pictures")); }
    QString usb() const { return temp.filePath(QStringLiteral("usb")); }

    // Each picture is a 320×240 image of one solid colour. QImage::save picks the file format from
    // the name's suffix, so "b.png" is written as PNG.
    void addPicture(const QString& name, Qt::GlobalColor color)
    {
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(color);
        // ASSERT inside a void helper only ends this helper. The calling test goes on after a
        // failed save.
        ASSERT_TRUE(picture.save(pictures() + QLatin1Char('/') + name));
    }

    Outcome tpm(const QStringList& arguments) { return cli(QStringList{QStringLiteral("--home"), home()} + arguments); }

    // Column 7 of the photos listing is NameOriginal (after Ordem, Extension, Width, Height,
    // ColorDepth, Sizeinbytes and Date). Only its last path segment is kept, so the result does
    // not depend on the temporary path.
    QStringList photoNames()
    {
        QStringList names;
        const QStringList lines = tpm({QStringLiteral("photos")}).out.split(u'\n', Qt::SkipEmptyParts).mid(1);
        for (const QString& line : lines)
            names.append(line.section(u'\t', 7, 7).section(u'/', -1));
        return names;
    }

    QTemporaryDir temp;
};

TEST_F(BackupCommands, BackupAndRestoreAFolder)
{
    PhotoSettings settings = defaultSettings(home());
    // A non-zero counter is written first, so the test can see the backup reset it to 0.
    settings.photosStoredSinceBackup = 5;
    ASSERT_TRUE(writeSettingsFile(home() + QStringLiteral("/TelvarisPhoto.ini"), settings, nullptr));

    Outcome r = tpm({QStringLiteral("backup"), usb()});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("Backup completed"));
    // One backup writes two copies: one into the given folder and one into the home's own backup
    // folder. Each copy holds the photos table and the one image.
    for (const QString& folder : {usb(), home() + QStringLiteral("/backup")}) {
        EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/photos.txt"))) << folder.toStdString();
        EXPECT_EQ(QDir(folder + QStringLiteral("/images")).entryList(QDir::Files).size(), 1);
    }
    const SettingsFileRead after = readSettingsFile(home() + QStringLiteral("/TelvarisPhoto.ini"), defaultSettings(home()));
    EXPECT_EQ(after.values.photosStoredSinceBackup, 0);
    // Only checks that a time above 40000.0 was recorded. The exact value depends on the clock.
    EXPECT_GT(after.values.lastBackupTime, 40000.0);

    addPicture(QStringLiteral("b.png"), Qt::darkRed);
    ASSERT_EQ(tpm({QStringLiteral("import"), pictures()}).exitCode, 0);
    ASSERT_EQ(photoNames(), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.png")}));

    // The source is given with a trailing slash, which the restore accepts. The photo added after
    // the backup is gone once the restore is done.
    r = tpm({QStringLiteral("restore"), usb() + QStringLiteral("/")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("Restore completed"));
    EXPECT_EQ(photoNames(), QStringList{QStringLiteral("a.jpg")});
    // A restore does not count as a backup.
    EXPECT_EQ(readSettingsFile(home() + QStringLiteral("/TelvarisPhoto.ini"), defaultSettings(home())).values.lastBackupTime,
              after.values.lastBackupTime);
}

TEST_F(BackupCommands, WithoutAFolderTheProgramsChoiceIsUsed)
{
    // No settings file: the home folder's own backup folder, copied once.
    Outcome r = tpm({QStringLiteral("backup")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(home() + QStringLiteral("/backup/namesGroups.txt")));
    EXPECT_FALSE(QFile::exists(home() + QStringLiteral("/TelvarisPhoto.ini")));

    PhotoSettings settings = defaultSettings(home());
    // A backup folder set in the settings is used when no folder is given, together with the
    // language set there.
    settings.backupFolder = usb() + QStringLiteral("/");
    settings.language = QStringLiteral("Portuguese");
    ASSERT_TRUE(writeSettingsFile(home() + QStringLiteral("/TelvarisPhoto.ini"), settings, nullptr));
    r = tpm({QStringLiteral("backup")});
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("Cópia de segurança concluída"));
    EXPECT_TRUE(QFile::exists(usb() + QStringLiteral("/namesGroups.txt")));
}

TEST_F(BackupCommands, Mistakes)
{
    // A folder whose photos.txt holds arbitrary bytes, to be offered as a restore source.
    ASSERT_TRUE(QDir().mkpath(temp.filePath(QStringLiteral("junk"))));
    QFile junk(temp.filePath(QStringLiteral("junk/photos.txt")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a table");
    junk.close();
    struct Case {
        QStringList arguments;
        int exitCode;
        QString error; // the error output starts with it
    } cases[] = {
        {{QStringLiteral("backup"), usb(), usb()}, 2, QStringLiteral("Unknown option: ") + usb()},
        {{QStringLiteral("restore"), QStringLiteral("--now")}, 2, QStringLiteral("Unknown option: --now")},
        {{QStringLiteral("backup"), home() + QStringLiteral("/photostelvarisdatabase")}, 1,
         QStringLiteral("Backup folder is the same as the final folder")},
        {{QStringLiteral("restore"), temp.filePath(QStringLiteral("junk"))}, 1,
         QStringLiteral("Restore not completed: the catalogue was left as it was.\n"
                        "This file is not a catalogue table that can be restored: photos.txt")},
    };
    // Only the start of stderr is compared, because the restore error adds further lines after the
    // ones checked.
    for (const Case& c : cases) {
        const Outcome r = tpm(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments.join(u' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(c.error)) << r.err.toStdString();
    }
    // No case changed the catalogue: it still holds only a.jpg.
    EXPECT_EQ(photoNames(), QStringList{QStringLiteral("a.jpg")});
}

// A start of the program that did not finish left its marker. Saves are atomic, so a
// catalogue that passes its check is kept by any command, which removes the marker without
// a word; a damaged one is left by a command that only reads, which says so, and restored
// from the program's own backup by the next command that changes it, once.
TEST_F(BackupCommands, CommandAfterAnInterruptedStartKeepsASoundCatalogueAndRestoresADamagedOneOnlyToWrite)
{
    // This backup holds only a.jpg. b.png is imported after it, so a restore from this backup can
    // be told apart from the current catalogue.
    ASSERT_EQ(tpm({QStringLiteral("backup"), usb()}).exitCode, 0);
    addPicture(QStringLiteral("b.png"), Qt::darkRed);
    ASSERT_EQ(tpm({QStringLiteral("import"), pictures()}).exitCode, 0);
    const QString marker = home() + QStringLiteral("/startingUp");
    const QStringList both{QStringLiteral("a.jpg"), QStringLiteral("b.png")};

    // The marker is made again before each command. A sound catalogue survives both a reading
    // command and a changing one: the marker is removed, nothing is written to stderr, both photos
    // stay, and no replaced-* folder is made.
    for (const char* command : {"photos", "import"}) {
        ASSERT_TRUE(QDir().mkdir(marker));
        QStringList arguments{QLatin1String(command)};
        if (arguments.first() == QLatin1String("import"))
            arguments << pictures();
        const Outcome r = tpm(arguments);
        EXPECT_EQ(r.exitCode, 0) << command;
        EXPECT_EQ(r.err, QString()) << command;
        EXPECT_FALSE(QFileInfo::exists(marker)) << command;
        EXPECT_EQ(photoNames(), both) << command;
        // Importing the same pictures folder again does not add photos: both stay listed once.
        EXPECT_TRUE(QDir(home() + QStringLiteral("/PhotosTelvarisDatabase")).entryList({QStringLiteral("replaced-*")}, QDir::Dirs).isEmpty());
    }

    // A table the reading commands do not open, damaged.
    QFile people(home() + QStringLiteral("/PhotosTelvarisDatabase/people.txt"));
    ASSERT_TRUE(people.open(QIODevice::WriteOnly));
    people.write("not a table");
    people.close();
    ASSERT_TRUE(QDir().mkdir(marker));
    // Each reading command succeeds but warns, and it leaves the marker in place, so a later
    // command still finds the interrupted start.
    for (const char* reading : {"photos", "placements", "search"}) {
        const Outcome r = tpm({QLatin1String(reading)});
        EXPECT_EQ(r.exitCode, 0) << reading;
        EXPECT_EQ(r.err, QStringLiteral("The previous start of the program did not finish: its next start, or a command that "
                                        "changes the catalogue, restores the catalogue from its backup.\n"
                                        "This table of the catalogue is damaged: people.txt\n"))
            << reading;
        EXPECT_TRUE(QFileInfo::exists(marker)) << reading;
    }
    EXPECT_EQ(photoNames(), both);

    // The first changing command restores the one-photo backup, then goes on to import, which
    // brings b.png back. The replaced catalogue is kept in a replaced-* folder and the marker is
    // removed.
    Outcome r = tpm({QStringLiteral("import"), pictures()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral(
        "The previous start did not finish; the catalogue was restored from the backup of ")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral(".\nThis table of the catalogue is damaged: people.txt\n"
                                              "Photos in the catalogue now: 1\nThe catalogue it replaced was kept in: ")
                               + home() + QStringLiteral("/PhotosTelvarisDatabase/replaced-")))
        << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(photoNames(), both);
    // The marker is gone, so a second import does not restore again.
    r = tpm({QStringLiteral("import"), pictures()});
    EXPECT_FALSE(r.err.contains(QStringLiteral("previous start"))) << r.err.toStdString();
}

// The program killed while it starts (the marker made, the splash waiting): the next start
// finds the catalogue sound and keeps it, with the photos that are newer than the backup.
TEST_F(BackupCommands, ProgramKilledDuringItsStartKeepsItsCatalogue)
{
    ASSERT_EQ(tpm({QStringLiteral("backup"), usb()}).exitCode, 0);
    addPicture(QStringLiteral("b.png"), Qt::darkRed);
    ASSERT_EQ(tpm({QStringLiteral("import"), pictures()}).exitCode, 0);
    const QString marker = home() + QStringLiteral("/startingUp");

    // Waits until `ready` holds, then kills the program.
    const auto startAndKill = [&](const std::function<bool()>& ready) {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the GUI program start without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.start(binary("telvaris-photo-manager"), {QStringLiteral("--home"), home()});
        bool reached = false;
        for (int i = 0; i < 600 && !reached && program.state() != QProcess::NotRunning; ++i) {
            QThread::msleep(50);
            reached = ready();
        }
        program.kill();
        program.waitForFinished(10000);
        return reached;
    };
    // The first run is killed as soon as its start-up marker appears.
    ASSERT_TRUE(startAndKill([&] { return QFileInfo::exists(marker); }));
    // The second start is killed once its tables are open and it waits for the splash:
    // then it answers a raise request.
    ASSERT_TRUE(startAndKill([&] { return RequestRaise(home(), 200); }));
    // After both killed starts, the catalogue still holds b.png, which is newer than the backup,
    // and no replaced-* folder exists. The catalogue was kept and not restored.
    EXPECT_EQ(photoNames(), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.png")}));
    EXPECT_TRUE(QDir(home() + QStringLiteral("/PhotosTelvarisDatabase")).entryList({QStringLiteral("replaced-*")}, QDir::Dirs).isEmpty());
}

// The home folder's disk full: the command still backs up to another disk, says what the
// backup lacks, and counts it as made.
TEST(BackupCommandsOnAFullHome, StillBackUpToAnotherDisk)
{
    QTemporaryDir temp;
    // 4 << 20 bytes is a 4 MiB disk. The test skips itself where the disk cannot be mounted.
    SmallDisk disk(temp.filePath(QStringLiteral("disk")), 4 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small disk needs root";
    const QString home = disk.path() + QStringLiteral("/home");
    const QString pictures = temp.filePath(QStringLiteral("pictures"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(pictures + QStringLiteral("/a.jpg")));
    // The catalogue is imported while the disk still has room.
    ASSERT_EQ(cli({QStringLiteral("--home"), home, QStringLiteral("import"), pictures}).exitCode, 0);
    // Room for the command's lock, not for a table.
    disk.fill(16 << 10);

    const QString usb = temp.filePath(QStringLiteral("usb"));
    const Outcome r = cli({QStringLiteral("--home"), home, QStringLiteral("backup"), usb});
    // The command still ends with exit code 0 and reports success, while stderr names the home
    // backup copy that failed.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("Backup completed"));
    EXPECT_TRUE(r.err.contains(QStringLiteral("The copy into the home folder's own backup folder was not made: Cannot write ")
                               + home + QStringLiteral("/backup/")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.trimmed().endsWith(QStringLiteral(": the disk is full"))) << r.err.toStdString();
    // The copy on the other disk is complete: its backupSet.txt and its one image are present.
    EXPECT_TRUE(QFile::exists(usb + QStringLiteral("/backupSet.txt")));
    EXPECT_EQ(QDir(usb + QStringLiteral("/images")).entryList(QDir::Files).size(), 1);
}

} // namespace
