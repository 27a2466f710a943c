// The sent-items store at a million records, without a window: load, one append,
// and deleting half the records with the rewrite.
#include "million_store.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRecords = 1'000'000;

// Members are built in declaration order, so the temporary directory exists before the store takes
// a path inside it. The constructor then writes the million records before any benchmark reads
// them.
struct CBench_Store
{
    QTemporaryDir dir;
    CSent_Items_Store store{dir.filePath(QStringLiteral("SentItem.zenq"))};
    CBench_Store() { WriteMillionStore(store.Path(), kRecords); }
};

void BM_LoadMillion(benchmark::State &state)
{
    CBench_Store s;
    for (auto _ : state) {
        // The difference between this reading and the one after Load is the resident memory the
        // loaded records add, because items is still in scope at the second reading.
        const double before = ResidentMb();
        std::vector<CSent_Item> items;
        CText_File_Mark mark;
        if (!s.store.Load(items, mark).ok() || items.size() != size_t(kRecords))
            state.SkipWithError("load failed");
        state.counters["records_RSS_MB"] = ResidentMb() - before;
    }
}
BENCHMARK(BM_LoadMillion)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_AppendToMillion(benchmark::State &state)
{
    CBench_Store s;
    // The message is the same 160-character text the million records carry.
    const CSent_Item item = MakeSentItem(BenchNumber(1), QString(160, QLatin1Char('m')), kStatusSent);
    for (auto _ : state) {
        // All 200 iterations append to the same store, so the appends accumulate.
        if (!s.store.Append(item).ok())
            state.SkipWithError("append failed");
    }
}
BENCHMARK(BM_AppendToMillion)->Unit(benchmark::kMicrosecond)->Iterations(200)->UseRealTime();

void BM_DeleteHalfAndRewrite(benchmark::State &state)
{
    CBench_Store s;
    for (auto _ : state) {
        // Loading is untimed, so only the selection and Rewrite are measured. The mark from Load
        // goes to Rewrite.
        state.PauseTiming();
        std::vector<CSent_Item> items;
        CText_File_Mark mark;
        s.store.Load(items, mark);
        state.ResumeTiming();
        std::vector<CSent_Item> kept;
        kept.reserve(items.size() / 2);
        // Keeping the even indexes of 1,000,000 records (0, 2, …, 999,998) leaves 500,000. The
        // moved-from rest of items is discarded with the vector.
        for (size_t i = 0; i < items.size(); i += 2)
            kept.push_back(std::move(items[i]));
        if (!s.store.Rewrite(kept, mark).ok())
            state.SkipWithError("rewrite failed");
    }
}
BENCHMARK(BM_DeleteHalfAndRewrite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
