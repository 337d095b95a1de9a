// The webcam window driven as a user drives it, with frames sent from files: preview, take,
// Export, "Add to Database" into a real catalogue, the people register's file, and the
// failures on the way.

#include "Catalogue.h"
#include "CaptureTestSupport.h"
#include "Importer.h"
#include "QtCamera.h"
#include "SmallDisk.h"
#include "TFormTakePicture.h"
#include "TakePicture.h"
#include "WidgetTestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QImageReader>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// Each test gets a fresh window over the importer from CaptureTest, a camera fed from files and
// three frames saved under m_temp.
class TakePictureTest : public CaptureTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp only ends that function, so it is checked here before
        // the window is built over the importer.
        CaptureTest::SetUp();
        if (HasFatalFailure())
            return;
        // The pointer is kept after it goes to the window so tests can push frames, break the
        // camera and read whether it is active.
        camera = new FileCamera;
        window = std::make_unique<TFormTakePicture>(camera, *importer);
        // Replaces the file dialog: each caption it is asked with is recorded and the test's
        // chosen path is returned as it stands; an empty chosen plays a cancelled dialog.
        window->setFileChooser([this](QWidget*, const QString& caption, const QString&, const QString&) {
            captions << caption;
            return chosen;
        });
        // The frames are 64, 80 and 96 wide by 48 high, with hues 0, 100 and 200, so a picture's
        // size alone tells which frame it came from.
        for (int i = 0; i < 3; ++i) {
            QImage frame(64 + 16 * i, 48, QImage::Format_RGB32);
            frame.fill(QColor::fromHsv(100 * i, 220, 200));
            frames << m_temp.filePath(QStringLiteral("frame%1.png").arg(i));
            ASSERT_TRUE(frame.save(frames.last()));
        }
    }

    QPushButton* button(const char* name) const { return window->findChild<QPushButton*>(QLatin1String(name)); }
    // Which of Export, "Add to Database" and Exit show, in that order.
    QString shownButtons() const
    {
        QString shown;
        // For example, only Exit shown gives "--x" and all three shown give "xxx".
        for (const char* name : {"BitBtn5", "Button1", "Button2"})
            shown += button(name)->isHidden() ? u'-' : u'x';
        return shown;
    }
    // Shown as the people register shows it, without waiting for it to close.
    void showForPeople(const QString& target)
    {
        // The target is set before showing, so the window opens in the register's mode: picture
        // state, no picture, and any old file at the target removed.
        window->setTargetPictureFile(target);
        window->show();
    }
    // The first click starts the preview, the frame is sent, and the second click takes it, so the
    // picture is that frame; tests call it only on a shown window.
    void previewAndTake(int frame)
    {
        window->BitBtn3Click();
        camera->send(frames[frame]);
        window->BitBtn3Click();
    }

    FileCamera* camera = nullptr;
    std::unique_ptr<TFormTakePicture> window;
    QStringList frames;
    // The path the replaced dialog returns; empty until a test sets it.
    QString chosen;
    // Every caption the window asked with, so a test can prove no dialog was opened.
    QStringList captions;
};

TEST_F(TakePictureTest, TakeButtonMovesBetweenPreviewAndPicture)
{
    // A stale bitmap is put at the target first, to show that opening for the register deletes it.
    const QString target = path(QStringLiteral("fotoTemp.bmp"));
    ASSERT_TRUE(QImage(frames[2]).save(target, "BMP"));
    showForPeople(target);
    // From the people register: the picture state with nothing in it, the stale file gone.
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(window->previewing());
    EXPECT_TRUE(window->picture().isNull());
    EXPECT_EQ(button("BitBtn3")->text(), QStringLiteral("Image from camera"));
    EXPECT_EQ(shownButtons(), QStringLiteral("--x"));
    EXPECT_TRUE(window->findChild<QComboBox*>(QStringLiteral("ComboBoxCamera"))->isHidden()) << "one camera, no choice";

    // From the empty picture state the click starts the camera and hides all three buttons, so
    // nothing can be exported or added mid-preview.
    window->BitBtn3Click();
    EXPECT_TRUE(window->previewing());
    EXPECT_TRUE(camera->isActive());
    EXPECT_EQ(button("BitBtn3")->text(), QStringLiteral("Tirar foto"));
    EXPECT_EQ(shownButtons(), QStringLiteral("---"));
    // Two frames in a row: the preview keeps only the latest.
    camera->send(frames[0]);
    camera->send(frames[1]);
    EXPECT_EQ(window->previewFrame(), QImage(frames[1])) << "the preview shows the frames as they come";

    window->BitBtn3Click();
    EXPECT_FALSE(window->previewing());
    EXPECT_FALSE(camera->isActive());
    EXPECT_EQ(button("BitBtn3")->text(), QStringLiteral("Nova imagem"));
    // The picture is compared in its own pixel format, since it need not keep the format the PNG
    // loads in.
    EXPECT_EQ(window->picture(), QImage(frames[1]).convertToFormat(window->picture().format()));
    EXPECT_EQ(shownButtons(), QStringLiteral("xxx"));

    // Clicking the picture while previewing stops the preview and keeps the picture taken.
    window->BitBtn3Click();
    // frames[2] is 96 wide and the picture kept is 80, so the size check below tells them apart.
    camera->send(frames[2]);
    window->Image1Click();
    EXPECT_FALSE(window->previewing());
    EXPECT_FALSE(camera->isActive());
    EXPECT_EQ(button("BitBtn3")->text(), QStringLiteral("Nova imagem"));
    EXPECT_EQ(window->picture().size(), QImage(frames[1]).size());
    EXPECT_EQ(shownButtons(), QStringLiteral("xxx"));

    // "Add to Database" for the register writes the bitmap it loads, then closes.
    window->Button1Click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->targetPictureFile().isEmpty());
    QImageReader written(target);
    EXPECT_EQ(written.format(), QByteArray("bmp"));
    // Both sides go to RGB32 so the pixels are compared, not the format the BMP reader returns.
    EXPECT_EQ(written.read().convertToFormat(QImage::Format_RGB32), QImage(frames[1]).convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(captions.isEmpty()) << "no dialog asks for a name";
}

TEST_F(TakePictureTest, OpeningFromTheMainWindowStartsThePreviewAndWaitsForTheWindow)
{
    bool previewingWhenShown = false;
    // With a zero timeout this runs inside the event loop that the click below waits in, since the
    // window is not shown yet; it takes frame 0 and leaves by Exit.
    QTimer::singleShot(0, window.get(), [&] {
        previewingWhenShown = window->isVisible() && window->previewing();
        camera->send(frames[0]);
        window->BitBtn3Click();
        window->Button2Click();
    });
    window->BitBtn3Click(); // returns once the window has closed
    EXPECT_TRUE(previewingWhenShown);
    EXPECT_FALSE(window->isVisible());
    // 64 by 48 is frame 0, the one taken inside the queued call.
    EXPECT_EQ(window->picture().size(), QSize(64, 48));
    // Exit imports nothing.
    EXPECT_EQ(catalogue->photos().count(), 0);
}

TEST_F(TakePictureTest, ExportWritesThePictureInTheFormatOfItsName)
{
    BoxAnswerer boxes;
    window->show();
    // With no picture yet, Export shows one message and never opens the dialog.
    window->BitBtn5Click();
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Imagem não existe.")});
    EXPECT_TRUE(captions.isEmpty());

    previewAndTake(1);
    // For each case: the name the dialog returns, the file written and the format a reader finds
    // in it; no extension gives .jpg and JPEG, while an unknown extension is kept but written as
    // BMP.
    struct Case {
        QString chosen;
        QString written;
        QByteArray format;
    } cases[] = {
        {QStringLiteral("shot"), QStringLiteral("shot.jpg"), "jpeg"},
        {QStringLiteral("shot.png"), QStringLiteral("shot.png"), "png"},
        {QStringLiteral("shot.xyz"), QStringLiteral("shot.xyz"), "bmp"},
    };
    for (const Case& c : cases) {
        chosen = path(c.chosen);
        window->BitBtn5Click();
        QImageReader reader(path(c.written));
        EXPECT_EQ(reader.format(), c.format) << c.chosen.toStdString();
        // 80 by 48 is frame 1, the one taken.
        EXPECT_EQ(reader.size(), QSize(80, 48)) << c.chosen.toStdString();
    }
    EXPECT_TRUE(window->isVisible()) << "exporting leaves the window open";
    // Still only the box from the first click: every export went through without a message.
    EXPECT_EQ(boxes.texts.size(), 1);
}

TEST_F(TakePictureTest, AddToDatabaseNamesTheFileAndImportsIt)
{
    struct Name {
        const char* chosen;
        const char* written;
    } names[] = {
        {"/p/photo", "/p/photo.jpg"},
        {"/p/photo.jpg", "/p/photo.jpg"},
        {"/p/photo.JPG", "/p/photo.JPG"},
        {"/p/photo.jPg", "/p/photo.jPg"},
        {"/p/photo.jpeg", "/p/photo.jpeg.jpg"},
        {"/p/x.y/photo", "/p/x.y/photo.jpg"},
    };
    // A .jpg suffix is matched in any case; any other ending, .jpeg included, gets .jpg appended,
    // and a dot in a folder name is not taken for a suffix.
    for (const Name& n : names)
        EXPECT_EQ(AddToDatabaseFileName(QLatin1String(n.chosen)), QLatin1String(n.written)) << n.chosen;

    const QString folder = path(QStringLiteral("taken"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QImage(frames[0]).save(folder + QStringLiteral("/other.jpg"))); // not imported: only the file taken is
    window->show();
    previewAndTake(2);
    chosen = folder + QStringLiteral("/Ana");
    // The dialog's answer has no extension, so the file written gets .jpg added.
    window->Button1Click();
    EXPECT_FALSE(window->isVisible());
    const QString written = folder + QStringLiteral("/Ana.jpg");
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(QByteArray("\xFF\xC2", 2))) << "progressive JPEG";
    ASSERT_EQ(catalogue->photos().count(), 1);
    // The imported row keeps the full path of the file written as its original name.
    EXPECT_EQ((*catalogue->photos().rows().begin()).row.NameOriginal, written);
    EXPECT_EQ(importer->counters().Imported(), 1);

    // A cancelled dialog closes the window and adds nothing.
    window->show();
    previewAndTake(1);
    chosen.clear();
    window->Button1Click();
    EXPECT_FALSE(window->isVisible());
    // Still the one photo added before.
    EXPECT_EQ(catalogue->photos().count(), 1);
}

TEST_F(TakePictureTest, FailuresTellWhyAndLeaveTheWindowUsable)
{
    BoxAnswerer boxes;
    window->show();
    window->BitBtn3Click();
    camera->send(frames[0]);
    // The camera fails after one frame; the reason it gives ends the message shown.
    camera->breakDown(QStringLiteral("device unplugged"));
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("The camera stopped: device unplugged")});
    EXPECT_FALSE(window->previewing());
    EXPECT_EQ(button("BitBtn3")->text(), QStringLiteral("New image"));
    EXPECT_EQ(shownButtons(), QStringLiteral("--x"));
    EXPECT_TRUE(window->isVisible());

    // The same window takes its picture once the camera is back.
    previewAndTake(1);
    EXPECT_EQ(window->picture().size(), QSize(80, 48));

    // A disk of 1 << 20 bytes, one MiB, under the temp folder; where it cannot be mounted the rest
    // is skipped.
    SmallDisk disk(path(QStringLiteral("full")), 1 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "a full disk needs the right to mount one";
    disk.fill();
    chosen = disk.path() + QStringLiteral("/photo");
    window->Button1Click();
    // Two messages now: the camera failure and the save failure.
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_TRUE(boxes.texts[1].startsWith(QStringLiteral("The picture could not be saved: "))) << boxes.texts[1].toStdString();
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files), QStringList{QStringLiteral("filler")}) << "nothing half-written";
    EXPECT_EQ(catalogue->photos().count(), 0);
    EXPECT_TRUE(window->isVisible()) << "the picture is kept for another try";
    // With room made, the next click adds the same picture without taking it again.
    disk.makeRoom();
    window->Button1Click();
    EXPECT_EQ(catalogue->photos().count(), 1);
}

TEST_F(TakePictureTest, SeveralCamerasOfferAChoice)
{
    // A second device in the camera's list makes the window offer the choice.
    camera->cameras.append({"video2", QStringLiteral("USB camera")});
    window->show();
    auto* list = window->findChild<QComboBox*>(QStringLiteral("ComboBoxCamera"));
    EXPECT_FALSE(list->isHidden());
    list->setCurrentIndex(1);
    window->BitBtn3Click();
    // Index 1 is the added device, so the preview opens it by its id.
    EXPECT_EQ(camera->activations, QList<QByteArray>{"video2"});
    window->close();
    EXPECT_FALSE(camera->isActive()) << "closing the window lets the camera go";
}

// Qt Multimedia's own list of cameras, empty on a machine without any.
TEST(TakePictureWithoutCamera, SaysSoAndCloses)
{
    // Runs only where Qt Multimedia lists no video input, so the real camera class finds none.
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    // English is set so the message text can be compared.
    showLanguage(appTranslator(), Language::English);
    QTemporaryDir temp;
    // The images folder is made under db before the catalogue opens there.
    ASSERT_TRUE(QDir().mkpath(temp.filePath(QStringLiteral("db/images"))));
    Catalogue catalogue(temp.filePath(QStringLiteral("db")));
    Importer importer(catalogue, temp.filePath(QStringLiteral("mail")));
    TFormTakePicture window(new QtCamera, importer);
    BoxAnswerer boxes;
    window.BitBtn3Click(); // returns at once: no window waits
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("No camera was detected.")});
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.previewing());
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("BitBtn3"))->text(), QStringLiteral("New image"));
}

} // namespace
