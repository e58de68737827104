#include "PageSettings.h"

#include "RunControl.h"
#include "SpinLattice.h"

#include <cmath>
#include <cstdlib>

namespace {
bool ReadTemperatureField(const std::string& text, double& value, std::string& error)
{
    const bool decimal = !text.empty() && text.find_first_not_of("0123456789+-.eE") == std::string::npos;
    char* end = nullptr;
    const double read = decimal ? std::strtod(text.c_str(), &end) : 0.0;
    if (!decimal || end != text.c_str() + text.size() || !std::isfinite(read) || !(read > 0.0)) {
        error = "temperature wants a finite number above 0, not '" + text + "'";
        return false;
    }
    value = read;
    return true;
}

bool ReadSeedField(const std::string& text, int32_t& value, std::string& error)
{
    long read = 0;
    bool digits = !text.empty() && text.size() <= 10;
    for (const char c : text)
        digits = digits && c >= '0' && c <= '9';
    if (digits)
        read = std::strtol(text.c_str(), nullptr, 10);
    if (!digits || read < SmallestRunSeed || read > LargestRunSeed) {
        error = "seed wants a whole number 1 ... 2147483646, not '" + text + "'";
        return false;
    }
    value = static_cast<int32_t>(read);
    return true;
}

bool ReadStartField(const std::string& text, StartKind& value, std::string& error)
{
    if (text == "hot" || text == "cold") {
        value = text == "hot" ? StartKind::Hot : StartKind::Cold;
        return true;
    }
    error = "start wants hot or cold, not '" + text + "'";
    return false;
}
}  // namespace

bool ApplyPageSettings(const PageFieldTexts& fields, std::string& error)
{
    double temperature = 0;
    int32_t seed = 0;
    StartKind start = StartKind::Hot;
    if (!ReadTemperatureField(fields.temperature, temperature, error) || !ReadSeedField(fields.seed, seed, error) ||
        !ReadStartField(fields.start, start, error))
        return false;
    SetTemperature(temperature);
    SetRunSeed(seed);
    SetStartKind(start);
    return true;
}
