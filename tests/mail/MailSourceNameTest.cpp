// Source names of e-mailed pictures: built from a message, split into group and name, and
// read back to find the message and the attachment again.

#include "GroupNames.h"
#include "MailSourceName.h"

#include <gtest/gtest.h>

using namespace telvaris;

namespace {

// Each case goes from MailSourceName through splitSourceName and ParseMailSourceName. The sender
// is lowered in A to Z only and split at @ into two parts. The identifier goes in parentheses
// before the subject. With count above one, the position is appended as its own part, so the group
// holds "(id) subject" and the name is just the position.
TEST(MailSourceName, IsBuiltSplitAndReadBack)
{
    struct Case {
        const char* what;
        QString sender, messageId, subject;
        int position, count;
        QString sourceName, group, name;
        int positionRead;
    } cases[] = {
        {"one attachment: the group is the sender", QStringLiteral("John.Smith@Example.COM"), QStringLiteral("1702.M5P9.host"),
         QStringLiteral("Trip: day 1 \\ beach"), 0, 1,
         QStringLiteral("EMAIL:\\john.smith\\example.com\\(1702.M5P9.host) Trip; day 1 | beach"),
         QStringLiteral("EMAIL:\\john.smith\\example.com"), QStringLiteral("(1702.M5P9.host) Trip; day 1 | beach"), 0},
        {"several attachments share the message's group", QStringLiteral("maria@mail.org"), QStringLiteral("42"),
         QStringLiteral("Two"), 1, 2, QStringLiteral("EMAIL:\\maria\\mail.org\\(42) Two\\1"),
         QStringLiteral("EMAIL:\\maria\\mail.org\\(42) Two"), QStringLiteral("1"), 1},
        {"only A to Z are lowered", QStringLiteral("ÉVA@Ö.example"), QStringLiteral("7"), QStringLiteral("x"), 0, 1,
         QStringLiteral("EMAIL:\\Éva\\Ö.example\\(7) x"), QStringLiteral("EMAIL:\\Éva\\Ö.example"), QStringLiteral("(7) x"), 0},
        {"an identifier with separators and a parenthesis is made safe", QStringLiteral("a@b.c"),
         QStringLiteral("odd\\id)2:x@example.org"), QStringLiteral("(hello)"), 0, 1,
         QStringLiteral("EMAIL:\\a\\b.c\\(odd|id]2;x@example.org) (hello)"), QStringLiteral("EMAIL:\\a\\b.c"),
         QStringLiteral("(odd|id]2;x@example.org) (hello)"), 0},
        {"line breaks in a subject go", QStringLiteral("a@b.c"), QStringLiteral("9"), QStringLiteral("two\r\nlines"), 2, 3,
         QStringLiteral("EMAIL:\\a\\b.c\\(9) twolines\\2"), QStringLiteral("EMAIL:\\a\\b.c\\(9) twolines"),
         QStringLiteral("2"), 2},
        {"a sender without an address", QString(), QStringLiteral("9"), QStringLiteral("s"), 0, 1,
         QStringLiteral("EMAIL:\\\\(9) s"), QStringLiteral("EMAIL:\\"), QStringLiteral("(9) s"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With count 1 no position is appended, and reading the name back gives position 0.
        const QString sourceName = MailSourceName(c.sender, c.messageId, c.subject, c.position, c.count);
        EXPECT_EQ(sourceName, c.sourceName);
        const GroupAndName split = splitSourceName(sourceName);
        EXPECT_EQ(split.group, c.group);
        EXPECT_EQ(split.name, c.name);
        EXPECT_EQ(groupKindOf(split.group), GroupKind::Email);
        const std::optional<MailAttachmentRef> ref = ParseMailSourceName(sourceName);
        ASSERT_TRUE(ref);
        // The identifier read back is the substituted form from SafeMailMessageId, not the raw
        // header value.
        EXPECT_EQ(ref->messageId, SafeMailMessageId(c.messageId));
        EXPECT_EQ(ref->position, c.positionRead);
    }
}

TEST(MailSourceName, OtherNamesAreNoMessages)
{
    // Rejected here: a path, another group kind, an email group too short to hold a message, and
    // an identifier whose parenthesis is never closed.
    for (const QString& name : {QStringLiteral("/home/u/a.jpg"), QStringLiteral("ALBUM:\\x\\y"), QStringLiteral("EMAIL:\\a\\b"),
                               QStringLiteral("EMAIL:\\a\\b\\(unclosed")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(ParseMailSourceName(name));
    }
    // A position that is no number reads as the first attachment.
    EXPECT_EQ(ParseMailSourceName(QStringLiteral("EMAIL:\\a\\b\\(1) s\\x"))->position, 0);
}

} // namespace
