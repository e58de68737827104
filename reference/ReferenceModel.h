#pragma once
// A deliberately plain transcription of the model, kept apart from the
// program's own code as an oracle and as the benchmarks' yardstick: the
// stream seeded through double products and fmod, the sweep with its own
// neighbour tables (built from remainders) and the acceptance test in
// double, and run control with plain recursion for a Start that arrives
// during a run. It owns its state, so a test can run it side by side with
// the program.

#include <cstdint>
#include <functional>
#include <vector>

struct ReferenceModel {
    static constexpr int Side = 250;
    static constexpr int Visible = 170;
    static constexpr int TableSize = 16384;
    static constexpr int PassLimit = 500000;

    // The settings: the window's unless a test chose others.
    double temperature = 2.4;
    int32_t seed = 2593;
    bool coldStart = false;   // every spin 1, from the same draws

    // k + 1 and k - 1 modulo Side, as the algorithm looks up the neighbours.
    struct NeighbourTable {
        int32_t next[Side];
        int32_t prev[Side];
    };
    static const NeighbourTable neighbours;

    int32_t table[TableSize] = {};
    uint32_t counter = 0;
    int16_t lattice[Side][Side] = {};
    double accept[17] = {};
    int32_t running = 0;
    int32_t stopRequested = 0;
    int32_t pass = 0;
    uint64_t accepted = 0;

    // The three window operations, as the program receives them.
    std::function<void()> pump = [] {};
    std::function<void(int32_t)> pause = [](int32_t) {};
    std::function<void(int32_t, int32_t, int16_t)> paint = [](int32_t, int32_t, int16_t) {};

    void Seed(int32_t s);
    int32_t Next();
    void FillStart();     // hot or cold as coldStart says
    void BuildAccept();   // at temperature
    void TryFlip();
    void Sweep();
    void StartSimulation();   // seeds with seed; recursive when called from inside pump
    void RunSimulation();
};
