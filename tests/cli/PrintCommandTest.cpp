// telvaris-cli print, run as a real process; the PDF files are read back with poppler.

#include "CliRunner.h"
#include "../browse/PdfSheets.h"
#include "../support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace telvaris::testing;

namespace {

// The pictures and their import are shared by every test in the suite, since SetUpTestSuite runs
// once. The import's result is kept in s_imported and asserted in each test's SetUp, so a failed
// import fails each test rather than being overlooked.
class PrintCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_temp = new QTemporaryDir;
        const QString photos = s_temp->filePath(QStringLiteral("photos"));
        QDir().mkpath(photos);
        // Seven 80x60 pictures in hues i*50: three beach pictures (0 to 2) and four city pictures
        // (3 to 6).
        for (int i = 0; i < 7; ++i) {
            QImage picture(80, 60, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i * 50, 255, 220));
            // The name comes from two substitutions; for example, i = 3 gives "city3.png".
            picture.save(photos + QStringLiteral("/%1%2.png").arg(i < 3 ? "beach" : "city").arg(i));
        }
        s_imported = cli({QStringLiteral("--home"), home(), QStringLiteral("import"), photos}).exitCode == 0;
    }
    // Deleting the QTemporaryDir removes the shared folder and everything in it.
    static void TearDownTestSuite() { delete s_temp; }
    void SetUp() override
    {
        // The skip comes before the import check, so a machine without poppler skips the test
        // instead of failing it.
        if (!popplerInstalled())
            GTEST_SKIP() << "poppler-utils is not installed";
        ASSERT_TRUE(s_imported);
    }

    static QString home() { return s_temp->filePath(QStringLiteral("home")); }
    static QString pdf() { return s_temp->filePath(QStringLiteral("out/sheets.pdf")); }
    static Outcome print(const QStringList& options)
    {
        // Makes the out folder on each call, since the PDF path lies inside it.
        QDir().mkpath(QFileInfo(pdf()).path());
        return cli(QStringList{QStringLiteral("--home"), home(), QStringLiteral("print")} + options);
    }

    static QTemporaryDir* s_temp;
    static bool s_imported;
};

QTemporaryDir* PrintCommandTest::s_temp = nullptr;
bool PrintCommandTest::s_imported = false;

TEST_F(PrintCommandTest, WritesThePagesOfTheSearchResult)
{
    struct Case {
        QStringList options;
        int pages;
    };
    // Page counts come from 7 photos over the cells per page: 4x7 has 28 cells, so 1 page; 2x3 has
    // 6 cells, so 2 pages; 2x2, 2 pages; 1x1, 7 pages. The 3 beach photos at 1x1 give 3 pages, and
    // the 4 city photos at 2x2 give 1 page.
    const Case cases[] = {
        {{QStringLiteral("--layout"), QStringLiteral("4x7")}, 1},
        {{QStringLiteral("--layout"), QStringLiteral("2x3")}, 2},
        {{QStringLiteral("--layout"), QStringLiteral("2x2")}, 2},
        {{QStringLiteral("--layout"), QStringLiteral("1x1")}, 7},
        {{}, 1}, // 4 x 7 unless told
        {{QStringLiteral("--layout"), QStringLiteral("1x1"), QStringLiteral("--name"), QStringLiteral("beach")}, 3},
        {{QStringLiteral("--name"), QStringLiteral("city"), QStringLiteral("--layout"), QStringLiteral("2x2")}, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.options.join(u' ').toStdString());
        const Outcome r = print(test.options + QStringList{QStringLiteral("--pdf"), pdf()});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(pdfPageCount(pdf()), test.pages);
    }
    // The first cell of a 1 x 1 sheet is the photo, in its colour.
    ASSERT_EQ(print({QStringLiteral("--layout"), QStringLiteral("1x1"), QStringLiteral("--name"), QStringLiteral("city3"),
                     QStringLiteral("--pdf"), pdf()})
                  .exitCode,
              0);
    const QImage page = pdfPage(pdf(), 1);
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(similarColour(page.pixel(page.width() / 2, page.height() / 3), QColor::fromHsv(150, 255, 220).rgb()));
}

// After a good print, each bad request ends with 2 for wrong options or 1 for failing work, names
// the problem, and must leave the earlier PDF byte for byte as it was.
TEST_F(PrintCommandTest, BadRequestsKeepAnEarlierFile)
{
    ASSERT_EQ(print({QStringLiteral("--layout"), QStringLiteral("2x2"), QStringLiteral("--pdf"), pdf()}).exitCode, 0);
    QFile earlier(pdf());
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    const QByteArray before = earlier.readAll();
    earlier.close();
    struct Case {
        QStringList options;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {{QStringLiteral("--layout"), QStringLiteral("3x3"), QStringLiteral("--pdf"), pdf()}, 2, "--layout 3x3"},
        {{QStringLiteral("--layout")}, 2, "needs a value"},
        {{QStringLiteral("--layout"), QStringLiteral("2x2")}, 2, "--pdf"},
        {{QStringLiteral("--pdf"), pdf(), QStringLiteral("--colour"), QStringLiteral("red")}, 2, "Unknown option"},
        {{QStringLiteral("--pdf"), pdf(), QStringLiteral("--name"), QStringLiteral("nothing")}, 1, "No photos."},
        {{QStringLiteral("--pdf"), s_temp->filePath(QStringLiteral("missing/folder/x.pdf"))}, 1, "cannot be written"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.options.join(u' ').toStdString());
        const Outcome r = print(test.options);
        EXPECT_EQ(r.exitCode, test.exitCode);
        EXPECT_TRUE(r.err.contains(QLatin1String(test.message))) << r.err.toStdString();
        ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
        EXPECT_EQ(earlier.readAll(), before);
        earlier.close();
    }
    EXPECT_FALSE(QFile::exists(s_temp->filePath(QStringLiteral("missing"))));
}

TEST_F(PrintCommandTest, AFullDiskKeepsTheEarlierFileAndSaysSo)
{
    // 4 << 20 is a 4 MiB file system, small enough to fill.
    SmallDisk disk(s_temp->filePath(QStringLiteral("small")), 4 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "a small disk cannot be mounted here";
    const QString onDisk = disk.path() + QStringLiteral("/sheets.pdf");
    const QStringList options{QStringLiteral("--layout"), QStringLiteral("1x1"), QStringLiteral("--pdf"), onDisk};
    ASSERT_EQ(print(options).exitCode, 0);
    QFile earlier(onDisk);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    const QByteArray before = earlier.readAll();
    earlier.close();
    // Over 16384 bytes, size - 8192 stays above 8192, so the first room left differs from half the
    // file and from 1000 bytes.
    ASSERT_GT(before.size(), 16384);

    // Room for most of the file, so the write fails late, in its last buffered bytes or before.
    for (const qint64 leaveFree : {qint64(before.size()) - 8192, qint64(before.size() / 2), qint64(1000)}) {
        SCOPED_TRACE(leaveFree);
        disk.fill(leaveFree);
        const Outcome r = print(options);
        // Space is freed right after the run, so the following checks and the next loop pass start
        // from a disk with room.
        disk.makeRoom();
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QLatin1String("cannot be written"))) << r.err.toStdString();
        ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
        EXPECT_EQ(earlier.readAll(), before);
        earlier.close();
        // Only the earlier file may remain; no partial or temporary file from the failed write may
        // be left beside it.
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files), QStringList{QStringLiteral("sheets.pdf")});
    }
}

} // namespace
