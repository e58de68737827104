#include "SpinLattice.h"

#include "RandomStream.h"
#include "WindowOperations.h"

#include <cmath>

Spin Lattice[MaxLatticeSide][MaxLatticeSide];
int32_t NextIndex[MaxLatticeSide];
int32_t PrevIndex[MaxLatticeSide];
double AcceptTable[2][AcceptTableSize];
uint64_t AcceptedFlipCount;

namespace {
int SideSetting = DefaultLatticeSide;
int SideInUse = DefaultLatticeSide;
double Temperature = DefaultTemperature;
double Field = DefaultField;
StartKind StartSetting = DefaultStartKind;

constexpr double UniformScale = 1.0 / 2147483648.0;   // 2^-31, exact

inline bool IsVisible(int32_t i, int32_t j)
{
    return i < VisibleSide && j < VisibleSide;
}
}  // namespace

void SetLatticeSide(int side)
{
    SideSetting = side;
}

int CurrentLatticeSide()
{
    return SideSetting;
}

int LatticeSideInUse()
{
    return SideInUse;
}

void SetTemperature(double temperature)
{
    Temperature = temperature;
}

double CurrentTemperature()
{
    return Temperature;
}

void SetField(double field)
{
    Field = field;
}

double CurrentField()
{
    return Field;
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
    SideInUse = SideSetting;
    for (int k = 0; k < SideInUse; ++k) {
        NextIndex[k] = k + 1;
        PrevIndex[k] = k - 1;
    }
    NextIndex[SideInUse - 1] = 0;
    PrevIndex[0] = SideInUse - 1;
}

void FillStartConfiguration()
{
    const int side = SideInUse;
    const bool cold = StartSetting == StartKind::Cold;
    int32_t rowDraws[MaxLatticeSide];   // one draw per site of row i, in order
    for (int32_t i = 0; i < side; ++i) {
        NextRandomBlock(rowDraws, side);   // drawn for a cold start too: the stream stays the same
        for (int32_t j = 0; j < side; ++j) {
            const Spin spin = cold ? Spin{1} : static_cast<Spin>(rowDraws[j] % 2);
            Lattice[i][j] = spin;
            if (IsVisible(i, j))
                PaintCellOperation(i, j, spin);
        }
    }
}

void BuildAcceptTable()
{
    // Multiplied by 1 / T, as the window always did: the same rounding. At
    // H = 0 the field's term is a zero, which leaves every sum as it was.
    const double inverseTemperature = 1.0 / Temperature;
    for (int s = 0; s < 2; ++s) {
        const int sigma = 2 * s - 1;
        for (int k = 0; k < AcceptTableSize; ++k) {
            const double energyChange = (k - AcceptTableCentre) * CouplingJ + 2 * sigma * Field;
            AcceptTable[s][k] = 1.0 / (1.0 + std::exp(energyChange * inverseTemperature));
        }
    }
}

void TrySpinFlip()
{
    const int32_t side = SideInUse;
    const int32_t i = NextRandom() % side;
    const int32_t j = NextRandom() % side;
    const Spin s = Lattice[i][j];
    const int sigma = 2 * s - 1;
    const int neighbourSum = (2 * Lattice[NextIndex[i]][j] - 1) + (2 * Lattice[i][NextIndex[j]] - 1) +
                             (2 * Lattice[PrevIndex[i]][j] - 1) + (2 * Lattice[i][PrevIndex[j]] - 1);
    const int k = 2 * sigma * neighbourSum + AcceptTableCentre;
    const double u = NextRandom() * UniformScale;
    if (u < AcceptTable[s][k]) {
        const Spin flipped = static_cast<Spin>(1 - s);
        Lattice[i][j] = flipped;
        ++AcceptedFlipCount;
        if (IsVisible(i, j))
            PaintCellOperation(i, j, flipped);
    }
}

// Sweep() is in SweepBlock.cpp.
