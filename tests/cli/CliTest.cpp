// The command-line companion and the program, run as real processes.

#include "CliRunner.h"
#include "InstanceLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// Runs --version with --home set to a folder that does not exist yet, and expects exit 0, a first
// line with the program name and version, the home path in the output, the three data folders
// created beneath it, and no file named TelvarisPhoto.lock left in the home afterwards.
TEST(Cli, VersionCreatesTheHomeFolders)
{
    QTemporaryDir temp;
    // Only the path is built here; nothing creates the folder, so the command itself must make it.
    const QString home = temp.filePath(QStringLiteral("x"));
    const Outcome r = cli({QStringLiteral("--home"), home, QStringLiteral("--version")});

    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("telvaris-cli 0."))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(home));
    // The first entry is two levels deep, so the command has to create intermediate folders too,
    // not just the last one.
    for (const char* folder : {"PhotosTelvarisDatabase/images", "backup", "EMAILATTACHMENTS"})
        EXPECT_TRUE(QDir(home + QLatin1Char('/') + QLatin1String(folder)).exists()) << folder;
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("/TelvarisPhoto.lock")));
}

// Table of argument lists, each with its expected exit code, some text that standard output must
// contain and some text the error output must contain. Help and plain usage end with 0, and a
// wrong command or a --home without its folder ends with 2.
TEST(Cli, CommandLineMistakes)
{
    QTemporaryDir temp;
    // Only the unknown-command case passes this home; the other cases pass no --home.
    const QString home = temp.filePath(QStringLiteral("h"));
    struct Case {
        QStringList arguments;
        int exitCode;
        QString inOut;
        QString inErr;
    } cases[] = {
        {{}, 0, QStringLiteral("Usage: telvaris-cli"), {}},
        {{QStringLiteral("help")}, 0, QStringLiteral("--version"), {}},
        {{QStringLiteral("help"), QStringLiteral("--version")}, 0, QStringLiteral("Shows the version"), {}},
        {{QStringLiteral("--home"), home, QStringLiteral("frobnicate")}, 2, {}, QStringLiteral("Unknown command: frobnicate")},
        {{QStringLiteral("help"), QStringLiteral("frobnicate")}, 2, {}, QStringLiteral("Unknown command: frobnicate")},
        {{QStringLiteral("--home")}, 2, {}, QStringLiteral("The option --home needs a folder.")},
    };
    for (const Case& c : cases) {
        const Outcome r = cli(c.arguments);
        // The joined arguments label any failing expectation, so the report shows which case
        // broke.
        const std::string name = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(r.exitCode, c.exitCode) << name;
        EXPECT_TRUE(r.out.contains(c.inOut)) << name << ": " << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.inErr)) << name << ": " << r.err.toStdString();
    }
}

// Creates a plain file and asks for a home beneath it. No folder can be made inside a regular
// file, so the command must end with 1 and the exact message naming the path.
TEST(Cli, UnusableHomeFolderIsAClearError)
{
    QTemporaryDir temp;
    QFile blocker(temp.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString home = temp.filePath(QStringLiteral("file/home"));

    const Outcome r = cli({QStringLiteral("--home"), home, QStringLiteral("--version")});
    EXPECT_EQ(r.exitCode, 1);
    // Trimming drops the line end, so the comparison covers the message text only.
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("The home folder cannot be created: ") + home);
}

// The settings file holds just the language name with a CRLF line end. The unknown command must
// then be reported in Portuguese, with the Portuguese usage, so the reader has to accept the
// carriage return.
TEST(Cli, SpeaksTheLanguageChosenInTheProgram)
{
    QTemporaryDir temp;
    QFile settings(temp.filePath(QStringLiteral("TelvarisPhoto.ini")));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("Portuguese\r\n");
    settings.close();

    const Outcome r = cli({QStringLiteral("--home"), temp.path(), QStringLiteral("frobnicate")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("Comando desconhecido: frobnicate"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("Uso: telvaris-cli")));
}

// The test process takes the instance lock itself. The command must then refuse with 1 and a
// message that names the folder, the holder's name (cli_tests) and this test's process id, so
// those details are read back from the lock.
TEST(Cli, RefusesAHomeFolderHeldByAnotherProcess)
{
    QTemporaryDir temp;
    // This first run happens while nobody holds the lock, so a later refusal can only come from
    // the lock.
    ASSERT_EQ(cli({QStringLiteral("--home"), temp.path(), QStringLiteral("--version")}).exitCode, 0);

    InstanceLock lock(temp.filePath(QStringLiteral("TelvarisPhotoManager.lock")));
    // The lock is held until lock goes out of scope at the end of the test.
    ASSERT_TRUE(lock.tryAcquire());
    const Outcome refused = cli({QStringLiteral("--home"), temp.path(), QStringLiteral("--version")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err.trimmed(),
              QStringLiteral("Another copy of Telvaris Photo Manager is working on the folder %1 (cli_tests, process %2).")
                  .arg(temp.path())
                  .arg(QCoreApplication::applicationPid()));
}

// Starts the GUI program on a fresh home and waits for its lock file. The command must then refuse
// and name the program. A second copy of the program must end with 0. After the first copy is
// killed, its lock file stays behind, yet the command must succeed.
TEST(Cli, RefusesWhileTheProgramRunsAndRecoversAfterItIsKilled)
{
    QTemporaryDir temp;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With the offscreen platform the GUI program runs without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(binary("telvaris-photo-manager"), {QStringLiteral("--home"), temp.path()});
    ASSERT_TRUE(program.waitForStarted());
    const QString lockFile = temp.filePath(QStringLiteral("TelvarisPhotoManager.lock"));
    // Polls at most 100 times, 100 ms apart, so the wait is about 10 seconds before the assertion
    // below gives up.
    for (int i = 0; i < 100 && !QFile::exists(lockFile); ++i)
        QThread::msleep(100);
    ASSERT_TRUE(QFile::exists(lockFile));

    const Outcome refused = cli({QStringLiteral("--home"), temp.path(), QStringLiteral("--version")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("(telvaris-photo-manager, process ")))
        << refused.err.toStdString();

    // A second start of the program ends at once, silently.
    const Outcome second = run(binary("telvaris-photo-manager"), {QStringLiteral("--home"), temp.path()}, environment);
    EXPECT_EQ(second.exitCode, 0);

    program.kill(); // leaves a stale lock file behind
    program.waitForFinished();
    // The killed process could not remove its lock file, so this checks that a file left by a dead
    // holder does not block the home.
    const Outcome after = cli({QStringLiteral("--home"), temp.path(), QStringLiteral("--version")});
    EXPECT_EQ(after.exitCode, 0) << after.err.toStdString();
}

// Installs the build into a fresh prefix with cmake --install and checks that the binaries,
// translation file, desktop entry and icon are in place. It then runs the installed command with
// only XDG_DATA_HOME set and expects the home at XDG_DATA_HOME/telvaris-photo-manager.
TEST(Cli, InstalledProgramKeepsItsDataPerUser)
{
    QTemporaryDir temp;
    const QString prefix = temp.filePath(QStringLiteral("prefix"));
    const Outcome install = run(QStringLiteral(TELVARIS_CMAKE),
                            {QStringLiteral("--install"), QStringLiteral(TELVARIS_BUILD),
                             QStringLiteral("--prefix"), prefix});
    ASSERT_EQ(install.exitCode, 0) << install.err.toStdString();
    for (const char* file : {"bin/telvaris-photo-manager", "bin/telvaris-cli", "share/telvaris-photo-manager/inglPort.tra",
                             "share/applications/telvaris-photo-manager.desktop",
                             "share/icons/hicolor/scalable/apps/telvaris-photo-manager.svg"})
        EXPECT_TRUE(QFile::exists(prefix + QLatin1Char('/') + QLatin1String(file))) << file;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Dropping TELVARIS_HOME keeps any value in the test runner's environment from choosing the
    // home, so XDG_DATA_HOME alone decides it.
    environment.remove(QStringLiteral("TELVARIS_HOME"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), temp.filePath(QStringLiteral("user-data")));
    const Outcome r = run(prefix + QStringLiteral("/bin/telvaris-cli"), {QStringLiteral("--version")}, environment);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString expectedHome = temp.filePath(QStringLiteral("user-data/telvaris-photo-manager"));
    EXPECT_TRUE(r.out.contains(expectedHome)) << r.out.toStdString();
    EXPECT_TRUE(QDir(expectedHome + QStringLiteral("/PhotosTelvarisDatabase/images")).exists());
}

} // namespace
