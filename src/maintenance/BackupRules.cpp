/*
 * Pure helpers behind the backup tab: the automatic rule combines a photo-count test and a
 * day-count test as the chosen item asks. Times convert to and from fractional days counted from
 * DayZero in local time, and folder texts are normalised for the copy and the folder chooser.
 */
#include "BackupRules.h"

#include "CommonRoutines.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace telvaris {

namespace {
// Day 0 of the settings file's day count; every conversion here counts from it.
const QDate DayZero(1899, 12, 30);

bool endsWithSeparator(const QString& text)
{
#ifdef Q_OS_WIN
    return text.endsWith(u'/') || text.endsWith(u'\\');
#else
    return text.endsWith(u'/');
#endif
}
} // namespace

bool photosRuleHolds(int photosStoredSinceBackup, int threshold)
{
    return photosStoredSinceBackup > threshold;
}

bool daysRuleHolds(double lastBackupTime, int days, const QDate& today)
{
    // A value the settings file should never hold reads as never backed up.
    if (!std::isfinite(lastBackupTime))
        return true;
    // Compares with today's midnight as a whole day number: a backup stored as 45000.75 with 14
    // days gives 45014.75, not below 45014 but below 45015. A stored 0 is below any recent day.
    return lastBackupTime + days < double(DayZero.daysTo(today));
}

bool automaticBackupDue(const AutomaticBackupState& state, const QDate& today)
{
    const auto photos = [&] {
        return photosRuleHolds(state.photosStoredSinceBackup, FirstNumberIn(state.photosThresholdText));
    };
    const auto days = [&] { return daysRuleHolds(state.lastBackupTime, FirstNumberIn(state.daysThresholdText), today); };
    // An int outside the enum matches no case and falls through to false; AfterEither tests the
    // days rule only when the photo rule fails.
    switch (AutomaticBackupChoice(state.choice)) {
    case AutomaticBackupChoice::AfterPhotos:
        return photos();
    case AutomaticBackupChoice::AfterDays:
        return days();
    case AutomaticBackupChoice::AfterEither:
        return photos() || days();
    case AutomaticBackupChoice::None:
        break;
    }
    return false;
}

ThresholdBoxes thresholdBoxesFor(int choice)
{
    const auto item = AutomaticBackupChoice(choice);
    return {item == AutomaticBackupChoice::AfterPhotos || item == AutomaticBackupChoice::AfterEither,
            item == AutomaticBackupChoice::AfterDays || item == AutomaticBackupChoice::AfterEither};
}

double daysSince1899(const QDateTime& when)
{
    const QDateTime local = when.toLocalTime();
    // The time of day becomes the fraction: 18:00 adds 64800000 / 86400000 = 0.75.
    return double(DayZero.daysTo(local.date())) + double(local.time().msecsSinceStartOfDay()) / 86400000.0;
}

QDateTime dateTimeFromDays(double days)
{
    // floor keeps the fraction in [0, 1) for negative days too: -0.25 gives day -1 at 18:00.
    const double whole = std::floor(days);
    const qint64 milliseconds = std::llround((days - whole) * 86400000.0);
    return QDateTime(DayZero.addDays(qint64(whole)), QTime(0, 0)).addMSecs(milliseconds);
}

QString backupFolderFromText(const QString& folderText, const QString& homeFolder)
{
    QString folder = folderText;
    // A lone separator such as "/" is kept so it still names the root.
    if (endsWithSeparator(folder) && folder.size() > 1)
        folder.chop(1);
    if (folder.isEmpty())
        return {};
    // An absolute text comes back unchanged; "backups" with home /home/u gives /home/u/backups.
    return QDir(homeFolder).absoluteFilePath(folder);
}

bool isSameFolder(const QString& first, const QString& second)
{
    const QString a = QDir::cleanPath(QDir(first).absolutePath());
    const QString b = QDir::cleanPath(QDir(second).absolutePath());
    if (a.compare(b, Qt::CaseInsensitive) == 0)
        return true;
    // Canonical paths are empty for missing folders, so this test only matches existing folders
    // reached by different paths.
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

BackupFolderDialog backupFolderDialogFor(const QString& folderText)
{
    QString text = folderText;
    // "/data/b" gives text "/data/b/", initial folder "/data/b" and proposed file "/data/b/files";
    // an empty text proposes just "files".
    if (!text.isEmpty() && !endsWithSeparator(text))
        text += QDir::separator();
    QString folder = text;
    if (folder.size() > 1 && endsWithSeparator(folder))
        folder.chop(1);
    return {folder, text + QStringLiteral("files")};
}

QString backupFolderText(const QString& chosenFolder)
{
    // cleanPath drops trailing separators before exactly one is added: "/data/b//" gives
    // "/data/b/".
    QString text = QDir::toNativeSeparators(QDir::cleanPath(chosenFolder));
    if (!text.endsWith(QDir::separator()))
        text += QDir::separator();
    return text;
}

} // namespace telvaris
