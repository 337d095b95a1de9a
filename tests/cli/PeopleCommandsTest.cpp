// telvaris-cli link, people and people import, end to end: the links they make are those
// the search's --link finds.

#include "Catalogue.h"
#include "CliRunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

// Joins the source-tree path macro with the fixture folder and the file name; for example,
// "phone-2.1.vcf" resolves to that file under tests/organise/fixtures.
QString fixture(const char* name)
{
    return QStringLiteral(TELVARIS_SOURCE "/tests/organise/fixtures/") + QLatin1String(name);
}

// Each test gets its own temporary home, whose catalogue holds three photos and four placements
// built directly through Catalogue before any command runs.
class PeopleCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString data = home() + QStringLiteral("/PhotosTelvarisDatabase");
        ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/images")));
        // The tables are opened before rows are appended and closed again below, before the
        // commands read them.
        Catalogue catalogue(data);
        ASSERT_TRUE(catalogue.OpenMainTables());
        // Photos 1 and 2 in Photos (photo 1 also in an album), photo 3 in Scans.
        for (const char* source : {"/home/ana/Photos/beach.jpg", "/home/ana/Photos/tree.jpg", "/home/ana/Scans/old.jpg"}) {
            PhotoRow row;
            row.NameOriginal = QString::fromUtf8(source);
            row.Extension = QStringLiteral(".jpg");
            // The expectations below take these photos to be numbered 1, 2 and 3 in this order;
            // each placement stores the photo's number as its last field.
            const qint32 number = qint32(*catalogue.photos().append(row));
            // Splits at the last slash; for example, "/home/ana/Photos/beach.jpg" gives the name
            // "beach.jpg" and the folder "/home/ana/Photos".
            const qsizetype slash = row.NameOriginal.lastIndexOf(u'/');
            ASSERT_TRUE(catalogue.placements().append({0, row.NameOriginal.mid(slash + 1), row.NameOriginal.left(slash), number}));
        }
        // This is the fourth placement, showing photo 1 again in album Trip. That is why a search
        // for photo 1's link finds placements 1 and 4.
        ASSERT_TRUE(catalogue.placements().append({0, QStringLiteral("beach.jpg"), QStringLiteral("ALBUM:\\Trip"), 1}));
        ASSERT_TRUE(catalogue.CloseTables());
    }

    QString home() const { return m_temp.path(); }

    // Every command in this fixture runs against this test's home.
    Outcome run(const QStringList& arguments) { return cli(QStringList{QStringLiteral("--home"), home()} + arguments); }

    // The lines a command printed, after checking it succeeded.
    QStringList lines(const QStringList& arguments)
    {
        const Outcome r = run(arguments);
        // EXPECT rather than ASSERT lets the helper still return the output, so a failed run shows
        // up as both a bad exit code and a wrong list.
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return r.out.split(u'\n', Qt::SkipEmptyParts);
    }

    // The placement numbers a search finds.
    QStringList found(const QStringList& options)
    {
        QStringList orders;
        // mid(1) drops the header line, and the first tab-separated column of each remaining row
        // is the placement number.
        for (const QString& line : lines(QStringList{QStringLiteral("search")} + options).mid(1))
            orders.append(line.section(u'\t', 0, 0));
        return orders;
    }

    QTemporaryDir m_temp;
};

// Walks through linking. Linking the Photos folder links photos 1 and 2 (placements 1, 2 and 4).
// Linking album Trip adds nothing, since photo 1 is already linked. A plain link adds photo 3. Mum
// is linked to old.jpg only. The searches then check the default mode, which needs every link,
// against --link-mode any.
TEST_F(PeopleCommands, LinkedPhotosAreFoundByTheLinkSearch)
{
    EXPECT_EQ(lines({QStringLiteral("link"), QStringLiteral("Good"), QStringLiteral("--type"), QStringLiteral("Quality"),
                     QStringLiteral("--folder"), QStringLiteral("/home/ana/Photos")}),
              (QStringList{QStringLiteral("Photos linked: 2"), QStringLiteral("Photos linked already: 0"),
                           QStringLiteral("Entry: 1")}));
    // Every placement of a linked photo is found, the album's too.
    EXPECT_EQ(found({QStringLiteral("--link"), QStringLiteral("1")}),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")}));

    // Linking again changes nothing; a photo with two placements is linked once.
    EXPECT_EQ(lines({QStringLiteral("link"), QStringLiteral("Good"), QStringLiteral("--album"), QStringLiteral("Trip")}).first(),
              QStringLiteral("Photos linked: 0"));
    // Without options every photo; the entry of that name is reused whatever its type.
    EXPECT_EQ(lines({QStringLiteral("link"), QStringLiteral("Good")}).mid(0, 2),
              (QStringList{QStringLiteral("Photos linked: 1"), QStringLiteral("Photos linked already: 2")}));
    // --name old matches only old.jpg, photo 3, so entry 2 (Mum) is linked to that photo alone.
    lines({QStringLiteral("link"), QStringLiteral("Mum"), QStringLiteral("--name"), QStringLiteral("old")});

    // Good keeps the type Quality from its first link, although the later links named no type;
    // Mum, created without --type, gets People.
    EXPECT_EQ(lines({QStringLiteral("people")}),
              (QStringList{QStringLiteral("Order\tName\tTipo\tBirthday\tEmail"), QStringLiteral("1\tGood\tQuality\t\t"),
                           QStringLiteral("2\tMum\tPeople\t\t")}));
    // Only photo 3 carries both entries, so the default mode finds its single placement, 3.
    EXPECT_EQ(found({QStringLiteral("--link"), QStringLiteral("1"), QStringLiteral("--link"), QStringLiteral("2")}),
              QStringList{QStringLiteral("3")});
    EXPECT_EQ(found({QStringLiteral("--link"), QStringLiteral("1"), QStringLiteral("--link"), QStringLiteral("2"),
                     QStringLiteral("--link-mode"), QStringLiteral("any")}),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
}

// The first import adds 2 people, and the phone book adds 3 more with type Phone. Importing the
// first book again adds no one and reports 2 names already registered. The register lists people
// in the order they were added, each with the type of its import.
TEST_F(PeopleCommands, ImportTakesEveryContactOnceByName)
{
    EXPECT_EQ(lines({QStringLiteral("people"), QStringLiteral("import"), fixture("thunderbird-4.0.vcf")}),
              (QStringList{QStringLiteral("People added: 2"), QStringLiteral("Already in the register by name: 0")}));
    EXPECT_EQ(lines({QStringLiteral("people"), QStringLiteral("import"), fixture("phone-2.1.vcf"), QStringLiteral("--type"),
                     QStringLiteral("Phone")})
                  .first(),
              QStringLiteral("People added: 3"));
    EXPECT_EQ(lines({QStringLiteral("people"), QStringLiteral("import"), fixture("thunderbird-4.0.vcf")}).last(),
              QStringLiteral("Already in the register by name: 2"));
    EXPECT_EQ(lines({QStringLiteral("people")}),
              (QStringList{QStringLiteral("Order\tName\tTipo\tBirthday\tEmail"),
                           QStringLiteral("1\tAna Silva\tPeople\t\tana.silva@example.org"),
                           QStringLiteral("2\tDr. João Pedro Gonçalves\tPeople\t\tjoao@example.net"),
                           QStringLiteral("3\tMaria Conceição\tPhone\t\tmaria@example.pt"),
                           QStringLiteral("4\tJürgen Müller von der Straße Nummer Eins\tPhone\t\tjuergen@example.de"),
                           QStringLiteral("5\tInês Évora\tPhone\t\t")}));
}

// Four unusable address books: an empty file, ten binary bytes, a file one byte over 50 MB, and a
// file that does not exist. Each must end with 1 and print its message followed by the path, and
// the register must stay empty.
TEST_F(PeopleCommands, ABadAddressBookAddsNothingAndSaysWhy)
{
    QTemporaryDir files;
    // The QFile closes when the lambda returns, so the bytes are on disk before the command reads
    // them; the name is taken while the file is still open.
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(files.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    QFile huge(files.filePath(QStringLiteral("huge.vcf")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // 50 * 1024 * 1024 + 1 = 52428801 bytes, just past the limit. Resizing extends the file
    // without writing its contents.
    ASSERT_TRUE(huge.resize(50LL * 1024 * 1024 + 1));
    huge.close();
    struct Case {
        QString file;
        QString message;
    } cases[] = {
        {write("empty.vcf", {}), QStringLiteral("The address book is empty: ")},
        {write("binary.vcf", QByteArray("\x7F" "ELF\x02\x01\x01\0\0\0", 10)), QStringLiteral("The file is not a vCard address book: ")},
        {huge.fileName(), QStringLiteral("The address book is larger than 50 MB and is not read: ")},
        {files.filePath(QStringLiteral("missing.vcf")), QStringLiteral("The address book cannot be read: ")},
    };
    for (const Case& c : cases) {
        const Outcome r = run({QStringLiteral("people"), QStringLiteral("import"), c.file});
        EXPECT_EQ(r.exitCode, 1) << c.file.toStdString();
        EXPECT_EQ(r.err.trimmed(), c.message + c.file);
    }
    EXPECT_EQ(lines({QStringLiteral("people")}).size(), 1) << "only the header: nothing was added";
}

// A broken card is named and passed by; the others are added, and an entry of a
// contact's name gets the address it lacks.
TEST_F(PeopleCommands, ABrokenCardCostsOnlyItself)
{
    QTemporaryDir files;
    QFile book(files.filePath(QStringLiteral("cut.vcf")));
    ASSERT_TRUE(book.open(QIODevice::WriteOnly));
    book.write("BEGIN:VCARD\nVERSION:3.0\nFN:Ana Silva\nEMAIL:ana@x.pt\nEND:VCARD\nBEGIN:VCARD\nFN:Rui\nEMAIL:rui@x\n"
               "BEGIN:VCARD\nVERSION:2.1\nFN;ENCODING=QUOTED-PRINTABLE:Eva=\nEND:VCARD\n");
    book.close();
    // Creates an entry named Ana Silva with no e-mail address before the import runs.
    lines({QStringLiteral("link"), QStringLiteral("Ana Silva")});

    const Outcome r = run({QStringLiteral("people"), QStringLiteral("import"), book.fileName()});
    // The command adds Eva and fills in Ana's address, yet it ends with 1 because a card was
    // skipped.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.trimmed().split(u'\n'),
              (QStringList{QStringLiteral("People added: 1"), QStringLiteral("Already in the register by name: 0"),
                           QStringLiteral("E-mail addresses filled in: 1")}));
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("Cards of the address book that could not be read were skipped; they begin "
                                              "at lines: 6 (%1)").arg(book.fileName()));
    EXPECT_EQ(lines({QStringLiteral("people")}),
              (QStringList{QStringLiteral("Order\tName\tTipo\tBirthday\tEmail"),
                           QStringLiteral("1\tAna Silva\tPeople\t\tana@x.pt"), QStringLiteral("2\tEva\tPeople\t\t")}));
}

// Usage mistakes end with 2, and each exact message is checked. A folder option alone does not
// count as the entry's name, and a name made only of spaces and a newline is rejected as empty.
TEST_F(PeopleCommands, MistakesAndPortuguese)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        QString error;
    } cases[] = {
        {{QStringLiteral("link")}, 2, QStringLiteral("The command needs the name of the entry to link.")},
        {{QStringLiteral("link"), QStringLiteral("--folder"), QStringLiteral("/x")}, 2,
         QStringLiteral("The command needs the name of the entry to link.")},
        {{QStringLiteral("link"), QStringLiteral(" \n ")}, 2, QStringLiteral("The name of the entry is empty.")},
        {{QStringLiteral("link"), QStringLiteral("Good"), QStringLiteral("--colour"), QStringLiteral("red")}, 2,
         QStringLiteral("Unknown option: --colour")},
        {{QStringLiteral("people"), QStringLiteral("import")}, 2, QStringLiteral("The command needs one vCard file.")},
        {{QStringLiteral("people"), QStringLiteral("export")}, 2, QStringLiteral("Unknown option: export")},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments.join(u' ').toStdString();
        EXPECT_EQ(r.err.trimmed(), c.error);
    }

    QFile settings(home() + QStringLiteral("/TelvarisPhoto.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("Portuguese\n");
    settings.close();
    // With no options, the link covers all three photos, and the new entry gets the Portuguese
    // name of the default type, shown next.
    EXPECT_EQ(lines({QStringLiteral("link"), QStringLiteral("Bom")}),
              (QStringList{QStringLiteral("Fotos ligadas: 3"), QStringLiteral("Fotos já ligadas: 0"),
                           QStringLiteral("Entrada: 1")}));
    EXPECT_EQ(lines({QStringLiteral("people")}).last(), QStringLiteral("1\tBom\tPessoas\t\t"));
    const Outcome r = run({QStringLiteral("people"), QStringLiteral("import")});
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("O comando precisa de um ficheiro vCard."));
}

} // namespace
