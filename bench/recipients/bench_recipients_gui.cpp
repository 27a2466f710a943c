// The main window with a million rows: how long the event loop is held while the
// list workers run (Clear Selected of half the rows, Apply to all, Update Selected),
// and the resident memory with the rows shown. Run with QT_QPA_PLATFORM=offscreen.
#include "gui/app/control_ids.h"
#include "gui/app/main_window.h"
#include "bench_common.h"
#include "gui_bench.h"
#include "gui/recipients/apply_message_dlg.h"
#include "gui/recipients/recipient_table_model.h"
#include "gui/recipients/update_selected_dlg.h"
#include "gui/widgets/dialog_runner.h"
#include "gui/widgets/limited_text_edit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// An int rather than a qsizetype, since the model's index() and RowCount() here work in int rows.
constexpr int kRows = 1'000'000;

std::unique_ptr<CZENQ_Bulk_SMSDlg> MillionRowWindow()
{
    // Callers pause timing around this, so building, filling and first showing the window is never
    // counted; the processEvents drains the show and layout events the fill queued.
    auto w = std::make_unique<CZENQ_Bulk_SMSDlg>();
    static_cast<CLimited_Text_Edit *>(w->Control(ctl::kComposer))->SetText(QString(160, QLatin1Char('m')));
    w->FillDemoRows(kRows);
    w->show();
    QApplication::processEvents();
    return w;
}

// Runs one command whose worker ends with listWorkerFinished; reports the worst
// event-loop gap from the click to the end, and the whole time.
void MeasureCommand(benchmark::State &state, CZENQ_Bulk_SMSDlg &w, const std::function<void()> &click)
{
    CGap_Probe probe;
    // The spy exists before the click is queued, so a listWorkerFinished emitted early is still
    // caught.
    QSignalSpy done(&w, &CZENQ_Bulk_SMSDlg::listWorkerFinished);
    QElapsedTimer total;
    // The click itself runs inside the event loop, as a user's click would.
    QTimer::singleShot(0, [&] {
        probe.Start();
        total.start();
        click();
    });
    // Up to 60 s; on timeout the iteration is marked skipped but the counters below are still
    // written.
    if (!done.wait(60000))
        state.SkipWithError("worker did not finish");
    // Runs what the worker's finish queued while the probe still ticks. Stop also counts the
    // stretch since the last tick, so a block at the very end is reported too: ticks at 10 and 15
    // ms, then a 300 ms block, gives 300.
    QApplication::processEvents();
    state.counters["max_event_loop_gap_ms"] = double(probe.Stop());
    state.counters["command_ms"] = double(total.elapsed());
}

void BM_GuiClearSelectedHalf(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto w = MillionRowWindow();
        auto *model = w->Model();
        // Rows 0 to 499,999 over columns 0 and 1, the first half; after the clear 500,000 rows
        // must remain.
        w->ListView()->selectionModel()->select(
            QItemSelection(model->index(0, 0), model->index(kRows / 2 - 1, 1)), QItemSelectionModel::Select);
        state.ResumeTiming();
        MeasureCommand(state, *w, [&] { static_cast<QPushButton *>(w->Control(ctl::kClearSelected))->click(); });
        if (w->Model()->RowCount() != kRows / 2)
            state.SkipWithError("wrong row count");
        // Read while the window and its remaining rows are still alive.
        state.counters["RSS_MB"] = ResidentMb();
    }
}
BENCHMARK(BM_GuiClearSelectedHalf)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_GuiApplyToAll(benchmark::State &state)
{
    // Replaces the dialog's modal run: the Apply dialog is accepted at once and its result
    // returned, so no benchmark waits on a person.
    CDialog_Runner::SetRunner([](QDialog &d) {
        QSignalSpy finished(&d, &QDialog::finished);
        static_cast<CApply_Message_Dlg &>(d).accept();
        finished.wait(60000);
        return d.result();
    });
    for (auto _ : state) {
        state.PauseTiming();
        auto w = MillionRowWindow();
        // A message unlike the rows' 'm' text, so the check on the last row shows whether Apply
        // wrote it.
        static_cast<CLimited_Text_Edit *>(w->Control(ctl::kComposer))->SetText(QString(160, QLatin1Char('n')));
        state.ResumeTiming();
        MeasureCommand(state, *w, [&] { static_cast<QPushButton *>(w->Control(ctl::kApplyMessage))->click(); });
        if (w->Model()->List().Message(kRows - 1) != QString(160, QLatin1Char('n')))
            state.SkipWithError("rows not written");
    }
    // Cleared so the hook does not outlive this benchmark.
    CDialog_Runner::SetRunner({});
}
BENCHMARK(BM_GuiApplyToAll)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_GuiUpdateSelectedHalf(benchmark::State &state)
{
    CDialog_Runner::SetRunner([](QDialog &d) {
        auto &dialog = static_cast<CUpdate_Selected_Dlg &>(d);
        // The dialog may still be filling from the selection; editing before filled is emitted
        // would race it.
        if (dialog.IsFilling()) {
            QSignalSpy filled(&dialog, &CUpdate_Selected_Dlg::filled);
            filled.wait(60000);
        }
        dialog.MessageEdit()->SetText(QStringLiteral("updated"));
        QSignalSpy finished(&d, &QDialog::finished);
        dialog.accept();
        finished.wait(60000);
        return d.result();
    });
    for (auto _ : state) {
        state.PauseTiming();
        auto w = MillionRowWindow();
        auto *model = w->Model();
        w->ListView()->selectionModel()->select(
            QItemSelection(model->index(kRows / 2, 0), model->index(kRows - 1, 1)), QItemSelectionModel::Select);
        state.ResumeTiming();
        MeasureCommand(state, *w, [&] { static_cast<QPushButton *>(w->Control(ctl::kUpdateSelected))->click(); });
        if (w->Model()->List().Message(kRows - 1) != QStringLiteral("updated"))
            state.SkipWithError("rows not written");
    }
    CDialog_Runner::SetRunner({});
}
BENCHMARK(BM_GuiUpdateSelectedHalf)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Resident memory of the whole program with a million rows shown, all sharing one
// 160-character message.
void BM_GuiMemoryMillionRows(benchmark::State &state)
{
    for (auto _ : state) {
        // On the stack, so each iteration's window and rows are freed before the next.
        CZENQ_Bulk_SMSDlg w;
        w.show();
        QApplication::processEvents();
        // Baseline with the window shown and empty, taken before the rows exist.
        const double empty = ResidentMb();
        static_cast<CLimited_Text_Edit *>(w.Control(ctl::kComposer))->SetText(QString(160, QLatin1Char('m')));
        w.FillDemoRows(kRows);
        QApplication::processEvents();
        const double full = ResidentMb();
        state.counters["window_empty_RSS_MB"] = empty;
        state.counters["window_1M_rows_RSS_MB"] = full;
    }
}
BENCHMARK(BM_GuiMemoryMillionRows)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Sets up the QApplication and message hook before any benchmark runs.
    return RunWindowBenchmarks(argc, argv);
}
