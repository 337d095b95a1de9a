// Search benchmarks over a synthetic catalogue of a million placements: the search with
// no, one and several criteria, the row filter, loading the snapshot and deleting rows.

#include "Search.h"
#include "SearchIndex.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace telvaris;

namespace {

// With 1 000 000 placements over 250 000 photos, each photo ends up with exactly four placements.
constexpr qint32 kPhotos = 250000;
constexpr qint32 kPlacements = 1000000;

// Rows held only in memory; nothing is written to disk.
struct Catalogue {
    std::vector<PhotoRow> photos;
    std::vector<PlacementRow> placements;
};

const Catalogue& catalogue()
{
    // A function-local static, so the rows are built once on first use and shared by every
    // benchmark. BM_LoadSnapshot first calls this before its timed loop, so the build is not
    // timed.
    static const Catalogue built = [] {
        Catalogue c;
        const QStringList extensions = {".jpg", ".JPG", ".png", ".gif", ".bmp"};
        const std::vector<std::pair<int, int>> sizes = {{640, 480}, {1024, 768}, {800, 600}, {480, 640},
                                                        {2048, 1536}, {640, 48}, {3000, 2000}};
        const QList<int> depths = {1, 4, 0, 16, 24, 24, 24, 32};
        c.photos.reserve(kPhotos);
        for (qint32 n = 1; n <= kPhotos; ++n) {
            PhotoRow p;
            p.Ordem = n;
            // Five extensions picked by n % 5, so photo 5 gets ".jpg" and photo 6 ".JPG".
            p.Extension = extensions[n % extensions.size()];
            p.Date = QDate(2000, 1, 1).addDays(n % 3000);
            p.Time = QTime(10, 0);
            p.NameOriginal = QStringLiteral("/home/u/Photos/f%1/IMG_%2%3").arg(n % 2000).arg(n).arg(p.Extension);
            // The product stays within qint32: at n = 250 000 it is 1 979 750 000, below 2 147 483
            // 647.
            p.Sizeinbytes = 10000 + (n * 7919) % 3000000;
            // Seven sizes and eight depths cycle with different periods, so a photo's size and
            // depth are not locked together.
            const auto& [w, h] = sizes[size_t(n) % sizes.size()];
            p.Width = w;
            p.Height = h;
            p.ColorDepth = depths[n % depths.size()];
            c.photos.push_back(p);
        }
        std::vector<QString> groups;
        // 2 000 folder groups followed by 200 album groups, 2 200 in all.
        for (int g = 0; g < 2000; ++g)
            groups.push_back(QStringLiteral("/home/u/Photos/f%1").arg(g));
        for (int a = 0; a < 200; ++a)
            groups.push_back(QStringLiteral("ALBUM:\\Album %1").arg(a));
        c.placements.reserve(kPlacements);
        for (qint32 order = 1; order <= kPlacements; ++order) {
            // Order 250 001 wraps back to photo 1, which gives each photo four placements.
            const qint32 photo = (order - 1) % kPhotos + 1;
            // The group index is (order * 31) % 2 200. Since 31 and 2 200 share no factor, every
            // group is used, e.g. order 1 goes to "f31". Names differ by order % 97.
            c.placements.push_back(PlacementRow{order, QStringLiteral("IMG_%1 holiday %2.jpg").arg(photo).arg(order % 97),
                                                groups[size_t(order * 31) % groups.size()], photo});
        }
        return c;
    }();
    return built;
}

// Builds a fresh index the same way BM_LoadSnapshot does: value lists from the photos first, then
// the placement snapshot.
std::unique_ptr<SearchIndex> loadedIndex()
{
    auto index = std::make_unique<SearchIndex>();
    index->BuildValueListsFrom(catalogue().photos);
    index->LoadPlacementSnapshotFrom(catalogue().placements);
    return index;
}

SearchIndex& sharedIndex()
{
    // Built once on first use and shared by every search benchmark. Each caller constructs its
    // Search before the timed loop, so this build is never timed.
    static std::unique_ptr<SearchIndex> index = loadedIndex();
    return *index;
}

void BM_LoadSnapshot(benchmark::State& state)
{
    const Catalogue& c = catalogue();
    SearchIndex index;
    index.BuildValueListsFrom(c.photos);
    // Only the snapshot load is timed. Iterations are fixed at 3 because each one reloads all 1
    // 000 000 placements.
    for (auto _ : state) {
        index.LoadPlacementSnapshotFrom(c.placements);
        benchmark::DoNotOptimize(index.SnapshotCount());
    }
    state.SetItemsProcessed(state.iterations() * kPlacements);
}
BENCHMARK(BM_LoadSnapshot)->Unit(benchmark::kMillisecond)->Iterations(3);

// Criteria are set before the timed loop, so only RunSearch is measured. The "found" counter
// reports the count from the last run.
void runSearch(benchmark::State& state, const std::function<void(Search&)>& setUp)
{
    Search search(sharedIndex());
    search.setApplyAllCriteria(true);
    setUp(search);
    for (auto _ : state) {
        search.RunSearch();
        benchmark::DoNotOptimize(search.result().count());
    }
    state.counters["found"] = double(search.result().count());
    state.SetItemsProcessed(state.iterations() * kPlacements);
}

void BM_SearchNoCriteria(benchmark::State& state)
{
    runSearch(state, [](Search&) {});
}
BENCHMARK(BM_SearchNoCriteria)->Unit(benchmark::kMillisecond);

void BM_SearchName(benchmark::State& state)
{
    runSearch(state, [](Search& s) { s.setNameText("img_12"); });
}
BENCHMARK(BM_SearchName)->Unit(benchmark::kMillisecond);

void BM_SearchSizes(benchmark::State& state)
{
    runSearch(state, [](Search& s) {
        s.setSelectedWidthHeights({{640, 480}, {1024, 768}});
        s.setSelectedColorDepths({24, 32});
        s.setSelectedByteSizes({10000, 20000, 30000});
    });
}
BENCHMARK(BM_SearchSizes)->Unit(benchmark::kMillisecond);

void BM_SearchSeveral(benchmark::State& state)
{
    runSearch(state, [](Search& s) {
        QStringList folders;
        // Selects half of the 2 000 folder groups.
        for (int g = 0; g < 1000; ++g)
            folders.append(QStringLiteral("/home/u/Photos/f%1").arg(g));
        s.setSelectedFolders(folders);
        s.setSelectedExtensions({".JPG", ".PNG"});
        s.setSelectedColorDepths({24});
        s.setDateMode(DateMode::BetweenDates);
        s.setFirstDate(QDate(2001, 1, 1));
        s.setSecondDate(QDate(2006, 1, 1));
        s.setNameText("HOLIDAY 1");
    });
}
BENCHMARK(BM_SearchSeveral)->Unit(benchmark::kMillisecond);

void BM_SearchLinks(benchmark::State& state)
{
    runSearch(state, [](Search& s) {
        std::vector<PhotoPersonRow> links;
        // Links every third photo to one of the two selected ids, alternating: photo 1 gets 11,
        // photo 4 gets 10, photo 7 gets 11.
        for (qint32 photo = 1; photo <= kPhotos; photo += 3)
            links.push_back({photo, 10 + photo % 2, {}, 10 + photo % 2});
        // The link counts are built in setUp, outside the timed loop.
        s.BuildLinkCounts(links, {10, 11}, MultipleSelectionMode::AtLeastOne);
    });
}
BENCHMARK(BM_SearchLinks)->Unit(benchmark::kMillisecond);

void BM_RowFilter(benchmark::State& state)
{
    Search search(sharedIndex());
    search.setApplyAllCriteria(true);
    search.setSelectedColorDepths({24});
    // The search runs once before the loop, so the loop times only acceptsPlacement for orders 1
    // to 1 000 000. Each accepted row adds 1 to shown.
    search.RunSearch();
    for (auto _ : state) {
        qint64 shown = 0;
        for (qint32 order = 1; order <= kPlacements; ++order)
            shown += search.acceptsPlacement(order);
        benchmark::DoNotOptimize(shown);
    }
    state.SetItemsProcessed(state.iterations() * kPlacements);
}
BENCHMARK(BM_RowFilter)->Unit(benchmark::kMillisecond);

// "Remove all": every found placement deleted in turn, first row first.
void BM_DeleteEveryPlacement(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Timing is paused while a fresh index and a full result are built, so each iteration
        // deletes from a complete catalogue.
        auto index = loadedIndex();
        Search search(*index);
        search.RunSearch();
        state.ResumeTiming();
        for (const PlacementRow& row : catalogue().placements) {
            // Each row is removed from the result before it is removed from the index, in
            // catalogue order.
            search.RemoveFromResult(row.Order);
            index->RemovePlacement(row);
        }
        benchmark::DoNotOptimize(index->SnapshotCount());
        state.PauseTiming();
        // Freeing the index happens with timing paused, so only the deletions are counted. One
        // iteration is enough because each one deletes all 1 000 000 rows.
        index.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPlacements);
}
BENCHMARK(BM_DeleteEveryPlacement)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// Supplies main, which parses the benchmark library's flags and runs each registered benchmark.
BENCHMARK_MAIN();
