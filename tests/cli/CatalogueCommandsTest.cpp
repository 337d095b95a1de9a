// telvaris-cli photos, placements and search over a catalogue written by the catalogue itself.

#include "Catalogue.h"
#include "CliRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// Fixture that writes the catalogue directly through the catalogue code: three photos with
// distinct sizes, depths, bytes and dates, one folder placement for each (placements 1 to 3), and
// an album placement of beach.jpg as placement 4. Links to people and sent addresses give the
// search tests their cases.
class CatalogueCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString data = home() + QStringLiteral("/PhotosTelvarisDatabase");
        ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/images")));
        Catalogue catalogue(data);
        ASSERT_TRUE(catalogue.OpenMainTables());
        // The people and photos-sent tables are opened as well, because the links below are
        // written into them.
        ASSERT_TRUE(catalogue.OpenPeopleTables());
        ASSERT_TRUE(catalogue.OpenPhotosSentTable());
        struct Photo {
            const char* source;
            const char* extension;
            int width, height, depth, bytes;
            QDate date;
        } photos[] = {
            {"/home/ana/Photos/beach.jpg", ".jpg", 1600, 1200, 24, 500000, {2004, 5, 1}},
            {"/home/ana/Photos/Tree.PNG", ".PNG", 300, 200, 32, 9000, {2005, 6, 2}},
            {"/home/ana/Scans/tab\there.bmp", ".bmp", 700, 100, 4, 1200, {2006, 7, 3}},
        };
        for (const Photo& p : photos) {
            PhotoRow row;
            row.NameOriginal = QString::fromUtf8(p.source);
            row.Extension = QString::fromUtf8(p.extension);
            row.Width = p.width;
            row.Height = p.height;
            row.ColorDepth = p.depth;
            row.Sizeinbytes = p.bytes;
            row.Date = p.date;
            row.UID = QStringLiteral("UID-%1").arg(catalogue.photos().lastNumber() + 1);
            const qint32 number = qint32(*catalogue.photos().append(row));
            const qsizetype slash = row.NameOriginal.lastIndexOf(u'/');
            ASSERT_TRUE(catalogue.placements().append({0, row.NameOriginal.mid(slash + 1), row.NameOriginal.left(slash), number}));
        }
        // The fourth placement puts photo 1 in the album ALBUM:\Trip, so searches that match
        // beach.jpg find placements 1 and 4.
        ASSERT_TRUE(catalogue.placements().append({0, QStringLiteral("beach.jpg"), QStringLiteral("ALBUM:\\Trip"), 1}));
        // Photo 1 is linked to people 1 and 2, photo 2 to person 2 only.
        for (auto [photo, person] : {std::pair{1, 1}, {1, 2}, {2, 2}}) {
            PhotoPersonRow link;
            link.OrderPhotos = photo;
            link.OrderPeople = person;
            // The link's Order is simply set to the person's number.
            link.Order = person;
            ASSERT_TRUE(catalogue.photosPeople().append(link));
        }
        // Photo 2 went to both addresses, photo 3 to one.
        for (auto [photo, address] : {std::pair{2, "a@example.org"}, {2, "b@example.org"}, {3, "a@example.org"}})
            ASSERT_TRUE(catalogue.photosSent().append({0, photo, QStringLiteral("x"), QString::fromUtf8(address), {}}));
        ASSERT_TRUE(catalogue.CloseTables());
    }

    QString home() const { return m_temp.path(); }

    // The Order column of what a command printed, after checking its header.
    QStringList orders(const QStringList& arguments)
    {
        const Outcome r = cli(QStringList{QStringLiteral("--home"), home()} + arguments);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(lines.value(0), QStringLiteral("Order\tGroup\tName\tOrderPhotos"));
        QStringList first;
        // lines.mid(1) skips the header. An empty output gives an empty list.
        for (const QString& line : lines.mid(1))
            first.append(line.section(u'\t', 0, 0));
        return first;
    }

    QTemporaryDir m_temp;
};

TEST_F(CatalogueCommands, PhotosAndPlacementsAsTabSeparatedLines)
{
    const Outcome photos = cli({QStringLiteral("--home"), home(), QStringLiteral("photos")});
    ASSERT_EQ(photos.exitCode, 0) << photos.err.toStdString();
    const QStringList lines = photos.out.split(u'\n', Qt::SkipEmptyParts);
    // One header line plus the three photos.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Ordem\tExtension\tWidth\tHeight\tColorDepth\tSizeinbytes\tDate\tNameOriginal\tUID"));
    // The date is written as year-month-day.
    EXPECT_EQ(lines[1], QStringLiteral("1\t.jpg\t1600\t1200\t24\t500000\t2004-05-01\t/home/ana/Photos/beach.jpg\tUID-1"));
    // A tab inside a value cannot split the line.
    EXPECT_TRUE(lines[3].contains(QStringLiteral("/home/ana/Scans/tab\\there.bmp"))) << lines[3].toStdString();
    // The photos listing has nine columns, so exactly eight separator tabs are expected. The
    // escaped tab inside the name adds none.
    EXPECT_EQ(lines[3].count(u'\t'), 8);

    const Outcome placements = cli({QStringLiteral("--home"), home(), QStringLiteral("placements")});
    // value(4) is the fourth data line, after the header: the album placement.
    EXPECT_EQ(placements.out.split(u'\n', Qt::SkipEmptyParts).value(4),
              QStringLiteral("4\tALBUM:\\\\Trip\tbeach.jpg\t1"));
}

// Reads a listed value back as a script would.
QString unescaped(const QString& listed)
{
    QString value;
    for (qsizetype i = 0; i < listed.size(); ++i) {
        if (listed[i] != u'\\' || i + 1 == listed.size()) {
            value += listed[i];
            continue;
        }
        const QChar next = listed[++i];
        value += next == u't' ? QChar(u'\t') : next == u'n' ? QChar(u'\n') : next == u'r' ? QChar(u'\r') : next;
    }
    return value;
}

// Pairs of names that differ only by a backslash before t, n or r must be listed differently, and
// each must read back to its own original.
TEST_F(CatalogueCommands, EveryNameIsListedDistinctlyAndReadsBack)
{
    struct Case {
        const char16_t* name;
        const char16_t* listed;
    } cases[] = {
        {u"tab\there", u"tab\\there"},
        {u"tab\\there", u"tab\\\\there"},
        {u"line\nfeed", u"line\\nfeed"},
        {u"line\\nfeed", u"line\\\\nfeed"},
        {u"carriage\rreturn", u"carriage\\rreturn"},
        {u"carriage\\rreturn", u"carriage\\\\rreturn"},
        {u"slash\\\tthen tab", u"slash\\\\\\tthen tab"},
        {u"ends with\\", u"ends with\\\\"},
        {u"plain.jpg", u"plain.jpg"},
    };
    {
        Catalogue catalogue(home() + QStringLiteral("/PhotosTelvarisDatabase"));
        ASSERT_TRUE(catalogue.OpenMainTables());
        for (const Case& c : cases)
            ASSERT_TRUE(catalogue.placements().append({0, QString::fromUtf16(c.name), QStringLiteral("/home/ana"), 2}));
        ASSERT_TRUE(catalogue.CloseTables());
    }
    const Outcome r = cli({QStringLiteral("--home"), home(), QStringLiteral("placements")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    // Header plus 4 SetUp placements plus one line per case. The added rows therefore start at
    // index 5.
    ASSERT_EQ(lines.size(), 5 + qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QStringList columns = lines[5 + qsizetype(i)].split(u'\t');
        // Exactly four columns proves that no raw tab was left in a name.
        ASSERT_EQ(columns.size(), 4) << lines[5 + qsizetype(i)].toStdString();
        EXPECT_EQ(columns[2], QString::fromUtf16(cases[i].listed));
        EXPECT_EQ(unescaped(columns[2]), QString::fromUtf16(cases[i].name));
    }

    const Outcome help = cli({QStringLiteral("help"), QStringLiteral("placements")});
    // The help text documents the same escapes that unescaped() reverses.
    EXPECT_TRUE(help.out.contains(QStringLiteral("backslash are written as \\t, \\n, \\r and \\\\."))) << help.out.toStdString();
}

TEST_F(CatalogueCommands, SearchCriteria)
{
    struct Case {
        QStringList options;
        QStringList found;
    } cases[] = {
        {{}, {"1", "2", "3", "4"}},
        {{"--name", "BEACH"}, {"1", "4"}},
        {{"--folder", "/home/ana/Photos"}, {"1", "2"}},
        {{"--folder", "/home/ana/Photos", "--folder", "/home/ana/Scans"}, {"1", "2", "3"}},
        {{"--ext", ".png"}, {"2"}},
        {{"--size", "700x100"}, {"3"}},
        {{"--pixels", "60000"}, {"2"}},
        {{"--depth", "4", "--depth", "32"}, {"2", "3"}},
        {{"--bytes", "9000"}, {"2"}},
        {{"--date-mode", "until", "--date", "2005-06-02"}, {"1", "2", "4"}},
        {{"--date-mode", "between", "--date", "2005-01-01", "--date2", "2006-12-31"}, {"2", "3"}},
        {{"--link", "1", "--link", "2", "--link-mode", "all"}, {"1", "4"}},
        {{"--link", "1", "--link", "2", "--link-mode", "any"}, {"1", "2", "4"}},
        {{"--emailed", "a@example.org", "--emailed", "b@example.org"}, {"2"}},
        {{"--emailed", "a@example.org", "--emailed", "b@example.org", "--emailed-mode", "any"}, {"2", "3"}},
        {{"--album", "Trip", "--ext", ".png"}, {"4"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orders(QStringList{QStringLiteral("search")} + c.options), c.found)
            << c.options.join(u' ').toStdString();
}

TEST_F(CatalogueCommands, MistakesAndADamagedCatalogueAreExplained)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* error;
    } cases[] = {
        {{"search", "--size", "big"}, 2, "The value does not fit the option: --size big"},
        {{"search", "--date-mode", "someday"}, 2, "The value does not fit the option: --date-mode someday"},
        {{"search", "--name"}, 2, "The option needs a value: --name"},
        {{"search", "--colour", "red"}, 2, "Unknown option: --colour"},
        {{"photos", "--all"}, 2, "Unknown option: --all"},
    };
    for (const Case& c : cases) {
        const Outcome r = cli(QStringList{QStringLiteral("--home"), home()} + c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.error;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.error))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }

    // Damaging namesGroups.txt makes the placements command fail to open the catalogue, with exit
    // code 1.
    QFile placements(home() + QStringLiteral("/PhotosTelvarisDatabase/namesGroups.txt"));
    ASSERT_TRUE(placements.open(QIODevice::WriteOnly | QIODevice::Truncate));
    placements.write("not a table");
    placements.close();
    const Outcome r = cli({QStringLiteral("--home"), home(), QStringLiteral("placements")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("The catalogue cannot be opened:"))) << r.err.toStdString();

    // The search help must mention each option that the criteria tests use.
    const Outcome help = cli({QStringLiteral("help"), QStringLiteral("search")});
    for (const char* option : {"--name", "--folder", "--ext", "--pixels", "--size", "--depth", "--bytes", "--date-mode",
                               "--date2", "--link-mode", "--emailed-mode", "--album"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;
}

} // namespace
