/*
 * Reads the run settings from option text, names the start kinds and writes numbers for messages.
 * ReadSeed goes through ReadWholeNumber, which does the digit, overflow and range checks in one
 * place, while ReadTemperature leaves the conversion to strtod and checks what comes back.
 * ShortestDecimal supplies the limits and defaults in the temperature help.
 */
#include "RunSettings.h"

#include "ExactSolution.h"
#include "RunControl.h"
#include "ShownText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {
// Both the bound for the overflow test and the mark for "no maximum" in ReadWholeNumber's message.
constexpr long NoLimit = std::numeric_limits<long>::max();
constexpr size_t ShortestDecimalSize = 32;   // the longest double is 24 characters
}  // namespace

std::string TemperatureHelp()
{
    return "the temperature in units of J / k_B (k_B = 1), any finite T >= " + ShortestDecimal(MinTemperature) +
           " (default " + ShortestDecimal(DefaultTemperature) + ")";
}

std::string SeedHelp()
{
    return "the seed with which every Start fills its random table, " + std::to_string(SmallestRunSeed) + " ... " +
           std::to_string(LargestRunSeed) + " (default " + std::to_string(RunSeed) + ")";
}

std::string StartHelp()
{
    return "hot: a random start configuration (the default); cold: every spin 1, from the same draws; "
           "auto: cold below Tc = 2.269, hot above";
}

bool ReadWholeNumber(const std::string& option, const std::string& text, long minimum, long maximum, long& value,
                     std::string& error)
{
    bool digits = !text.empty();
    long result = 0;
    for (const char c : text) {
        const int digit = c - '0';
        // The character tests come first, so digit is 0 to 9 when the subtraction runs. The
        // division asks whether result * 10 + digit would still fit before it is computed: with a
        // 32-bit long, 214748364 may be followed by 7 but not by 8.
        if (c < '0' || c > '9' || result > (NoLimit - digit) / 10) {
            digits = false;
            break;
        }
        result = result * 10 + digit;
    }
    // Empty text, a stray character and an overflow all arrive here as digits being false, and
    // share the out-of-range message.
    if (!digits || result < minimum || result > maximum) {
        const std::string range = maximum == NoLimit ? "at least " + std::to_string(minimum)
                                                     : std::to_string(minimum) + " ... " + std::to_string(maximum);
        error = "option " + Shown(option) + " wants a whole number " + range + ", not " + Shown(text);
        return false;
    }
    value = result;
    return true;
}

bool ReadTemperature(const std::string& option, const std::string& text, double& value, std::string& error)
{
    // Only characters of a plain decimal number go on to strtod, which would otherwise accept
    // blanks, hexadecimal, nan and inf too.
    const bool decimal = !text.empty() && text.find_first_not_of("0123456789+-.eE") == std::string::npos;
    char* end = nullptr;
    const double read = decimal ? std::strtod(text.c_str(), &end) : 0.0;
    // An overflow gives infinity; an underflow to 0 is below the least.
    if (!decimal || end != text.c_str() + text.size() || !std::isfinite(read) || !(read >= MinTemperature)) {
        error = "option " + Shown(option) + " wants a finite number from 1e-150 up, not " + Shown(text);
        return false;
    }
    value = read;
    return true;
}

bool ReadSeed(const std::string& option, const std::string& text, int32_t& value, std::string& error)
{
    long seed = 0;
    if (!ReadWholeNumber(option, text, SmallestRunSeed, LargestRunSeed, seed, error))
        return false;
    // The number is already within SmallestRunSeed ... LargestRunSeed, so the cast keeps it.
    value = static_cast<int32_t>(seed);
    return true;
}

bool ReadStartChoice(const std::string& option, const std::string& text, StartChoice& value, std::string& error)
{
    if (text == StartKindName(StartKind::Hot))
        value = StartChoice::Hot;
    else if (text == StartKindName(StartKind::Cold))
        value = StartChoice::Cold;
    else if (text == "auto")
        value = StartChoice::Auto;
    else {
        error = "option " + Shown(option) + " wants hot, cold or auto, not " + Shown(text);
        return false;
    }
    return true;
}

const char* StartKindName(StartKind kind)
{
    switch (kind) {
    case StartKind::Hot: return "hot";
    case StartKind::Cold: return "cold";
    }
    // Reached only for a value that is neither enumerator; the result is still a valid string.
    return "";
}

StartKind StartKindAt(StartChoice choice, double temperature)
{
    switch (choice) {
    case StartChoice::Hot: return StartKind::Hot;
    case StartChoice::Cold: return StartKind::Cold;
    case StartChoice::Auto: break;
    }
    // Only Auto gets this far. The comparison is strict, so the critical temperature itself gives
    // Hot; 2.0 gives Cold and 2.4 gives Hot.
    return temperature < CriticalTemperature ? StartKind::Cold : StartKind::Hot;
}

std::string ShortestDecimal(double value)
{
    char text[ShortestDecimalSize];
#if defined(__cpp_lib_to_chars)
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    // to_chars writes no terminating null, so the string's end has to come from written.ptr.
    return std::string(text, written.ptr);
#else
    // A library without to_chars for doubles (emscripten's, for the browser
    // page): %g with the fewest digits that read back exactly. The same
    // digits; only where to_chars finds the other notation shorter
    // (0.0001 against 1e-04) does the text differ.
    constexpr int MostSignificantDigits = 17;   // enough for every double
    // Tries one more digit each time until the text reads back as value: 2.25 fails as "2" and
    // "2.2" and stops at "2.25". The 17-digit try is taken without comparing, so the loop ends for
    // every input.
    for (int digits = 1;; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (digits == MostSignificantDigits || std::strtod(text, nullptr) == value)
            return text;
    }
#endif
}
