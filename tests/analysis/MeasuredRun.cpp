/*
 * Runs one simulation in-process at a single temperature through the batch planner and executor,
 * with row output sent to /dev/null, and returns its chains' results.
 */
#include "MeasuredRun.h"

#include "BatchOptions.h"
#include "PieceExecutor.h"
#include "RowOutput.h"

#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>

std::vector<ChainResult> MeasureRun(const MeasuredRunSettings& settings)
{
    ResetSimulationState();
    BatchOptions options;
    options.summary = true;
    options.temperature = settings.temperature;
    options.seed = settings.seed;
    options.start = settings.start;
    options.starts = settings.starts;
    options.discard = settings.discardedSweeps;
    // The total includes the discarded sweeps: 100 discarded and 400 measured make 500.
    options.sweeps = settings.discardedSweeps + settings.measuredSweeps;
    // The summary writes nothing while the Starts run.
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0)
        throw std::runtime_error("cannot open /dev/null");
    std::vector<ChainResult> chains;
    {
        // The inner scope destroys output before its descriptor is closed below.
        RowOutput output(nowhere);
        RunResult ran = RunPieces(PlanRun(options), 1, output, false);
        chains = std::move(ran.chains.at(0));
    }
    close(nowhere);
    ResetSimulationState();
    return chains;
}
