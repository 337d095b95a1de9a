/*
 * Runs decodePicture over files made on the spot by ImageMagick, netpbm, LibreOffice, the MinGW
 * tools and Ghostscript, and over bytes built by hand. It checks decoded size, source size, colour
 * depth, the metafile flag and pixels. Each test gets a fresh ToolFolder, runs shell commands in
 * it and reads the results back. Most tests skip a case whose command fails, so missing tools
 * leave cases unchecked, while the GIF, icon and EPS tests assert that their tools ran. Exact
 * comparisons go through firstDifference, lossy ones through near, and jpegScaleDenominator is
 * also tested on its own.
 */
#include "codecs/PictureDecoder.h"
#include "codecs/JpegDecoder.h"

#include "CodecsTestSupport.h"

#include <QImageReader>
#include <QStandardPaths>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace telvaris;
using telvaris::codectest::ToolFolder;

namespace {

// Fits 640 x 480 landscape and 480 x 640 portrait alike; the JPEG cases depend on it for their
// scale denominators.
const QSize kBound(640, 640);
// A default QSize is -1 x -1 and invalid, so the tables mark a case expected to fail with this and
// test it with isValid().
const QSize kUndecodable;

// An empty bound is passed through unchanged; the tables use it to decode at full size.
DecodedPicture decodeFile(const ToolFolder& folder, const char* file, const char* extension, QSize bound = {})
{
    return decodePicture({folder.read(QString::fromLatin1(file)), QString::fromLatin1(extension), bound});
}

QRgb pixel(const DecodedPicture& picture, int x, int y) { return picture.image.pixel(x, y); }

// Where two pictures first differ, for a readable failure; empty when they are the same.
std::string firstDifference(const QImage& actual, const QImage& expected)
{
    // pixel() converts every format to ARGB, so two pictures in different formats still compare
    // equal when their colours agree.
    if (actual.size() != expected.size())
        return "sizes differ";
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return QStringLiteral("at %1,%2: %3 instead of %4")
                    .arg(x).arg(y).arg(actual.pixel(x, y), 8, 16).arg(expected.pixel(x, y), 8, 16).toStdString();
    return {};
}

// Near a colour, allowing for lossy compression.
bool near(QRgb actual, QRgb expected)
{
    // Each colour channel must lie within 23 either way; alpha is not compared.
    return std::abs(qRed(actual) - qRed(expected)) < 24 && std::abs(qGreen(actual) - qGreen(expected)) < 24
        && std::abs(qBlue(actual) - qBlue(expected)) < 24;
}

TEST(PictureDecoder, FormatsMadeByRealTools)
{
    // For depth, the table expects 1, 4, 15, 16, 24 or 32 for bilevel, small-palette and
    // direct-colour pictures. It expects 0 for 8-bit palette and grey pictures, GIFs and the grey
    // JPEG.
    struct Case {
        const char* command;   // run in a fresh folder; makes `file`
        const char* file;
        const char* extension;
        QSize bound;
        QSize decoded;         // invalid: undecodable
        // The size of the picture in the file before scaling. It differs from decoded only for the
        // JPEG shrunk to fit the bound.
        QSize source;
        int depth;
    } cases[] = {
        // JPEG: the smallest DCT scale that still covers 640 x 480 is 1/2.
        {"convert -size 1600x1200 gradient:red-blue -quality 90 a.jpg", "a.jpg", ".JPG", kBound, {800, 600}, {1600, 1200}, 24},
        {"convert -size 1600x1200 gradient:red-blue a.jpg", "a.jpg", ".JPEG", {}, {1600, 1200}, {1600, 1200}, 24},
        {"convert -size 300x200 gradient:red-blue a.jpg", "a.jpg", ".JPG", kBound, {300, 200}, {300, 200}, 24},
        {"convert -size 700x100 gradient: -type Grayscale a.jpg", "a.jpg", ".JPG", kBound, {700, 100}, {700, 100}, 0},
        // CMYK goes to Qt's reader.
        {"convert -size 64x48 xc:red -colorspace CMYK a.jpg", "a.jpg", ".JPG", kBound, {64, 48}, {64, 48}, 24},
        {"convert -size 300x200 gradient:red-blue PNG24:a.png", "a.png", ".PNG", kBound, {300, 200}, {300, 200}, 24},
        {"convert -size 300x200 gradient:red-none PNG32:a.png", "a.png", ".PNG", {}, {300, 200}, {300, 200}, 32},
        {"convert -size 300x200 plasma:fractal -colors 100 PNG8:a.png", "a.png", ".PNG", {}, {300, 200}, {300, 200}, 0},
        {"pbmmake -gray 30 20 | pnmtopng > a.png", "a.png", ".PNG", {}, {30, 20}, {30, 20}, 1},
        {"pbmmake -gray 30 20 | ppmtobmp -bpp=1 > a.bmp", "a.bmp", ".BMP", {}, {30, 20}, {30, 20}, 1},
        {"ppmmake red 30 20 | ppmtobmp -bpp=4 > a.bmp", "a.bmp", ".BMP", {}, {30, 20}, {30, 20}, 4},
        {"convert -size 30x20 plasma:fractal -colors 200 -type Palette BMP3:a.bmp", "a.bmp", ".BMP", {}, {30, 20}, {30, 20}, 0},
        {"convert -size 60x40 gradient:red-blue -define bmp:subtype=RGB565 BMP:a.bmp", "a.bmp", ".BMP", {}, {60, 40}, {60, 40}, 16},
        {"convert -size 60x40 gradient:red-blue -define bmp:subtype=RGB555 BMP:a.bmp", "a.bmp", ".BMP", {}, {60, 40}, {60, 40}, 15},
        {"convert -size 60x40 gradient:red-blue -type TrueColor BMP3:a.bmp", "a.bmp", ".BMP", {}, {60, 40}, {60, 40}, 24},
        {"convert -size 60x40 gradient:red-blue a.tif", "a.tif", ".TIF", {}, {60, 40}, {60, 40}, 24},
        {"ppmmake red 40 30 > a.ppm", "a.ppm", ".PPM", {}, {40, 30}, {40, 30}, 24},
        {"pgmmake 0.5 40 30 > a.pgm", "a.pgm", ".PGM", {}, {40, 30}, {40, 30}, 0},
        {"pbmmake -gray 40 30 > a.pbm", "a.pbm", ".PBM", {}, {40, 30}, {40, 30}, 1},
        {"convert -size 32x32 xc:red a.ico", "a.ico", ".ICO", {}, {32, 32}, {32, 32}, 32},
        {"convert -size 70x50 plasma:fractal -colors 200 -type Palette a.pcx", "a.pcx", ".PCX", {}, {70, 50}, {70, 50}, 0},
        {"convert -size 71x50 gradient:red-blue -type TrueColor a.pcx", "a.pcx", ".PCX", {}, {71, 50}, {71, 50}, 24},
        {"pbmmake -gray 70 50 | ppmtopcx > a.pcx", "a.pcx", ".PCX", {}, {70, 50}, {70, 50}, 1},
        {"ppmpat -madras 70 50 | pnmquant 16 | ppmtopcx -planes=4 > a.pcx", "a.pcx", ".PCX", {}, {70, 50}, {70, 50}, 4},
        {"ppmpat -madras 70 50 | pnmquant 16 | ppmtopcx -packed > a.pcx", "a.pcx", ".PCX", {}, {70, 50}, {70, 50}, 4},
        {"ppmpat -madras 70 50 | ppmtopcx > a.pcx", "a.pcx", ".PCX", {}, {70, 50}, {70, 50}, 0},
        {"convert -size 40x30 xc:red -size 20x10 xc:blue a.dcx", "a.dcx", ".DCX", {}, {40, 30}, {40, 30}, 24},
        {"convert -size 40x30 xc:red xc:lime xc:blue -loop 0 a.gif", "a.gif", ".GIF", {}, {40, 90}, {40, 90}, 0},
        {"convert -size 40x30 xc:red a.gif", "a.gif", ".GIF", {}, {40, 30}, {40, 30}, 0},
        // The wrong plugin is never tried.
        {"convert -size 40x30 xc:red a.png", "a.png", ".JPG", {}, kUndecodable, {}, 0},
        {"convert -size 40x30 xc:red a.png", "a.png", ".BMP", {}, kUndecodable, {}, 0},
        {"convert -size 40x30 xc:red a.png", "a.png", ".XYZ", {}, kUndecodable, {}, 0},
        {"convert -size 40x30 xc:red a.png", "a.png", ".PPT", {}, kUndecodable, {}, 0},
        {"convert -size 40x30 xc:red a.png", "a.png", ".PPS", {}, kUndecodable, {}, 0},
        {": > a.jpg", "a.jpg", ".JPG", {}, kUndecodable, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " as " + c.extension);
        // Each case starts in an empty folder, so one case's a.png or a.jpg cannot be picked up by
        // the next.
        ToolFolder folder;
        // A failing command, such as one whose tool is not installed, skips the case rather than
        // failing it.
        if (!folder.run(QString::fromLatin1(c.command)))
            continue;
        const DecodedPicture picture = decodeFile(folder, c.file, c.extension, c.bound);
        // An undecodable case must give both a null image and a non-empty message. The PNG bytes
        // under .JPG, .BMP, .XYZ, .PPT and .PPS show that the extension, not the content, picks
        // the reader.
        if (!c.decoded.isValid()) {
            EXPECT_TRUE(picture.image.isNull());
            EXPECT_FALSE(picture.error.isEmpty());
            continue;
        }
        ASSERT_FALSE(picture.image.isNull()) << picture.error.toStdString();
        // A DCX of two pages is expected at its first page's size, 40 x 30. A three-frame GIF is
        // expected as a 40 x 90 strip.
        EXPECT_EQ(picture.image.size(), c.decoded);
        EXPECT_EQ(picture.sourceSize, c.source);
        EXPECT_EQ(picture.colorDepth, c.depth);
        // None of these raster formats may be reported as a metafile.
        EXPECT_FALSE(picture.isMetafile);
    }
}

TEST(PictureDecoder, OwnDecodersGiveTheSourcePixels)
{
    // Each PCX against what netpbm's reader makes of it; the DCX page against ImageMagick's.
    const QString netpbm = QStringLiteral("pcxtoppm a.pcx | pnmtopng > a.png");
    // 'a.dcx[0]' selects the first page, and the quotes keep the shell from treating the brackets
    // as a pattern.
    const QString magick = QStringLiteral("convert 'a.dcx[0]' PNG24:a.png");
    struct Case {
        const char* command;
        const char* file;
        const char* extension;
        // Run in the same folder after the command; it must write a.png, which becomes the
        // expected picture.
        QString reference;
    } cases[] = {
        {"convert -size 71x50 gradient:red-blue -type TrueColor a.pcx", "a.pcx", ".PCX", netpbm},
        {"convert -size 70x50 plasma:fractal -colors 200 -type Palette a.pcx", "a.pcx", ".PCX", netpbm},
        {"pbmmake -gray 70 50 | ppmtopcx > a.pcx", "a.pcx", ".PCX", netpbm},
        {"ppmpat -madras 70 50 | pnmquant 16 | ppmtopcx -planes=4 > a.pcx", "a.pcx", ".PCX", netpbm},
        {"ppmpat -madras 70 50 | pnmquant 16 | ppmtopcx -packed > a.pcx", "a.pcx", ".PCX", netpbm},
        {"ppmpat -madras 70 50 | ppmtopcx > a.pcx", "a.pcx", ".PCX", netpbm},
        {"ppmpat -g2 70 50 | ppmtopcx -packed > a.pcx", "a.pcx", ".PCX", netpbm},
        {"convert -size 70x50 plasma:fractal -size 20x10 xc:blue a.dcx", "a.dcx", ".DCX", magick},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ToolFolder folder;
        // Both the file and its reference must be made, or the case is skipped.
        if (!folder.run(QString::fromLatin1(c.command)) || !folder.run(c.reference))
            continue;
        const DecodedPicture picture = decodeFile(folder, c.file, c.extension);
        ASSERT_FALSE(picture.image.isNull()) << picture.error.toStdString();
        const QImage expected(folder.path(QStringLiteral("a.png")));
        // PCX and DCX are lossless, so every pixel must equal the reference exactly.
        EXPECT_EQ(firstDifference(picture.image, expected), "");
    }
}

TEST(PictureDecoder, GifFramesStackedTopToBottom)
{
    ToolFolder folder;
    ASSERT_TRUE(folder.run(QStringLiteral("convert -size 40x30 xc:red xc:lime xc:blue -loop 0 a.gif")));
    const DecodedPicture strip = decodeFile(folder, "a.gif", ".GIF");
    // Three 40 x 30 frames stack into 40 x 90: rows 0 to 29 red, 30 to 59 lime and 60 to 89 blue.
    ASSERT_EQ(strip.image.size(), QSize(40, 90));
    EXPECT_EQ(pixel(strip, 20, 15), qRgb(255, 0, 0));
    EXPECT_EQ(pixel(strip, 20, 45), qRgb(0, 255, 0));
    // 39,89 is the very last pixel, so the third frame must fill the strip to its end.
    EXPECT_EQ(pixel(strip, 39, 89), qRgb(0, 0, 255));
}

// The test expects a refusal when an office comment falls within the first 50 bytes, and expects
// an ordinary comment in the same place to change nothing.
TEST(PictureDecoder, GifSaidToComeFromAnOfficeProgramIsRefused)
{
    ToolFolder folder;
    // -colors 2 gives a two-entry global colour table, which fixes where the header ends.
    ASSERT_TRUE(folder.run(QStringLiteral("convert -size 10x10 xc:red -colors 2 a.gif")));
    const QByteArray gif = folder.read(QStringLiteral("a.gif"));
    // A comment block right after the two-colour table, well inside the first 50 bytes.
    auto withComment = [&gif](const QByteArray& text) {
        // The 19 bytes are the 6-byte signature, the 7-byte screen descriptor and a 2 x 3-byte
        // colour table. The comment extension that follows is 0x21 0xFE, then one sub-block: a
        // length byte (so at most 255 characters), the text, and a zero terminator.
        return gif.left(19) + QByteArray("\x21\xFE", 2) + char(text.size()) + text + QByteArray(1, '\0') + gif.mid(19);
    };
    // An ordinary comment in the same place must still decode, so the refusals below come from the
    // text alone.
    const DecodedPicture plain = decodePicture({withComment("A photo"), ".GIF", {}});
    EXPECT_EQ(plain.image.size(), QSize(10, 10)) << plain.error.toStdString();
    for (const QByteArray& text : {QByteArray("Microsoft Office"), QByteArray("made by office 97")}) {
        const QByteArray office = withComment(text);
        // Guards the test's own layout. The word must fall in the first 50 bytes, matched without
        // regard to case since the second text is lower case.
        ASSERT_TRUE(office.left(50).toUpper().contains("OFFICE"));
        EXPECT_TRUE(decodePicture({office, ".GIF", {}}).image.isNull()) << text.constData();
    }
}

TEST(PictureDecoder, MetafilesDrawnAtThreeTimesTheirSize)
{
    struct Case {
        QByteArray bytes;
        const char* extension;
    } cases[] = {{codectest::makeWmf(100), ".WMF"}, {codectest::makeEmf(100), ".EMF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        // kBound is larger than 300 x 300, so the bound does not shrink these.
        const DecodedPicture picture = decodePicture({c.bytes, c.extension, kBound});
        ASSERT_FALSE(picture.image.isNull()) << picture.error.toStdString();
        EXPECT_EQ(picture.sourceSize, QSize(300, 300));
        EXPECT_EQ(picture.image.size(), QSize(300, 300));
        EXPECT_TRUE(picture.isMetafile);
        // Metafiles are expected to report colour depth 0.
        EXPECT_EQ(picture.colorDepth, 0);
        // The left half is red, the right half the white background.
        EXPECT_TRUE(near(pixel(picture, 70, 150), qRgb(255, 0, 0))) << std::hex << pixel(picture, 70, 150);
        EXPECT_TRUE(near(pixel(picture, 230, 150), qRgb(255, 255, 255))) << std::hex << pixel(picture, 230, 150);
    }
    // Cut short or not a metafile at all: undecodable, and not a metafile for the caller.
    const QByteArray wmf = codectest::makeWmf(100);
    // A 30-byte prefix and plain text are each tried under both extensions. isMetafile is expected
    // to be false whenever decoding fails, even when the extension names a metafile.
    for (const QByteArray& bytes : {wmf.left(30), QByteArray("not a metafile at all, not even close")}) {
        for (const char* extension : {".WMF", ".EMF"}) {
            const DecodedPicture picture = decodePicture({bytes, extension, {}});
            EXPECT_TRUE(picture.image.isNull());
            EXPECT_FALSE(picture.isMetafile);
        }
    }
}

// An 8 x 6 cm drawing: its left half red; an ellipse outline and a hairline on white; a text
// with characters a metafile keeps in its 8-bit code page and characters XML must escape.
// (Without a styles element LibreOffice leaves the page at its default size.)
const char* const kDrawing = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.graphics">
<office:styles/>
<office:automatic-styles>
 <style:page-layout style:name="page"><style:page-layout-properties fo:margin-top="0cm" fo:margin-bottom="0cm"
  fo:margin-left="0cm" fo:margin-right="0cm" fo:page-width="8cm" fo:page-height="6cm"/></style:page-layout>
 <style:style style:name="red" style:family="graphic"><style:graphic-properties draw:fill="solid" draw:fill-color="#ff0000" draw:stroke="none"/></style:style>
 <style:style style:name="outline" style:family="graphic"><style:graphic-properties draw:fill="none" draw:stroke="solid" svg:stroke-color="#000000" svg:stroke-width="0cm"/></style:style>
 <style:style style:name="bare" style:family="graphic"><style:graphic-properties draw:fill="none" draw:stroke="none"/></style:style>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Default" style:page-layout-name="page"/></office:master-styles>
<office:body><office:drawing><draw:page draw:name="one" draw:master-page-name="Default">
 <draw:rect draw:style-name="red" svg:x="0cm" svg:y="0cm" svg:width="4cm" svg:height="6cm"/>
 <draw:ellipse draw:style-name="outline" svg:x="4.5cm" svg:y="0.5cm" svg:width="3cm" svg:height="2cm"/>
 <draw:line draw:style-name="outline" svg:x1="4.5cm" svg:y1="3cm" svg:x2="7.5cm" svg:y2="3cm"/>
 <draw:frame draw:style-name="bare" svg:x="4.2cm" svg:y="4cm" svg:width="3.6cm" svg:height="1.5cm"><draw:text-box>
  <text:p>Olá &lt;&amp;&gt; € “x”</text:p></draw:text-box></draw:frame>
</draw:page></office:drawing></office:body></office:document>
)";

// Has LibreOffice write kDrawing as EMF and as WMF, both at once, each soffice with a profile
// of its own, bounded in time. Returns the two files' bytes, EMF first; empty on failure.
std::vector<QByteArray> drawingFromLibreOffice(const ToolFolder& folder)
{
    // One drawing.fodg is shared by both conversions.
    folder.write(QStringLiteral("drawing.fodg"), kDrawing);
    // Both processes start before either is waited for, so the two conversions run at once. The
    // unique_ptrs keep each QProcess at a fixed address while the vector grows.
    std::vector<std::unique_ptr<QProcess>> running;
    for (const char* format : {"emf", "wmf"}) {
        auto soffice = std::make_unique<QProcess>();
        soffice->setWorkingDirectory(folder.path(QString()));
        // Merging stdout and stderr lets one readAll show everything soffice printed when the
        // expectation fails.
        soffice->setProcessChannelMode(QProcess::MergedChannels);
        soffice->start(QStringLiteral("soffice"),
                       {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                        QStringLiteral("-env:UserInstallation=file://") + folder.path(QStringLiteral("profile-")) + QLatin1String(format),
                        QStringLiteral("--convert-to"), QLatin1String(format), QStringLiteral("drawing.fodg")});
        running.push_back(std::move(soffice));
    }
    std::vector<QByteArray> files;
    for (size_t i = 0; i < running.size(); ++i) {
        QProcess& soffice = *running[i];
        // Each wait allows up to 240000 ms, four minutes, from when it begins. The wait for the
        // second process starts only after the first one's ends.
        const bool finished = soffice.waitForFinished(240000);
        // A process that overran is killed so it does not outlive the test.
        if (!finished)
            soffice.kill();
        EXPECT_TRUE(finished && soffice.exitCode() == 0) << soffice.readAll().toStdString();
        // The file is read even after a failure and may then be empty, which the caller's
        // non-empty assertion reports. Index 0 is EMF because the start loop ran emf first.
        files.push_back(folder.read(i == 0 ? QStringLiteral("drawing.emf") : QStringLiteral("drawing.wmf")));
    }
    return files;
}

TEST(PictureDecoder, MetafilesWrittenByLibreOffice)
{
    ToolFolder folder;
    const std::vector<QByteArray> files = drawingFromLibreOffice(folder);
    // One entry per format, even when a conversion failed, so a failure is reported per file
    // below.
    ASSERT_EQ(files.size(), 2u);
    const char* extensions[] = {".EMF", ".WMF"};
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(extensions[i]);
        ASSERT_FALSE(files[i].isEmpty());
        // Only the EMF is checked for "EMF+" in its bytes.
        if (i == 0)
            EXPECT_TRUE(files[i].contains("EMF+")) << "no EMF+ records beside the classic ones";
        const DecodedPicture picture = decodePicture({files[i], QString::fromLatin1(extensions[i]), kBound});
        ASSERT_FALSE(picture.image.isNull()) << picture.error.toStdString();
        EXPECT_TRUE(picture.isMetafile);
        // Sized by the frame, 8 x 6 cm at 96 dots per inch, three times over.
        EXPECT_EQ(picture.sourceSize, QSize(3 * 302, 3 * 227));
        const QImage& image = picture.image;
        ASSERT_EQ(image.size(), QSize(3 * 302, 3 * 227));
        // Converts centimetres on the page to pixels of the tripled picture, truncating. at(2, 3)
        // reads pixel 226, 340, inside the red rectangle that covers 0 to 4 cm across.
        auto at = [&image](double xCm, double yCm) { return image.pixel(int(xCm * 3 * 96 / 2.54), int(yCm * 3 * 96 / 2.54)); };
        EXPECT_TRUE(near(at(2, 3), qRgb(255, 0, 0))) << std::hex << at(2, 3);
        // Inside the outline: white, not filled.
        EXPECT_TRUE(near(at(6, 1.5), qRgb(255, 255, 255))) << std::hex << at(6, 1.5);
        // A hairline still shows: one pixel of the metafile, three of the picture.
        int darkest = 255;
        // Steps of 0.01 cm are about 1.13 pixels, so a line three pixels thick near 3 cm cannot
        // fall between samples. The roughly 20 samples cover some 23 pixels around the line.
        for (double y = 2.9; y <= 3.1; y += 0.01)
            darkest = std::min(darkest, qGray(at(6, y)));
        EXPECT_LT(darkest, 128);
        // The text is drawn somewhere in its frame.
        int darkInText = 0;
        // The text frame spans 4.2 to 7.8 cm across and 4 to 5.5 cm down, that is columns 476 to
        // 883 and rows 453 to 622. More than 100 pixels darker than mid grey there count as drawn
        // text.
        for (int y = int(4 * 3 * 96 / 2.54); y < int(5.5 * 3 * 96 / 2.54); ++y)
            for (int x = int(4.2 * 3 * 96 / 2.54); x < int(7.8 * 3 * 96 / 2.54); ++x)
                darkInText += qGray(image.pixel(x, y)) < 128;
        EXPECT_GT(darkInText, 100);
    }
}

TEST(PictureDecoder, ProgramIconsSideBySide)
{
    ToolFolder folder;
    // The executables are never run here; they only carry the icon resources that windres compiles
    // into them.
    const QString windres = QStringLiteral("x86_64-w64-mingw32-windres --preprocessor=cpp");
    const QString link = QStringLiteral("x86_64-w64-mingw32-ld --subsystem windows -e 0");
    ASSERT_TRUE(folder.run(QStringLiteral("convert -size 32x32 xc:red red.ico && convert -size 32x32 xc:blue blue.ico"
                                          " && convert -size 48x48 xc:lime -define icon:auto-resize=256,16 big.ico")));
    ASSERT_TRUE(folder.run(QStringLiteral("printf '1 ICON \"red.ico\"\\n2 ICON \"blue.ico\"\\n' > two.rc && %1 two.rc -O coff -o two.o"
                                          " && %2 two.o -o two.exe").arg(windres, link)));
    ASSERT_TRUE(folder.run(QStringLiteral("printf '1 ICON \"red.ico\"\\n2 ICON \"big.ico\"\\n' > three.rc && %1 three.rc -O coff -o three.o"
                                          " && %2 three.o -o three.exe").arg(windres, link)));
    // none.exe has a version resource but no icon, so having resources alone must not give a
    // picture.
    ASSERT_TRUE(folder.run(QStringLiteral("printf '1 VERSIONINFO\\nFILEVERSION 1,0,0,0\\nBEGIN\\nEND\\n' > none.rc"
                                          " && %1 none.rc -O coff -o none.o && %2 none.o -o none.exe").arg(windres, link)));

    const DecodedPicture two = decodeFile(folder, "two.exe", ".EXE");
    // The two 32 x 32 icons are laid side by side, the first, red, on the left and blue on the
    // right, giving 64 x 32.
    ASSERT_EQ(two.image.size(), QSize(64, 32)) << two.error.toStdString();
    EXPECT_EQ(two.sourceSize, QSize(64, 32));
    // An icon strip is expected to report colour depth 0.
    EXPECT_EQ(two.colorDepth, 0);
    EXPECT_EQ(pixel(two, 16, 16), qRgb(255, 0, 0));
    EXPECT_EQ(pixel(two, 48, 16), qRgb(0, 0, 255));

    // A group of 16 x 16 and a 256 x 256 PNG image: the one nearer the shell's size, scaled to it.
    const DecodedPicture mixed = decodeFile(folder, "three.exe", ".EXE");
    ASSERT_EQ(mixed.image.size(), QSize(64, 32)) << mixed.error.toStdString();
    // 48,16 is the middle of the right half, where the lime icon chosen from the mixed group must
    // sit at 32 x 32.
    EXPECT_EQ(pixel(mixed, 48, 16), qRgb(0, 255, 0));

    EXPECT_TRUE(decodeFile(folder, "none.exe", ".EXE").image.isNull());
    // A plain icon file named .EXE is refused, so the executable path does not fall back to
    // reading it as an icon.
    EXPECT_TRUE(decodeFile(folder, "red.ico", ".EXE").image.isNull());
}

TEST(PictureDecoder, EpsFromItsTiffPreviewOrGhostscript)
{
    ToolFolder folder;
    ASSERT_TRUE(folder.run(QStringLiteral("convert -size 50x40 xc:red -type TrueColor preview.tif")));
    // The bounding box is 120 x 80 points, and a drawing through Ghostscript is expected at 120 x
    // 80 pixels. Its fill is blue, unlike the red preview, so the two sources can be told apart.
    const QByteArray postScript = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 120 80\n"
                                  "newpath 0 0 moveto 120 0 lineto 120 80 lineto 0 80 lineto closepath\n"
                                  "0 0 1 setrgbcolor fill\nshowpage\n";
    // With a TIFF preview packed in, the decoder is expected to show the 50 x 40 preview rather
    // than draw the 120 x 80 page.
    const DecodedPicture preview = decodePicture({codectest::makeDosEps(postScript, folder.read(QStringLiteral("preview.tif"))), ".EPS", {}});
    ASSERT_EQ(preview.image.size(), QSize(50, 40)) << preview.error.toStdString();
    EXPECT_EQ(pixel(preview, 25, 20), qRgb(255, 0, 0));
    EXPECT_EQ(preview.colorDepth, 24);

    // Plain PostScript has no preview, so with external programs forbidden nothing can draw it and
    // the result must be null.
    const DecodedPicture forbidden = decodePicture({postScript, ".EPS", {}, ExternalPrograms::Forbidden});
    EXPECT_TRUE(forbidden.image.isNull());
    // The checks above need no Ghostscript, so they run before the skip.
    if (QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty())
        GTEST_SKIP() << "Ghostscript is not installed";
    // Plain PostScript and a DOS EPS with an empty preview must both reach Ghostscript and draw
    // the blue page.
    for (const QByteArray& eps : {postScript, codectest::makeDosEps(postScript, QByteArray())}) {
        const DecodedPicture drawn = decodePicture({eps, ".EPS", {}});
        ASSERT_EQ(drawn.image.size(), QSize(120, 80)) << drawn.error.toStdString();
        EXPECT_EQ(pixel(drawn, 60, 40), qRgb(0, 0, 255));
    }
    // PostScript that tries to write a file fails like any undecodable file, also in the
    // temporary folder that Ghostscript's own sandbox would let it write in.
    for (const QString& target : {folder.path(QStringLiteral("escaped")), QStringLiteral(TELVARIS_BUILD "/escaped-by-eps")}) {
        // "(path) (w) file" opens the path for writing, and closefile leaves it behind, empty.
        // Whether the file exists afterwards therefore shows whether the write got through.
        const QByteArray escape = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n(" + target.toUtf8()
            + ") (w) file closefile\nshowpage\n";
        EXPECT_TRUE(decodePicture({escape, ".EPS", {}}).image.isNull());
        EXPECT_FALSE(QFile::exists(target)) << target.toStdString();
        // Removes any file the PostScript did manage to write, so a leftover cannot fail the next
        // run.
        QFile::remove(target);
    }
}

TEST(PictureDecoder, JpegScaleDenominators)
{
    struct Case {
        QSize size, bound;
        int denominator;
    } cases[] = {
        {{1600, 1200}, kBound, 2}, {{4000, 3000}, kBound, 4}, {{640, 480}, kBound, 1},
        {{5000, 100}, kBound, 4},  {{8000, 8000}, kBound, 8}, {{4000, 3000}, {}, 1},
        {{1281, 100}, kBound, 2},
    };
    // The denominator is the largest listed scale that still covers the fitted size. For 4000 x
    // 3000 in 640 x 640 the target is 640 x 480: 1/4 gives 1000 x 750, which covers it, but 1/8
    // gives 500 x 375, so 4. For 5000 x 100, 1/8 gives 625 wide, short of 640, so 4. For 1281 x
    // 100, 1/2 gives 640.5, still at least 640, so 2. 8000 x 8000 reaches 1000 at 1/8, and an
    // empty bound always gives 1.
    for (const Case& c : cases)
        EXPECT_EQ(jpegScaleDenominator(c.size, c.bound), c.denominator) << c.size.width() << "x" << c.size.height();
}

TEST(PictureDecoder, FilesCutShort)
{
    struct Case {
        const char* command;
        const char* file;
        const char* extension;
        bool usable; // what remains still gives the full-size picture
    } cases[] = {
        {"convert -size 400x300 gradient:red-blue a.jpg", "a.jpg", ".JPG", true},
        {"convert -size 400x300 gradient:red-blue a.png", "a.png", ".PNG", false},
        {"convert -size 400x300 gradient:red-blue -type TrueColor a.pcx", "a.pcx", ".PCX", true},
        {"convert -size 400x300 gradient:red-blue BMP3:a.bmp", "a.bmp", ".BMP", false},
        {"convert -size 40x30 xc:red xc:lime xc:blue a.gif", "a.gif", ".GIF", false},
        {"convert -size 400x300 gradient:red-blue a.tif", "a.tif", ".TIF", false},
        {"ppmmake red 400 300 > a.ppm", "a.ppm", ".PPM", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ToolFolder folder;
        if (!folder.run(QString::fromLatin1(c.command)))
            continue;
        const QByteArray whole = folder.read(QString::fromLatin1(c.file));
        // Prefixes of 1 byte, 20 bytes, half the file and all but the last byte.
        for (qsizetype length : {qsizetype(1), qsizetype(20), whole.size() / 2, whole.size() - 1}) {
            const DecodedPicture picture = decodePicture({whole.left(length), c.extension, {}});
            // A cut file may fail to decode. A success, though, must never report a source size
            // other than the size it decoded.
            if (picture.image.isNull())
                continue;
            EXPECT_EQ(picture.sourceSize, picture.image.size());
            // Only the half prefix of a usable format must keep the full 400 x 300 size; the other
            // lengths may give any size.
            if (length == whole.size() / 2 && c.usable) {
                EXPECT_EQ(picture.image.size(), QSize(400, 300));
            }
        }
        if (c.usable) {
            // The loop above lets a failure pass, so usable formats are checked once more to
            // ensure the half file does decode.
            EXPECT_FALSE(decodePicture({whole.left(whole.size() / 2), c.extension, {}}).image.isNull());
        }
    }
}

TEST(PictureDecoder, PlainNetpbmWithOrWithoutSeparators)
{
    // Black, white and mid grey, used for the expected pixels below.
    const QRgb k = qRgb(0, 0, 0), w = qRgb(255, 255, 255), g = qRgb(128, 128, 128);
    // In a bitmap 1 is black and 0 white, and the digits need no separators. A # starts a comment
    // to the end of its line anywhere, even straight after the magic or among the samples. With
    // maximum 65535, 32896 scales to 32896 x 255 / 65535 = 128 exactly. A 30000 x 30000 bitmap
    // needs 900 million samples from a file holding one, and 99999999999 does not fit in an int.
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* extension;
        QSize size;           // invalid: undecodable
        std::vector<QRgb> pixels; // row by row
        int depth;
    } cases[] = {
        {"bitmap digits run together", "P1\n3 2\n010101\n", ".PBM", {3, 2}, {w, k, w, k, w, k}, 1},
        {"bitmap digits spaced", "P1 3 2 0 1 0\n1 0 1", ".PBM", {3, 2}, {w, k, w, k, w, k}, 1},
        {"bitmap with comments", "P1#a\n3#b\n2\n01#c 1111\n0101", ".PBM", {3, 2}, {w, k, w, k, w, k}, 1},
        {"grey map with comments", "P2 # made by hand\n2 # wide\n1\n# maximum\n4 0 # first\n4", ".PGM", {2, 1}, {k, w}, 0},
        {"grey map of maximum 65535", "P2 1 1 65535 32896", ".PGM", {1, 1}, {g}, 0},
        {"pixel map with comments", "P3\n2 1\n255\n255 0 0 # red\n0 0 #\n255", ".PPM", {2, 1}, {qRgb(255, 0, 0), qRgb(0, 0, 255)}, 24},
        {"bitmap cut short", "P1\n3 2\n01010", ".PBM", {}, {}, 0},
        {"bitmap with a 2", "P1\n3 2\n010102", ".PBM", {}, {}, 0},
        {"sample above the maximum", "P2 1 1 15 16", ".PGM", {}, {}, 0},
        {"maximum 0", "P2 1 1 0 0", ".PGM", {}, {}, 0},
        {"no size", "P1\n", ".PBM", {}, {}, 0},
        {"size too large for the file", "P1 30000 30000 0", ".PBM", {}, {}, 0},
        {"size beyond the limits", "P3 99999999999 1 255 0 0 0", ".PPM", {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodedPicture picture = decodePicture({c.bytes, c.extension, {}});
        // Each undecodable case must give a null image and a non-empty message.
        if (!c.size.isValid()) {
            EXPECT_TRUE(picture.image.isNull());
            EXPECT_FALSE(picture.error.isEmpty());
            continue;
        }
        ASSERT_FALSE(picture.image.isNull()) << picture.error.toStdString();
        ASSERT_EQ(picture.image.size(), c.size);
        EXPECT_EQ(picture.colorDepth, c.depth);
        for (int i = 0; i < int(c.pixels.size()); ++i)
            EXPECT_EQ(picture.image.pixel(i % c.size.width(), i / c.size.width()), c.pixels[i]) << i;
    }
}

TEST(PictureDecoder, PlainNetpbmAsNetpbmWritesIt)
{
    // Every plain file against the binary one netpbm makes of the same picture.
    const char* const commands[] = {
        "pbmtext -builtin fixed Telvaris | pnmtoplainpnm > a.pnm && pnmtopnm < a.pnm > b.pnm",
        "pgmramp -lr 70 9 | pnmtoplainpnm > a.pnm && pnmtopnm < a.pnm > b.pnm",
        "ppmpat -madras 31 17 | pnmtoplainpnm > a.pnm && pnmtopnm < a.pnm > b.pnm",
        "pgmramp -lr 40 3 | pnmdepth 1000 | pnmtoplainpnm > a.pnm && pnmdepth 255 < a.pnm > b.pnm",
    };
    // In the last command pnmdepth 1000 makes samples wider than a byte, and the binary reference
    // is brought back to maximum 255. The plain decoder is therefore expected to scale 0 to 1000
    // down to 8 bits the way pnmdepth does.
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        ToolFolder folder;
        if (!folder.run(QString::fromLatin1(command)))
            continue;
        const QByteArray plain = folder.read(QStringLiteral("a.pnm"));
        // Guards the test itself: the comparison only means something if the tool wrote a plain
        // file.
        ASSERT_TRUE(plain.startsWith("P1") || plain.startsWith("P2") || plain.startsWith("P3"));
        // The second byte of the magic picks the reader: 1 bitmap, 2 grey map, 3 pixel map.
        const char* extension = plain[1] == '1' ? ".PBM" : plain[1] == '2' ? ".PGM" : ".PPM";
        const DecodedPicture picture = decodePicture({plain, extension, {}});
        const DecodedPicture binary = decodePicture({folder.read(QStringLiteral("b.pnm")), extension, {}});
        ASSERT_FALSE(picture.image.isNull()) << picture.error.toStdString();
        ASSERT_FALSE(binary.image.isNull()) << binary.error.toStdString();
        // Depth and every pixel must match what the binary form of the same picture decodes to.
        EXPECT_EQ(picture.colorDepth, binary.colorDepth);
        EXPECT_EQ(firstDifference(picture.image, binary.image), "");
    }
}

} // namespace
