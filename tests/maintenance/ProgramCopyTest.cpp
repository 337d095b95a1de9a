// Copying the installation with its catalogue, and starting the copy.

#include "CliRunner.h"
#include "FileSizeLimit.h"
#include "MaintenanceTestSupport.h"
#include "ProgramCopy.h"
#include "ProgramLaunch.h"
#include "ReadOnlyFolder.h"

#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// Each case is a chosen folder and the target expected from it. The program's folder name is
// appended unless the last part of the path is already exactly that name, and a trailing slash is
// not doubled. For example, "/media/usb/" gives "/media/usb/TelvarisPhotoManager". A longer name,
// or the same name in another case, does not count as a match.
TEST(ProgramCopyTarget, NameAppendedUnlessThere)
{
    struct Case {
        QString chosen;
        QString target;
    } cases[] = {
        {QStringLiteral("/media/usb"), QStringLiteral("/media/usb/TelvarisPhotoManager")},
        {QStringLiteral("/media/usb/"), QStringLiteral("/media/usb/TelvarisPhotoManager")},
        {QStringLiteral("/media/TelvarisPhotoManager"), QStringLiteral("/media/TelvarisPhotoManager")},
        {QStringLiteral("/media/TelvarisPhotoManagerOld/x"), QStringLiteral("/media/TelvarisPhotoManagerOld/x")},
        // The same word in another letter case does not count.
        {QStringLiteral("/media/telvarisphotomanager"), QStringLiteral("/media/telvarisphotomanager/TelvarisPhotoManager")},
    };
    // The chosen path is streamed after the check so that a failing case shows which input it came
    // from.
    for (const Case& c : cases)
        EXPECT_EQ(programCopyTarget(c.chosen), c.target) << c.chosen.toStdString();
}

class ProgramCopyTest : public ::testing::Test {
protected:
    // copy is built in the initializer list from h and view. It works only because both are
    // declared before it and so already exist. The two photos, the settings file and the two-line
    // dictionary give the Program, Initial settings, Translations, Database and Images rows
    // something to copy.
    ProgramCopyTest() : copy(*h.catalogue, h.home, view)
    {
        h.addPhoto(QStringLiteral("a.jpg"));
        h.addPhoto(QStringLiteral("b.jpg"));
        writeFile(h.home.settingsFile(), "English\r\n");
        writeFile(h.home.dictionaryFile(), "Program\r\nPrograma\r\n");
        // The command line stands in for the program: it lists the copied catalogue.
        copy.setExecutable(binary("telvaris-cli"));
        // No real process is started. The launcher records the program followed by its arguments
        // in launched and returns a fixed non-zero id, as a started process would.
        copy.setLauncher([this](const QString& program, const QStringList& arguments) {
            launched.append(program);
            launched += arguments;
            return qint64(4242);
        });
    }

    QString chosen() const { return h.path(QStringLiteral("usb")); }
    // chosen() does not end in the program's name, so the target is chosen() with the name
    // appended.
    QString target() const { return chosen() + QStringLiteral("/TelvarisPhotoManager"); }

    // Every test checks that both main tables are open again after the copy, whatever its outcome.
    bool tablesOpen() const { return h.catalogue->photos().isOpen() && h.catalogue->placements().isOpen(); }

    HomeWithCatalogue h;
    RecordingView view;
    ProgramCopy copy;
    QStringList launched;
};

// The print layouts shipped beside the program travel with it.
const QStringList ReportLayouts = {QStringLiteral("ReportPhotoTelvaris1x1.rav"), QStringLiteral("ReportPhotoTelvaris2x2.rav"),
                                   QStringLiteral("ReportPhotoTelvaris2x3.rav"), QStringLiteral("ReportPhotoTelvaris4x7.rav")};

TEST_F(ProgramCopyTest, CopiesTheRowsInOrderAndTheCopyRunsOnItsOwnCatalogue)
{
    // view.answer is not set to true here, so the question at the end is asked and the launcher is
    // never called.
    EXPECT_EQ(copy.BitBtnCopyExeFilesToDirectoryClick(MaintenanceSender::BitBtnCopyExeFilesToDirectory, chosen()),
              ProgramCopy::Outcome::Copied);
    // One progress caption is shown for each row, in the order the rows are copied. The three DLL
    // rows get captions even though no DLL lands in the target and no message appears, so a row
    // whose source is absent is passed over.
    EXPECT_EQ(view.progressDisplay.captions,
              (QStringList{QStringLiteral("Program"), QStringLiteral("Initial settings"), QStringLiteral("Translations"),
                           QStringLiteral("midas.dll"), QStringLiteral("ssleay32.dll"), QStringLiteral("libeay32.dll"),
                           QStringLiteral("Report 1"), QStringLiteral("Report 2"), QStringLiteral("Report 3"),
                           QStringLiteral("Report 4"), QStringLiteral("Database"), QStringLiteral("Images")}));
    EXPECT_EQ(view.questions, QStringList{QStringLiteral("Copy successful. Want to execute from new directory for test?")});
    EXPECT_TRUE(view.messages.isEmpty());
    EXPECT_TRUE(launched.isEmpty());
    EXPECT_TRUE(tablesOpen());
    EXPECT_EQ(view.senderCalls.size(), 2);

    const QDir t(target());
    // QDir::Name without IgnoreCase sorts upper case first, which puts the "Report…" layouts
    // before "TelvarisPhoto.ini", "inglPort.tra" and "telvaris-cli".
    EXPECT_EQ(t.entryList(QDir::Files, QDir::Name), (ReportLayouts + QStringList{QStringLiteral("TelvarisPhoto.ini"),
                                                                                 QStringLiteral("inglPort.tra"),
                                                                                 QStringLiteral("telvaris-cli")}));
    EXPECT_TRUE(QFileInfo(t.filePath(QStringLiteral("telvaris-cli"))).isExecutable());
    // An empty backup folder is made beside the program. The test at the existing data folder
    // shows that it is made only when no data folder was there before.
    EXPECT_TRUE(t.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name).contains(QStringLiteral("backup")));
    EXPECT_TRUE(QDir(t.filePath(QStringLiteral("backup"))).isEmpty());
    // The data folder is copied whole, under the name PhotosTelvarisDatabase.
    EXPECT_EQ(folderContents(t.filePath(QStringLiteral("PhotosTelvarisDatabase"))), folderContents(h.home.dataFolder()));

    // Started from its new folder, with no home named, the copy finds its own catalogue.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With TELVARIS_HOME removed and no --home given, the copy can only find a home from where it
    // lies.
    environment.remove(QStringLiteral("TELVARIS_HOME"));
    // This listing of the original catalogue is the reference the copy's listing must equal.
    const Outcome mine = run(binary("telvaris-cli"), {QStringLiteral("--home"), h.home.path(), QStringLiteral("photos")});
    const Outcome copied = run(t.filePath(QStringLiteral("telvaris-cli")), {QStringLiteral("photos")}, environment);
    EXPECT_EQ(copied.exitCode, 0) << copied.err.toStdString();
    EXPECT_EQ(copied.out, mine.out);
    EXPECT_EQ(copied.out.count(u'\n'), 3);
    const Outcome version = run(t.filePath(QStringLiteral("telvaris-cli")), {QStringLiteral("--version")}, environment);
    // --version names the target as its home, which shows that the copy resolved its own folder
    // rather than the original home.
    EXPECT_TRUE(version.out.contains(QStringLiteral("Home folder: ") + target())) << version.out.toStdString();
}

TEST_F(ProgramCopyTest, YesStartsTheCopyWithItsOwnHome)
{
    // When the answer to the question is yes, the launcher gets the copied program with "--home"
    // and the target. Passing a target that already ends in the name also shows that nothing more
    // is appended.
    view.answer = true;
    EXPECT_EQ(copy.BitBtnCopyExeFilesToDirectoryClick(MaintenanceSender::None, target()), ProgramCopy::Outcome::Launched);
    EXPECT_EQ(launched, (QStringList{target() + QStringLiteral("/telvaris-cli"), QStringLiteral("--home"), target()}));
    EXPECT_TRUE(tablesOpen());
}

TEST(LaunchProgramWindow, StartsADetachedProgram)
{
    QTemporaryDir temp;
    const QString flag = temp.filePath(QStringLiteral("ran"));
    // The variable is set only for the launch. If the child inherited it, the file would hold
    // "/nowhere".
    qputenv("TELVARIS_HOME", "/nowhere");
    const qint64 id = LaunchProgramWindow(QStringLiteral("/bin/sh"),
                                          {QStringLiteral("-c"), QStringLiteral("echo \"$TELVARIS_HOME\" > '%1'").arg(flag)});
    qunsetenv("TELVARIS_HOME");
    EXPECT_GT(id, 0);
    // The program runs detached, so the file is polled every 20 ms for up to 20 seconds.
    QDeadlineTimer deadline(20000);
    while (!QFileInfo(flag).size() && !deadline.hasExpired())
        QThread::msleep(20);
    // A lone newline means the shell saw the variable as empty or unset.
    EXPECT_EQ(fileBytes(flag), "\n") << "the home variable is not passed on";
    // A program that cannot be started gives 0 instead of an id.
    EXPECT_EQ(LaunchProgramWindow(temp.filePath(QStringLiteral("missing")), {}), 0);
}

TEST_F(ProgramCopyTest, EmptyPictureStoreEndsSilentlyAfterTheTables)
{
    // Every picture is removed, so the Images row finds nothing to copy.
    for (const QString& name : QDir(h.home.pictureStore()).entryList(QDir::Files))
        QFile::remove(h.home.pictureStore() + QLatin1Char('/') + name);
    EXPECT_EQ(copy.BitBtnCopyExeFilesToDirectoryClick(MaintenanceSender::None, chosen()),
              ProgramCopy::Outcome::NothingToCopy);
    EXPECT_TRUE(view.messages.isEmpty());
    EXPECT_TRUE(view.questions.isEmpty());
    // The outcome is NothingToCopy with no message or question. Even so, the tables were already
    // written to the target, because the pictures are looked at only after the tables.
    EXPECT_TRUE(QFile::exists(target() + QStringLiteral("/PhotosTelvarisDatabase/photos.txt")));
    EXPECT_TRUE(tablesOpen());
}

TEST_F(ProgramCopyTest, ExistingDataFolderIsOverwrittenByNameAndKeepsTheRest)
{
    // The target already holds a data folder with an older table and a picture that the home does
    // not have.
    ASSERT_TRUE(QDir().mkpath(target() + QStringLiteral("/PhotosTelvarisDatabase/images")));
    writeFile(target() + QStringLiteral("/PhotosTelvarisDatabase/photos.txt"), "old");
    writeFile(target() + QStringLiteral("/PhotosTelvarisDatabase/images/OTHER"), "other picture");
    EXPECT_EQ(copy.BitBtnCopyExeFilesToDirectoryClick(MaintenanceSender::None, target()), ProgramCopy::Outcome::Copied);
    EXPECT_EQ(fileBytes(target() + QStringLiteral("/PhotosTelvarisDatabase/photos.txt")),
              fileBytes(h.home.dataFolder() + QStringLiteral("/photos.txt")));
    // The copy overwrites files by name and deletes nothing, so the extra picture survives.
    EXPECT_EQ(fileBytes(target() + QStringLiteral("/PhotosTelvarisDatabase/images/OTHER")), "other picture");
    // With the data folder there, the backup folder is not made.
    EXPECT_FALSE(QFileInfo::exists(target() + QStringLiteral("/backup")));
}

TEST_F(ProgramCopyTest, UnwritableMediaAreReportedAndTheTablesReopened)
{
    ASSERT_TRUE(QDir().mkpath(chosen()));
    {
        // The read-only folder is restored when this scope ends, before the checks that follow.
        ReadOnlyFolder readOnly(chosen());
        ASSERT_TRUE(readOnly.active());
        EXPECT_EQ(copy.BitBtnCopyExeFilesToDirectoryClick(MaintenanceSender::None, chosen()),
                  ProgramCopy::Outcome::TargetFailed);
    }
    EXPECT_EQ(view.messages, QStringList{QStringLiteral("Could not create directory. Check if it is a writable medium.")});
    // A failure to create the target leaves nothing behind.
    EXPECT_FALSE(QFileInfo::exists(target()));
    EXPECT_TRUE(tablesOpen());

    // The view is reset so that only the messages of the second attempt are checked.
    view = RecordingView();
    ASSERT_TRUE(h.catalogue->SaveAndReopenPhotos() && h.catalogue->SaveAndReopenPlacements());
    {
        // The program is larger than this; every table too.
        FileSizeLimit limit(4096);
        // Files over 4096 bytes cannot be written, so the program and the tables fail while the
        // smaller files succeed.
        ASSERT_TRUE(limit.active());
        EXPECT_EQ(copy.BitBtnCopyExeFilesToDirectoryClick(MaintenanceSender::None, chosen()),
                  ProgramCopy::Outcome::WriteFailed);
    }
    EXPECT_EQ(view.messages, QStringList{QStringLiteral(
                                 "Could not write all files. Check if there is space and that it is a writable medium.")});
    EXPECT_TRUE(view.questions.isEmpty());
    EXPECT_TRUE(tablesOpen());
    EXPECT_EQ(h.photoNames().size(), 2);
    EXPECT_FALSE(QFileInfo::exists(target() + QStringLiteral("/telvaris-cli")));
    // Hidden files are listed so that a staged temporary file left behind would show. Only the
    // small files written in full remain.
    const QStringList leftovers = QDir(target()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    EXPECT_EQ(leftovers, (ReportLayouts + QStringList{QStringLiteral("TelvarisPhoto.ini"), QStringLiteral("inglPort.tra")}));
}

} // namespace
