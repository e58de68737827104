/*
 * Runs one sweep by the rule in use and adds the spins flipped by cluster updates to
 * AcceptedFlipCount. Rule and WolffCount persist between calls. BeginUpdates clears only
 * WolffCount; without it, Wolff sweeps keep a count calibrated at an earlier side or temperature.
 */
#include "LatticeUpdate.h"

#include "ClusterUpdates.h"
#include "SpinLattice.h"

namespace {
UpdateRule Rule = DefaultUpdateRule;
int64_t WolffCount = 0;   // clusters a sweep; 0 until the Start's first sweep has chosen it

int64_t CalibratedWolffCount(int side, int64_t threshold)
{
    ClusterCounts laterHalf;
    for (int sweep = 0; sweep < WolffCalibrationSweeps; ++sweep) {
        const ClusterCounts made = WolffSweep(side, threshold);
        AcceptedFlipCount += static_cast<uint64_t>(made.flippedSpins);
        // The first half only equilibrates, so its cluster sizes stay out of the mean.
        if (sweep >= WolffCalibrationSweeps / 2) {
            laterHalf.clusters += made.clusters;
            laterHalf.flippedSpins += made.flippedSpins;
        }
    }
    return WolffClustersPerSweep(side, laterHalf);
}
}  // namespace

void SetUpdateRule(UpdateRule rule)
{
    Rule = rule;
}

UpdateRule CurrentUpdateRule()
{
    return Rule;
}

void BeginUpdates()
{
    WolffCount = 0;
}

int64_t WolffClustersInUse()
{
    return WolffCount;
}

void UpdateSweep()
{
    if (Rule == UpdateRule::HeatBath) {
        Sweep();
        return;
    }
    const int side = LatticeSideInUse();
    const int64_t threshold = ClusterBondThreshold(CurrentTemperature());
    ClusterCounts made;
    if (Rule == UpdateRule::SwendsenWang) {
        made = SwendsenWangSweep(side, threshold);
    } else {
        // WolffClustersPerSweep returns at least 1, so 0 can mean not yet calibrated; the count
        // then stays fixed.
        if (WolffCount == 0)
            WolffCount = CalibratedWolffCount(side, threshold);
        made = WolffClusters(side, threshold, WolffCount);
    }
    AcceptedFlipCount += static_cast<uint64_t>(made.flippedSpins);
}
