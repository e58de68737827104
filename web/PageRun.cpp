#include "PageRun.h"

#include "Observables.h"
#include "PageExact.h"
#include "PagePicture.h"
#include "PageRowStream.h"
#include "SpinLattice.h"

#include <emscripten.h>

#include <vector>

EM_JS(void, ClearScriptRun, (), { Module.clearRun(); });
EM_JS(void, AddScriptSweep, (double sweep, double energy, double magnetisation, double acceptance),
      { Module.addSweep(sweep, energy, magnetisation, acceptance); });
EM_JS(void, AddScriptTemperature, (double sweep, double temperature, double exactEnergy, double exactHeat),
      { Module.addTemperature(sweep, temperature, exactEnergy, exactHeat); });
EM_JS(void, SetScriptMeans, (double temperature, double energy, double heat, double count),
      { Module.setMeans(temperature, energy, heat, count); });

namespace {
// The running mean and sum of squared deviations (Welford) of the energy
// per spin over the settled sweeps at one temperature.
struct TemperatureMeans {
    double temperature;
    long count;
    double mean;
    double squares;
};

long StartNumber;
long Sweeps;
bool StartNoted;
uint64_t AcceptedAtPassStart;
uint64_t PaintedAtPassStart;
std::vector<TemperatureMeans> Means;
size_t MeansInUse;
long SweepsAtTemperature;

void BeginPass()
{
    AcceptedAtPassStart = AcceptedFlipCount;
    PaintedAtPassStart = PagePaintCount();
}

// The row of the pass just ended and its readouts to the script; returns
// the lattice's measurements.
LatticeMeasures NotePass()
{
    const uint64_t accepted = AcceptedFlipCount - AcceptedAtPassStart;
    AddRow(StartNumber, Sweeps, accepted, PagePaintCount() - PaintedAtPassStart);
    BeginPass();
    const LatticeMeasures measures = MeasureLattice();
    AddScriptSweep(static_cast<double>(Sweeps), measures.energyPerSpin, measures.magnetisationPerSpin,
                   static_cast<double>(accepted) / (LatticeSideInUse() * LatticeSideInUse()));
    return measures;
}

void SelectMeans()
{
    const double temperature = CurrentTemperature();
    SweepsAtTemperature = 0;
    for (MeansInUse = 0; MeansInUse < Means.size(); ++MeansInUse)
        if (Means[MeansInUse].temperature == temperature)
            return;
    Means.push_back({temperature, 0, 0.0, 0.0});
}
}  // namespace

void BeginPageRun()
{
    ++StartNumber;
    Sweeps = 0;
    StartNoted = false;
    Means.clear();
    ClearScriptRun();
    BeginRowStream();
    BeginPass();
    NotePageTemperature();
}

void NotePageStartConfiguration()
{
    if (StartNoted)
        return;
    StartNoted = true;
    NotePass();
}

void NotePageSweep()
{
    ++Sweeps;
    const LatticeMeasures measures = NotePass();
    if (++SweepsAtTemperature <= SettleSweeps)
        return;
    TemperatureMeans& means = Means[MeansInUse];
    ++means.count;
    const double deviation = measures.energyPerSpin - means.mean;
    means.mean += deviation / static_cast<double>(means.count);
    means.squares += deviation * (measures.energyPerSpin - means.mean);
    // C = N (<e^2> - <e>^2) / T^2 for the energy per spin e.
    const double variance = means.squares / static_cast<double>(means.count);
    const double sites = static_cast<double>(LatticeSideInUse()) * LatticeSideInUse();
    const double heat = sites * variance / (means.temperature * means.temperature);
    SetScriptMeans(means.temperature, means.mean, heat, static_cast<double>(means.count));
}

void NotePageTemperature()
{
    SelectMeans();
    const double temperature = CurrentTemperature();
    const TorusThermodynamics exact = PageExactValues(temperature);
    AddScriptTemperature(static_cast<double>(Sweeps), temperature, exact.energyPerSpin, exact.specificHeatPerSpin);
}

long PageRunStart()
{
    return StartNumber;
}

long PageRunSweeps()
{
    return Sweeps;
}
