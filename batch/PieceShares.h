#pragma once
// --piece K/N: the run's pieces (RunPlan.h), in the order they are handed
// out, cut into N shares of near-equal cost, each a run of consecutive
// pieces, so that each share holds a range of Starts at each point and its
// chains file a range per point. A piece's cost is the sites it sweeps
// (larger lattices cost more, side squared), every piece the same sweeps.
//
// Share k takes the pieces whose middle falls in the k-th N-th of the whole
// cost, but at least one piece, and leaves at least one to each later
// share: the shares cover every piece once, each differs from the ideal by
// at most one piece's cost (when no single piece costs more than a share),
// and the same costs give the same shares on every machine.

#include <cstdint>
#include <vector>

struct PieceShare {
    long begin = 0;   // the first piece's index, from 0
    long count = 0;   // at least 1
};

// Contract: 0 <= share < shares <= costs.size(), every cost at least 1.
PieceShare ShareOfPieces(const std::vector<uint64_t>& costs, long share, long shares);
