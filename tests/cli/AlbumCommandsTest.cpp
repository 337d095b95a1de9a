// telvaris-cli albums, album join and album remove, end to end with search --album.

#include "Catalogue.h"
#include "CliRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// Fixture whose catalogue holds three photos, two in /home/ana/Photos and one in /home/ana/Scans,
// each with one placement grouped under its folder. Each test gets a fresh temporary home, so
// nothing carries over between tests.
class AlbumCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The catalogue folder sits under the same home that run() passes with --home, so the CLI
        // processes read what SetUp writes.
        const QString data = home() + QStringLiteral("/PhotosTelvarisDatabase");
        ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/images")));
        Catalogue catalogue(data);
        ASSERT_TRUE(catalogue.OpenMainTables());
        for (const char* source : {"/home/ana/Photos/beach.jpg", "/home/ana/Photos/tree.jpg", "/home/ana/Scans/map.jpg"}) {
            PhotoRow row;
            row.NameOriginal = QString::fromUtf8(source);
            row.Extension = QStringLiteral(".jpg");
            // Each UID is built from the table's last number plus one, so the three rows get
            // different UIDs.
            row.UID = QStringLiteral("UID-%1").arg(catalogue.photos().lastNumber() + 1);
            // The number append returns is kept as the placement's photo reference (the
            // OrderPhotos column of the listings).
            const qint32 number = qint32(*catalogue.photos().append(row));
            // Splitting at the last slash turns "/home/ana/Photos/beach.jpg" into the name
            // "beach.jpg" and the group "/home/ana/Photos".
            const qsizetype slash = row.NameOriginal.lastIndexOf(u'/');
            ASSERT_TRUE(catalogue.placements().append({0, row.NameOriginal.mid(slash + 1), row.NameOriginal.left(slash), number}));
        }
        // The tables are closed before any test starts the CLI, which opens the same files from a
        // separate process.
        ASSERT_TRUE(catalogue.CloseTables());
    }

    // The temporary directory is deleted with the fixture, which gives each test its own empty
    // home.
    QString home() const { return m_temp.path(); }

    // Every command gets --home ahead of the test's own arguments, so it never touches a real home
    // folder.
    Outcome run(const QStringList& arguments) { return cli(QStringList{QStringLiteral("--home"), home()} + arguments); }

    // The data lines of a listing, after checking its header.
    QStringList listed(const QStringList& arguments, const QString& header)
    {
        // An empty output leaves lines empty. lines.value(0) is then an empty string, so the
        // header check fails, and mid(1) returns no rows instead of failing.
        const Outcome r = run(arguments);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(lines.value(0), header);
        return lines.mid(1);
    }
    // Each returned line is "album<TAB>number of placements".
    QStringList albums() { return listed({QStringLiteral("albums")}, QStringLiteral("Album\tPhotos")); }
    // "group<TAB>name" of each placement the album shows.
    QStringList shown(const QString& album)
    {
        QStringList rows;
        for (const QString& line : listed({QStringLiteral("search"), QStringLiteral("--album"), album},
                                          QStringLiteral("Order\tGroup\tName\tOrderPhotos")))
            rows << line.section(u'\t', 1, 2);
        return rows;
    }

    // Owned by the fixture. Its path is the --home of every command.
    QTemporaryDir m_temp;
};

TEST_F(AlbumCommands, JoinListSearchAndRemove)
{
    // The padded " Trip " is listed later as "Trip", so the name is trimmed. --folder selects the
    // two Photos placements, beach.jpg and tree.jpg.
    Outcome r = run({QStringLiteral("album"), QStringLiteral("join"), QStringLiteral(" Trip "), QStringLiteral("--folder"),
                     QStringLiteral("/home/ana/Photos")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Photos joined to the album: 2\n"));
    // Joined again, in result order, with the album's own placements among the result.
    r = run({QStringLiteral("album"), QStringLiteral("join"), QStringLiteral("Trip"), QStringLiteral("--name"),
             QStringLiteral("tree")});
    // The search finds the folder's tree.jpg and the album's tree.jpg. Joining both raises Trip
    // from 2 to 4 placements: beach, tree, tree, tree.
    EXPECT_EQ(r.out, QStringLiteral("Photos joined to the album: 2\n"));
    EXPECT_EQ(albums(), QStringList{"Trip\t4"});
    // The album's group is ALBUM:\Trip. The listing doubles each backslash, which the C++ literal
    // writes as four.
    EXPECT_EQ(shown(QStringLiteral("Trip")),
              (QStringList{"ALBUM:\\\\Trip\tbeach.jpg", "ALBUM:\\\\Trip\ttree.jpg", "ALBUM:\\\\Trip\ttree.jpg",
                           "ALBUM:\\\\Trip\ttree.jpg"}));

    // Without options the whole catalogue; a name with a backslash is an album of its own.
    r = run({QStringLiteral("album"), QStringLiteral("join"), QStringLiteral("Trip\\Day 1")});
    // At this point the catalogue has 3 folder placements and 4 in Trip, so all 7 are joined. Trip
    // keeps its count of 4 because the backslash name is a separate group.
    EXPECT_EQ(r.out, QStringLiteral("Photos joined to the album: 7\n"));
    EXPECT_EQ(albums(), (QStringList{"Trip\t4", "Trip\\\\Day 1\t7"}));
    EXPECT_EQ(shown(QStringLiteral("Trip")).size(), 4);

    r = run({QStringLiteral("album"), QStringLiteral("remove"), QStringLiteral("Trip\\Day 1")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The count is of placements, so all 7 are removed, including the Trip ones now copied into
    // the sub-album.
    EXPECT_EQ(r.out, QStringLiteral("Photos removed from the album: 7\n"));
    EXPECT_EQ(albums(), QStringList{"Trip\t4"});
    r = run({QStringLiteral("album"), QStringLiteral("remove"), QStringLiteral("Trip")});
    EXPECT_EQ(r.out, QStringLiteral("Photos removed from the album: 4\n"));
    EXPECT_TRUE(albums().isEmpty());
    // The photos stay with their folders.
    EXPECT_EQ(listed({QStringLiteral("placements")}, QStringLiteral("Order\tGroup\tName\tOrderPhotos")).size(), 3);
}

TEST_F(AlbumCommands, ANameInOtherLetterCaseMeansTheListedAlbum)
{
    // The album is first created as "Holiday". Later commands use other letter cases, and the
    // listing keeps this first spelling.
    Outcome r = run({QStringLiteral("album"), QStringLiteral("join"), QStringLiteral("Holiday"), QStringLiteral("--folder"),
                     QStringLiteral("/home/ana/Photos")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = run({QStringLiteral("album"), QStringLiteral("join"), QStringLiteral("holiday"), QStringLiteral("--name"),
             QStringLiteral("map")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // 2 from the folder plus map.jpg make 3, all in the one album spelled "Holiday".
    EXPECT_EQ(albums(), QStringList{"Holiday\t3"});
    r = run({QStringLiteral("album"), QStringLiteral("remove"), QStringLiteral("HOLIDAY")});
    EXPECT_EQ(r.out, QStringLiteral("Photos removed from the album: 3\n"));
    EXPECT_TRUE(albums().isEmpty());
}

TEST_F(AlbumCommands, AnAlbumsOnlyPhotoLeavesWithIt)
{
    {
        // The inner block closes the catalogue before the CLI runs, so the two never have the same
        // tables open.
        Catalogue catalogue(home() + QStringLiteral("/PhotosTelvarisDatabase"));
        ASSERT_TRUE(catalogue.OpenMainTables());
        PhotoRow row;
        row.NameOriginal = QStringLiteral("TELVARIS:\\ana\\Images\\Sea\\wave.jpg");
        row.UID = QStringLiteral("UID-4");
        const qint32 number = qint32(*catalogue.photos().append(row));
        ASSERT_TRUE(catalogue.placements().append({0, QStringLiteral("wave.jpg"), QStringLiteral("TELVARIS:\\ana\\Images\\Sea"), number}));
        ASSERT_TRUE(catalogue.CloseTables());
    }
    // The group is listed with each backslash doubled, and it holds 1 placement.
    EXPECT_EQ(albums(), QStringList{"TELVARIS:\\\\ana\\\\Images\\\\Sea\t1"});
    const Outcome r = run({QStringLiteral("album"), QStringLiteral("remove"), QStringLiteral("TELVARIS:\\ana\\Images\\Sea")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Only the three SetUp photos remain: removing the album also took the photo that had no other
    // placement.
    EXPECT_EQ(listed({QStringLiteral("photos")}, QStringLiteral("Ordem\tExtension\tWidth\tHeight\tColorDepth\tSizeinbytes\tDate\tNameOriginal\tUID")).size(), 3);
}

TEST_F(AlbumCommands, MistakesAreRefusedWithAMessageAndChangeNothing)
{
    // Exit code 1 marks a refused album name; exit code 2 marks a usage or option mistake. Each
    // case expects its message on stderr and nothing on stdout.
    const struct {
        QStringList arguments;
        int exitCode;
        QString error;
    } cases[] = {
        {{"album", "join", "   "}, 1, "No album defined"},
        {{"album", "join", ""}, 1, "No album defined"},
        {{"album", "remove", " "}, 1, "No Album selected"},
        {{"album", "remove", "Nowhere"}, 1, "No album has that name: Nowhere"},
        // A folder or another group is no album, whatever it holds.
        {{"album", "remove", "/home/ana/Photos"}, 1, "Not an album: /home/ana/Photos"},
        {{"album", "remove", " /home/ana/Scans "}, 1, "Not an album: /home/ana/Scans"},
        {{"album", "join", "/home/ana/Photos"}, 1, "Not an album: /home/ana/Photos"},
        {{"album", "remove", "EMAIL:\\ana"}, 1, "Not an album: EMAIL:\\ana"},
        {{"album", "remove", "c:\\"}, 1, "Not an album: c:\\"},
        {{"album", "join", "Trip", "--colour", "red"}, 2, "Unknown option: --colour"},
        {{"album", "join", "Trip", "--depth", "deep"}, 2, "The value does not fit the option: --depth deep"},
        {{"album", "join", "Trip", "--name"}, 2, "The option needs a value: --name"},
        {{"album", "remove", "Trip", "--name", "x"}, 2, "Unknown option: --name"},
        {{"album", "join"}, 2, "Usage: telvaris-cli album join NAME [search options] | telvaris-cli album remove NAME"},
        {{"album", "rename", "Trip"}, 2, "Usage: telvaris-cli album join NAME [search options] | telvaris-cli album remove NAME"},
        {{"albums", "--all"}, 2, "Unknown option: --all"},
    };
    // The cases run one after another on the same catalogue, so a case that wrongly changed
    // something could alter the outcome of a later case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome r = run(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode);
        // Trimming drops the trailing newline and any padding, so " /home/ana/Scans " must produce
        // the message with the name trimmed.
        EXPECT_EQ(r.err.trimmed(), c.error);
        EXPECT_TRUE(r.out.isEmpty());
    }
    // None of the refused commands added or removed a placement.
    EXPECT_EQ(listed({QStringLiteral("placements")}, QStringLiteral("Order\tGroup\tName\tOrderPhotos")).size(), 3);
}

TEST_F(AlbumCommands, MessagesInPortuguese)
{
    // A settings file that holds only the line "Portuguese" switches the CLI's messages to
    // Portuguese.
    QFile settings(home() + QStringLiteral("/TelvarisPhoto.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("Portuguese\n");
    settings.close();
    // The cases depend on their order. The join without options adds all 3 placements, the first
    // remove takes those 3, and the second remove then finds no album named Trip.
    const struct {
        QStringList arguments;
        QString said;
    } cases[] = {
        {{"album", "join", "Trip"}, "Fotos juntadas ao álbum: 3"},
        {{"album", "remove", "Trip"}, "Fotos removidas do álbum: 3"},
        {{"album", "join", " "}, "Nenhum álbum definido"},
        {{"album", "remove", "Trip"}, "Nenhum álbum tem esse nome: Trip"},
        {{"album", "remove", "/home/ana/Photos"}, "Não é um álbum: /home/ana/Photos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome r = run(c.arguments);
        // Success messages go to stdout and errors to stderr, so both streams are joined to
        // compare either kind of message.
        EXPECT_EQ((r.out + r.err).trimmed(), c.said);
    }
}

} // namespace
