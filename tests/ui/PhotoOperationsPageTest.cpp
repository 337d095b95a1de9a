// The "Photo" page's operation sub-tabs, "Undo", saving the reduced copy, and the "Print"
// tab, driven as a user drives them on a running program; the sheets are printed to a PDF
// file, as the print dialog's "Print to file" does, and read back.

#include "Catalogue.h"
#include "ImageOperationsPage.h"
#include "ImportPage.h"
#include "PdfSheets.h"
#include "PhotoSheetReport.h"
#include "PhotoViews.h"
#include "PrintPage.h"
#include "ProgramTestSupport.h"
#include "TFormPhotoManager.h"
#include "ui_TFormPhotoManager.h"

#include <QClipboard>
#include <QGroupBox>
#include <QImageReader>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// Runs a real program on a temporary home, imports seven generated pictures, and drives the Photo
// page's operation buttons, Undo, file saving, the clipboard and the Print tab through their
// widgets. It then checks the files on disk, the catalogue and the printed PDFs. The fixture swaps
// the program's dialogs for hooks (message showers that collect into messages, save-file choosers,
// printer setups and report runners), so no test waits on a user. acceptNextMessage starts a 10 ms
// poll that accepts the first modal QMessageBox not named ScreenSizeMessage and then deletes its
// timer. It must be armed before the call that opens such a box, because that box's modal loop
// blocks the caller while the timer keeps firing inside it.
void acceptNextMessage()
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->objectName() != QLatin1String("ScreenSizeMessage")) {
            box->accept();
            poll->deleteLater();
        }
    });
    poll->start(10);
}

// Each test gets its own home folder, program and collected messages; SetUp fails the test before
// it starts if the program does not run or the import does not yield seven results.
class PhotoOperationsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        showLanguage(appTranslator(), Language::English);
        appTranslator().setTranslatorAllowed(false);
        photos = m_home.path() + QStringLiteral("/Photos");
        QDir().mkpath(photos);
        // Creates seven pictures, each filled with hue i*45 so they differ. Only the first is 80
        // wide and the rest are 60x40, which lets the clipboard test pick it out whatever order
        // the result takes.
        for (int i = 0; i < 7; ++i) {
            QImage picture(i == 0 ? 80 : 60, 40, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i * 45, 255, 220));
            picture.save(photos + QStringLiteral("/p%1.png").arg(i));
        }
        running = startProgram(m_home.path(), "BitBtnEnglish");
        ASSERT_TRUE(running.program);
        // Armed before the import so that a message box it raises is answered instead of blocking.
        acceptNextMessage();
        running.program->importPage().importFolder(photos);
        QApplication::processEvents();
        // Seven imported files must give seven results; the positions 0 to 6 used later rely on
        // this.
        ASSERT_EQ(views().ResultCount(), 7);
        page().setMessageShower([this](const QString& text) { messages << text; });
        printPage().setMessageShower([this](const QString& text) { messages << text; });
        // Points the Print tab at the source tree's data folder, where its layout files are looked
        // up; the last test swaps it for a missing folder.
        printPage().setLayoutFolder(QStringLiteral(TELVARIS_SOURCE_DIR "/data"));
    }
    void TearDown() override
    {
        // Closing must succeed; the program is released before its session.
        if (running.program)
            EXPECT_TRUE(running.program->mainWindow().close());
        running.program.reset();
        running.session.reset();
    }

    Ui::TFormPhotoManager& ui() { return running.program->mainWindow().ui(); }
    Catalogue& catalogue() { return running.program->catalogue(); }
    PhotoViews& views() { return running.program->views(); }
    ImageOperationsPage& page() { return running.program->imageOperationsPage(); }
    PrintPage& printPage() { return running.program->printPage(); }
    // Looks a widget up by object name. A missing one fails the test but still returns nullptr, so
    // callers that carry on check the result first.
    template <typename T>
    T* control(const char* name)
    {
        T* found = running.program->mainWindow().findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Makes the placement at `position` of the result current, as the scroll bar does.
    void goTo(int position)
    {
        views().scrollBar()->setValue(position);
        QApplication::processEvents();
        ASSERT_EQ(views().currentPosition(), position);
    }
    QString currentFile() { return catalogue().currentPhoto()->NameOriginal; }
    // Reads the size from the image file as it is now, so each call sees any change an operation
    // wrote.
    QSize fileSize(const QString& path) { return QImageReader(path).size(); }

    QTemporaryDir m_home;
    QString photos;
    RunningProgram running;
    QStringList messages;
};

TEST_F(PhotoOperationsPageTest, ButtonsTurnThePhotoAndUndoFollowsItsPhoto)
{
    struct Button {
        const char* name;
        const char* caption;
    };
    const Button buttons[] = {{"ButtonRotateLeft", "+90º"},           {"ButtonRotateRight", "-90º"},
                              {"ButtonRotate180", "180º"},            {"ButtonInvertColors", "Invert colors"},
                              {"ButtonVerticalMirror", "Vertical Mirror"}, {"ButtonHorizontalMirror", "Horizontal Mirror"},
                              {"ButtonCopyImageToFile", "Copy Image to File"},
                              {"ButtonSaveDatabaseImageToFile", "Save Database image to File"},
                              {"GroupBoxShearHorizontal", "Horizontal"}, {"GroupBoxBrightnessDecrease", "Decrease"}};
    // The GroupBox names in this list are push buttons and are looked up as such.
    for (const Button& button : buttons)
        if (auto* found = control<QPushButton>(button.name))
            EXPECT_EQ(found->text(), QString::fromUtf8(button.caption));
    // Default texts of the step, factor and angle edits.
    for (const auto& [edit, value] : {std::pair{"EditBrightnessStep", "3"}, {"EditContrastFactor", "5"}, {"EditShearAngle", "10"}})
        if (auto* found = control<QLineEdit>(edit))
            EXPECT_EQ(found->text(), QLatin1String(value));

    goTo(2);
    const QString path = currentFile();
    const QSize before = fileSize(path);
    EXPECT_FALSE(ui().ButtonUndo->isEnabled());
    // Rotating left swaps the file's sides, for example 60x40 becoming 40x60, and the catalogue's
    // Width takes the old height.
    control<QPushButton>("ButtonRotateLeft")->click();
    EXPECT_EQ(fileSize(path), before.transposed());
    EXPECT_EQ(catalogue().currentPhoto()->Width, before.height());
    EXPECT_TRUE(ui().ButtonUndo->isEnabled());
    // Undo belongs to the photo it can restore: it is disabled on another photo and enabled again
    // on returning.
    goTo(3);
    EXPECT_FALSE(ui().ButtonUndo->isEnabled());
    goTo(2);
    EXPECT_TRUE(ui().ButtonUndo->isEnabled());
    // Undo restores the original size and leaves nothing more to undo.
    ui().ButtonUndo->click();
    EXPECT_EQ(fileSize(path), before);
    EXPECT_FALSE(ui().ButtonUndo->isEnabled());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

TEST_F(PhotoOperationsPageTest, BadNumbersAndMissingFilesAreToldAndChangeNothing)
{
    goTo(1);
    const QString path = currentFile();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    file.close();

    // Invalid step and angle texts are each reported and leave the file byte for byte as it was,
    // with no Undo offered.
    control<QLineEdit>("EditBrightnessStep")->setText(QStringLiteral("abc"));
    control<QPushButton>("GroupBoxBrightnessIncrease")->click();
    control<QLineEdit>("EditShearAngle")->setText(QStringLiteral("1,5x"));
    control<QPushButton>("GroupBoxShearVertical")->click();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), original);
    file.close();
    EXPECT_FALSE(ui().ButtonUndo->isEnabled());

    // Renaming the file away means the next operation finds no original; the message names the old
    // path, and the file is not recreated there.
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".moved")));
    control<QPushButton>("ButtonInvertColors")->click();
    EXPECT_EQ(messages, (QStringList{QStringLiteral("'abc' is not a valid integer value"),
                                     QStringLiteral("'1,5x' is not a valid floating point value"),
                                     QStringLiteral("Original Disk file not found: ") + path}));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(PhotoOperationsPageTest, SaveIconToFileWritesA32By32Icon)
{
    goTo(0);
    const QString target = m_home.filePath(QStringLiteral("icon.ico"));
    QString askedSuffix;
    // The chooser receives a suffix and returns the path to write; here it records the suffix it
    // was offered.
    page().setSaveFileChooser([&](const QString& suffix) {
        askedSuffix = suffix;
        return target;
    });
    // The chooser is offered JPG, yet the written .ico reads back as a 32x32 icon.
    page().SaveDatabaseImageToFile();
    EXPECT_EQ(askedSuffix, QStringLiteral("JPG"));
    QImageReader reader(target);
    EXPECT_EQ(reader.format(), "ico");
    EXPECT_EQ(reader.size(), QSize(32, 32));

    const QString copy = m_home.filePath(QStringLiteral("copy.png"));
    page().setSaveFileChooser([&](const QString& suffix) {
        askedSuffix = suffix;
        return copy;
    });
    // Copying offers png, the suffix of the generated files, and writes a byte-identical copy.
    page().CopyImageToFile();
    EXPECT_EQ(askedSuffix, QStringLiteral("png"));
    QFile original(currentFile()), copied(copy);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), original.readAll());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

TEST_F(PhotoOperationsPageTest, ClipboardTakesTheFullPictureAndPrintTakesThePhotosFile)
{
    // The result order is not fixed, so the loop walks the positions until the one 80-wide
    // picture, filled with hue 0, is current.
    for (int position = 0; position < 7; ++position) {
        goTo(position);
        if (catalogue().currentPhoto()->Width == 80)
            break;
    }
    ASSERT_EQ(catalogue().currentPhoto()->Width, 80);
    QGuiApplication::clipboard()->clear();
    control<QPushButton>("ButtonCopyToClipboard")->click();
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(80, 40));
    // Alpha is masked off so only the RGB of the centre pixel (40, 20) is compared with the fill
    // colour.
    EXPECT_EQ(copied.pixel(40, 20) & 0xFFFFFF, QColor::fromHsv(0, 255, 220).rgb() & 0xFFFFFF);

    // PDF pages are counted and rasterised with poppler-utils; without it, the printing half of
    // the test is skipped.
    if (!popplerInstalled())
        GTEST_SKIP() << "poppler-utils is not installed";
    const QString pdf = m_home.filePath(QStringLiteral("one.pdf"));
    // Printer setup hook: setting PDF output and returning true lets printing go ahead.
    page().setPrinterSetup([&pdf](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    control<QPushButton>("Button7")->click();
    EXPECT_EQ(pdfPageCount(pdf), 1);
    // Renders page 1 at 72 dpi; the pixel at (30, 15), near the sheet's top left, is expected to
    // be in the photo's colour.
    const QImage sheet = pdfPage(pdf, 1, 72);
    ASSERT_FALSE(sheet.isNull());
    EXPECT_TRUE(similarColour(sheet.pixel(30, 15), QColor::fromHsv(0, 255, 220).rgb())) << std::hex << sheet.pixel(30, 15);
    // A setup that returns false stops printing, so no file appears.
    page().setPrinterSetup([](QPrinter&) { return false; });
    QFile::remove(pdf);
    control<QPushButton>("Button7")->click();
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

TEST_F(PhotoOperationsPageTest, PrintTabPrintsItsRangeToAFileAndKeepsTheCurrentPhoto)
{
    if (!popplerInstalled())
        GTEST_SKIP() << "poppler-utils is not installed";
    const QString pdf = m_home.filePath(QStringLiteral("print.pdf"));
    std::vector<qint32> printed;
    // What the print dialog's "Print to file" does with the printer.
    printPage().setReportRunner([&](const PhotoSheetReport& report, const std::vector<qint32>& orders) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        report.applyPageSetup(printer);
        printed = orders;
        EXPECT_TRUE(report.print(printer, orders));
    });
    struct Case {
        const char* button;
        int radio;
        int pages;
        size_t photos;
    };
    // Each case clicks a radio choice and then a button. For example, choice 2 with 2x2 gives 5
    // photos on 2 pages (4, then 1), choice 0 with 1x1 gives one page for each of the 7 photos,
    // and 4x7 fits all 7 on one page.
    const Case cases[] = {
        {"ButtonShowPhotoAlbum4x7", 0, 1, 7}, {"ButtonShowPhotoAlbum1x1", 0, 7, 7},
        {"ButtonShowPhotoAlbum1x1", 1, 1, 1}, {"ButtonShowPhotoAlbum2x2", 2, 2, 5},
        {"ButtonShowPhotoAlbum1x1", 3, 3, 3}, {"ButtonPrintOne", 3, 1, 1},
    };
    goTo(4);
    // The current photo's Order is kept to check that no print moves the current placement.
    const qint32 current = catalogue().placements().current()->Order;
    for (const Case& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.button << " choice " << test.radio);
        // The temporary QByteArray from toLatin1 lives until the end of this full statement, so
        // constData stays valid for the call.
        control<QRadioButton>(QStringLiteral("RadioWhichToPrint%1").arg(test.radio).toLatin1().constData())->click();
        control<QPushButton>(test.button)->click();
        EXPECT_EQ(pdfPageCount(pdf), test.pages);
        EXPECT_EQ(printed.size(), test.photos);
        EXPECT_EQ(catalogue().placements().current()->Order, current);
        // The radio click sets the page's choice, which is read back as its index.
        EXPECT_EQ(int(printPage().choice()), test.radio);
        // Removing the PDF stops the next case from counting a leftover file's pages.
        QFile::remove(pdf);
    }
    // "  Print" prints the current photo, the fifth.
    EXPECT_EQ(printed, std::vector<qint32>{current});
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();

    // A missing layout file is named, and nothing is printed.
    printed.clear();
    // The layout file is looked for in this folder by name, so a missing folder produces one
    // message with the full path and no report run.
    printPage().setLayoutFolder(m_home.filePath(QStringLiteral("nowhere")));
    control<QPushButton>("ButtonShowPhotoAlbum2x3")->click();
    EXPECT_TRUE(printed.empty());
    EXPECT_FALSE(QFile::exists(pdf));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QLatin1String("nowhere/ReportPhotoTelvaris2x3.rav"))) << messages[0].toStdString();
}

} // namespace
