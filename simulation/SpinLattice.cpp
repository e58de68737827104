#include "SpinLattice.h"

#include "RandomStream.h"
#include "WindowOperations.h"

#include <cmath>

Spin Lattice[LatticeSide][LatticeSide];
int32_t NextIndex[LatticeSide];
int32_t PrevIndex[LatticeSide];
double AcceptTable[AcceptTableSize];
uint64_t AcceptedFlipCount;

namespace {
double Temperature = DefaultTemperature;
StartKind StartSetting = DefaultStartKind;

constexpr double UniformScale = 1.0 / 2147483648.0;   // 2^-31, exact

inline bool IsVisible(int32_t i, int32_t j)
{
    return i < VisibleSide && j < VisibleSide;
}
}  // namespace

void SetTemperature(double temperature)
{
    Temperature = temperature;
}

double CurrentTemperature()
{
    return Temperature;
}

void SetStartKind(StartKind kind)
{
    StartSetting = kind;
}

StartKind CurrentStartKind()
{
    return StartSetting;
}

void BuildNeighbourTables()
{
    for (int k = 0; k < LatticeSide; ++k) {
        NextIndex[k] = k + 1;
        PrevIndex[k] = k - 1;
    }
    NextIndex[LatticeSide - 1] = 0;
    PrevIndex[0] = LatticeSide - 1;
}

void FillStartConfiguration()
{
    const bool cold = StartSetting == StartKind::Cold;
    int32_t rowDraws[LatticeSide];   // one draw per site of row i, in order
    for (int32_t i = 0; i < LatticeSide; ++i) {
        NextRandomBlock(rowDraws, LatticeSide);   // drawn for a cold start too: the stream stays the same
        for (int32_t j = 0; j < LatticeSide; ++j) {
            const Spin spin = cold ? Spin{1} : static_cast<Spin>(rowDraws[j] % 2);
            Lattice[i][j] = spin;
            if (IsVisible(i, j))
                PaintCellOperation(i, j, spin);
        }
    }
}

void BuildAcceptTable()
{
    // Multiplied by 1 / T, as the window always did: the same rounding.
    const double inverseTemperature = 1.0 / Temperature;
    for (int k = 0; k < AcceptTableSize; ++k) {
        const double energyChange = (k - AcceptTableCentre) * CouplingJ;
        AcceptTable[k] = 1.0 / (1.0 + std::exp(energyChange * inverseTemperature));
    }
}

void TrySpinFlip()
{
    const int32_t i = NextRandom() % LatticeSide;
    const int32_t j = NextRandom() % LatticeSide;
    const Spin s = Lattice[i][j];
    const int sigma = 2 * s - 1;
    const int neighbourSum = (2 * Lattice[NextIndex[i]][j] - 1) + (2 * Lattice[i][NextIndex[j]] - 1) +
                             (2 * Lattice[PrevIndex[i]][j] - 1) + (2 * Lattice[i][PrevIndex[j]] - 1);
    const int k = 2 * sigma * neighbourSum + AcceptTableCentre;
    const double u = NextRandom() * UniformScale;
    if (u < AcceptTable[k]) {
        const Spin flipped = static_cast<Spin>(1 - s);
        Lattice[i][j] = flipped;
        ++AcceptedFlipCount;
        if (IsVisible(i, j))
            PaintCellOperation(i, j, flipped);
    }
}

// Sweep() is in SweepBlock.cpp.
