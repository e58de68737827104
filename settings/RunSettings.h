#pragma once
// The settings of a run that both programs take on their command line: the
// temperature, the seed and the start kind. How their text is read, their
// ranges, their help and the message for a bad value are kept here alone, so
// that the window and ising-batch agree on every one of them.
//
// Messages name the option as given (option, e.g. "--seed") and show the
// text with Shown() (ShownText.h): one line, harmless to a terminal.

#include "SpinLattice.h"

#include <cstdint>
#include <string>

constexpr const char* TemperatureOption = "--temperature";
constexpr const char* SeedOption = "--seed";
constexpr const char* StartOption = "--start";

// How a run's start configurations are chosen; Auto picks by temperature.
enum class StartChoice {
    Hot,
    Cold,
    Auto,   // cold below Tc, hot at and above it
};

// The lowest temperature (in units of J / k_B): below it the summary's
// N / T^2 (the specific heat) would overflow a double, and below about
// 5.6e-309 1 / T itself would; from it on, every table and observable is a
// finite number, and the acceptance at an energy change of 0 is 1/2.
constexpr double MinTemperature = 1e-150;

// The descriptions for --help, with the ranges and defaults in force.
std::string TemperatureHelp();
std::string SeedHelp();
std::string StartHelp();

// Each reads text into value and returns true, or leaves value as it was,
// sets error to the message and returns false.
//
// A temperature is a decimal number as strtod reads it in the C locale
// ("2.4", "3e-1", "+2."), finite and at least MinTemperature: no blanks, no
// hexadecimal, no nan or inf, no overflow.
bool ReadTemperature(const std::string& option, const std::string& text, double& value, std::string& error);
// A seed is plain decimal digits, SmallestRunSeed ... LargestRunSeed.
bool ReadSeed(const std::string& option, const std::string& text, int32_t& value, std::string& error);
// hot, cold or auto.
bool ReadStartChoice(const std::string& option, const std::string& text, StartChoice& value, std::string& error);

// Plain decimal digits, no sign, no blanks, minimum ... maximum (maximum
// LONG_MAX: "at least minimum" in the message).
bool ReadWholeNumber(const std::string& option, const std::string& text, long minimum, long maximum, long& value,
                     std::string& error);

// "hot" or "cold": a start kind's one name, in --start and in every text
// that names it.
const char* StartKindName(StartKind kind);

// The start kind a choice gives at temperature: Auto is Cold below
// CriticalTemperature (where a hot start coarsens for a long time and may
// stay striped) and Hot from it on.
StartKind StartKindAt(StartChoice choice, double temperature);

// The shortest decimal text that reads back as exactly value ("2.4", "3",
// "0.1", "1e-05"), as std::to_chars gives it. Contract: value finite.
std::string ShortestDecimal(double value);
