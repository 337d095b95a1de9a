#include "FileSizeLimit.h"
#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace telvaris;

namespace {

// Home only feeds the defaults, such as the backup folder Home + "/backup/".
const QString Home = QStringLiteral("/home/ana/Telvaris");

// Every one of the fifteen fields is moved off its default, so a round trip that drops any field
// shows up as a mismatch.
PhotoSettings everyFieldChanged()
{
    PhotoSettings s;
    s.language = QStringLiteral("Portuguese");
    s.photoViewPage = 4;
    s.mainPage = 5;
    s.serverPort = QStringLiteral("8080");
    s.serverEnabled = true;
    // An apostrophe, an accented letter and a tilde check that text lines carry such characters
    // unchanged.
    s.serverPassword = QStringLiteral("it's a s\u00e9cret ~");
    // A negative colour checks that signed integers survive the round trip.
    s.windowColor = -16777201;
    s.serviceUser = QStringLiteral("jo\u00e3o");
    s.backupFolder = QStringLiteral("/media/usb/backup/");
    s.backupChoice = 3;
    s.photosForBackup = QStringLiteral("250");
    s.daysForBackup = QStringLiteral("7");
    s.photosStoredSinceBackup = 1234;
    s.lastBackupTime = 46001.5;
    s.lastScannedMailId = QStringLiteral("<1234@mail.example>");
    return s;
}

TEST(SettingsFile, WrittenFileReadsBackEveryValue)
{
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("TelvarisPhoto.ini"));
    const PhotoSettings written = everyFieldChanged();

    QString error;
    ASSERT_TRUE(writeSettingsFile(path, written, &error)) << error.toStdString();
    const SettingsFileRead read = readSettingsFile(path, defaultSettings(Home));

    EXPECT_TRUE(read.found);
    // All fifteen lines must parse.
    EXPECT_EQ(read.linesRead, 15);
    EXPECT_EQ(read.values, written);
    // Neither group nor others may read the written file.
    EXPECT_EQ(QFile(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST(SettingsFile, DefaultsAreWrittenAsFifteenPositionalLines)
{
    // The lines in order are: language, photo view page, main page, port, server enabled,
    // password, window colour (the MoneyGreen default), service user, backup folder, backup
    // choice, photos for backup, days for backup, photos since backup, last backup time and last
    // scanned mail id.
    const QByteArray expected = "English\r\n0\r\n0\r\n80\r\nFALSE\r\n\r\n12639424\r\n\r\n"
                                "/home/ana/Telvaris/backup/\r\n1\r\n100\r\n14\r\n0\r\n"
                                " 0.00000000000000E+0000\r\n\r\n";
    EXPECT_EQ(serializeSettings(defaultSettings(Home)), expected);

    PhotoSettings s;
    s.lastBackupTime = 45000.75;
    // Splitting on LF leaves each CR in place, and index 13 is the fourteenth line. 45000.75 is
    // written as a sign space, a mantissa with fourteen decimals and a four-digit exponent.
    EXPECT_EQ(serializeSettings(s).split('\n').at(13), " 4.50007500000000E+0004\r");
}

TEST(SettingsFile, ReadingStopsAtTheFirstBadLine)
{
    const PhotoSettings defaults = defaultSettings(Home);
    // These expectations start from the defaults and then override the fields that a short read
    // changes.
    PhotoSettings onlyLanguage = defaults;
    onlyLanguage.language = QStringLiteral("Portuguese");
    onlyLanguage.serverPort.clear(); // lines 2 to 8 never read apply as 0 or empty
    onlyLanguage.windowColor = 0;

    // Any text other than TRUE still counts as a read line but gives false, so five lines are read
    // and the server stays off.
    PhotoSettings lowerCaseTrue = onlyLanguage;
    lowerCaseTrue.language = QStringLiteral("English");
    lowerCaseTrue.photoViewPage = 2;
    lowerCaseTrue.mainPage = 1;
    lowerCaseTrue.serverPort = QStringLiteral("81");

    PhotoSettings stoppedAtLine13 = defaults;
    stoppedAtLine13.serverEnabled = true;
    stoppedAtLine13.windowColor = 255;
    stoppedAtLine13.backupFolder = QStringLiteral("/b/");
    stoppedAtLine13.backupChoice = 0;
    stoppedAtLine13.photosForBackup = QStringLiteral("abc"); // a text line takes any text
    stoppedAtLine13.daysForBackup = QString();

    struct Case {
        const char* name;
        QByteArray file;
        int linesRead;
        PhotoSettings expected;
    } cases[] = {
        {"only the first line", "Portuguese\r\n", 1, onlyLanguage},
        {"no line break at the end", "Portuguese", 1, onlyLanguage},
        {"lower-case true leaves the server off", "English\r\n2\r\n1\r\n81\r\ntrue\r\n", 5, lowerCaseTrue},
        {"garbage in a number line", "Portuguese\r\nfour\r\n1\r\n81\r\n", 1, onlyLanguage},
        {"bad line 13 keeps 9 to 12",
         "English\r\n0\r\n0\r\n80\r\nTRUE\r\n\r\n255\r\n\r\n/b/\r\n0\r\nabc\r\n\r\n1e\r\n1\r\nid\r\n", 12,
         stoppedAtLine13},
        {"bare line feeds", "Portuguese\n", 1, onlyLanguage},
    };
    for (const Case& c : cases) {
        // parseSettings works on bytes in memory, so no file is needed for these cases.
        const SettingsFileRead read = parseSettings(c.file, defaults);
        EXPECT_EQ(read.linesRead, c.linesRead) << c.name;
        EXPECT_EQ(read.values, c.expected) << c.name;
    }
}

TEST(SettingsFile, MissingFileMeansFirstStartWithDefaults)
{
    QTemporaryDir temp;
    const SettingsFileRead read = readSettingsFile(temp.filePath(QStringLiteral("none.ini")), defaultSettings(Home));
    EXPECT_FALSE(read.found);
    EXPECT_EQ(read.values, defaultSettings(Home));
    EXPECT_EQ(read.values.windowColor, MoneyGreen);
}

TEST(SettingsFile, LineFourteenAcceptsAnyDecimalReal)
{
    const QByteArray head = "English\r\n0\r\n0\r\n80\r\nFALSE\r\n\r\n0\r\n\r\n/b/\r\n1\r\n100\r\n14\r\n0\r\n";
    for (const auto& [text, value] : {std::pair{"45000.25", 45000.25}, {" 4.500025E+0004", 45000.25}, {"-1", -1.0}})
        EXPECT_DOUBLE_EQ(parseSettings(head + text + "\r\n", {}).values.lastBackupTime, value) << text;
    EXPECT_EQ(parseSettings(head + "nan\r\n", {}).linesRead, 13);
}

TEST(SettingsFile, OlderWindowsCodePageFileIsRead)
{
    // A lone non-UTF-8 byte in the service user line must still be read, here as ã.
    const QByteArray file = "Portuguese\r\n0\r\n0\r\n80\r\nFALSE\r\n\r\n0\r\nJo\xe3o\r\n";
    EXPECT_EQ(parseSettings(file, {}).values.serviceUser, QStringLiteral("Jo\u00e3o"));
}

TEST(SettingsFile, FailedWriteIsReportedAndKeepsNothingHalfWritten)
{
    QTemporaryDir temp;
    // A plain file with this name blocks its use as a folder, so the write below cannot create its
    // target.
    QFile blocker(temp.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QString error;
    EXPECT_FALSE(writeSettingsFile(temp.filePath(QStringLiteral("not-a-folder/TelvarisPhoto.ini")), {}, &error));
    EXPECT_FALSE(error.isEmpty());

    // Replacing an existing file leaves either the old or the new content, never a mix.
    const QString path = temp.filePath(QStringLiteral("TelvarisPhoto.ini"));
    ASSERT_TRUE(writeSettingsFile(path, everyFieldChanged(), &error));
    // Writing the same path again replaces the content rather than appending to it.
    ASSERT_TRUE(writeSettingsFile(path, defaultSettings(Home), &error));
    // Reading gives exactly the second content back.
    EXPECT_EQ(readSettingsFile(path, {}).values, defaultSettings(Home));
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files).size(), 2); // no temporary file left behind
}

} // namespace

namespace {

TEST(SettingsFile, WriteCutShortLeavesThePreviousFile)
{
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("TelvarisPhoto.ini"));
    QString error;
    ASSERT_TRUE(writeSettingsFile(path, defaultSettings(Home), &error));
    const QByteArray before = serializeSettings(defaultSettings(Home));

    bool written = true;
    {
        // Inside this scope the size limit cuts the write of the longer content short after 40
        // bytes.
        FileSizeLimit limit(40);
        ASSERT_TRUE(limit.active());
        written = writeSettingsFile(path, everyFieldChanged(), &error);
    }
    EXPECT_FALSE(written);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // Hidden files are counted too, so a leftover hidden temporary file would also fail the check.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

} // namespace
