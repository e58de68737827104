#include "PageExact.h"

#include "SpinLattice.h"

#include <emscripten.h>

EM_JS(void, AddScriptExactPoint, (double temperature, double energy, double heat),
      { Module.addExactPoint(temperature, energy, heat); });

TorusThermodynamics PageExactValues(double temperature)
{
    const int side = LatticeSideInUse();
    return TorusExactValues(temperature, side, side);
}

void HandExactCurvesToScript()
{
    for (int k = 0; k < ExactCurvePoints; ++k) {
        const double temperature =
            ExactCurveLowest + (ExactCurveHighest - ExactCurveLowest) * k / (ExactCurvePoints - 1);
        const TorusThermodynamics exact = PageExactValues(temperature);
        AddScriptExactPoint(temperature, exact.energyPerSpin, exact.specificHeatPerSpin);
    }
}
