// The Import page driven as a user drives it, in the whole program on a temporary home
// folder: the drive list, the summary and its details, the caption while the tables are saved.

#include "Catalogue.h"
#include "ImportPage.h"
#include "ProgramTestSupport.h"
#include "SettingsFile.h"
#include "TFormPeople.h"
#include "TFormPhotoManager.h"
#include "ui_TFormPhotoManager.h"
#include "../maintenance/ReadOnlyFolder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace telvaris;

namespace {

// Each test gets its own temporary folder, with the home folder as its "home" sub-folder, so the
// picture folders made by folder() sit beside the home and not inside it; for a temporary folder
// /tmp/x these are /tmp/x/home and /tmp/x/driveA.
class ImportPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        showLanguage(appTranslator(), Language::English);
        appTranslator().setTranslatorAllowed(false);
        // A later start with no automatic backup, so that closing copies nothing.
        ASSERT_TRUE(QDir().mkpath(home()));
        // A derived fixture sets photosStoredBefore in its constructor, which runs before SetUp,
        // so the count written here is already its own.
        PhotoSettings settings = defaultSettings(home());
        settings.backupChoice = 0;
        settings.photosStoredSinceBackup = photosStoredBefore;
        QString error;
        // The program must find this file when it starts, so it is written before start(); on
        // failure the error text is printed with the assertion.
        ASSERT_TRUE(writeSettingsFile(home() + QStringLiteral("/TelvarisPhoto.ini"), settings, &error)) << error.toStdString();
    }
    void TearDown() override
    {
        // Only tests that reached start() have a program to close.
        if (running.program)
            running.program->mainWindow().close();
        // The translator is shared by all tests, so it is set back to English here and a language
        // switched by one test does not reach the next.
        appTranslator().setLanguageIsEnglish(true);
        appTranslator().setAppliedLanguage(QStringLiteral("English"));
    }

    void start()
    {
        // The running program is kept in `running` so that ui(), the tests and TearDown all reach
        // the same instance.
        running = startProgram(home(), "BitBtn3");
        ASSERT_TRUE(running.program);
    }
    QString home() const { return m_temp.filePath(QStringLiteral("home")); }
    QString folder(const QString& name) const { return m_temp.filePath(name); }
    // Writes count PNGs named p0.png up to p(count-1).png, each 64 x 48 in its own hue (i * 30),
    // so three pictures get hues 0, 30 and 60.
    static void writePictures(const QString& folder, int count)
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < count; ++i) {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i * 30, 200, 200));
            ASSERT_TRUE(picture.save(folder + QStringLiteral("/p%1.png").arg(i)));
        }
    }
    // Valid only after start().
    Ui::TFormPhotoManager& ui() { return running.program->mainWindow().ui(); }

    int photosStoredBefore = 0;
    QTemporaryDir m_temp;
    RunningProgram running;
};

// What the last summary box showed; `shown` counts the boxes read so far, so 2 means the second
// run's box was read.
struct Summary {
    QString text;
    QString informativeText;
    QString detailedText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int shown = 0;
};

// Reads the summary box of each run as it comes and closes it with OK.
class SummaryReader {
public:
    // The summary box is modal, so the import call does not return while it is open; this timer
    // fires inside the box's own event loop, records it and clicks OK, which lets the import call
    // return. Other modal windows are left alone.
    SummaryReader()
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->objectName() != QLatin1String("ImportSummary"))
                return;
            // Each box seen raises the count by one from the value before.
            last = {box->text(), box->informativeText(), box->detailedText(), box->icon(), last.shown + 1};
            box->button(QMessageBox::Ok)->click();
        });
        m_poll.start(10);
    }
    Summary last;

private:
    QTimer m_poll;
};

// `rest` is appended as it is, so it must bring its own leading space: importSummary(2, " 1
// invalid.") ends in "(originals remain on disk). 1 invalid."
QString importSummary(int imported, const QString& rest = {})
{
    return QStringLiteral("Imported %1 photo(s) in 640x640 or smaller format (originals remain on disk).").arg(imported)
           + rest;
}

TEST_F(ImportPageTest, OpeningTheDriveListReadsTheVolumesAndTheFirstChoiceImports)
{
    writePictures(folder(QStringLiteral("driveA")), 1);
    writePictures(folder(QStringLiteral("driveB")), 2);
    start();
    QComboBox* drives = ui().DriveComboBox1;
    // The volumes of this machine were listed at start; these two are mounted since.
    const QList<ImportPage::Drive> mounted = {{folder(QStringLiteral("driveA")), QStringLiteral("A")},
                                              {folder(QStringLiteral("driveB")), QStringLiteral("B")}};
    // The drive list is replaced after the start, so the drives can only appear if the list is
    // read again when it is opened.
    running.program->importPage().setDriveSource([&mounted] { return mounted; });
    // Drive B is not in the list yet, so the checks after the click show that opening the list
    // read the volumes again.
    ASSERT_EQ(drives->findData(mounted[1].root), -1);

    SummaryReader summaries;
    QTest::mouseClick(drives, Qt::LeftButton);
    ASSERT_TRUE(drives->view()->isVisible());
    ASSERT_EQ(drives->count(), 2);
    EXPECT_EQ(drives->itemText(0), QStringLiteral("A"));
    EXPECT_EQ(drives->itemText(1), QStringLiteral("B"));
    // The first choice after the start is another drive than the one chosen during it: its
    // import starts at once.
    QTest::keyClick(drives->view(), Qt::Key_Down);
    // Down moves from A to B and Return chooses it; one summary box follows, with the two pictures
    // of driveB.
    QTest::keyClick(drives->view(), Qt::Key_Return);
    EXPECT_EQ(summaries.last.shown, 1);
    EXPECT_EQ(summaries.last.text, importSummary(2));
    EXPECT_EQ(running.program->catalogue().photos().count(), 2);

    // Back to the first drive: another import, opened this time from the keyboard.
    drives->setFocus();
    // F4 opens the list from the keyboard; Up goes back to A, whose single picture gives the
    // second summary.
    QTest::keyClick(drives, Qt::Key_F4);
    ASSERT_TRUE(drives->view()->isVisible());
    QTest::keyClick(drives->view(), Qt::Key_Up);
    QTest::keyClick(drives->view(), Qt::Key_Return);
    EXPECT_EQ(summaries.last.shown, 2);
    EXPECT_EQ(summaries.last.text, importSummary(1));
}

TEST_F(ImportPageTest, TheSummaryOffersWhatWasPassedByAndSaysWhenTheStoreFails)
{
    const QString photos = folder(QStringLiteral("Photos"));
    writePictures(photos, 2);
    // A named pipe with a .jpg name, so the name looks like a picture but the file is not a
    // regular one.
    ASSERT_EQ(::mkfifo(QFile::encodeName(photos + QStringLiteral("/x.jpg")).constData(), 0644), 0);
    // A link inside the folder that points to a folder above it.
    ASSERT_TRUE(QFile::link(m_temp.path(), photos + QStringLiteral("/up")));
    start();
    SummaryReader summaries;

    running.program->importPage().importFolder(photos);
    EXPECT_EQ(summaries.last.shown, 1);
    EXPECT_EQ(summaries.last.icon, QMessageBox::Question);
    // Only one of the two entries passed by is counted as invalid in the text, while the details
    // list both.
    EXPECT_EQ(summaries.last.text, importSummary(2, QStringLiteral(" 1 invalid.")));
    // The order of the detail lines is not fixed, so they are sorted before they are compared.
    QStringList details = summaries.last.detailedText.split(u'\n');
    details.sort();
    EXPECT_EQ(details, (QStringList{photos + QStringLiteral("/up: a link to a folder, not followed"),
                                    photos + QStringLiteral("/x.jpg: not a regular file")}));

    // A store that takes nothing: the run stops and the box says why, above the summary.
    writePictures(folder(QStringLiteral("More")), 3);
    const QString store = home() + QStringLiteral("/PhotosTelvarisDatabase/images");
    const ReadOnlyFolder readOnly(store);
    // When the store folder cannot be made read-only, the failing store cannot be shown and the
    // test ends here.
    if (!readOnly.active())
        GTEST_SKIP() << "the store folder cannot be made read-only here";
    running.program->importPage().importFolder(folder(QStringLiteral("More")));
    EXPECT_EQ(summaries.last.shown, 2);
    EXPECT_EQ(summaries.last.icon, QMessageBox::Critical);
    EXPECT_TRUE(summaries.last.text.startsWith(QStringLiteral("The import stopped: the picture store cannot be written: ") + store))
        << summaries.last.text.toStdString();
    // The usual summary moves to the informative text when the run stops, and no details are
    // given.
    EXPECT_EQ(summaries.last.informativeText, importSummary(0, QStringLiteral(" 1 invalid.")));
    EXPECT_TRUE(summaries.last.detailedText.isEmpty());
}

TEST_F(ImportPageTest, ThePictureShownWhileImportingKeepsItsProportions)
{
    // Pictures wide, tall and smaller than the box, each red on the window's background.
    const QSize sizes[] = {{400, 300}, {300, 400}, {120, 40}};
    // Each picture goes into its own folder named after its size, such as Shown-400x300, so each
    // run imports exactly one picture.
    for (const QSize size : sizes) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QString into = folder(QStringLiteral("Shown-%1x%2").arg(size.width()).arg(size.height()));
        ASSERT_TRUE(QDir().mkpath(into));
        ASSERT_TRUE(picture.save(into + QStringLiteral("/p.png")));
    }
    start();
    // A fixed window size gives the picture label the same room on each run.
    running.program->mainWindow().resize(1000, 700);
    SummaryReader summaries;
    QLabel* shown = ui().ImageImporting;
    for (const QSize size : sizes) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        // The red area as it is on screen, read while the run shows it.
        QRect red;
        QTimer look;
        // A zero-interval timer runs on each pass of the event loop while the import runs; once a
        // red area is found, later frames are ignored, so the area is read from the first frame
        // that shows the picture.
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (!shown->isVisible() || shown->pixmap().isNull() || red.isValid())
                return;
            const QImage screen = shown->grab().toImage();
            for (int y = 0; y < screen.height(); ++y)
                for (int x = 0; x < screen.width(); ++x)
                    if (const QRgb at = screen.pixel(x, y); qRed(at) > 200 && qGreen(at) < 60 && qBlue(at) < 60)
                        red |= QRect(x, y, 1, 1);
        });
        look.start(0);
        running.program->importPage().importFolder(folder(QStringLiteral("Shown-%1x%2").arg(size.width()).arg(size.height())));
        ASSERT_TRUE(red.isValid());
        EXPECT_TRUE(QRect(QPoint(0, 0), shown->size()).contains(red));
        // Proportional to within a pixel, and as large as the box allows.
        const QSize expected = size.scaled(shown->size(), Qt::KeepAspectRatio);
        EXPECT_LE(std::abs(red.width() - expected.width()), 1) << red.width() << " x " << red.height();
        EXPECT_LE(std::abs(red.height() - expected.height()), 1) << red.width() << " x " << red.height();
    }
}

class SavingToDiskTest : public ImportPageTest {
protected:
    // With 499 stored since the last backup, importing two photos passes 500 exactly once.
    SavingToDiskTest() { photosStoredBefore = 499; }
};

TEST_F(SavingToDiskTest, EveryFiveHundredthPhotoShowsSavingToDiskWithTheWaitCursor)
{
    writePictures(folder(QStringLiteral("Photos")), 2);
    start();
    ASSERT_EQ(running.program->catalogue().photosStoredSinceBackup(), 499);
    // Every caption the window shows, with the cursor of that moment.
    struct Caption {
        QString text;
        bool waitCursor;
        // The defaulted comparison lets captions.count() find an exact caption and cursor pair.
        bool operator==(const Caption&) const = default;
    };
    QList<Caption> captions;
    struct Watcher : QObject {
        std::function<void()> seen;
        // Returns false so that the title change still reaches the window; the filter only
        // watches.
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::WindowTitleChange)
                seen();
            return false;
        }
    } watcher;
    TFormPhotoManager& window = running.program->mainWindow();
    watcher.seen = [&] {
        // The cursor is read at the moment the caption changes, so each caption is paired with the
        // cursor shown with it.
        const QCursor* cursor = QApplication::overrideCursor();
        captions.append({window.windowTitle(), cursor && cursor->shape() == Qt::WaitCursor});
    };
    window.installEventFilter(&watcher);
    SummaryReader summaries;

    running.program->importPage().importFolder(folder(QStringLiteral("Photos")));
    // Removed before `watcher` and `captions` leave scope, so no later title change calls into
    // them.
    window.removeEventFilter(&watcher);

    EXPECT_EQ(summaries.last.text, importSummary(2));
    EXPECT_EQ(running.program->catalogue().photosStoredSinceBackup(), 501);
    // Exactly one caption reads "Saving to disk", and the wait cursor was on while it showed.
    EXPECT_EQ(captions.count(Caption{QStringLiteral("Saving to disk"), true}), 1);
    // After the run, no override cursor is left set.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace

// The capture openers on a machine with neither a camera nor a scanner: each says what is
// missing, and the register's button opens the webcam window on its picture state.
TEST_F(ImportPageTest, CaptureOpenersSayWhatIsMissing)
{
    QTemporaryDir sane;
    // SANE reads its list of backends from dll.conf in SANE_CONFIG_DIR; this empty file lists
    // none, so no scanner can be found.
    QFile noBackends(sane.filePath(QStringLiteral("dll.conf")));
    ASSERT_TRUE(noBackends.open(QIODevice::WriteOnly));
    noBackends.close();
    qputenv("SANE_CONFIG_DIR", sane.path().toLocal8Bit());
    start();
    QStringList shown;
    QTimer poll;
    // Answers the two kinds of window the openers show: a message box has its text recorded and
    // its first button clicked; the webcam window is recorded, with " picture" when Button2 is
    // visible, and closed.
    QObject::connect(&poll, &QTimer::timeout, [&shown] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            shown << box->text();
            box->buttons().value(0)->click();
        } else if (modal && modal->objectName() == QLatin1String("TFormTakePicture")) {
            const bool pictureState = modal->findChild<QPushButton*>(QStringLiteral("Button2"))->isVisible();
            shown << QStringLiteral("TFormTakePicture") + (pictureState ? QStringLiteral(" picture") : QString());
            modal->close();
        }
    });
    poll.start(10);
    QWidget* import = ui().TabSheetImport;
    import->findChild<QPushButton*>(QStringLiteral("Button48"))->click();
    EXPECT_EQ(shown, QStringList{QStringLiteral("No scanner was found.")});
    shown.clear();
    import->findChild<QPushButton*>(QStringLiteral("BitBtn7"))->click();
    ASSERT_TRUE(ui().ActionFileImportFromWebcam->isEnabled());
    ui().ActionFileImportFromWebcam->trigger();
    // The button and the menu item each show the camera message once, so two messages are
    // expected.
    EXPECT_EQ(shown, QStringList(2, QStringLiteral("No camera was detected.")));
    shown.clear();
    auto* takePicture = running.program->peopleWindow().findChild<QPushButton*>(QStringLiteral("ButtonTakePicture"));
    ASSERT_TRUE(takePicture->isEnabled());
    takePicture->click();
    // The people window opens the webcam window in its picture state even though no camera was
    // found.
    EXPECT_EQ(shown, QStringList{QStringLiteral("TFormTakePicture picture")});
    // No photo came in from any of the openers.
    EXPECT_EQ(running.program->catalogue().photos().count(), 0);
}
