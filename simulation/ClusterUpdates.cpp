#include "ClusterUpdates.h"

#include "WindowOperations.h"

#include "ModelChoice.h"
#include "RandomStream.h"
#include "SpinLattice.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int MaxSites = MaxLatticeSide * MaxLatticeSide;
constexpr int StackRowShift = 16;                               // a stack entry is i << 16 | j
constexpr int32_t StackColumnMask = (1 << StackRowShift) - 1;
static_assert(MaxLatticeSide <= StackColumnMask + 1, "a column index must fit below the row's bits");

// Markers that replace a root's size once its cluster's flip is drawn:
// below every size, so that a negative entry still means a root.
constexpr int32_t KeptRoot = -MaxSites - 1;
constexpr int32_t FlippedRoot = -MaxSites - 2;

// One working array for both updates, as they never run at once (4 MB for
// the largest side, which the browser page's memory must also hold).
//
// During a Wolff cluster, its stack: the sites still to grow from. Every
// site is pushed at most once per cluster (it is flipped when pushed, and
// only sites of the cluster's spin are pushed), so side^2 entries are
// enough.
//
// During a Swendsen-Wang sweep, the union-find forest over sites
// k = i * side + j: a non-negative entry is another site of k's cluster,
// nearer its root; a negative one marks a root, and is minus the cluster's
// size while bonds are placed (then KeptRoot or FlippedRoot).
int32_t ClusterWork[MaxSites];
int32_t* const ClusterStack = ClusterWork;
int32_t* const ClusterParent = ClusterWork;

inline int32_t Following(int32_t k, int side)
{
    return k + 1 == side ? 0 : k + 1;
}

inline int32_t Preceding(int32_t k, int side)
{
    return k == 0 ? side - 1 : k - 1;
}

inline bool BondDrawn(int64_t bondThreshold)
{
    return int64_t{NextRandom()} < bondThreshold;
}

// With path halving: every site passed on the way is linked to its
// grandparent, which keeps the trees flat without a second pass.
inline int32_t FindRoot(int32_t k)
{
    while (ClusterParent[k] >= 0) {
        const int32_t parent = ClusterParent[k];
        const int32_t grandparent = ClusterParent[parent];
        if (grandparent < 0)
            return parent;
        ClusterParent[k] = grandparent;
        k = grandparent;
    }
    return k;
}

// By size: the smaller tree hangs below the larger one's root.
inline void Join(int32_t a, int32_t b)
{
    int32_t rootA = FindRoot(a), rootB = FindRoot(b);
    if (rootA == rootB)
        return;
    if (ClusterParent[rootA] > ClusterParent[rootB]) {   // sizes are negated: A is the smaller
        const int32_t larger = rootB;
        rootB = rootA;
        rootA = larger;
    }
    ClusterParent[rootA] += ClusterParent[rootB];
    ClusterParent[rootB] = rootA;
}
}  // namespace

int64_t BondThresholdFor(double probability)
{
    const double scaled = probability * static_cast<double>(BondDrawRange);
    if (scaled >= static_cast<double>(BondDrawRange))
        return BondDrawRange;
    return scaled > 0.0 ? static_cast<int64_t>(std::ceil(scaled)) : 0;
}

// Every spin stored at a visible site goes to the painter, as the
// heat-bath's flips do.
inline void PaintIfVisible(int32_t i, int32_t j, Spin spin)
{
    if (i < VisibleSide && j < VisibleSide)
        PaintCellOperation(i, j, spin);
}

int64_t ClusterBondThreshold(double temperature)
{
    return BondThresholdFor(-std::expm1(-2.0 * CouplingJ / temperature));
}

int64_t WolffClusterFlip(int side, int64_t bondThreshold)
{
    const int32_t seedI = NextRandom() % side;
    const int32_t seedJ = NextRandom() % side;
    const Spin clusterSpin = Lattice[seedI][seedJ];
    const Spin flipped = static_cast<Spin>(1 - clusterSpin);
    Lattice[seedI][seedJ] = flipped;
    PaintIfVisible(seedI, seedJ, flipped);
    ClusterStack[0] = seedI << StackRowShift | seedJ;
    int top = 1;
    int64_t size = 1;
    auto consider = [&](int32_t i, int32_t j) {
        if (Lattice[i][j] == clusterSpin && BondDrawn(bondThreshold)) {
            Lattice[i][j] = flipped;
            PaintIfVisible(i, j, flipped);
            ClusterStack[top++] = i << StackRowShift | j;
            ++size;
        }
    };
    while (top > 0) {
        const int32_t site = ClusterStack[--top];
        const int32_t i = site >> StackRowShift, j = site & StackColumnMask;
        consider(Following(i, side), j);
        consider(i, Following(j, side));
        consider(Preceding(i, side), j);
        consider(i, Preceding(j, side));
    }
    return size;
}

ClusterCounts WolffClusters(int side, int64_t bondThreshold, int64_t count)
{
    ClusterCounts counts;
    for (; counts.clusters < count; ++counts.clusters)
        counts.flippedSpins += WolffClusterFlip(side, bondThreshold);
    return counts;
}

ClusterCounts WolffSweep(int side, int64_t bondThreshold)
{
    const int64_t sites = int64_t{side} * side;
    ClusterCounts counts;
    while (counts.flippedSpins < sites) {
        counts.flippedSpins += WolffClusterFlip(side, bondThreshold);
        ++counts.clusters;
    }
    return counts;
}

int64_t WolffClustersPerSweep(int side, const ClusterCounts& earlier)
{
    if (earlier.flippedSpins <= 0)
        return 1;
    // ceil(side^2 clusters / flipped) in integers; the product stays far
    // below 2^63 for any run's counts.
    const int64_t sites = int64_t{side} * side;
    return std::max<int64_t>(1, (sites * earlier.clusters + earlier.flippedSpins - 1) / earlier.flippedSpins);
}

ClusterCounts SwendsenWangSweep(int side, int64_t bondThreshold)
{
    const int32_t sites = side * side;
    for (int32_t k = 0; k < sites; ++k)
        ClusterParent[k] = -1;
    for (int32_t i = 0; i < side; ++i) {
        const int32_t below = Following(i, side);
        for (int32_t j = 0; j < side; ++j) {
            const int32_t right = Following(j, side);
            const Spin spin = Lattice[i][j];
            const int32_t k = i * side + j;
            if (Lattice[i][right] == spin && BondDrawn(bondThreshold))
                Join(k, i * side + right);
            if (Lattice[below][j] == spin && BondDrawn(bondThreshold))
                Join(k, below * side + j);
        }
    }
    // A cluster is first met at its lowest site, where its flip is drawn.
    ClusterCounts counts;
    for (int32_t i = 0; i < side; ++i)
        for (int32_t j = 0; j < side; ++j) {
            const int32_t root = FindRoot(i * side + j);
            if (ClusterParent[root] > KeptRoot) {
                ClusterParent[root] = NextRandom() % 2 == 1 ? FlippedRoot : KeptRoot;
                ++counts.clusters;
            }
            if (ClusterParent[root] == FlippedRoot) {
                Lattice[i][j] = static_cast<Spin>(1 - Lattice[i][j]);
                PaintIfVisible(i, j, Lattice[i][j]);
                ++counts.flippedSpins;
            }
        }
    return counts;
}
