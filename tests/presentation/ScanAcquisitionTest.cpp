// The acquisition over SANE's real test backend: pages, questions, cancels, and every
// failure on the way up undone in reverse order.

#include "Catalogue.h"
#include "Importer.h"
#include "ScanAcquisition.h"
#include "ScanPages.h"
#include "ScanTestSupport.h"

#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// Exact question texts compared against user.questions, so wording and spacing matter.
const QString InsertNewPage = QStringLiteral("Insert new page ?");
const QString AcquireAnother = QStringLiteral("Do you wish to acquire another image ?");
// Source name passed in the settings to scan from the feeder.
const QString Feeder = QStringLiteral("Automatic Document Feeder");

// Shared fixture: a home folder, a recording driver, a scripted user, and a page keeper whose
// scans folder sits in the home folder and whose pages are stamped at a fixed time.
class ScanAcquisitionTest : public ::testing::Test {
protected:
    // Keeps each page as the real receiver does.
    ScanAcquisition::PageReceiver keeper()
    {
        // Notes each page number before handing the page to pages.keep and returns keep's answer,
        // so tests can check the numbering the acquisition passed.
        return [this](const QImage& page, int number) {
            numbers.append(number);
            return pages.keep(page, number);
        };
    }
    QString scans() const { return ScanPages::scansFolderOf(m_home.path()); }

    QTemporaryDir m_home;
    RecordingDriver driver;
    ScriptedUser user;
    // Members are built in declaration order, so m_home has to stay above pages, whose scans()
    // reads its path.
    ScanPages pages{scans(), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))};
    QList<int> numbers;
};

TEST_F(ScanAcquisitionTest, PagesFollowTheAnswersAndCloseInReverseOrder)
{
    SaneTestConfig config;
    // One refusal ends the loop after one page. Two acceptances and a refusal give three pages,
    // since the question follows every page.
    struct Case {
        std::deque<bool> answers;
        int pages;
    } cases[] = {{{false}, 1}, {{true, true, false}, 3}};
    for (const Case& c : cases) {
        RecordingDriver driver;
        ScriptedUser user;
        // Each case gets its own ScanPages, stamped one or three years ahead, writing into the
        // same scans folder.
        ScanPages pages(scans(), QDateTime::currentDateTime().addYears(c.pages));
        user.answers = c.answers;
        ScanAcquisition acquisition(driver, user, [&](const QImage& page, int number) { return pages.keep(page, number); });
        ASSERT_EQ(acquisition.Start(), ScanAcquisition::StartOutcome::Enabled);
        EXPECT_EQ(acquisition.deviceName(), QStringLiteral("test:0"));
        // test:0 is opened when Start is given no device, and the test backend lists two devices.
        EXPECT_EQ(acquisition.devices().size(), 2);
        acquisition.ApplySettings({QStringLiteral("Color"), 50, {}});
        acquisition.TransferLoop();
        // The loop has ended, and the dialog stays up until it is closed.
        EXPECT_EQ(acquisition.state(), ScanAcquisition::State::SourceEnabled);
        EXPECT_TRUE(acquisition.TransferDone());
        EXPECT_EQ(user.questions, QStringList(c.pages, InsertNewPage));
        EXPECT_EQ(user.lastProgress, 100);
        EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join(u'\n').toStdString();
        EXPECT_EQ(pages.keptFiles().size(), c.pages);
        acquisition.CloseAcquisition();
        EXPECT_EQ(acquisition.state(), ScanAcquisition::State::Closed);
        // For three pages: init, devices, open and apply, then start and cancel for each page,
        // then a last cancel, close and exit, which is 4 + 6 + 3 = 13 calls.
        QStringList expected{QStringLiteral("init"), QStringLiteral("devices"), QStringLiteral("open test:0"), QStringLiteral("apply")};
        for (int i = 0; i < c.pages; ++i)
            expected << QStringLiteral("start") << QStringLiteral("cancel");
        expected << QStringLiteral("cancel") << QStringLiteral("close") << QStringLiteral("exit");
        EXPECT_EQ(driver.calls, expected);
    }
}

TEST_F(ScanAcquisitionTest, PicturesHaveTheSizeOfTheScanAreaAtTheResolution)
{
    // The test backend scans 80 x 100 mm.
    SaneTestConfig config({QStringLiteral("test-picture \"Color pattern\"")});
    // Sizes are the scan area at the resolution, rounded down: 80 mm at 100 dpi is 80 / 25.4 × 100
    // = 314.96, giving 314, and 100 mm gives 393.7, giving 393.
    struct Case {
        const char* mode;
        int resolution;
        QSize size;
        bool grey;
    } cases[] = {
        {"Color", 100, {314, 393}, false},
        {"Gray", 50, {157, 196}, true},
        {"Color", 300, {944, 1181}, false},
    };
    // The fixture's pages gathers every case's files, so its count grows by one each time.
    int number = 0;
    for (const Case& c : cases) {
        ScanAcquisition acquisition(driver, user, keeper());
        ASSERT_EQ(acquisition.Start(), ScanAcquisition::StartOutcome::Enabled);
        acquisition.ApplySettings({QLatin1String(c.mode), c.resolution, {}});
        acquisition.TransferLoop();
        acquisition.CloseAcquisition();
        ASSERT_EQ(pages.keptFiles().size(), ++number);
        const QImage page(pages.keptFiles().last());
        EXPECT_EQ(page.size(), c.size) << c.mode << ' ' << c.resolution;
        EXPECT_EQ(page.isGrayscale(), c.grey) << c.mode;
    }
    // Every page is named by the acquisition's time and its own number, never overwriting.
    EXPECT_EQ(QFileInfo(pages.keptFiles()[0]).fileName(), QStringLiteral("2026-03-04 05.06.07 page 01.png"));
    // The second page, with the same stamp and numbered 01 again, gets a (2) before the extension.
    EXPECT_EQ(QFileInfo(pages.keptFiles()[1]).fileName(), QStringLiteral("2026-03-04 05.06.07 page 01 (2).png"));
    EXPECT_EQ(QDir(scans()).entryList(QDir::Files).size(), 3) << "no temporary file is left";
}

TEST_F(ScanAcquisitionTest, CancelledPageAsksOnlyWhileTheFeederHoldsSheets)
{
    SaneTestConfig config;
    struct Case {
        QString source;
        std::deque<bool> answers;
        QStringList questions;
        int pages;
        ScanAcquisition::State after;
    } cases[] = {
        // A flatbed holds nothing more: the acquisition closes without a question.
        {QStringLiteral("Flatbed"), {}, {}, 0, ScanAcquisition::State::Closed},
        {Feeder, {false}, {AcquireAnother}, 0, ScanAcquisition::State::Closed},
        {Feeder, {true, false}, {AcquireAnother, InsertNewPage}, 1, ScanAcquisition::State::SourceEnabled},
    };
    // Flatbed: no question, and the acquisition closes. Feeder: the user is asked whether to go
    // on. No closes; Yes scans one page, whose usual question is then answered No, leaving the
    // source enabled.
    for (const Case& c : cases) {
        RecordingDriver driver;
        ScriptedUser user;
        ScanPages pages(scans(), QDateTime::currentDateTime().addDays(user.questions.size() + c.pages));
        user.answers = c.answers;
        // The hook runs only during TransferLoop, after current points at the acquisition, so the
        // null start is never dereferenced.
        ScanAcquisition* current = nullptr;
        bool cancelled = false;
        // The first page is cancelled while it is being read.
        driver.afterRead = [&] {
            if (!cancelled) {
                cancelled = true;
                current->requestCancel();
            }
        };
        ScanAcquisition acquisition(driver, user, [&](const QImage& page, int number) { return pages.keep(page, number); });
        current = &acquisition;
        ASSERT_EQ(acquisition.Start(), ScanAcquisition::StartOutcome::Enabled);
        acquisition.ApplySettings({QStringLiteral("Color"), 100, c.source});
        acquisition.TransferLoop();
        EXPECT_EQ(user.questions, c.questions) << c.source.toStdString();
        EXPECT_EQ(pages.keptFiles().size(), c.pages) << c.source.toStdString();
        EXPECT_EQ(acquisition.state(), c.after) << c.source.toStdString();
        EXPECT_TRUE(user.messages.isEmpty());
        // A closed acquisition has released the device and then the driver, last in the order they
        // were opened.
        if (c.after == ScanAcquisition::State::Closed)
            EXPECT_EQ(driver.calls.mid(driver.calls.size() - 2), (QStringList{QStringLiteral("close"), QStringLiteral("exit")}));
    }
}

TEST_F(ScanAcquisitionTest, EmptyFeederEndsTheLoopWithAMessage)
{
    SaneTestConfig config;
    // Twenty answers are more than the ten sheets need, so only the empty feeder can end the loop.
    user.answers = std::deque<bool>(20, true);
    ScanAcquisition acquisition(driver, user, keeper());
    ASSERT_EQ(acquisition.Start(QStringLiteral("test:1")), ScanAcquisition::StartOutcome::Enabled);
    acquisition.ApplySettings({QStringLiteral("Gray"), 10, Feeder});
    acquisition.TransferLoop();
    EXPECT_EQ(pages.keptFiles().size(), 10); // the test backend's feeder holds ten sheets
    // Pages are numbered from 1 upwards, with no gaps.
    EXPECT_EQ(numbers, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(user.questions, QStringList(10, InsertNewPage));
    EXPECT_EQ(user.messages, QStringList{QStringLiteral("The document feeder is empty.")});
    // An empty feeder does not count as a finished transfer, and the dialog stays enabled.
    EXPECT_FALSE(acquisition.TransferDone());
    EXPECT_EQ(acquisition.state(), ScanAcquisition::State::SourceEnabled);
}

TEST_F(ScanAcquisitionTest, FailuresOnTheWayUpUndoWhatWasOpenedQuietly)
{
    // Each failure undoes only what succeeded before it. A failed init leaves nothing to exit. A
    // missing device exits the driver. A refused open exits without a close, since nothing was
    // opened.
    struct Case {
        const char* what;
        bool withTestBackend;
        bool failInit;
        QString device;
        ScanAcquisition::StartOutcome outcome;
        QStringList calls;
    } cases[] = {
        {"no driver", true, true, {}, ScanAcquisition::StartOutcome::NoManager, {QStringLiteral("init failed")}},
        {"no device", false, false, {}, ScanAcquisition::StartOutcome::NoDevice,
         {QStringLiteral("init"), QStringLiteral("devices"), QStringLiteral("exit")}},
        {"open refused", true, false, QStringLiteral("test:9"), ScanAcquisition::StartOutcome::OpenRefused,
         {QStringLiteral("init"), QStringLiteral("devices"), QStringLiteral("open test:9 failed"), QStringLiteral("exit")}},
    };
    for (const Case& c : cases) {
        SaneTestConfig config({}, c.withTestBackend);
        RecordingDriver driver;
        ScriptedUser user;
        driver.failInit = c.failInit;
        ScanAcquisition acquisition(driver, user, keeper());
        EXPECT_EQ(acquisition.Start(c.device), c.outcome) << c.what;
        EXPECT_EQ(acquisition.state(), ScanAcquisition::State::Closed) << c.what;
        EXPECT_EQ(driver.calls, c.calls) << c.what;
        EXPECT_TRUE(user.messages.isEmpty() && user.questions.isEmpty()) << c.what;
        // Nothing is left for a later start to trip over.
        acquisition.TransferLoop();
        acquisition.CloseAcquisition();
        EXPECT_EQ(driver.calls, c.calls) << c.what;
    }
    // Another device refused while the dialog is up closes the one open before.
    SaneTestConfig config;
    ScanAcquisition acquisition(driver, user, keeper());
    ASSERT_EQ(acquisition.Start(), ScanAcquisition::StartOutcome::Enabled);
    // Selecting another device closes the open one first. When the new open fails, the driver is
    // exited and the acquisition is closed.
    EXPECT_TRUE(acquisition.SelectDevice(QStringLiteral("test:1")));
    EXPECT_FALSE(acquisition.SelectDevice(QStringLiteral("test:7")));
    EXPECT_EQ(acquisition.state(), ScanAcquisition::State::Closed);
    EXPECT_EQ(driver.calls, (QStringList{QStringLiteral("init"), QStringLiteral("devices"), QStringLiteral("open test:0"),
                                         QStringLiteral("close"), QStringLiteral("open test:1"), QStringLiteral("close"),
                                         QStringLiteral("open test:7 failed"), QStringLiteral("exit")}));
}

TEST_F(ScanAcquisitionTest, FailedPageTellsWhyKeepsNothingAndLeavesTheDialogUsable)
{
    struct Case {
        const char* what;
        QStringList testConf;
        bool scansBlocked;
        QString message;
    } cases[] = {
        {"device lost", {QStringLiteral("read-status-code \"SANE_STATUS_IO_ERROR\"")}, false,
         QStringLiteral("The page could not be scanned: Error during device I/O")},
        {"page not saved", {}, true, QStringLiteral("The scanned page could not be saved: ")},
    };
    for (const Case& c : cases) {
        SaneTestConfig config(c.testConf);
        QTemporaryDir home;
        // A file with the scans folder's name keeps the folder from being made, so saving the page
        // fails.
        if (c.scansBlocked) {
            QFile inTheWay(ScanPages::scansFolderOf(home.path()));
            ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
        }
        ScanPages pages(ScanPages::scansFolderOf(home.path()), QDateTime::currentDateTime());
        RecordingDriver driver;
        ScriptedUser user;
        // Answers are ready in case a question comes; none should, since a failed page ends the
        // loop without asking.
        user.answers = {true, true};
        ScanAcquisition acquisition(driver, user, [&](const QImage& page, int number) { return pages.keep(page, number); });
        ASSERT_EQ(acquisition.Start(), ScanAcquisition::StartOutcome::Enabled);
        acquisition.TransferLoop();
        ASSERT_EQ(user.messages.size(), 1) << c.what;
        EXPECT_TRUE(user.messages[0].startsWith(c.message)) << user.messages[0].toStdString();
        EXPECT_TRUE(user.questions.isEmpty()) << c.what;
        EXPECT_TRUE(pages.keptFiles().isEmpty()) << c.what;
        // After the device error the home folder is still empty: no scans folder was made for a
        // page that never arrived. With the block in place it holds only the blocking file.
        EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size(), c.scansBlocked ? 1 : 0);
        EXPECT_EQ(acquisition.state(), ScanAcquisition::State::SourceEnabled) << c.what;
    }
}

TEST_F(ScanAcquisitionTest, KeptPagesBecomePhotosOfTheCatalogue)
{
    SaneTestConfig config;
    user.answers = {true, true, false};
    ScanAcquisition acquisition(driver, user, keeper());
    ASSERT_EQ(acquisition.Start(), ScanAcquisition::StartOutcome::Enabled);
    acquisition.ApplySettings({QStringLiteral("Color"), 60, {}});
    acquisition.TransferLoop();
    acquisition.CloseAcquisition();

    // The catalogue lives in the same home folder, with its images subfolder made before its
    // tables open.
    const QString data = QDir(m_home.path()).filePath(QStringLiteral("PhotosTelvarisDatabase"));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/images")));
    Catalogue catalogue(data);
    ASSERT_TRUE(catalogue.OpenMainTables());
    catalogue.RefreshSearchData();
    Importer importer(catalogue, QDir(m_home.path()).filePath(QStringLiteral("mail")));
    // importInto returns true when it imported something. The counters show all three pages
    // scanned and imported, and the summary carries the count.
    EXPECT_TRUE(pages.importInto(importer));
    EXPECT_EQ(importer.counters().Scanned, 3);
    EXPECT_EQ(importer.counters().Imported(), 3);
    EXPECT_TRUE(importer.summaryMessage().contains(u'3'));
    QStringList names;
    for (const auto& entry : catalogue.photos().rows())
        names.append(entry.row.NameOriginal);
    // Catalogue rows keep the pages' original paths, in the order the pages were kept.
    EXPECT_EQ(names, pages.keptFiles());
    // Nothing new, nothing imported again.
    EXPECT_FALSE(pages.importInto(importer));
    EXPECT_EQ(catalogue.photos().count(), 3);
}

} // namespace
