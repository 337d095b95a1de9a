// telvaris-cli scan as a script runs it, over SANE's test backend.

#include "CliRunner.h"
#include "ScanTestSupport.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

using namespace telvaris::testing;

namespace {

// Each test gets its own temporary home in m_home, so the catalogue and its Scans folder start
// empty, and every run of the command within one test adds to the same ones.
class ScanCommandTest : public ::testing::Test {
protected:
    // Runs the command-line program on this test's home with the scan command and the given
    // options, and returns its exit code and its captured standard output and error.
    Outcome scan(const QStringList& options)
    {
        return run(binary("telvaris-cli"), QStringList{QStringLiteral("--home"), m_home.path(), QStringLiteral("scan")} + options);
    }
    // Lists only the files in the home's Scans folder, sorted by name, so the list can be compared
    // with photoNames(), which is sorted the same way.
    QStringList scans() const { return QDir(m_home.filePath(QStringLiteral("Scans"))).entryList(QDir::Files, QDir::Name); }
    // Asks the program itself to list the catalogue's photos, so the check goes through the same
    // catalogue a script would read.
    QStringList photoNames()
    {
        const Outcome listed = run(binary("telvaris-cli"), {QStringLiteral("--home"), m_home.path(), QStringLiteral("photos")});
        QStringList names;
        // mid(1) drops the listing's first line; for every other line, section(u'\t', 7, 7) takes
        // the eighth tab-separated field, and only the file-name part of that path is kept.
        for (const QString& line : listed.out.split(u'\n', Qt::SkipEmptyParts).mid(1))
            names.append(QFileInfo(line.section(u'\t', 7, 7)).fileName());
        names.sort();
        return names;
    }

    QTemporaryDir m_home;
};

TEST_F(ScanCommandTest, ScansTheAskedPagesIntoTheCatalogue)
{
    SaneTestConfig config;
    struct Case {
        QStringList options;
        int pages;
        QSize size;
        bool grey;
    } cases[] = {
        {{}, 1, {}, true},
        {{QStringLiteral("--pages"), QStringLiteral("3"), QStringLiteral("--resolution"), QStringLiteral("100"),
          QStringLiteral("--mode"), QStringLiteral("Color"), QStringLiteral("--device"), QStringLiteral("test:1")},
         3, {314, 393}, false},
    };
    // The total adds up across cases because both runs store into the same home: after the second
    // case the folder should hold 1 + 3 = 4 files.
    int total = 0;
    for (const Case& c : cases) {
        const Outcome outcome = scan(c.options);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
        // Only the page questions are kept from stderr. A run of n pages answers Yes n - 1 times
        // and ends with one No, so three pages give Yes, Yes, No, and one page gives just No.
        QStringList questions;
        for (const QString& line : outcome.err.split(u'\n'))
            if (line.startsWith(QLatin1String("Insert new page ?")))
                questions.append(line);
        QStringList expected(c.pages - 1, QStringLiteral("Insert new page ? Yes"));
        expected << QStringLiteral("Insert new page ? No");
        EXPECT_EQ(questions, expected);
        EXPECT_TRUE(outcome.out.startsWith(QStringLiteral("Imported %1 photo(s)").arg(c.pages))) << outcome.out.toStdString();
        total += c.pages;
        const QStringList files = scans();
        ASSERT_EQ(files.size(), total);
        // The page number is padded to two digits, so the last file of a three-page run ends in "
        // page 03.png".
        EXPECT_TRUE(files.last().endsWith(QStringLiteral(" page %1.png").arg(c.pages, 2, 10, QLatin1Char('0'))))
            << files.last().toStdString();
        const QImage last(m_home.filePath(QStringLiteral("Scans/") + files.last()));
        // The default case leaves the size invalid, so for that case only the colour mode is
        // checked.
        if (c.size.isValid())
            EXPECT_EQ(last.size(), c.size);
        EXPECT_EQ(last.isGrayscale(), c.grey);
    }
    // Every stored file must be a catalogue photo, and the catalogue must hold no other photos.
    EXPECT_EQ(photoNames(), scans());
}

TEST_F(ScanCommandTest, RefusesWithAReasonAndStoresNothing)
{
    struct Case {
        bool withTestBackend;
        QStringList options;
        int exitCode;
        QString error;
    } cases[] = {
        {false, {}, 1, QStringLiteral("No scanner was found.")},
        {true, {QStringLiteral("--device"), QStringLiteral("test:9")}, 1, QStringLiteral("The scanner could not be opened: test:9")},
        {true, {QStringLiteral("--mode"), QStringLiteral("Sepia")}, 2, QStringLiteral("The scanner does not offer this mode: Sepia")},
        {true, {QStringLiteral("--pages"), QStringLiteral("0")}, 2, QStringLiteral("The option needs a positive whole number: --pages")},
        {true, {QStringLiteral("--resolution")}, 2, QStringLiteral("The option needs a value: --resolution")},
    };
    for (const Case& c : cases) {
        // The configuration is rewritten for each case, since SaneTestConfig shares one folder per
        // process. With false, dll.conf names no backend, so no scanner can be found.
        SaneTestConfig config({}, c.withTestBackend);
        const Outcome outcome = scan(c.options);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.options.join(u' ').toStdString();
        EXPECT_TRUE(outcome.err.contains(c.error)) << outcome.err.toStdString();
    }
    // Checked once after all the cases: they share one home, so a file left by any of them would
    // show here.
    EXPECT_TRUE(scans().isEmpty());
    EXPECT_TRUE(photoNames().isEmpty());
}

TEST_F(ScanCommandTest, InterruptCancelsThePageBeingReadAndKeepsThoseBefore)
{
    // Each page trickles in slowly enough to be interrupted half-way.
    SaneTestConfig config({QStringLiteral("read-delay true"), QStringLiteral("read-delay-duration 200000")});
    QProcess process;
    process.start(binary("telvaris-cli"), {QStringLiteral("--home"), m_home.path(), QStringLiteral("scan"), QStringLiteral("--pages"),
                                           QStringLiteral("3"), QStringLiteral("--resolution"), QStringLiteral("100"),
                                           QStringLiteral("--mode"), QStringLiteral("Color")});
    process.setReadChannel(QProcess::StandardError);
    QByteArray err;
    // Reads stderr until the first page has been answered Yes, so the interrupt lands after page 1
    // and, with the slowed reads, while page 2 is being read. The loop also ends if 30 seconds
    // pass without output.
    while (!err.contains("Insert new page ? Yes") && process.waitForReadyRead(30000))
        err += process.readAllStandardError();
    ASSERT_TRUE(err.contains("Page 1:")) << err.toStdString();
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(30000));
    err += process.readAllStandardError();
    // A normal exit with code 1 shows that the program caught the signal and finished on its own,
    // rather than being ended by it.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(err.contains("The scan was cancelled.")) << err.toStdString();
    // Page 2 is never reported, and only page 1's file remains, as a file and as a photo.
    EXPECT_FALSE(err.contains("Page 2:"));
    EXPECT_EQ(scans().size(), 1);
    EXPECT_EQ(photoNames(), scans());
}

} // namespace
