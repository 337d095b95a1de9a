// The scan dialog over SANE's test backend, driven as a user drives it: pages scanned with
// the settings chosen, the questions in order, a cancelled page, the failures on the way,
// and the pages kept becoming photos of the catalogue.

#include "Catalogue.h"
#include "CaptureTestSupport.h"
#include "Importer.h"
#include "ScanDialog.h"
#include "ScanPages.h"
#include "ScanTestSupport.h"
#include "SmallDisk.h"
#include "WidgetTestSupport.h"

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// The text of the question asked between pages; the message boxes' texts are compared with it.
const QString InsertNewPage = QStringLiteral("Insert new page ?");

// Chooses the settings in the dialog, presses Scan once, and Close once the scan is over.
class DialogUser {
public:
    // Polls every 5 ms for the active modal ScanDialog. The first time its Scan button is enabled,
    // it picks the mode and resolution and presses Scan. The next time the button is enabled, the
    // scan is over and it presses Close instead, so each dialog gets exactly one scan.
    explicit DialogUser(const QString& mode, int resolution)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, mode, resolution] {
            auto* dialog = qobject_cast<ScanDialog*>(QApplication::activeModalWidget());
            // There is no modal widget yet, or the modal one is not a ScanDialog (for example a
            // message box), so it waits for the next tick.
            if (!dialog)
                return;
            auto* scan = dialog->findChild<QPushButton*>(QStringLiteral("ButtonScan"));
            // A disabled Scan button means a scan is still running.
            if (!scan->isEnabled())
                return;
            // The closed flag records that the user closed the dialog, so a test can tell this
            // apart from the dialog closing by itself.
            if (scans == 1) {
                closed = true;
                dialog->findChild<QPushButton*>(QStringLiteral("ButtonClose"))->click();
                return;
            }
            ++scans;
            shown = dialog;
            auto* modes = dialog->findChild<QComboBox*>(QStringLiteral("ComboBoxMode"));
            // findData looks the item up by its data (the mode name or the dots per inch), not by
            // the text shown.
            modes->setCurrentIndex(modes->findData(mode));
            auto* resolutions = dialog->findChild<QComboBox*>(QStringLiteral("ComboBoxResolution"));
            resolutions->setCurrentIndex(resolutions->findData(resolution));
            // Recorded because the tests expect the source choice to be visible for the test
            // backend.
            sourceShown = !dialog->findChild<QComboBox*>(QStringLiteral("ComboBoxSource"))->isHidden();
            // Not from this timer: the scan runs its own event loop until the user stops.
            QTimer::singleShot(0, scan, &QPushButton::click);
        });
        m_poll.start(5);
    }
    // Tests that cancel from the driver use this pointer; it is set before the click is queued, so
    // it is ready by the time the first read happens.
    ScanDialog* shown = nullptr; // set before the scan starts
    int scans = 0;
    bool closed = false;
    bool sourceShown = false;

private:
    QTimer m_poll;
};

// catalogue and importer come from CaptureTest; driver serves the tests that do not make their
// own.
class ScanDialogTest : public CaptureTest {
protected:
    QString scans() const { return m_temp.filePath(QStringLiteral("Scans")); }
    // The original names in row order, so photos added later come after those already there.
    QStringList photoNames() const
    {
        QStringList names;
        for (const auto& entry : catalogue->photos().rows())
            names.append(entry.row.NameOriginal);
        return names;
    }

    RecordingDriver driver;
};

TEST_F(ScanDialogTest, PagesScannedBecomePhotos)
{
    SaneTestConfig config;
    for (int pages : {1, 3}) {
        RecordingDriver driver;
        BoxAnswerer boxes;
        // Yes for every page but the last: none for one page, two for three pages.
        boxes.answers = std::deque<QMessageBox::StandardButton>(pages - 1, QMessageBox::Yes);
        DialogUser user(QStringLiteral("Gray"), 100);
        const int before = catalogue->photos().count();
        ReadFromScanner(nullptr, driver, scans(), *importer);
        EXPECT_TRUE(user.closed);
        EXPECT_TRUE(user.sourceShown) << "the test backend offers a flatbed and a feeder";
        // The first pages box texts must all be the question; the size check further down shows
        // that no other message appeared.
        EXPECT_EQ(boxes.texts.mid(0, pages), QStringList(pages, InsertNewPage));
        ASSERT_EQ(catalogue->photos().count(), before + pages);
        // This round's photos follow the count taken before it, so mid(before) holds only the new
        // ones.
        const QStringList names = photoNames().mid(before);
        for (const QString& name : names) {
            EXPECT_TRUE(name.startsWith(scans())) << name.toStdString();
            const QImage page(name);
            EXPECT_EQ(page.size(), QSize(314, 393)) << "80 x 100 mm at 100 dpi";
            EXPECT_TRUE(page.isGrayscale());
        }
        EXPECT_EQ(boxes.texts.size(), pages);
        EXPECT_EQ(driver.calls.last(), QStringLiteral("exit"));
        // Each round opens and closes one device, and the driver's exit() is the last call.
        EXPECT_EQ(driver.calls.count(QStringLiteral("close")), 1);
    }
}

TEST_F(ScanDialogTest, CancelledPageOnAFlatbedClosesWithoutAQuestion)
{
    SaneTestConfig config;
    BoxAnswerer boxes;
    DialogUser user(QStringLiteral("Color"), 300);
    // Cancels after every read, so the very first page is cancelled.
    driver.afterRead = [&] { user.shown->ButtonCancelClick(); }; // as the Cancel button does, from any thread
    ReadFromScanner(nullptr, driver, scans(), *importer);
    // A page cancelled on a flatbed asks nothing and closes the dialog, so DialogUser never
    // reaches its Close step.
    EXPECT_FALSE(user.closed) << "the dialog closed by itself";
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'\n').toStdString();
    EXPECT_EQ(catalogue->photos().count(), 0);
    EXPECT_TRUE(QDir(scans()).entryList(QDir::Files).isEmpty());
    // The device is closed, and then the driver exits, in that order, as the last two calls.
    EXPECT_EQ(driver.calls.mid(driver.calls.size() - 2), (QStringList{QStringLiteral("close"), QStringLiteral("exit")}));
}

TEST_F(ScanDialogTest, FailedPagesTellWhyKeepNothingAndLeaveTheDialogUsable)
{
    struct Case {
        const char* what;
        QStringList testConf;
        bool fullDisk;
        QString message;
    } cases[] = {
        {"device gone", {QStringLiteral("read-status-code \"SANE_STATUS_IO_ERROR\"")}, false,
         QStringLiteral("The page could not be scanned: Error during device I/O")},
        {"disk full", {}, true, QStringLiteral("The scanned page could not be saved: ")},
    };
    for (const Case& c : cases) {
        SaneTestConfig config(c.testConf);
        QTemporaryDir temp;
        SmallDisk disk(temp.filePath(QStringLiteral("disk")), 1 << 20);
        if (c.fullDisk) {
            // Mounting can be refused without the right to do so. In that case it is reported as a
            // failure and skipped, so the other cases still run.
            if (!disk.mounted()) {
                ADD_FAILURE() << "a full disk needs the right to mount one";
                continue;
            }
            disk.fill();
        }
        // The full-disk case stores into a Scans folder on the filled disk; the other case uses
        // the test's own folder.
        const QString folder = c.fullDisk ? disk.path() + QStringLiteral("/Scans") : scans();
        RecordingDriver driver;
        BoxAnswerer boxes;
        DialogUser user(QStringLiteral("Color"), 100);
        ReadFromScanner(nullptr, driver, folder, *importer);
        EXPECT_TRUE(user.closed) << c.what << ": the dialog stays usable until closed";
        // Exactly one message, the reason for the failure, and no page question after it.
        ASSERT_EQ(boxes.texts.size(), 1) << c.what << boxes.texts.join(u'\n').toStdString();
        EXPECT_TRUE(boxes.texts[0].startsWith(c.message)) << boxes.texts[0].toStdString();
        // The folder must hold no files at all, so a page that failed part-way is not left behind.
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << c.what << ": nothing half-written";
        EXPECT_EQ(catalogue->photos().count(), 0) << c.what;
        EXPECT_EQ(driver.calls.last(), QStringLiteral("exit")) << c.what;
    }
}

TEST_F(ScanDialogTest, WithoutAScannerTheButtonSaysSo)
{
    SaneTestConfig config({}, false);
    BoxAnswerer boxes;
    ReadFromScanner(nullptr, driver, scans(), *importer);
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("No scanner was found.")});
    // With no scanner found, only init, devices and exit are passed on, so no device is opened.
    EXPECT_EQ(driver.calls, (QStringList{QStringLiteral("init"), QStringLiteral("devices"), QStringLiteral("exit")}));
}

} // namespace
