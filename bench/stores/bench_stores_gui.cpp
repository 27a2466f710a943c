// The Sent Items window over a million records: the longest the event loop is held
// while it loads, the resident memory, and Clear Selected of half plus the rewrite
// at Close. Run with QT_QPA_PLATFORM=offscreen.
#include "gui_bench.h"
#include "million_store.h"

#include "gui/stores/sent_items_dlg.h"
#include "gui/stores/sent_items_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRecords = 1'000'000;

void BM_ViewerLoadMillion(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SentItem.zenq"));
    // The file is written once, outside the loop, and the timing starts with the window.
    WriteMillionStore(path, kRecords);
    for (auto _ : state) {
        const double before = ResidentMb();
        CGap_Probe probe;
        // The probe starts before the dialog is built, so gaps during construction and show count
        // too.
        probe.Start();
        CSent_Items dialog(nullptr, {path, {}, {}, {}});
        dialog.show();
        QSignalSpy loaded(&dialog, &CSent_Items::loaded);
        // wait runs the event loop for up to 60 s until loaded is emitted; a timeout or a row
        // count other than kRecords skips the run.
        if (!loaded.wait(60000) || dialog.Model().rowCount() != kRecords)
            state.SkipWithError("not loaded");
        state.counters["loaded_at_ms"] = double(probe.clock.elapsed());
        // One more event pass before Stop, so the probe's worst gap also covers events still
        // queued when loaded arrived.
        QApplication::processEvents();
        state.counters["max_event_loop_gap_ms"] = double(probe.Stop());
        state.counters["max_gap_ended_at_ms"] = double(probe.worstEnd);
        state.counters["viewer_RSS_MB"] = ResidentMb() - before;
    }
}
BENCHMARK(BM_ViewerLoadMillion)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ViewerClearSelectedHalfAndClose(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SentItem.zenq"));
    WriteMillionStore(path, kRecords);
    for (auto _ : state) {
        // Opening, loading and selecting are untimed; only Clear Selected and the close are
        // measured.
        state.PauseTiming();
        CSent_Items dialog(nullptr, {path, {}, {}, {}});
        dialog.show();
        QSignalSpy loaded(&dialog, &CSent_Items::loaded);
        loaded.wait(60000);
        const auto &model = dialog.Model();
        // Selects rows 0 to kRecords / 2 − 1 (0 to 499,999) over columns 0 to 3. ClearAndSelect
        // replaces any earlier selection.
        dialog.List()->selectionModel()->select(
            QItemSelection(model.index(0, 0), model.index(kRecords / 2 - 1, 3)),
            QItemSelectionModel::ClearAndSelect);
        state.ResumeTiming();
        dialog.ClearSelected();
        dialog.reject(); // the rewrite
        // model still refers to the live dialog's model, which should then hold the other 500,000
        // rows.
        if (model.rowCount() != kRecords / 2)
            state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_ViewerClearSelectedHalfAndClose)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return RunWindowBenchmarks(argc, argv);
}
