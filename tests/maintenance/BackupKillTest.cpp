// Backups, restores and recoveries killed at every step of their copies: afterwards the
// catalogue opens sound, and a restore of each set left behind either completes with one
// whole set or is refused with its reason.

#include "BackupRun.h"
#include "CliRunner.h"
#include "MaintenanceTestSupport.h"
#include "SmallDisk.h"
#include "StartupRecovery.h"

#include <QDirIterator>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

using namespace telvaris;
using namespace telvaris::testing;

namespace {

void copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(file, target);
    }
}

// What is wrong with the catalogue in `data` as its files hold it, read without any
// mending: a placement without its photo, a photo without its picture, a copy's leftover.
QStringList faultsIn(const QString& data)
{
    QStringList faults;
    for (const QString& folder : {data, data + QStringLiteral("/images")})
        for (const QString& name :
             QDir(folder).entryList({QStringLiteral(".*.part"), QStringLiteral(".tvpm-switch")}, QDir::Files | QDir::Hidden))
            faults.append(QStringLiteral("leftover ") + name);
    for (const char* table : {"photos.txt", "namesGroups.txt"})
        if (!QFileInfo::exists(data + u'/' + QLatin1String(table)))
            return faults << QStringLiteral("no ") + QLatin1String(table);
    Table<PhotoRow> photos(photosLayout(), data);
    Table<PlacementRow> placements(placementsLayout(), data);
    if (!photos.open() || !placements.open())
        return faults << QStringLiteral("the tables cannot be opened");
    std::set<qint32> numbers;
    for (const auto& entry : photos.rows()) {
        numbers.insert(entry.row.Ordem);
        if (!entry.row.Thumbnail.isEmpty() && !QFileInfo::exists(data + QStringLiteral("/images/") + entry.row.UID))
            faults.append(QStringLiteral("no picture for ") + entry.row.NameOriginal);
    }
    for (const auto& entry : placements.rows())
        if (!numbers.count(entry.row.OrderPhotos))
            faults.append(QStringLiteral("no photo for the placement ") + entry.row.Name);
    return faults;
}

// The names of the photos and, after a bar, of the placements: one set has both the same.
QString namesIn(const QString& data)
{
    Table<PhotoRow> photos(photosLayout(), data);
    Table<PlacementRow> placements(placementsLayout(), data);
    if (!photos.open() || !placements.open())
        return {};
    QStringList names;
    for (const auto& entry : photos.rows())
        names.append(entry.row.NameOriginal.section(u'/', -1));
    names.append(QStringLiteral("|"));
    for (const auto& entry : placements.rows())
        names.append(entry.row.Name);
    return names.join(u' ');
}

class BackupKillTest : public ::testing::Test {
protected:
    // Photos a and b backed up into the folder and the program's own backup folder, then
    // c and d added: every set is either the older or the newer catalogue.
    void SetUp() override
    {
        h.addPhoto(QStringLiteral("a.jpg"));
        h.addPhoto(QStringLiteral("b.jpg"));
        SilentMaintenanceView view;
        BackupRun run(*h.catalogue, h.home, view);
        ASSERT_EQ(run.BitBtnBackupClick(MaintenanceSender::BitBtnBackup, usb()).kind, MaintenanceOutcome::Kind::Completed);
        h.addPhoto(QStringLiteral("c.jpg"));
        h.addPhoto(QStringLiteral("d.jpg"));
        ASSERT_TRUE(h.catalogue->CloseTables());
        h.catalogue.reset();
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("nothing-to-import"))));
        copyTree(h.home.path(), path(QStringLiteral("saved/home")));
        copyTree(usb(), path(QStringLiteral("saved/usb")));
    }

    QString path(const QString& relative) const { return base + u'/' + relative; }
    QString usb() const { return path(QStringLiteral("usb")); }
    QString data() const { return h.home.dataFolder(); }

    void putBack()
    {
        QDir(h.home.path()).removeRecursively();
        QDir(usb()).removeRecursively();
        copyTree(path(QStringLiteral("saved/home")), h.home.path());
        copyTree(path(QStringLiteral("saved/usb")), usb());
    }

    struct Child {
        bool killed = false;
        int exitCode = -1;
        int steps = 0;
        QString err;
    };
    Child runChild(int dieAt, const QStringList& arguments)
    {
        QProcess child;
        child.start(QStringLiteral(COPY_CRASH_CHILD),
                    QStringList{QString::number(dieAt), QStringLiteral("--home"), h.home.path()} + arguments);
        EXPECT_TRUE(child.waitForFinished(60000));
        Child result;
        result.killed = child.exitStatus() == QProcess::CrashExit;
        result.exitCode = child.exitCode();
        result.err = QString::fromUtf8(child.readAllStandardError());
        const qsizetype at = result.err.lastIndexOf(QStringLiteral("steps "));
        if (at >= 0)
            result.steps = result.err.mid(at + 6).trimmed().toInt();
        return result;
    }

    Outcome tpm(const QStringList& arguments) { return cli(QStringList{QStringLiteral("--home"), h.home.path()} + arguments); }

    QTemporaryDir scratch;
    // A memory disk where the machine allows one: the copies sync every file they write,
    // which a real disk shared with other work makes slow.
    SmallDisk memory{scratch.filePath(QStringLiteral("memory")), qint64(256) << 20};
    QString base = memory.mounted() ? memory.path() : scratch.path();
    HomeWithCatalogue h{base + QStringLiteral("/home")};
};

TEST_F(BackupKillTest, KilledAtEveryStepTheCatalogueStaysSoundAndRestoresTakeWholeSets)
{
    const QString older = QStringLiteral("a.jpg b.jpg | a.jpg b.jpg");
    const QString newer = QStringLiteral("a.jpg b.jpg c.jpg d.jpg | a.jpg b.jpg c.jpg d.jpg");
    struct Operation {
        const char* what;
        QStringList arguments;
        bool interruptedStart; // the marker of an interrupted start, and a damaged table, are there first
        QStringList setsLeft;  // the folders whose set a restore then takes
    };
    const Operation operations[] = {
        {"backup", {QStringLiteral("backup"), usb()}, false, {usb(), h.home.backupFolder()}},
        {"restore", {QStringLiteral("restore"), usb()}, false, {usb()}},
        {"recovery before a command that changes the catalogue",
         {QStringLiteral("import"), path(QStringLiteral("nothing-to-import"))}, true, {usb()}},
    };

    int kills = 0;
    int points = 0;
    int refusals = 0;
    QStringList inconsistencies;
    const auto expectSound = [&](const QString& when, const QStringList& sets) {
        for (const QString& fault : faultsIn(data()))
            inconsistencies.append(when + QStringLiteral(": ") + fault);
        if (const QString names = namesIn(data()); !sets.contains(names))
            inconsistencies.append(when + QStringLiteral(": the catalogue holds ") + names);
    };
    // An interrupted start restores only a catalogue that fails its check: here a damaged
    // table that the checks of this test do not read.
    const auto interruptStart = [&] {
        CreateStartingUpMarker(h.home);
        writeFile(data() + QStringLiteral("/people.txt"), "not a table");
    };
    for (const Operation& operation : operations) {
        putBack();
        if (operation.interruptedStart)
            interruptStart();
        const Child whole = runChild(0, operation.arguments);
        ASSERT_EQ(whole.exitCode, 0) << operation.what << ": " << whole.err.toStdString();
        ASSERT_GT(whole.steps, 4) << operation.what;

        for (int step = 1; step <= whole.steps; ++step) {
            const QString when = QStringLiteral("%1 killed at step %2").arg(QLatin1String(operation.what)).arg(step);
            putBack();
            if (operation.interruptedStart)
                interruptStart();
            const Child child = runChild(step, operation.arguments);
            ++points;
            if (!child.killed) {
                inconsistencies.append(when + QStringLiteral(": not killed"));
                continue;
            }
            ++kills;
            // The next command, even one that only reads, finds the catalogue sound.
            if (const Outcome next = tpm({QStringLiteral("photos")}); next.exitCode != 0)
                inconsistencies.append(when + QStringLiteral(": photos failed: ") + next.err);
            expectSound(when, {older, newer});
            for (const QString& folder : {h.home.backupFolder(), h.home.backupFolder() + QStringLiteral("/images")})
                for (const QString& name : QDir(folder).entryList({QStringLiteral(".*.part"), QStringLiteral(".tvpm-switch")},
                                                                  QDir::Files | QDir::Hidden))
                    inconsistencies.append(when + QStringLiteral(": leftover in the program's backup: ") + name);

            for (const QString& set : operation.setsLeft) {
                const Outcome restored = tpm({QStringLiteral("restore"), set});
                const QString restoring = when + QStringLiteral(", then restored from ") + set;
                if (restored.exitCode == 0 && restored.out.trimmed() == QStringLiteral("Restore completed"))
                    expectSound(restoring, {older, newer});
                else if (restored.err.startsWith(QStringLiteral("Restore not completed: the catalogue was left as it was.\n")))
                    ++refusals;
                else
                    inconsistencies.append(restoring + QStringLiteral(": ") + restored.err);
            }
        }
    }
    std::printf("Backup kill test: %d kills at %d points, %d inconsistencies, %d restores refused\n", kills, points,
                int(inconsistencies.size()), refusals);
    EXPECT_GT(kills, 40);
    EXPECT_TRUE(inconsistencies.isEmpty()) << inconsistencies.join(u'\n').toStdString();
    // A set switches whole or not at all, so a killed backup never costs the one before it.
    EXPECT_EQ(refusals, 0);
}

} // namespace
