// telvaris-cli import-mail, run as a real process on mail written at test time.

#include "../cli/CliRunner.h"
#include "Catalogue.h"
#include "ExtraSettings.h"
#include "MailTestSupport.h"
#include "SettingsFile.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// The command's summary is its last output line, and trimming first keeps a trailing newline from
// making that line empty.
QString lastLine(const QString& text)
{
    return text.trimmed().section(u'\n', -1);
}

// %1 is the number of pictures imported.
const QString Summary = QStringLiteral("Imported %1 photo(s) in 640x640 or smaller format (originals remain on disk).");

// A home whose settings file exists, so that the last message read is remembered.
QString makeHome(const QTemporaryDir& temp)
{
    // Writes default settings, so the last-read place is stored in the settings file rather than
    // in the extra settings.
    const QString home = temp.filePath(QStringLiteral("home"));
    EXPECT_TRUE(QDir().mkpath(home));
    QString error;
    EXPECT_TRUE(writeSettingsFile(home + QStringLiteral("/TelvarisPhoto.ini"), defaultSettings(home), &error));
    return home;
}

QString lastScannedMailId(const QString& home)
{
    return readSettingsFile(home + QStringLiteral("/TelvarisPhoto.ini"), defaultSettings(home)).values.lastScannedMailId;
}

TEST(ImportMailCommand, WalksAMailSourceAndRemembersWhereItStopped)
{
    QTemporaryDir temp;
    // The default fixtures hold the four pictures the summaries below count, and uniqueNames[3] is
    // where the Maildir walk must stop.
    const MailFixtures fixtures = makeMailFixtures(temp.filePath(QStringLiteral("mail")));
    struct Source {
        const char* what;
        QStringList option;
        QString lastId;
    } sources[] = {
        {"Maildir", {QStringLiteral("--maildir"), fixtures.maildir}, QStringLiteral("maildir:") + fixtures.uniqueNames[3]},
        {"mbox", {QStringLiteral("--mbox"), fixtures.mbox}, QString()},
    };
    // Each source gets its own home, so one walk's remembered place cannot affect the other.
    for (const Source& source : sources) {
        SCOPED_TRACE(source.what);
        QTemporaryDir homes;
        const QString home = makeHome(homes);
        const QStringList command = QStringList{QStringLiteral("--home"), home, QStringLiteral("import-mail")} + source.option;
        struct Step {
            QStringList extra;
            QString summary;
        } steps[] = {
            {{}, Summary.arg(4)},
            {{}, Summary.arg(0)},
            {{QStringLiteral("--from-start")}, Summary.arg(0) + QStringLiteral(" 4 already present.")},
        };
        // The first run imports 4. The second resumes after the remembered message and finds
        // nothing new. The --from-start run reads everything again, imports nothing and reports
        // the 4 as already present.
        for (const Step& step : steps) {
            const Outcome r = cli(command + step.extra);
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_EQ(lastLine(r.out), step.summary);
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        }
        // A Maildir place is "maildir:" plus the message's unique name, while an mbox place is
        // checked only for its prefix.
        if (!source.lastId.isEmpty())
            EXPECT_EQ(lastScannedMailId(home), source.lastId);
        else
            EXPECT_TRUE(lastScannedMailId(home).startsWith(QStringLiteral("mbox:")));
    }
}

// The command line may work in a home before the program's first start, which must still
// find no settings file there: the place is kept in the extra settings until there is one.
TEST(ImportMailCommand, AHomeWithoutASettingsFileResumesToo)
{
    QTemporaryDir temp;
    const MailFixtures fixtures = makeMailFixtures(temp.filePath(QStringLiteral("mail")));
    const QString home = temp.filePath(QStringLiteral("home"));
    const QString settings = home + QStringLiteral("/TelvarisPhoto.ini");
    const QString extra = home + QStringLiteral("/TelvarisExtra.ini");
    const QString lastId = QStringLiteral("maildir:") + fixtures.uniqueNames[3];
    const QStringList command{QStringLiteral("--home"), home, QStringLiteral("import-mail"), QStringLiteral("--maildir"),
                              fixtures.maildir};
    // The second run importing 0 shows that the place was kept without a settings file.
    for (const QString& summary : {Summary.arg(4), Summary.arg(0)}) {
        const Outcome r = cli(command);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(lastLine(r.out), summary);
    }
    // The command line must not create the settings file itself.
    EXPECT_FALSE(QFile::exists(settings));
    EXPECT_EQ(ExtraSettings::read(extra).value(QStringLiteral("mail.lastScannedMailId")), lastId);

    // The program's first start writes the settings file: the place moves into it.
    QString error;
    // Stands in for the program's first start, which creates the settings file.
    ASSERT_TRUE(writeSettingsFile(settings, defaultSettings(home), &error));
    // Importing 0 shows that the place was still found. The checks below then show it moved into
    // the settings file and left the extra settings.
    const Outcome r = cli(command);
    EXPECT_EQ(lastLine(r.out), Summary.arg(0));
    EXPECT_EQ(lastScannedMailId(home), lastId);
    EXPECT_FALSE(ExtraSettings::read(extra).contains(QStringLiteral("mail.lastScannedMailId")));
}

TEST(ImportMailCommand, Mistakes)
{
    QTemporaryDir temp;
    const QString home = temp.filePath(QStringLiteral("home"));
    struct Case {
        QStringList arguments;
        int exitCode;
        QString error;
    } cases[] = {
        {{QStringLiteral("--maildir")}, 2, QStringLiteral("Unknown option: --maildir")},
        {{QStringLiteral("--all")}, 2, QStringLiteral("Unknown option: --all")},
        {{QStringLiteral("--mbox"), temp.filePath(QStringLiteral("none.mbox"))}, 1,
         QStringLiteral("The e-mail source cannot be opened: There is no mbox file ") + temp.filePath(QStringLiteral("none.mbox"))
             + u'.'},
        {{QStringLiteral("--maildir"), temp.path()}, 1,
         QStringLiteral("The e-mail source cannot be opened: ") + temp.path()
             + QStringLiteral(" is not a Maildir folder: it has neither cur nor new.")},
    };
    // A missing option value is reported as an unknown option with exit code 2. A source that
    // cannot be opened gives exit code 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        const Outcome r = cli(QStringList{QStringLiteral("--home"), home, QStringLiteral("import-mail")} + c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err.trimmed(), c.error);
        // Even a failed source still prints the summary, with 0 pictures.
        if (c.exitCode == 1) {
            EXPECT_EQ(lastLine(r.out), Summary.arg(0));
        }
    }
}

// Killed in the middle of a walk, then walked again: every picture once, none lost.
TEST(ImportMailCommand, AKilledWalkLosesNothingAndDoublesNothing)
{
    QTemporaryDir temp;
    constexpr int Messages = 40;
    // 40 messages with pictures of 1600×1200.
    const MailFixtures fixtures = makeMailFixtures(temp.filePath(QStringLiteral("mail")), Messages, {1600, 1200});
    ASSERT_EQ(fixtures.uniqueNames.size(), Messages);
    // The walk is killed once after 3 pictures and once after 17.
    for (const int killAfter : {3, 17}) {
        SCOPED_TRACE(killAfter);
        QTemporaryDir homes;
        const QString home = makeHome(homes);
        const QString images = home + QStringLiteral("/PhotosTelvarisDatabase/images");
        const QStringList command{QStringLiteral("--home"), home, QStringLiteral("import-mail"), QStringLiteral("--maildir"),
                                  fixtures.maildir};
        QProcess walk;
        walk.start(binary("telvaris-cli"), command);
        ASSERT_TRUE(walk.waitForStarted());
        // The polling below checks every 5 ms and gives up after 60 s.
        QElapsedTimer clock;
        clock.start();
        // Killed once that many pictures are in the store, or when the walk ends first.
        while (walk.state() == QProcess::Running && clock.elapsed() < 60000
               && QDir(images).entryList(QDir::Files).size() < killAfter)
            QThread::msleep(5);
        // SIGKILL leaves the walk no chance to clean up, so its work folder, named after this pid,
        // remains for the next walk to remove.
        const qint64 killed = walk.processId();
        ::kill(pid_t(killed), SIGKILL);
        walk.waitForFinished();

        // Run again without --from-start, so it must resume and finish the rest.
        const Outcome again = cli(command);
        EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
        Catalogue catalogue(home + QStringLiteral("/PhotosTelvarisDatabase"));
        ASSERT_TRUE(catalogue.OpenMainTables());
        // 40 photos, 40 placements, 40 distinct original names and 40 image files: nothing missing
        // and nothing doubled.
        EXPECT_EQ(catalogue.photos().count(), Messages);
        EXPECT_EQ(catalogue.placements().count(), Messages);
        QSet<QString> sources;
        for (const auto& entry : catalogue.photos().rows())
            sources.insert(entry.row.NameOriginal);
        EXPECT_EQ(sources.size(), Messages);
        EXPECT_EQ(QDir(images).entryList(QDir::Files).size(), Messages);
        // The killed walk's work folder went with the next walk.
        const QString leftover = QStringLiteral("telvaris-mail-%1-*").arg(killed);
        EXPECT_TRUE(QDir(QDir::tempPath()).entryList({leftover}, QDir::Dirs | QDir::Files).isEmpty());
    }
}

} // namespace
