// When the automatic backup runs, and the folder texts of the backup tab.

#include "BackupRules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace telvaris;

namespace {

// Converts a local date and time to days since 1899, the form of the last-backup value in the
// state.
double at(int year, int month, int day, int hour = 0, int minute = 0)
{
    return daysSince1899(QDateTime(QDate(year, month, day), QTime(hour, minute)));
}

TEST(BackupRules, AutomaticBackupDecisions)
{
    // Late on day 1 with a 14-day threshold: day 15 is not due and day 16 is. With a backup at
    // midnight of day 1, day 15 is still not due.
    const double firstMarchLate = at(2026, 3, 1, 23, 59);
    struct Case {
        const char* what;
        // The fields are: choice, photo threshold text, day threshold text, photo count, and last
        // backup in days.
        AutomaticBackupState state;
        QDate today;
        bool due;
    } cases[] = {
        {"100 stored, threshold 100", {1, "100", "14", 100, firstMarchLate}, QDate(2026, 3, 2), false},
        {"101 stored, threshold 100", {1, "100", "14", 101, firstMarchLate}, QDate(2026, 3, 2), true},
        {"threshold read as the first number", {1, "about 5 photos", "14", 6, firstMarchLate}, QDate(2026, 3, 2), true},
        {"no number in the box counts as 0", {1, "many", "14", 1, firstMarchLate}, QDate(2026, 3, 2), true},
        {"days: 15 March is too early", {2, "100", "14", 0, firstMarchLate}, QDate(2026, 3, 15), false},
        {"days: 16 March backs up", {2, "100", "14", 0, firstMarchLate}, QDate(2026, 3, 16), true},
        {"days: a backup at midnight counts from then", {2, "100", "14", 0, at(2026, 3, 1)}, QDate(2026, 3, 15), false},
        {"days: never backed up", {2, "100", "14", 0, 0}, QDate(2026, 3, 2), true},
        {"days choice ignores the photos", {2, "100", "14", 5000, firstMarchLate}, QDate(2026, 3, 2), false},
        {"photos choice ignores the days", {1, "100", "14", 0, 0}, QDate(2026, 3, 2), false},
        {"either: photos", {3, "100", "14", 101, firstMarchLate}, QDate(2026, 3, 2), true},
        {"either: days", {3, "100", "14", 0, firstMarchLate}, QDate(2026, 3, 16), true},
        {"either: neither", {3, "100", "14", 100, firstMarchLate}, QDate(2026, 3, 15), false},
        {"choice 0 never", {0, "0", "0", 1000000, 0}, QDate(2026, 3, 16), false},
        {"unknown choice never", {7, "0", "0", 1000000, 0}, QDate(2026, 3, 16), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(automaticBackupDue(c.state, c.today), c.due) << c.what;
}

TEST(BackupRules, ThresholdBoxesPerChoice)
{
    struct Case {
        int choice;
        bool photos;
        bool days;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}, {-1, false, false}};
    for (const Case& c : cases) {
        const ThresholdBoxes boxes = thresholdBoxesFor(c.choice);
        EXPECT_EQ(boxes.photosVisible, c.photos) << c.choice;
        EXPECT_EQ(boxes.daysVisible, c.days) << c.choice;
    }
}

TEST(BackupRules, DateTimesAsDaysSince1899)
{
    EXPECT_EQ(daysSince1899(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    // Two whole days after day zero plus 18 of 24 hours gives 2.75.
    EXPECT_DOUBLE_EQ(daysSince1899(QDateTime(QDate(1900, 1, 1), QTime(18, 0))), 2.75);
    const QDateTime when(QDate(2026, 3, 1), QTime(23, 59, 30));
    // The round trip keeps the time to the second.
    EXPECT_EQ(dateTimeFromDays(daysSince1899(when)), when);
}

TEST(BackupRules, BackupFolderFromItsText)
{
    const QString home = QStringLiteral("/home/ana/tpm");
    struct Case {
        QString text;
        QString folder;
    } cases[] = {
        {QStringLiteral("/media/usb/backup"), QStringLiteral("/media/usb/backup")},
        {QStringLiteral("/media/usb/backup/"), QStringLiteral("/media/usb/backup")},
        // Only one separator goes; the folder is the same.
        {QStringLiteral("/media/usb/backup//"), QStringLiteral("/media/usb/backup/")},
        {QStringLiteral("saved/"), QStringLiteral("/home/ana/tpm/saved")},
        {QStringLiteral("/"), QStringLiteral("/")},
        {QString(), QString()},
    };
    // A trailing separator is removed once. A relative text is joined to the home folder. "/"
    // stays as it is, and an empty text gives an empty folder.
    for (const Case& c : cases)
        EXPECT_EQ(backupFolderFromText(c.text, home), c.folder) << c.text.toStdString();
    EXPECT_EQ(backupFolderDialogFor(QStringLiteral("/media/usb")).initialFolder, QStringLiteral("/media/usb"));
    // The proposed file is "files" inside the folder, whether or not the text ends in a separator.
    EXPECT_EQ(backupFolderDialogFor(QStringLiteral("/media/usb")).proposedFile, QStringLiteral("/media/usb/files"));
    EXPECT_EQ(backupFolderDialogFor(QStringLiteral("/media/usb/")).proposedFile, QStringLiteral("/media/usb/files"));
    // For display, a separator is added only when the folder lacks one.
    EXPECT_EQ(backupFolderText(QStringLiteral("/media/usb/backup")), QStringLiteral("/media/usb/backup/"));
    EXPECT_EQ(backupFolderText(QStringLiteral("/media/usb/backup/")), QStringLiteral("/media/usb/backup/"));
}

TEST(BackupRules, SameFolder)
{
    QTemporaryDir temp;
    const QString data = temp.filePath(QStringLiteral("PhotosTelvarisDatabase"));
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(QFile::link(data, temp.filePath(QStringLiteral("link"))));
    struct Case {
        QString other;
        bool same;
    } cases[] = {
        {data, true},
        {temp.filePath(QStringLiteral("photostelvarisdatabase")), true},
        {data + QStringLiteral("/"), true},
        {temp.filePath(QStringLiteral("x/../PhotosTelvarisDatabase")), true},
        {temp.filePath(QStringLiteral("link")), true},
        {temp.filePath(QStringLiteral("backup")), false},
        {data + QStringLiteral("/images"), false},
    };
    // The same folder is found through a case difference, a trailing separator, a ".." segment and
    // a symbolic link. A sibling folder or a subfolder is not the same.
    for (const Case& c : cases)
        EXPECT_EQ(isSameFolder(data, c.other), c.same) << c.other.toStdString();
}

} // namespace
