// List replies: two arrays of quoted lines turned into display names with their records.

#include "ServiceAlbums.h"
#include "ServiceArrays.h"

#include <gtest/gtest.h>

#include <vector>

namespace telvaris {
namespace {

// One expected entry: the display name paired with the record string from the first array.
struct Expected {
    QString text;
    QString record;
};

// A well-formed list reply: a line ending with "Array(", one quoted line per item and a
// line holding only a quote, for each of the two arrays.
QString listReply(const QStringList& records, const QStringList& names, const QString& before = QStringLiteral("<HTML>\r\n"))
{
    // The reply starts with `before` (by default an HTML opening line), so the parser must find
    // the "Array(" line rather than rely on the reply's start.
    QString reply = before + QStringLiteral("$records = Array(\r\n");
    for (const QString& record : records)
        reply += u'"' + record + QStringLiteral("\"\r\n");
    // A line with only a quote ends the first array, and the second array's opening line follows
    // straight after it.
    reply += QStringLiteral("\"\r\n$names = Array(\r\n");
    for (const QString& name : names)
        reply += u'"' + name + QStringLiteral("\"\r\n");
    reply += QStringLiteral("\"\r\n</HTML>\r\n");
    return reply;
}

// Each case gives a whole reply and the entries expected in order; the checks at the end hold for
// every case.
TEST(ParseServiceArraysTest, Replies)
{
    // Records are a code padded to eight characters followed by two 36-character ids, as the
    // position readers in the next test expect.
    const QString r1 = QStringLiteral("FOLDER  11111111-1111-1111-1111-111111111111AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA");
    const QString r2 = QStringLiteral("ALBUM   22222222-2222-2222-2222-222222222222BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB");
    const QString r3 = QStringLiteral("ALBUM   33333333-3333-3333-3333-333333333333CCCCCCCC-CCCC-CCCC-CCCC-CCCCCCCCCCCC");
    struct Case {
        const char* name;
        QString reply;
        std::vector<Expected> expected;
    };
    // In the "longer" case the first array's closing quote line itself becomes an entry with an
    // empty record, takes the second name, and the third name is dropped.
    const std::vector<Case> cases = {
        {"two items", listReply({r1, r2}, {QStringLiteral("Holidays"), QStringLiteral("Trip")}),
         {{QStringLiteral("Holidays"), r1}, {QStringLiteral("Trip"), r2}}},
        {"no Array( at all", QStringLiteral("<HTML>\r\n\"one\"\r\n\"two\"\r\n\"\r\n</HTML>\r\n"), {}},
        {"Login failed page", QStringLiteral("<HTML><BODY>Login failed</BODY></HTML>"), {}},
        {"empty reply", QString(), {}},
        {"empty arrays", listReply({}, {}), {}},
        {"second array one short keeps the record with an empty name",
         listReply({r1, r2, r3}, {QStringLiteral("a"), QStringLiteral("b")}),
         {{QStringLiteral("a"), r1}, {QStringLiteral("b"), r2}, {QString(), r3}}},
        {"second array longer: one more name fills the closing entry, the rest is cut",
         listReply({r1}, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}),
         {{QStringLiteral("a"), r1}, {QStringLiteral("b"), QString()}}},
        {"entities around a word", listReply({r1}, {QStringLiteral("&#60;best&#62; of &#60;&#60;2004")}),
         {{QStringLiteral("<best> of <<2004"), r1}}},
        {"entities in a record stay", listReply({QStringLiteral("&#60;x&#62;")}, {QStringLiteral("n")}),
         {{QStringLiteral("n"), QStringLiteral("&#60;x&#62;")}}},
        {"one extra character before the quote, blanks trimmed",
         QStringLiteral("Array(\r\n \" rec one \"\r\n,\"rec two\"\r\n\"\r\nArray(\r\n,\"one\"\r\n \"two\"\r\n\"\r\n"),
         {{QStringLiteral("one"), QStringLiteral("rec one")}, {QStringLiteral("two"), QStringLiteral("rec two")}}},
        {"only one array: names empty", QStringLiteral("Array(\r\n\"r\"\r\n\"\r\n"), {{QString(), QStringLiteral("r")}}},
        {"cut off inside the first array", QStringLiteral("Array(\r\n\"r1\"\r\n\"r2"), {{QString(), QStringLiteral("r1")}}},
        {"lines ending in LF only are not lines", QStringLiteral("Array(\n\"r1\"\n\"\n"), {}},
        {"an empty record with a name stays", listReply({QString()}, {QStringLiteral("name")}),
         {{QStringLiteral("name"), QString()}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<ServiceListEntry> entries = ParseServiceArrays(c.reply);
        // ASSERT rather than EXPECT, so the indexing below never runs past the parsed list.
        ASSERT_EQ(size_t(entries.size()), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(entries[qsizetype(i)].text, c.expected[i].text) << i;
            EXPECT_EQ(entries[qsizetype(i)].object.text, c.expected[i].record) << i;
            // ParseServiceArrays fills only the text and the record; the number stays 0 and the
            // second text stays empty in every case.
            EXPECT_EQ(entries[qsizetype(i)].object.number, 0);
            EXPECT_TRUE(entries[qsizetype(i)].object.secondText.isEmpty());
        }
    }
}

TEST(ParseServiceArraysTest, RecordFieldsByPosition)
{
    // Two blanks, "F1" and four blanks make up the first eight characters; the code comes back
    // trimmed, the object id is the next 36 characters and the content id is the 36 after those.
    const QString record = QStringLiteral("  F1    11111111-1111-1111-1111-111111111111AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA");
    EXPECT_EQ(ServiceRecordCode(record), QStringLiteral("F1"));
    EXPECT_EQ(ServiceRecordObjectId(record), QStringLiteral("11111111-1111-1111-1111-111111111111"));
    EXPECT_EQ(ServiceRecordContentId(record), QStringLiteral("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA"));
    // A record too short to hold an object id yields an empty string rather than a partial one.
    EXPECT_EQ(ServiceRecordObjectId(QStringLiteral("short")), QString());
}

TEST(ServiceAlbumListsTest, AlbumsFoldersAndPages)
{
    const QString id1 = QStringLiteral("AAAAAAAA-AAAA-AAAA-AAAA-AAAAAAAAAAAA");
    const QString id2 = QStringLiteral("BBBBBBBB-BBBB-BBBB-BBBB-BBBBBBBBBBBB");
    const QString id3 = QStringLiteral("CCCCCCCC-CCCC-CCCC-CCCC-CCCCCCCCCCCC");
    // All three records share the code and the object id, so each album or folder id checked below
    // can only come from the content id appended after it.
    const QString code = QStringLiteral("FOLDER  11111111-1111-1111-1111-111111111111");
    // Any case of "(images)" makes an album, named without it and without blanks around.
    const ServiceFolderLists lists =
            ReadServiceFolderLists(listReply({code + id1, code + id2, code + id3},
                                             {QStringLiteral(" Trip (IMAGES)"), QStringLiteral("Documents"),
                                              QStringLiteral("Images of 2026(Images)")}));
    // "Images of 2026(Images)" is an album even with no blank before the parenthesis, and only the
    // trailing "(Images)" is removed, not the leading word.
    ASSERT_EQ(lists.albums.size(), 2);
    EXPECT_EQ(lists.albums[0].name, QStringLiteral("Trip"));
    EXPECT_EQ(lists.albums[0].id, id1);
    EXPECT_EQ(lists.albums[1].name, QStringLiteral("Images of 2026"));
    EXPECT_EQ(lists.albums[1].id, id3);
    ASSERT_EQ(lists.folders.size(), 1);
    EXPECT_EQ(lists.folders[0].name, QStringLiteral("Documents"));
    EXPECT_EQ(lists.folders[0].id, id2);

    // Each page takes its id from the h11 parameter of the link and its name from the link text,
    // with the blanks around it trimmed.
    const QList<ServiceNamedId> pages = ReadServiceWebPages(
            QStringLiteral("<A HREF=\"x?h11=") + id1 + QStringLiteral("\"> images/trip </A><BR><A HREF=\"x?h11=") + id2
            + QStringLiteral("\">images/a_b</A>"));
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0].name, QStringLiteral("images/trip"));
    EXPECT_EQ(pages[0].id, id1);
    EXPECT_EQ(pages[1].name, QStringLiteral("images/a_b"));
    EXPECT_EQ(pages[1].id, id2);
}

// The expected column counts: 3 for 5 and 6 photos, and 4 for 0, 4, 7 and 30.
TEST(ServiceAlbumListsTest, WebPageColumnsAndName)
{
    const struct {
        qsizetype photos;
        const char* columns;
    } cases[] = {{0, "4"}, {4, "4"}, {5, "3"}, {6, "3"}, {7, "4"}, {30, "4"}};
    for (const auto& c : cases)
        EXPECT_EQ(WebPageColumns(c.photos), QLatin1String(c.columns)) << c.photos;
    // In this example the name loses its accents, becomes lower case, has its blanks turned into
    // underscores and gains the "images/" prefix.
    EXPECT_EQ(WebPageName(QStringLiteral("F\u00e9rias de Ver\u00e3o")), QStringLiteral("images/ferias_de_verao"));
}

} // namespace
} // namespace telvaris
