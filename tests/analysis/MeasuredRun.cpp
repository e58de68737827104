#include "MeasuredRun.h"

#include "Observables.h"
#include "RunControl.h"
#include "WindowOperations.h"

namespace {
struct Measurement {
    int discarded = 0;
    int total = 0;
    uint64_t acceptedBefore = 0;
    ChainSeries series;
};
Measurement Current;

// Called at the top of every pass: the sweeps of earlier passes are done.
void MeasuringPump()
{
    const int sweepsDone = PassCounter - 1;
    if (sweepsDone > Current.discarded)
        Current.series.Add(EnergyPerSpin(), MagnetisationPerSpin(),
                           static_cast<double>(AcceptedFlipCount - Current.acceptedBefore));
    Current.acceptedBefore = AcceptedFlipCount;
    if (sweepsDone == Current.total)
        StopRequested = 1;
}
}  // namespace

std::vector<ChainResult> MeasureRun(const MeasuredRunSettings& settings)
{
    ResetSimulationState();
    SetTemperature(settings.temperature);
    SetRunSeed(settings.seed);
    SetStartKind(settings.start);
    SetWindowOperations({MeasuringPump, nullptr, nullptr});
    Current.discarded = settings.discardedSweeps;
    Current.total = settings.discardedSweeps + settings.measuredSweeps;
    Current.series.energy.reserve(settings.measuredSweeps);
    Current.series.magnetisation.reserve(settings.measuredSweeps);
    Current.series.acceptedFlips.reserve(settings.measuredSweeps);

    std::vector<ChainResult> chains;
    for (int start = 0; start < settings.starts; ++start) {
        Current.series.Clear();
        StartSimulation();
        StopRequested = 0;   // each Start must sweep, as in ising-batch
        chains.push_back(AnalyseChain(Current.series, settings.temperature, SiteCount));
    }
    ResetSimulationState();
    return chains;
}
