// Core recipient-list operations at a million rows, no painting.
#include "bench_common.h"
#include "core/recipients/recipient_list.h"
#include "core/recipients/recipient_rules.h"

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kRows = 1'000'000;

const QString &SharedMessage()
{
    static const QString m = QString(160, QLatin1Char('m'));
    return m;
}

const QString &PastedText()
{
    static const QString text = [] {
        QString t;
        t.reserve(kRows * 13);
        for (qsizetype i = 0; i < kRows; ++i) {
            t += BenchNumber(i);
            t += QLatin1Char(i % 4 == 3 ? '\n' : '\t'); // four cells a line, like a sheet
        }
        return t;
    }();
    return text;
}

CRecipient_List MillionRows()
{
    CRecipient_List list;
    list.Reserve(kRows);
    for (qsizetype i = 0; i < kRows; ++i)
        list.StageRow({BenchNumber(i), SharedMessage()});
    list.CommitStaged();
    return list;
}

// Paste of a million distinct numbers with "Skip Duplicate Numbers" checked.
void BM_PasteMillion(benchmark::State &state)
{
    const QString &text = PastedText();
    CExclusion_Numbers exclusion;
    for (auto _ : state) {
        CRecipient_List list;
        ImportCounters counters;
        const qsizetype n = StagePastedNumbers(list, text, SharedMessage(), {true, true}, exclusion, counters);
        list.CommitStaged();
        if (n != kRows)
            state.SkipWithError("not every number was added");
        state.PauseTiming();
        list = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PasteMillion)->Unit(benchmark::kMillisecond)->Iterations(3);

// A million numbers added one at a time with "Add" (each on top).
void BM_AddMillionOneByOne(benchmark::State &state)
{
    QStringList typed;
    for (qsizetype i = 0; i < kRows; ++i)
        typed << BenchNumber(i);
    CExclusion_Numbers exclusion;
    for (auto _ : state) {
        CRecipient_List list;
        ImportCounters counters;
        QString error;
        for (const QString &raw : typed) {
            QString n = ValidateRecipientNumber(list, raw, error, {true, false}, exclusion, counters);
            list.InsertRow(0, {std::move(n), SharedMessage()});
        }
        benchmark::DoNotOptimize(list.RowCount());
        state.PauseTiming();
        list = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddMillionOneByOne)->Unit(benchmark::kMillisecond)->Iterations(3);

// Clear Selected of every other row, including the worker's copy of the rows.
void BM_ClearSelectedHalf(benchmark::State &state)
{
    const CRecipient_List source = MillionRows();
    CRow_Mask mask(size_t(kRows), 0);
    for (size_t i = 0; i < mask.size(); i += 2)
        mask[i] = 1;
    for (auto _ : state) {
        CRecipient_List next = source; // the worker's copy
        if (next.RemoveRows(mask) != kRows / 2)
            state.SkipWithError("wrong count removed");
        state.PauseTiming();
        next = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ClearSelectedHalf)->Unit(benchmark::kMillisecond)->Iterations(3);

// Apply to all, including the worker's copy of the rows.
void BM_ApplyToAll(benchmark::State &state)
{
    const CRecipient_List source = MillionRows();
    const QString other = QString(160, QLatin1Char('o'));
    for (auto _ : state) {
        CRecipient_List next = source;
        benchmark::DoNotOptimize(next.ApplyMessage(EApply_Mode::AllRows, other));
        state.PauseTiming();
        next = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplyToAll)->Unit(benchmark::kMillisecond)->Iterations(3);

// Resident memory of a million rows sharing one 160-character message.
void BM_MemoryMillionRows(benchmark::State &state)
{
    for (auto _ : state) {
        const double before = ResidentMb();
        CRecipient_List list = MillionRows();
        const double after = ResidentMb();
        state.counters["rows_MB"] = after - before;
        state.counters["process_RSS_MB"] = after;
        benchmark::DoNotOptimize(list.RowCount());
    }
}
BENCHMARK(BM_MemoryMillionRows)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
