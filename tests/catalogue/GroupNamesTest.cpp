#include "GroupNames.h"

#include <gtest/gtest.h>

using namespace telvaris;

namespace {

TEST(GroupNames, SplitRuleForEveryKind)
{
    struct Case {
        const char* source;
        const char* group;
        const char* name;
    } cases[] = {
        {"/home/ana/Photos/IMG_1.jpg", "/home/ana/Photos", "IMG_1.jpg"},
        {"/IMG_1.jpg", "/", "IMG_1.jpg"},
        {"/home/ana/talk.ppt\\s3", "/home/ana", "talk.ppt\\s3"}, // a POSIX path splits at "/" only
        {"c:\\Photos\\2004\\IMG_1.jpg", "c:\\Photos\\2004", "IMG_1.jpg"},
        {"d:\\x.jpg", "d:\\", "x.jpg"},
        {"c:\\Docs\\talk.ppt\\s3", "c:\\Docs\\talk.ppt", "s3"},
        {"EMAIL:\\ana\\mail.example\\(42) Holiday", "EMAIL:\\ana\\mail.example", "(42) Holiday"},
        {"EMAIL:\\ana\\mail.example\\(42) Holiday\\0", "EMAIL:\\ana\\mail.example\\(42) Holiday", "0"},
        {"EMAIL:x.jpg", "EMAIL:", "x.jpg"},
        {"TELVARIS:\\ana\\Images\\Trip\\beach (7)", "TELVARIS:\\ana\\Images\\Trip", "beach (7)"},
        {"no-separator.jpg", "", "no-separator.jpg"},
    };
    for (const Case& c : cases) {
        const GroupAndName split = splitSourceName(QString::fromUtf8(c.source));
        EXPECT_EQ(split.group, QString::fromUtf8(c.group)) << c.source;
        EXPECT_EQ(split.name, QString::fromUtf8(c.name)) << c.source;
    }
}

TEST(GroupNames, KindsAndDiskSourceNames)
{
    struct Case {
        const char* group;
        GroupKind kind;
    } cases[] = {
        {"/home/ana", GroupKind::DiskFolder},         {"c:\\Photos", GroupKind::DiskFolder},
        {"EMAIL:\\ana", GroupKind::Email},            {"email:\\ana", GroupKind::DiskFolder},
        {"ALBUM:\\Holiday", GroupKind::Album},        {"album:\\Holiday", GroupKind::Album},
        {"TELVARIS:\\u\\Images\\A", GroupKind::ServiceAlbum},
        {"telvaris:\\u\\Images\\A", GroupKind::ServiceAlbum},
        {"TELVARIS:\\Deleted\\u\\Images\\A", GroupKind::DeletedServiceAlbum},
    };
    for (const Case& c : cases)
        EXPECT_EQ(groupKindOf(QString::fromUtf8(c.group)), c.kind) << c.group;

    EXPECT_EQ(diskSourceName(QStringLiteral("C:\\Photos\\A.JPG")), QStringLiteral("c:\\Photos\\A.JPG"));
    EXPECT_EQ(diskSourceName(QStringLiteral("/Home/A.JPG")), QStringLiteral("/Home/A.JPG"));
}

} // namespace
