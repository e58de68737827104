#include "ValueList.h"

#include "ModelSettings.h"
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

// Reads one number of a list, as the ReadTemperature family does.
using NumberReader = bool (*)(const std::string& option, const std::string& text, double& value, std::string& error);

// What a list holds, and its words in the messages.
struct ListKind {
    NumberReader readValue;   // a value, and a range's FROM and TO
    NumberReader readStep;    // a range's STEP
    std::string (*rangeNumbers)();   // what FROM:TO:STEP must be, after "a range FROM:TO:STEP of"
    const char* values;       // "temperatures"
    const char* value;        // "temperature"
    bool downward;            // whether a range may run down from FROM to TO
    bool repeats;             // whether a value may come twice
};

bool ReadFieldStep(const std::string& option, const std::string& text, double& value, std::string& error)
{
    double step = 0;
    if (!ReadField(option, text, step, error) || !(step > 0))
        return false;
    value = step;
    return true;
}

bool ReadSide(const std::string& option, const std::string& text, double& value, std::string& error)
{
    int side = 0;
    if (!ReadLatticeSide(option, text, side, error))
        return false;
    value = side;
    return true;
}

bool ReadSideStep(const std::string& option, const std::string& text, double& value, std::string& error)
{
    long step = 0;
    if (!ReadWholeNumber(option, text, 1, MaxLatticeSide, step, error))
        return false;
    value = static_cast<double>(step);
    return true;
}

constexpr ListKind Temperatures = {
    ReadTemperature, ReadTemperature, [] { return std::string("numbers from 1e-150 up with FROM <= TO"); },
    "temperatures", "temperature", false, false};
constexpr ListKind Fields = {
    ReadField, ReadFieldStep, [] { return std::string("finite numbers with STEP > 0"); }, "fields", "field", true,
    true};
constexpr ListKind Sides = {ReadSide, ReadSideStep,
                            [] {
                                return "whole numbers with FROM <= TO, FROM and TO " + std::to_string(MinLatticeSide) +
                                       " ... " + std::to_string(MaxLatticeSide);
                            },
                            "sizes", "size", false, false};

// Digits after the decimal point that text, a number ReadTemperature or
// ReadField accepted, asks for: "0.25" 2, "2" 0, "2.5e-1" 2, "25e-3" 3.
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
    return std::strtod(text, nullptr) + 0.0;   // -0.00 as 0
}

bool TooMany(const std::string& option, const ListKind& kind, std::string& error)
{
    error = "option " + Shown(option) + " gives more than " + std::to_string(MaxListValues) + " " + kind.values;
    return false;
}

bool ReadRange(const std::string& option, const ListKind& kind, const std::string& item, std::vector<double>& values,
               std::string& error)
{
    const size_t first = item.find(':');
    const size_t second = item.find(':', first + 1);
    const std::string texts[3] = {item.substr(0, first), item.substr(first + 1, second - first - 1),
                                  second == std::string::npos ? std::string() : item.substr(second + 1)};
    double from = 0, to = 0, step = 0;
    std::string unused;
    if (second == std::string::npos || texts[2].find(':') != std::string::npos ||
        !kind.readValue(option, texts[0], from, unused) || !kind.readValue(option, texts[1], to, unused) ||
        !kind.readStep(option, texts[2], step, unused) || (from > to && !kind.downward)) {
        error = "option " + Shown(option) + " wants a range FROM:TO:STEP of " + kind.rangeNumbers() + ", not " +
                Shown(item);
        return false;
    }
    const double steps = std::floor(std::fabs(to - from) / step + GridTolerance);
    const double direction = to < from ? -1.0 : 1.0;
    if (steps + 1 > static_cast<double>(MaxListValues - values.size()))
        return TooMany(option, kind, error);
    const int places = std::max({DecimalPlaces(texts[0]), DecimalPlaces(texts[1]), DecimalPlaces(texts[2])});
    for (long k = 0; k <= static_cast<long>(steps); ++k) {
        const double sum = from + direction * static_cast<double>(k) * step;
        values.push_back(places <= MaxDecimalPlaces ? RoundedTo(sum, places) : sum);
    }
    return true;
}

bool ReadList(const std::string& option, const ListKind& kind, const std::string& text, std::vector<double>& values,
              std::string& error)
{
    std::vector<double> read;
    for (size_t begin = 0;;) {
        const size_t comma = text.find(',', begin);
        const std::string item = text.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
        double value = 0;
        const bool range = item.find(':') != std::string::npos;
        if (range ? !ReadRange(option, kind, item, read, error) : !kind.readValue(option, item, value, error)) {
            if (item != text)   // the item named alone might not be found
                error += " in " + Shown(text);
            return false;
        }
        if (!range && read.size() == MaxListValues)
            return TooMany(option, kind, error);
        if (!range)
            read.push_back(value);
        if (comma == std::string::npos)
            break;
        begin = comma + 1;
    }
    // A value twice would run the same Starts twice, for two rows of one point.
    for (auto later = read.begin(); later != read.end() && !kind.repeats; ++later)
        if (std::find(read.begin(), later, *later) != later) {
            error = "option " + Shown(option) + " gives " + kind.value + " " + ShortestDecimal(*later) + " twice in " +
                    Shown(text);
            return false;
        }
    values = read;
    return true;
}
}  // namespace

bool ReadTemperatureList(const std::string& option, const std::string& text, std::vector<double>& temperatures,
                         std::string& error)
{
    return ReadList(option, Temperatures, text, temperatures, error);
}

bool ReadFieldList(const std::string& option, const std::string& text, std::vector<double>& fields,
                   std::string& error)
{
    return ReadList(option, Fields, text, fields, error);
}

bool ReadSideList(const std::string& option, const std::string& text, std::vector<int>& sides, std::string& error)
{
    std::vector<double> read;
    if (!ReadList(option, Sides, text, read, error))
        return false;
    sides.clear();
    for (const double side : read)
        sides.push_back(static_cast<int>(side));   // whole numbers, exactly
    return true;
}
