// The photo-sheet layouts, the printing range and the report engine, read back from the PDF
// files it writes.

#include "Catalogue.h"
#include "Importer.h"
#include "PdfSheets.h"
#include "PhotoSheetReport.h"
#include "PictureStore.h"
#include "PrintLayout.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// Folder holding the shipped layout files, fixed at build time by the TELVARIS_DATA macro; a
// layout's file is found by joining it with layoutFileName.
const QString shipped = QStringLiteral(TELVARIS_DATA);

// Each button name must resolve to its SheetLayout value, and the shipped file for that value must
// read back with the same grid, so "2x3" gives two columns and three rows.
TEST(PrintLayout, ShippedLayoutsReadAsTheirButtonsSay)
{
    struct Case {
        const char* name;
        SheetLayout layout;
        int columns, rows;
    };
    const Case cases[] = {{"4x7", SheetLayout::Sheet4x7, 4, 7}, {"2x3", SheetLayout::Sheet2x3, 2, 3},
                          {"2x2", SheetLayout::Sheet2x2, 2, 2}, {"1x1", SheetLayout::Sheet1x1, 1, 1}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_EQ(sheetLayoutNamed(QLatin1String(test.name)), test.layout);
        const LayoutRead read = readPrintLayout(shipped + u'/' + layoutFileName(test.layout));
        ASSERT_TRUE(read.layout) << read.error.toStdString();
        EXPECT_EQ(read.layout->columns, test.columns);
        EXPECT_EQ(read.layout->rows, test.rows);
    }
    // Only the four shipped names resolve; an unshipped size and a name with a path part both give
    // nothing.
    EXPECT_FALSE(sheetLayoutNamed(QStringLiteral("3x3")));
    EXPECT_FALSE(sheetLayoutNamed(QStringLiteral("../4x7")));
}

TEST(PrintLayout, DamagedFilesAreRefusedWithTheirLine)
{
    struct Case {
        const char* text;
        const char* error; // part of the message; empty: read
    };
    const Case cases[] = {
        {"columns=3\nrows=2\n", ""},
        {"# comment\n\n  columns = 3 \r\nrows=2\r\ncaptions =\n", ""},
        {"columns=3\nrows=2\ncaptions = Name, Date, Size\npage=letter\norientation=Landscape\n", ""},
        {"columns=3\n", "\"rows\" is missing"},
        {"columns=0\nrows=2\n", "line 1: columns must be"},
        {"columns=3\nrows=21\n", "line 2: rows must be"},
        {"columns=three\nrows=2\n", "line 1"},
        {"columns=3\nrows=2\ncolour=red\n", "line 3: unknown setting \"colour\""},
        {"columns=3\nrows=2\nrows=3\n", "line 3: \"rows\" given twice"},
        {"columns 3\nrows=2\n", "line 1: no \"=\""},
        {"columns=3\nrows=2\nmargins=10 10 10\n", "margins need four numbers"},
        {"columns=3\nrows=2\nmargins=10 10 10 -1\n", "margins are millimetres"},
        {"columns=3\nrows=2\ncaptions=Name, Secret\n", "unknown caption \"Secret\""},
        {"columns=3\nrows=2\npage=A0\n", "unknown page size"},
        {"columns=20\nrows=20\nmargins=90 90 90 90\n", "no room"},
        {"\xff\xfe\x00garbage", "line 1"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.text);
        const LayoutRead read = parsePrintLayout(QByteArray(test.text));
        if (*test.error == 0) {
            EXPECT_TRUE(read.layout) << read.error.toStdString();
        } else {
            EXPECT_FALSE(read.layout);
            EXPECT_TRUE(read.error.contains(QLatin1String(test.error))) << read.error.toStdString();
        }
    }
    // A file that does not exist is refused with a message that begins with its full path.
    QTemporaryDir temp;
    const QString missing = temp.filePath(QStringLiteral("ReportPhotoTelvaris4x7.rav"));
    const LayoutRead read = readPrintLayout(missing);
    EXPECT_FALSE(read.layout);
    EXPECT_TRUE(read.error.startsWith(missing)) << read.error.toStdString();
}

// printedPositions turns a choice, a zero-based cursor and a result count into the positions to
// print; a cursor of -1 or past the end counts as position 0, so FromCursor with cursor 9 of 3
// gives 0, 1 and 2.
TEST(PrintRange, ChoicesPickTheirPositions)
{
    using Positions = std::vector<qsizetype>;
    struct Case {
        const char* name;
        PrintChoice choice;
        qsizetype cursor, count;
        Positions expected;
    };
    const Case cases[] = {
        {"all, whatever the cursor", PrintChoice::All, 4, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"selected is the current photo", PrintChoice::Selected, 4, 8, {4}},
        {"to the fifth photo is photos 1 to 5", PrintChoice::ToCursor, 4, 8, {0, 1, 2, 3, 4}},
        {"from the fifth is the fifth to the last", PrintChoice::FromCursor, 4, 8, {4, 5, 6, 7}},
        {"to cursor on the first", PrintChoice::ToCursor, 0, 8, {0}},
        {"from cursor on the last", PrintChoice::FromCursor, 7, 8, {7}},
        {"no current photo counts as the first", PrintChoice::Selected, -1, 3, {0}},
        {"a cursor beyond the result too", PrintChoice::FromCursor, 9, 3, {0, 1, 2}},
        {"an empty result prints nothing", PrintChoice::All, 0, 0, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(printedPositions(test.choice, test.cursor, test.count), test.expected);
    }
}

// Builds a catalogue in a temporary folder with nine imported photos of solid, distinct colours
// and keeps their placement orders in search-result order, so each printed cell can be matched to
// its photo by colour.
class PrintReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The PDF is read back through pdfinfo and pdftoppm, so without them the test is skipped
        // rather than failed.
        if (!popplerInstalled())
            GTEST_SKIP() << "poppler-utils is not installed";
        const QString data = m_temp.filePath(QStringLiteral("PhotosTelvarisDatabase"));
        ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/images")));
        ASSERT_TRUE(QDir().mkpath(photos()));
        catalogue = std::make_unique<Catalogue>(data);
        ASSERT_TRUE(catalogue->OpenMainTables());
        Importer importer(*catalogue, m_temp.filePath(QStringLiteral("EMAILATTACHMENTS")));
        for (int i = 0; i < PhotoCount; ++i) {
            QImage picture(60, 60, QImage::Format_RGB32);
            picture.fill(colour(i));
            const QString path = photos() + QStringLiteral("/p%1.png").arg(i);
            ASSERT_TRUE(picture.save(path));
            ASSERT_TRUE(importer.ImportOneFile({{}, path, QDateTime::currentDateTime()}));
        }
        // The search result is refreshed so it holds the nine imported photos before their orders
        // are read.
        catalogue->RefreshSearchData();
        ASSERT_EQ(catalogue->search().result().count(), PhotoCount);
        for (qsizetype i = 0; i < catalogue->search().result().count(); ++i)
            orders.push_back(catalogue->search().result().at(i).order);
    }

    static constexpr int PhotoCount = 9;
    // Hues 0, 40 and so on up to 320 at full saturation, far enough apart for the 24-step
    // tolerance of similarColour to tell them apart.
    static QColor colour(int i) { return QColor::fromHsv(i * 40, 255, 230); }
    QString photos() const { return m_temp.filePath(QStringLiteral("Photos")); }
    // The photo number of the placement printed at `index`.
    int photoIndexOf(qint32 order) const
    {
        // The photo keeps its imported file name, so "p7.png" gives the base name "p7", and
        // dropping its first letter gives 7.
        const PlacementRow* placement = catalogue->placements().find(order);
        return QFileInfo(catalogue->photoOf(*placement)->NameOriginal).completeBaseName().mid(1).toInt();
    }

    // Each call overwrites the same sheet.pdf. The layout's page setup is applied before printing;
    // a failed print is recorded but the path is still returned.
    QString print(const PrintLayout& layout, const std::vector<qint32>& printed)
    {
        const QString pdf = m_temp.filePath(QStringLiteral("sheet.pdf"));
        QPdfWriter writer(pdf);
        writer.setResolution(300);
        PhotoSheetReport report(*catalogue, layout);
        report.applyPageSetup(writer);
        EXPECT_TRUE(report.print(writer, printed));
        return pdf;
    }

    QTemporaryDir m_temp;
    std::unique_ptr<Catalogue> catalogue;
    std::vector<qint32> orders;
};

// Nine photos with the cursor on the fifth: 4x7 holds 28 a page, giving one page, 2x3 two and 2x2
// three, while 1x1 gives nine; Selected prints one photo, ToCursor five photos on 2x2 pages,
// giving two, and FromCursor five on 1x1, giving five.
TEST_F(PrintReportTest, EachLayoutPrintsItsPagesOfTheRange)
{
    struct Case {
        SheetLayout layout;
        PrintChoice choice;
        int pages;
    };
    const Case cases[] = {
        {SheetLayout::Sheet4x7, PrintChoice::All, 1},      {SheetLayout::Sheet2x3, PrintChoice::All, 2},
        {SheetLayout::Sheet2x2, PrintChoice::All, 3},      {SheetLayout::Sheet1x1, PrintChoice::All, 9},
        {SheetLayout::Sheet1x1, PrintChoice::Selected, 1}, {SheetLayout::Sheet2x2, PrintChoice::ToCursor, 2},
        {SheetLayout::Sheet1x1, PrintChoice::FromCursor, 5},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(layoutFileName(test.layout).toStdString() + " choice " + std::to_string(int(test.choice)));
        const LayoutRead read = readPrintLayout(shipped + u'/' + layoutFileName(test.layout));
        ASSERT_TRUE(read.layout);
        std::vector<qint32> printed;
        for (qsizetype position : printedPositions(test.choice, 4, qsizetype(orders.size())))
            printed.push_back(orders[size_t(position)]);
        EXPECT_EQ(pdfPageCount(print(*read.layout, printed)), test.pages);
    }
}

// With a 2x3 grid each photo lands in a known cell; the sampled point must show that photo's
// colour, while a photo without a reduced copy and each unused cell stay white.
TEST_F(PrintReportTest, EachCellShowsItsPhotoAndAPhotoWithoutReducedCopyAnEmptyCell)
{
    // The fourth photo has lost its reduced copy; the sixth photo never had one.
    PictureStore store(catalogue->pictureStore());
    store.remove(catalogue->photoOf(*catalogue->placements().find(orders[3]))->UID);
    PhotoRow noCopy = *catalogue->photoOf(*catalogue->placements().find(orders[5]));
    noCopy.Thumbnail.clear();
    ASSERT_TRUE(catalogue->photos().update(noCopy.Ordem, noCopy));

    // With 10 mm margins and no gap the cells are exact: on an A4 page of 210 by 297 mm, 190 mm of
    // width splits into two columns of 95 mm and 277 mm of height into three rows of about 92.3
    // mm.
    const LayoutRead read = parsePrintLayout("columns=2\nrows=3\nmargins=10 10 10 10\ngap=0\ncaptions=Name\n");
    ASSERT_TRUE(read.layout);
    const QString pdf = print(*read.layout, orders);
    ASSERT_EQ(pdfPageCount(pdf), 2);
    for (int page = 1; page <= 2; ++page) {
        const QImage sheet = pdfPage(pdf, page);
        ASSERT_FALSE(sheet.isNull());
        // pdftoppm draws at 30 dpi, about 1.18 pixels per millimetre across the 210 mm page width.
        const double perMillimetre = sheet.width() / 210.0;
        for (int cell = 0; cell < 6; ++cell) {
            const size_t index = size_t((page - 1) * 6 + cell);
            // Column 0 is sampled at 10 + 95 × 0.5 = 57.5 mm and column 1 at 152.5 mm; rows use
            // 0.45 of their height, so row 1 is sampled at 10 + 92.3 × 1.45 ≈ 143.8 mm, a little
            // above the row's middle.
            const QPoint centre(int((10 + 95 * (cell % 2 + 0.5)) * perMillimetre),
                                int((10 + 92.3 * (cell / 2 + 0.45)) * perMillimetre));
            const QRgb seen = sheet.pixel(centre);
            SCOPED_TRACE(::testing::Message() << "page " << page << " cell " << cell);
            // Indices 9 to 11 are the unused cells of page 2, and 3 and 5 are the photos without a
            // reduced copy; these must be white within 4 steps.
            if (index >= orders.size() || index == 3 || index == 5)
                EXPECT_TRUE(similarColour(seen, qRgb(255, 255, 255), 4)) << std::hex << seen;
            else
                EXPECT_TRUE(similarColour(seen, colour(photoIndexOf(orders[index])).rgb())) << std::hex << seen;
        }
    }
}

} // namespace
