#pragma once
// Several values in one option, for a scan: a list of values and ranges
// separated by commas, "2.0,2.2,2.4", "1.5:4:0.25", "1.5:2:0.25,2.3", of
// temperatures, fields or lattice sides.

#include <string>
#include <vector>

constexpr size_t MaxListValues = 1000;

// Each reads text into values (in the order given) and returns true, or
// leaves values as they were, sets error to one message and returns false.
// Each item is a value as the option's single form reads it, or a range
// FROM:TO:STEP with FROM <= TO and STEP > 0: FROM, FROM + STEP, ... up to
// TO, which is included when it falls on the grid within rounding (1e-9 of
// a step). A range's values are rounded to the decimal places its three
// numbers have, so that 2:2.6:0.1 gives the doubles of 2.1, 2.2, 2.3 as
// typed, not sums that miss them by an ulp. No value may come twice (the
// message names the first that does), and at most MaxListValues in all.
//
// Temperatures: FROM, TO and STEP each a temperature as ReadTemperature
// reads it.
bool ReadTemperatureList(const std::string& option, const std::string& text, std::vector<double>& temperatures,
                         std::string& error);
// Fields as ReadField reads them (STEP a field above 0). Unlike the others,
// a range may run down (1:-1:0.5 is 1, 0.5, 0, -0.5, -1) and a field may
// come twice, as in a hysteresis loop, -1:1:0.5,0.5:-1:0.5; whether the run
// allows repeats is the caller's to say.
bool ReadFieldList(const std::string& option, const std::string& text, std::vector<double>& fields,
                   std::string& error);
// Sides as ReadLatticeSide reads them (STEP a whole number 1 ... MaxLatticeSide).
bool ReadSideList(const std::string& option, const std::string& text, std::vector<int>& sides, std::string& error);
