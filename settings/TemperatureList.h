#pragma once
// Several temperatures in one option, for a scan: a list of temperatures and
// ranges separated by commas, "2.0,2.2,2.4", "1.5:4:0.25", "1.5:2:0.25,2.3".

#include <string>
#include <vector>

constexpr size_t MaxTemperatures = 1000;

// Reads text into temperatures (in the order given; repeats kept) and
// returns true, or sets error to one message and returns false. Each item is
// a temperature as ReadTemperature reads it, or a range FROM:TO:STEP of
// three of them with FROM <= TO: FROM, FROM + STEP, ... up to TO, which is
// included when it falls on the grid within rounding (1e-9 of a step). A
// range's values are rounded to the decimal places its three numbers have,
// so that 2:2.6:0.1 gives the doubles of 2.1, 2.2, 2.3 as typed, not sums
// that miss them by an ulp. At most MaxTemperatures in all.
bool ReadTemperatureList(const std::string& option, const std::string& text, std::vector<double>& temperatures,
                         std::string& error);
