#include "TemperatureList.h"

#include "RunSettings.h"
#include "ShownText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr double GridTolerance = 1e-9;   // of a step: TO counts as on the grid within this
// Rounding to more places than this is left out (the plain sums are kept):
// a double has no more significant digits than that to put right.
constexpr int MaxDecimalPlaces = 17;
constexpr size_t RoundedTextSize = 512;  // %.17f of the largest double

// Digits after the decimal point that text, a number ReadTemperature
// accepted, asks for: "0.25" 2, "2" 0, "2.5e-1" 2, "25e-3" 3.
int DecimalPlaces(const std::string& text)
{
    const size_t exponentAt = text.find_first_of("eE");
    const std::string mantissa = text.substr(0, exponentAt);
    const size_t point = mantissa.find('.');
    long places = point == std::string::npos ? 0 : static_cast<long>(mantissa.size() - point - 1);
    if (exponentAt != std::string::npos)
        places -= std::strtol(text.c_str() + exponentAt + 1, nullptr, 10);
    return static_cast<int>(std::max(places, 0L));
}

// value rounded to places decimals, as the double that text would read as.
double RoundedTo(double value, int places)
{
    char text[RoundedTextSize];
    std::snprintf(text, sizeof text, "%.*f", places, value);
    return std::strtod(text, nullptr);
}

bool TooMany(const std::string& option, std::string& error)
{
    error = "option " + Shown(option) + " gives more than " + std::to_string(MaxTemperatures) + " temperatures";
    return false;
}

bool ReadRange(const std::string& option, const std::string& item, std::vector<double>& temperatures,
               std::string& error)
{
    const size_t first = item.find(':');
    const size_t second = item.find(':', first + 1);
    const std::string texts[3] = {item.substr(0, first), item.substr(first + 1, second - first - 1),
                                  second == std::string::npos ? std::string() : item.substr(second + 1)};
    double from = 0, to = 0, step = 0;
    std::string unused;
    if (second == std::string::npos || texts[2].find(':') != std::string::npos ||
        !ReadTemperature(option, texts[0], from, unused) || !ReadTemperature(option, texts[1], to, unused) ||
        !ReadTemperature(option, texts[2], step, unused) || from > to) {
        error = "option " + Shown(option) + " wants a range FROM:TO:STEP of numbers from 1e-150 up with FROM <= TO, not " +
                Shown(item);
        return false;
    }
    const double steps = std::floor((to - from) / step + GridTolerance);
    if (steps + 1 > static_cast<double>(MaxTemperatures - temperatures.size()))
        return TooMany(option, error);
    const int places = std::max({DecimalPlaces(texts[0]), DecimalPlaces(texts[1]), DecimalPlaces(texts[2])});
    for (long k = 0; k <= static_cast<long>(steps); ++k) {
        const double sum = from + static_cast<double>(k) * step;
        temperatures.push_back(places <= MaxDecimalPlaces ? RoundedTo(sum, places) : sum);
    }
    return true;
}
}  // namespace

bool ReadTemperatureList(const std::string& option, const std::string& text, std::vector<double>& temperatures,
                         std::string& error)
{
    std::vector<double> read;
    for (size_t begin = 0;;) {
        const size_t comma = text.find(',', begin);
        const std::string item = text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
        double value = 0;
        const bool range = item.find(':') != std::string::npos;
        if (range ? !ReadRange(option, item, read, error) : !ReadTemperature(option, item, value, error)) {
            if (item != text)   // the item named alone might not be found
                error += " in " + Shown(text);
            return false;
        }
        if (!range && read.size() == MaxTemperatures)
            return TooMany(option, error);
        if (!range)
            read.push_back(value);
        if (comma == std::string::npos)
            break;
        begin = comma + 1;
    }
    temperatures = read;
    return true;
}
