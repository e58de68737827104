#include "PageSettings.h"

#include "RunControl.h"
#include "RunSettings.h"
#include "SpinLattice.h"

namespace {
// The fields answer to the names of the address's options (?temperature=).
constexpr const char* TemperatureField = "temperature";
constexpr const char* SeedField = "seed";
constexpr const char* StartField = "start";
}  // namespace

bool ApplyPageSettings(const PageFieldTexts& fields, std::string& error)
{
    double temperature = DefaultTemperature;
    int32_t seed = RunSeed;
    StartChoice start = StartChoice::Hot;
    if (!ReadTemperature(TemperatureField, fields.temperature, temperature, error) ||
        !ReadSeed(SeedField, fields.seed, seed, error) || !ReadStartChoice(StartField, fields.start, start, error))
        return false;
    SetTemperature(temperature);
    SetRunSeed(seed);
    SetStartKind(StartKindAt(start, temperature));
    return true;
}
