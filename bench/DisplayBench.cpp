// What showing the run costs: passes through run control with the real
// window (the real pump and the real lattice view, on Qt's offscreen
// platform) against passes with no window at all, in one run.
//
//   build/bench/display_bench --benchmark_repetitions=5
#include "BenchRatios.h"
#include "LatticeView.h"

#include "RunControl.h"
#include "SpinLattice.h"
#include "Unit1.h"

#include <QApplication>

#include <memory>

namespace {
benchmark::State* PassState;

void NullPump()
{
    if (!PassState->KeepRunning())
        StopRequested = 1;
}

void WindowPump()
{
    PumpForm1();
    if (!PassState->KeepRunning())
        StopRequested = 1;
}

// One Start, its passes timed: the start configuration and its pause come
// before the first KeepRunning and are not.
void RunPasses(benchmark::State& state, const WindowOperations& operations)
{
    ResetSimulationState();
    PassState = &state;
    SetWindowOperations(operations);
    StartSimulation();
    state.SetItemsProcessed(state.iterations() * DefaultSiteCount);
    ResetSimulationState();
}

void BM_PassWithoutWindow(benchmark::State& state)
{
    RunPasses(state, {NullPump, nullptr, nullptr});
}
BENCHMARK(BM_PassWithoutWindow)->Unit(benchmark::kMillisecond);

// The painter alone: where the display's time goes.
void BM_PassPainterOnly(benchmark::State& state)
{
    RunPasses(state, {NullPump, nullptr, PaintCell});
}
BENCHMARK(BM_PassPainterOnly)->Unit(benchmark::kMillisecond);

void BM_PassWithWindow(benchmark::State& state)
{
    RunPasses(state, {WindowPump, nullptr, PaintCell});
}
BENCHMARK(BM_PassWithWindow)->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    auto form = std::make_unique<TForm1>();
    Form1 = form.get();
    Form1->show();
    QCoreApplication::processEvents();
    const int status = RunBenchmarksWithRatios(argc, argv, {{"BM_PassWithWindow", "BM_PassWithoutWindow"}});
    Form1 = nullptr;
    return status;
}
