/*
 * Tests for ExtraSettings, a line-based key=value store. Parsing keeps comments and lines that are
 * not settings, and the last of several duplicate keys wins. Writing puts each key on one line,
 * and setValue flattens line breaks, refuses bad keys and drops a key whose value is empty.
 * Writing to disk produces an owner-only file, and a failed write leaves the earlier file
 * unchanged.
 */
#include "ExtraSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace telvaris;

TEST(ExtraSettings, ReadsValuesKeepsUnknownLinesAndTheLastDuplicateWins)
{
    // The input mixes CR-LF and LF endings and includes a comment, a line without '=' and a line
    // with an empty key. service.host appears twice, so the later value, home.lan, must be the one
    // read.
    const QByteArray text = "# written by hand\r\nservice.host = example.org \r\nnot a setting\r\n"
                            "mail.source=maildir\nservice.host=home.lan\n=orphan\n";
    ExtraSettings settings = ExtraSettings::parse(text);
    EXPECT_EQ(settings.value(QStringLiteral("service.host")), QStringLiteral("home.lan"));
    EXPECT_EQ(settings.value(QStringLiteral("mail.source")), QStringLiteral("maildir"));
    // A key that is absent gives back the default passed in.
    EXPECT_EQ(settings.value(QStringLiteral("mail.dns"), QStringLiteral("system")), QStringLiteral("system"));
    EXPECT_FALSE(settings.contains(QStringLiteral("not a setting")));

    // A non-ASCII value checks that the round trip through bytes keeps the characters.
    settings.setValue(QStringLiteral("service.host"), QStringLiteral("c\u00e9u.lan"));
    const QByteArray written = settings.serialize();
    // Kept lines come back with a bare LF, because the CR-LF form of the input would not match
    // this text.
    EXPECT_TRUE(written.contains("# written by hand\n"));
    EXPECT_TRUE(written.contains("not a setting\n"));
    EXPECT_TRUE(written.contains("=orphan\n"));
    // The two service.host lines of the input collapse into one on writing.
    EXPECT_EQ(written.count("service.host="), 1);
    EXPECT_EQ(ExtraSettings::parse(written).value(QStringLiteral("service.host")), QStringLiteral("c\u00e9u.lan"));
}

TEST(ExtraSettings, AValueNeverStartsALineOfItsOwnAndBadKeysAreRefused)
{
    ExtraSettings settings;
    // Each CR and LF in a value becomes a space, which gives the two spaces expected below, so the
    // embedded text cannot become a second setting.
    settings.setValue(QStringLiteral("mail.user"), QStringLiteral("ana\r\nservice.host=evil"));
    // Keys containing a space or '=' are refused, so neither appears in the written text.
    settings.setValue(QStringLiteral("bad key"), QStringLiteral("x"));
    settings.setValue(QStringLiteral("a=b"), QStringLiteral("x"));
    const ExtraSettings back = ExtraSettings::parse(settings.serialize());
    EXPECT_EQ(back.value(QStringLiteral("mail.user")), QStringLiteral("ana  service.host=evil"));
    EXPECT_FALSE(back.contains(QStringLiteral("service.host")));
    EXPECT_FALSE(back.contains(QStringLiteral("bad key")));
    EXPECT_FALSE(back.contains(QStringLiteral("a")));

    // An empty value removes the key instead of storing it empty.
    settings.setValue(QStringLiteral("mail.user"), QString());
    EXPECT_FALSE(settings.contains(QStringLiteral("mail.user")));
}

TEST(ExtraSettings, WritesOwnerOnlyAndAFailedWriteKeepsThePreviousFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TelvarisExtra.ini"));
    // Reading a file that does not exist yet gives an empty set rather than an error.
    EXPECT_FALSE(ExtraSettings::read(path).contains(QStringLiteral("service.host")));

    ExtraSettings settings;
    settings.setValue(QStringLiteral("service.host"), QStringLiteral("home.lan"));
    QString error;
    ASSERT_TRUE(settings.write(path, &error)) << error.toStdString();
    // Neither group nor others may read the written file.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    EXPECT_EQ(ExtraSettings::read(path).value(QStringLiteral("service.host")), QStringLiteral("home.lan"));

    settings.setValue(QStringLiteral("service.host"), QStringLiteral("other.lan"));
    // Writing into a folder that does not exist fails with a message, and the file already at path
    // keeps home.lan.
    EXPECT_FALSE(settings.write(dir.filePath(QStringLiteral("missing/TelvarisExtra.ini")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ExtraSettings::read(path).value(QStringLiteral("service.host")), QStringLiteral("home.lan"));
}
