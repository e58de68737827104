#pragma once
// Cluster updates of the side x side periodic lattice at zero field (J = 1):
// Wolff's single-cluster flips (U. Wolff, Phys. Rev. Lett. 62 (1989) 361)
// and Swendsen and Wang's flips of every cluster (R. H. Swendsen and
// J.-S. Wang, Phys. Rev. Lett. 58 (1987) 86). Aligned neighbours are bonded
// with probability p = 1 - exp(-2J / T); near Tc they decorrelate the
// lattice far faster per sweep than single-spin moves. They leave the field
// out: they sample the Boltzmann distribution at H = 0 only.
//
// Both work on Lattice[i][j] for i, j < side, neighbours periodic modulo
// side; the rest of the array is not read or written. Every spin they store
// at a visible site (both indices below VisibleSide) goes to the painter, as
// the heat-bath's flips do; they leave AcceptedFlipCount alone: the caller
// counts what they did from the counts they return.
//
// Decisions are integer comparisons of one draw of NextRandom() each: a bond
// is placed iff the draw r < bondThreshold, so the outcome is the same on
// every machine. Contract for every update below: 4 <= side <= the side of
// Lattice (at most MaxLatticeSide); 0 <= bondThreshold <= BondDrawRange.
//
// Draws of one Wolff cluster (WolffClusterFlip), in this order:
//   1. the seed site: i = draw mod side, then j = draw mod side (as the
//      heat-bath picks its sites). Its spin s is the cluster's; it is
//      flipped at once and pushed on the cluster stack.
//   2. until the stack is empty: the site on top is popped (last in, first
//      out) and its four neighbours considered in the order (i + 1, j),
//      (i, j + 1), (i - 1, j), (i, j - 1). A neighbour whose spin is s
//      takes one draw r; if r < bondThreshold it is flipped and pushed.
//      A neighbour whose spin is not s (opposite, or already flipped into
//      the cluster) takes no draw.
// WolffClusters makes a given number of clusters one after the other, each
// from its own draws as above; WolffSweep makes them until the spins they
// flipped add up to at least side^2.
//
// Measure at the end of WolffClusters, not of WolffSweep: every cluster
// flip keeps the Boltzmann distribution, but a sweep that stops on the
// cluster sizes ends more often after a large cluster, and its last state is
// not Boltzmann-distributed. At Tc, where a sweep is 2 or 3 clusters, its
// end states have E / N too low by about 0.05 on 8 x 8 and 0.011 on 64 x 64
// (70 to 80 standard errors in runs of 200000 sweeps). WolffSweep is for equilibration
// and for finding the count that WolffClustersPerSweep gives.
//
// Draws of a Swendsen-Wang sweep (SwendsenWangSweep), in this order:
//   1. bonds: for i = 0 ... side - 1 (outer), j = 0 ... side - 1 (inner),
//      the bond to (i, j + 1), then the bond to (i + 1, j). A bond between
//      equal spins takes one draw r and is placed iff r < bondThreshold
//      (also when its two sites are joined already through other bonds);
//      a bond between opposite spins takes none.
//   2. flips: the clusters of the placed bonds (single sites included), in
//      the order of their lowest site (i outer, j inner, as above), take one
//      draw r each; a cluster is flipped iff r mod 2 = 1.
// So a sweep makes (aligned pairs) + (clusters) draws.

#include <cstdint>

constexpr int64_t BondDrawRange = int64_t{1} << 31;   // draws are 0 ... 2^31 - 1

// ceil(probability * 2^31): r < it iff r * 2^-31 < probability (exact, as r
// * 2^-31 is). Probabilities of 1 and above give BondDrawRange (every bond),
// 0 and below (and NaN) give 0 (none).
int64_t BondThresholdFor(double probability);
// The bond threshold of temperature T: p = 1 - exp(-2J / T), from expm1 so
// that high temperatures keep their digits. Contract: T > 0 (T = +inf
// gives 0).
int64_t ClusterBondThreshold(double temperature);

// What an update did: clusters flipped (Wolff) or formed (Swendsen-Wang),
// and the spins it flipped.
struct ClusterCounts {
    int64_t clusters = 0;
    int64_t flippedSpins = 0;
};

// One Wolff cluster, grown and flipped as above. Returns its size (>= 1).
int64_t WolffClusterFlip(int side, int64_t bondThreshold);
// count clusters (count >= 0); returns count and the spins flipped.
ClusterCounts WolffClusters(int side, int64_t bondThreshold, int64_t count);
// Clusters until at least side^2 spins were flipped; returns how many
// clusters and spins (flippedSpins / clusters is the mean cluster size,
// weighted by size as Wolff's seeds pick clusters). Its end states are
// biased (above).
ClusterCounts WolffSweep(int side, int64_t bondThreshold);
// The clusters that flip side^2 spins on average, ceil(side^2 / mean size),
// from the counts of earlier updates at the same temperature (added up):
// a count to hold fixed for WolffClusters while measuring. 1 if nothing
// was flipped yet.
int64_t WolffClustersPerSweep(int side, const ClusterCounts& earlier);
// One Swendsen-Wang update of the whole lattice as above. Returns the number
// of clusters of the bond configuration (flipped or not) and the spins of
// those flipped.
ClusterCounts SwendsenWangSweep(int side, int64_t bondThreshold);
