#pragma once
// One Start's analysis as a line of text and back, exactly: for a Start run
// in another process, whose ChainResult the parent combines with the rest.

#include "RunSummary.h"

#include <string>

// One line, without a line end: for each observable in SummaryObservable
// order, its fields in the order of EstimateFields (EstimateFields.h):
// mean error tau tauError count chains windowFound lengthTau
// lengthNeededInTau lengthTauError driftChiSquare driftDegrees slowestTau
// slowestTauError slowestWindowFound; then the chain's discarded sweeps
// and its Wolff clusters a sweep; then, only where the chain has a
// reweighted grid, "grid", its count K and for each of its K points
// temperature, energy, specific heat, |m|, susceptibility and U (each value
// then error), effective samples, blocks and far;
// separated by single blanks. Doubles in C99 hexadecimal floating point
// ("%a": every bit, NaN and infinities as nan and inf), counts in decimal,
// flags as 0 or 1.
std::string ChainResultText(const ChainResult& result);

// The ChainResult a line of ChainResultText holds, bit for bit (a NaN keeps
// its sign, not its payload). False, with result unchanged, for anything
// else: a missing or extra field, a field that does not read whole.
bool ReadChainResultText(const std::string& text, ChainResult& result);

// A count in the one form the chains texts write it: decimal digits, no
// sign, no leading zero but in "0" itself, minimum ... maximum. False, with
// value unchanged, for anything else.
bool ReadCountText(const std::string& text, unsigned long long minimum, unsigned long long maximum,
                   unsigned long long& value);
