// An import killed at any moment (inside a save of several tables, between a store file
// and its row, inside SQLite's own commit) leaves a catalogue that opens sound: every
// placement has its photo, every photo its store file, no store file is left without its
// photo, and importing the same folder again gives exactly one photo and one placement
// per source file.

#include "Catalogue.h"
#include "Importer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

using namespace telvaris;

namespace {

constexpr int SourceFiles = 12;

struct KillPoint {
    QString label;
    QStringList wrapper; // a program the child runs under, with its arguments
    QStringList arguments;
};

class CatalogueCrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < SourceFiles; ++i) {
            const QString folder = source() + (i % 2 ? QStringLiteral("/odd") : QStringLiteral("/even"));
            ASSERT_TRUE(QDir().mkpath(folder));
            QImage image(40 + i, 30, QImage::Format_RGB32);
            image.fill(QColor(20 * i, 100, 200 - 10 * i));
            ASSERT_TRUE(image.save(folder + QStringLiteral("/p%1.png").arg(i), "PNG"));
        }
    }

    QString source() const { return m_temp.filePath(QStringLiteral("Photos")); }
    QString data() const { return m_temp.filePath(QStringLiteral("PhotosTelvarisDatabase")); }

    void freshData()
    {
        QDir(data()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(data() + QStringLiteral("/images")));
    }

    // Runs the child; true when it got to its end.
    bool runChild(const KillPoint& point, QByteArray* output = nullptr)
    {
        QStringList arguments = point.wrapper;
        arguments << QStringLiteral(CATALOGUE_CRASH_CHILD) << data() << source() << point.arguments;
        QProcess child;
        child.start(arguments.takeFirst(), arguments);
        EXPECT_TRUE(child.waitForFinished(60000)) << point.label.toStdString();
        const QByteArray out = child.readAllStandardOutput();
        if (output)
            *output = out;
        return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && out.contains("done");
    }

    // Opens what a kill left and counts everything that is not sound, before and after a
    // final import of the same folders.
    qint64 inspect(const QString& label, qint64* mendedStoreFiles)
    {
        SCOPED_TRACE(label.toStdString());
        qint64 faults = 0;
        auto fault = [&](bool bad, const char* what) {
            if (bad) {
                ++faults;
                ADD_FAILURE() << what;
            }
        };
        {
            Catalogue catalogue(data());
            const Status opened = catalogue.OpenMainTables();
            if (!opened) {
                ADD_FAILURE() << "the catalogue does not open: " << opened.message().toStdString();
                return faults + 1;
            }
            catalogue.RefreshSearchData();
            // Saves of several tables are atomic, so no placement can lose its photo, and
            // no row is saved before its store file.
            fault(catalogue.openCheck().placementsWithoutPhoto != 0, "placements without photo were found");
            fault(catalogue.openCheck().photosWithoutStoreFile != 0, "photos without store file were found");
            *mendedStoreFiles += catalogue.openCheck().storeFilesWithoutPhoto;
            faults += unsound(catalogue);

            {
                Importer importer(catalogue, m_temp.filePath(QStringLiteral("EMAILATTACHMENTS")));
                importer.ImportFolder(true, source(), QStringLiteral("*.*"));
            }
            faults += unsound(catalogue);
            faults += notOnePerSource(catalogue);
            fault(!catalogue.CloseTables(), "the catalogue does not close");
        }
        Catalogue reopened(data());
        fault(!reopened.OpenMainTables(), "the catalogue does not open after the final import");
        fault(reopened.openCheck().placementsWithoutPhoto + reopened.openCheck().photosWithoutStoreFile
                      + reopened.openCheck().storeFilesWithoutPhoto
                  != 0,
              "the final import left something to mend");
        faults += unsound(reopened) + notOnePerSource(reopened);
        return faults;
    }

    qint64 unsound(Catalogue& catalogue)
    {
        qint64 faults = 0;
        for (const auto& entry : catalogue.placements().rows())
            if (!catalogue.photos().find(entry.row.OrderPhotos)) {
                ++faults;
                ADD_FAILURE() << "placement " << entry.key << " names the missing photo " << entry.row.OrderPhotos;
            }
        faults += photosWithoutPlacement(catalogue);
        QSet<QString> owned;
        for (const auto& entry : catalogue.photos().rows()) {
            owned.insert(entry.row.UID);
            if (!QFile::exists(catalogue.pictureStore() + u'/' + entry.row.UID)) {
                ++faults;
                ADD_FAILURE() << "photo " << entry.key << " has no store file";
            }
        }
        for (const QString& file : QDir(catalogue.pictureStore()).entryList(QDir::Files))
            if (!owned.contains(file)) {
                ++faults;
                ADD_FAILURE() << "store file " << file.toStdString() << " has no photo";
            }
        return faults;
    }

    // A photo no placement shows cannot be found, and its source counts as imported.
    qint64 photosWithoutPlacement(Catalogue& catalogue)
    {
        QSet<qint32> placed;
        for (const auto& entry : catalogue.placements().rows())
            placed.insert(entry.row.OrderPhotos);
        qint64 faults = 0;
        for (const auto& entry : catalogue.photos().rows())
            if (!placed.contains(entry.row.Ordem)) {
                ++faults;
                ADD_FAILURE() << "photo " << entry.key << " has no placement";
            }
        return faults;
    }

    qint64 notOnePerSource(Catalogue& catalogue)
    {
        qint64 faults = 0;
        QMap<QString, int> photosPerSource;
        for (const auto& entry : catalogue.photos().rows())
            ++photosPerSource[entry.row.NameOriginal];
        QMap<QString, int> placementsPerSource;
        for (const auto& entry : catalogue.placements().rows())
            ++placementsPerSource[entry.row.Group + u'/' + entry.row.Name];
        for (const QMap<QString, int>* perSource : {&photosPerSource, &placementsPerSource}) {
            if (perSource->size() != SourceFiles) {
                ++faults;
                ADD_FAILURE() << perSource->size() << " sources instead of " << SourceFiles;
            }
            for (auto it = perSource->cbegin(); it != perSource->cend(); ++it)
                if (it.value() != 1) {
                    ++faults;
                    ADD_FAILURE() << it.key().toStdString() << " has " << it.value() << " rows";
                }
        }
        return faults;
    }

    QTemporaryDir m_temp;
};

// The photo that brings the periodic save is in it with its placement: a kill just after
// that save leaves every photo it wrote placed.
TEST_F(CatalogueCrashTest, KilledJustAfterThePeriodicSaveEveryPhotoHasItsPlacement)
{
    freshData();
    QByteArray trace;
    ASSERT_TRUE(runChild({QStringLiteral("trace"), {}, {QStringLiteral("trace")}}, &trace));
    // The commits of the first save, the one at the 500th photo.
    QStringList commits;
    for (const QByteArray& line : trace.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 3 || fields[2] != "committed")
            continue;
        commits << QString::fromLatin1(fields[0]);
        if (fields[1] == "placements")
            break;
    }
    ASSERT_FALSE(commits.isEmpty());

    for (const QString& commit : commits) {
        SCOPED_TRACE(commit.toStdString());
        freshData();
        ASSERT_FALSE(runChild({QStringLiteral("after commit ") + commit, {}, {QStringLiteral("save"), commit}}));
        Catalogue catalogue(data());
        ASSERT_TRUE(catalogue.OpenMainTables());
        EXPECT_EQ(catalogue.photos().count(), 3) << "the kill came right after the periodic save";
        EXPECT_EQ(photosWithoutPlacement(catalogue), 0);
    }
}

TEST_F(CatalogueCrashTest, KilledAnywhereTheCatalogueOpensSoundAndImportsOnce)
{
    // A run to the end, printing every point of its saves.
    freshData();
    QByteArray trace;
    ASSERT_TRUE(runChild({QStringLiteral("trace"), {}, {QStringLiteral("trace")}}, &trace));

    std::vector<KillPoint> points;
    // Every moment between two tables' writes and around each commit, and the first row of
    // each table in each save; the other rows are like the first.
    QSet<QString> firstRowSeen;
    int save = 0;
    for (const QByteArray& line : trace.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 3)
            continue;
        const QString table = QString::fromLatin1(fields[1]);
        const QString point = QString::fromLatin1(fields[2]);
        const QString where = QStringLiteral("save %1, %2 %3").arg(save).arg(table, point);
        const bool firstRow = point == QLatin1String("row") && !firstRowSeen.contains(QString::number(save) + table);
        if (point == QLatin1String("row") && !firstRow)
            continue;
        firstRowSeen.insert(QString::number(save) + table);
        points.push_back({QStringLiteral("at %1 (save point %2)").arg(where, QString::fromLatin1(fields[0])), {},
                          {QStringLiteral("save"), QString::fromLatin1(fields[0])}});
        if (point == QLatin1String("committed") && table == QLatin1String("placements"))
            ++save;
    }
    const size_t savePoints = points.size();
    ASSERT_GE(save, 3) << "the periodic save, the end of the import and the close";

    // Between a photo's store file and its row, before and after the periodic save.
    for (const int post : {1, 3, 4, SourceFiles})
        points.push_back({QStringLiteral("when photo %1 is posted").arg(post), {},
                          {QStringLiteral("post"), QString::number(post)}});
    const size_t postPoints = points.size() - savePoints;

    // Inside SQLite's commit of several files: at each sync and each removal of a journal,
    // super-journal or store file by the thread that saves.
    size_t syscallPoints = 0;
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    const QString log = m_temp.filePath(QStringLiteral("syscalls.log"));
    const QString traced = QStringLiteral("fsync,fdatasync,unlink");
    freshData();
    // Where tracing is not allowed, these points are left out and the summary says so.
    const bool traceable = !strace.isEmpty()
                           && runChild({QStringLiteral("syscall trace"),
                                        {strace, QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), log,
                                         QStringLiteral("-e"), QStringLiteral("trace=") + traced},
                                        {QStringLiteral("none")}});
    if (traceable) {
        QFile logFile(log);
        ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
        QMap<QByteArray, QMap<QByteArray, int>> callsPerThread;
        for (const QByteArray& line : logFile.readAll().split('\n')) {
            const qsizetype space = line.indexOf(' ');
            const qsizetype paren = line.indexOf('(');
            if (space > 0 && paren > space)
                ++callsPerThread[line.left(space)][line.mid(space + 1, paren - space - 1).trimmed()];
        }
        // The saving thread is the one that makes the most of these calls.
        QMap<QByteArray, int> calls;
        int most = 0;
        for (auto it = callsPerThread.cbegin(); it != callsPerThread.cend(); ++it) {
            int total = 0;
            for (const int count : it.value())
                total += count;
            if (total > most) {
                most = total;
                calls = it.value();
            }
        }
        for (auto it = calls.cbegin(); it != calls.cend(); ++it) {
            const int count = it.value();
            // At most 12 kills per call, spread over all of its occurrences.
            const int step = std::max(1, count / 12);
            for (int when = 1; when <= count; when += step) {
                const QString name = QString::fromLatin1(it.key());
                points.push_back({QStringLiteral("at %1 number %2 of %3").arg(name).arg(when).arg(count),
                                  {strace, QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                                   QStringLiteral("/dev/null"), QStringLiteral("-e"), QStringLiteral("trace=") + traced,
                                   QStringLiteral("-e"),
                                   QStringLiteral("inject=%1:signal=KILL:when=%2").arg(name).arg(when)},
                                  {QStringLiteral("none")}});
                ++syscallPoints;
            }
        }
    }

    qint64 kills = 0;
    qint64 mendedStoreFiles = 0;
    qint64 inconsistencies = 0;
    for (const KillPoint& point : points) {
        freshData();
        if (runChild(point)) {
            ADD_FAILURE() << "not killed " << point.label.toStdString();
            continue;
        }
        ++kills;
        inconsistencies += inspect(point.label, &mendedStoreFiles);
    }
    std::printf("[ crash    ] %lld kills at %zu points (%zu in the saves, %zu between a store file and its row,"
                " %zu at system calls%s); store files without photo removed at open: %lld;"
                " inconsistencies found: %lld\n",
                static_cast<long long>(kills), points.size(), savePoints, postPoints, syscallPoints,
                traceable ? "" : ", strace missing or not allowed", static_cast<long long>(mendedStoreFiles),
                static_cast<long long>(inconsistencies));
    EXPECT_EQ(inconsistencies, 0);
    EXPECT_GT(mendedStoreFiles, 0) << "some kills leave store files of unsaved photos";
}

} // namespace
