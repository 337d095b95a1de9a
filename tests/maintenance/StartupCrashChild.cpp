// Helper of StartupRecoveryTest: the start of the program as far as the catalogue, killed
// with SIGKILL at a chosen point.
//
//   startup_crash_child HOME COPIES CHANGE
//
// COPIES > 0: dies after that many files were copied by a recovery. CHANGE 1: once the
// catalogue is open, posts a photo "/photos/during-start.jpg", saves and dies. Otherwise
// the start completes: the photos' names are printed, one a line, and the marker goes.

#include "Catalogue.h"
#include "HomeSession.h"
#include "ProgressDisplay.h"
#include "StartupRecovery.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>

using namespace telvaris;

namespace {
class DyingProgress : public ProgressDisplay {
public:
    explicit DyingProgress(int copies) : m_copies(copies) {}
    void show(const QString&, std::function<int()>, bool) override {}
    void refresh() override
    {
        if (++m_copied == m_copies)
            std::raise(SIGKILL);
    }
    void close() override {}
    bool cancelRequested() const override { return false; }

private:
    int m_copies;
    int m_copied = 0;
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 4)
        return 2;
    const HomeFolder home(QString::fromLocal8Bit(argv[1]));
    DyingProgress progress(std::atoi(argv[2]));
    const bool change = std::atoi(argv[3]) == 1;

    HomeSession::Failure failure = HomeSession::Failure::None;
    QString message;
    auto session = HomeSession::open(home, &failure, &message);
    if (!session)
        return 3;
    RecoverInterruptedStart(home, &progress);

    Catalogue catalogue(home.dataFolder());
    if (!catalogue.OpenMainTables())
        return 4;
    if (change) {
        PhotoRow photo;
        photo.NameOriginal = QStringLiteral("/photos/during-start.jpg");
        const auto number = catalogue.photos().append(photo);
        if (!number || !catalogue.placements().append({0, QStringLiteral("during-start.jpg"), QStringLiteral("/photos"),
                                                       qint32(*number)}))
            return 5;
        catalogue.SaveAndReopenPhotos();
        catalogue.SaveAndReopenPlacements();
        std::raise(SIGKILL);
    }
    for (const auto& entry : catalogue.photos().rows())
        std::printf("%s\n", entry.row.NameOriginal.toUtf8().constData());
    if (!catalogue.CloseTables())
        return 6;
    RemoveStartingUpMarker(home);
    return 0;
}
