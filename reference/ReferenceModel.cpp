/*
 * Runs a heat-bath simulation on a Side x Side lattice with wraparound edges. StartSimulation
 * seeds the table, fills the lattice and enters the pass loop, where BuildAccept must come before
 * the first TryFlip. The start fill and the flips draw from one stream, so the number and order of
 * draws decide the whole run.
 */
#include "ReferenceModel.h"

#include <cmath>

namespace {
ReferenceModel::NeighbourTable BuildNeighbourTable()
{
    ReferenceModel::NeighbourTable t{};
    for (int k = 0; k < ReferenceModel::Side; ++k) {
        t.next[k] = (k + 1) % ReferenceModel::Side;
        // Adding Side - 1 keeps the remainder from going negative: k = 0 gives 249.
        t.prev[k] = (k + ReferenceModel::Side - 1) % ReferenceModel::Side;
    }
    return t;
}
}  // namespace

const ReferenceModel::NeighbourTable ReferenceModel::neighbours = BuildNeighbourTable();

void ReferenceModel::Seed(int32_t s)
{
    double value = s;
    for (int k = 0; k < TableSize; ++k) {
        // The product stays below 2^46, so the double holds it exactly and fmod gives the true
        // remainder.
        value = static_cast<int32_t>(std::fmod(value * 16807.0, 2147483647.0));
        table[k] = static_cast<int32_t>(value);
    }
}

int32_t ReferenceModel::Next()
{
    counter = counter + 1u;
    const uint32_t n = counter;
    // TableSize is a power of two, so the index stays right when the unsigned subtraction wraps: n
    // = 1 less 471 gives entry 15914.
    const int32_t r = table[(n - 471u) % TableSize] ^ table[(n - 1586u) % TableSize] ^
                      table[(n - 6988u) % TableSize] ^ table[(n - 9689u) % TableSize];
    table[n % TableSize] = r;
    return r;
}

void ReferenceModel::FillStart()
{
    for (int i = 0; i < Side; ++i)
        for (int j = 0; j < Side; ++j) {
            const int32_t r = Next();
            lattice[i][j] = coldStart ? int16_t{1} : static_cast<int16_t>(r % 2);
            if (i < Visible && j < Visible)
                paint(i, j, lattice[i][j]);
        }
}

void ReferenceModel::BuildAccept()
{
    for (int k = 0; k <= 16; ++k)
        accept[k] = 1.0 / (1.0 + std::exp((k - 8) * 1.0 * (1.0 / temperature)));
}

void ReferenceModel::TryFlip()
{
    const int i = Next() % Side;
    const int j = Next() % Side;
    const int s = lattice[i][j];
    const int sigma = 2 * s - 1;
    const int32_t* const next = neighbours.next;
    const int32_t* const prev = neighbours.prev;
    const int sum = sigma * ((2 * lattice[next[i]][j] - 1) + (2 * lattice[i][next[j]] - 1) +
                             (2 * lattice[prev[i]][j] - 1) + (2 * lattice[i][prev[j]] - 1));
    // Flipping costs 2 * sum, and the 8 shifts that to an index from 0 to 16. With four equal
    // neighbours sum is 4 and k is 16, accepted with probability about 0.034 at temperature 2.4.
    const int k = 2 * sum + 8;
    const double u = Next() * std::ldexp(1.0, -31);
    if (u < accept[k]) {
        lattice[i][j] = static_cast<int16_t>(1 - s);
        ++accepted;
        if (i < Visible && j < Visible)
            paint(i, j, lattice[i][j]);
    }
}

void ReferenceModel::Sweep()
{
    for (int n = 0; n < Side * Side; ++n)
        TryFlip();
}

void ReferenceModel::StartSimulation()
{
    Seed(seed);
    FillStart();
    pause(2000);
    running = 1;
    RunSimulation();
}

void ReferenceModel::RunSimulation()
{
    BuildAccept();
    // pass is a member, so a nested run from pump that reaches its end leaves it past PassLimit,
    // and the outer loop then ends after at most one more sweep.
    for (pass = 1; pass <= PassLimit; ++pass) {
        pump();
        if (stopRequested == 1)
            return;
        if (running == 1)
            Sweep();
        else
            pause(1000);
    }
}
