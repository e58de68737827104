#include "PieceShares.h"

#include <algorithm>

namespace {
using Wide = unsigned __int128;   // cost sums times shares: beyond 64 bits for the largest runs

// Where share k begins: the first piece whose middle lies at or beyond k/N
// of the whole cost, kept within reach of one piece for each share.
long ShareBegin(const std::vector<uint64_t>& costs, const std::vector<uint64_t>& before, long k, long shares)
{
    const long pieces = static_cast<long>(costs.size());
    if (k == 0)
        return 0;
    if (k == shares)
        return pieces;
    const Wide whole = static_cast<Wide>(before.back()) + costs.back();
    // The middle of piece i at or beyond k * whole / shares, in whole numbers:
    // shares * (2 before[i] + cost[i]) >= 2 k whole.
    // The first such piece, by halving: the middles grow with i.
    long low = 0, high = pieces;
    while (low < high) {
        const long i = low + (high - low) / 2;
        const Wide middle = 2 * static_cast<Wide>(before[static_cast<size_t>(i)]) + costs[static_cast<size_t>(i)];
        if (static_cast<Wide>(shares) * middle < 2 * static_cast<Wide>(k) * whole)
            low = i + 1;
        else
            high = i;
    }
    const long i = low;
    return std::clamp(i, k, pieces - (shares - k));
}
}  // namespace

PieceShare ShareOfPieces(const std::vector<uint64_t>& costs, long share, long shares)
{
    std::vector<uint64_t> before(costs.size());
    uint64_t sum = 0;
    for (size_t i = 0; i < costs.size(); ++i) {
        before[i] = sum;
        sum += costs[i];
    }
    // Each begin from its own fraction, then at least one past the one
    // before: the clamp keeps both ends in reach.
    long begin = 0;
    long next = 0;
    for (long k = 0; k <= share; ++k) {
        begin = k == 0 ? 0 : std::max(next, ShareBegin(costs, before, k, shares));
        next = begin + 1;
    }
    long end = std::max(next, ShareBegin(costs, before, share + 1, shares));
    return {begin, end - begin};
}
