#pragma once
// --piece K/N: the run's pieces (RunPlan.h), in the order they are handed
// out, cut into N shares of near-equal cost, each a run of consecutive
// pieces, so that each share holds a range of Starts at each point and its
// chains file a range per point. A piece's cost is the sites it sweeps
// (larger lattices cost more, side squared) and what each sweep costs
// whatever the side, its measurement and its share of the analysis (about
// as much as sweeping SweepOverheadSites sites: share_bench, where shares
// by sites alone came out up to 1.5 times apart at sides 30 and 60); every
// piece makes the same sweeps.
//
// Share k takes the pieces whose middle falls in the k-th N-th of the whole
// cost, but at least one piece, and leaves at least one to each later
// share: the shares cover every piece once, each differs from the ideal by
// at most one piece's cost (when no single piece costs more than a share),
// and the same costs give the same shares on every machine.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint64_t SweepOverheadSites = 1000;

// The cost of a piece of points points at side side (several with --continue).
inline uint64_t PieceCost(int side, size_t points)
{
    return (static_cast<uint64_t>(side) * static_cast<uint64_t>(side) + SweepOverheadSites) * points;
}

struct PieceShare {
    long begin = 0;   // the first piece's index, from 0
    long count = 0;   // at least 1
};

// Contract: 0 <= share < shares <= costs.size(), every cost at least 1.
PieceShare ShareOfPieces(const std::vector<uint64_t>& costs, long share, long shares);
