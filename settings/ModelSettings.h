#pragma once
// The model's choices beside the run's settings (ModelChoice.h): the
// lattice side, the magnetic field and the update rule, as a command line
// gives them. Messages as in RunSettings.h: the option as given, the text
// shown with Shown().

#include "ModelChoice.h"

#include <string>

constexpr const char* SizeOption = "--size";
constexpr const char* FieldOption = "--field";
constexpr const char* UpdateOption = "--update";

// The descriptions for --help of one value, with the ranges and defaults in
// force.
std::string SizeHelp();
std::string FieldHelp();
std::string UpdateHelp();

// Each reads text into value and returns true, or leaves value as it was,
// sets error to the message and returns false.
//
// A side is plain decimal digits, MinLatticeSide ... MaxLatticeSide.
bool ReadLatticeSide(const std::string& option, const std::string& text, int& value, std::string& error);
// A field is a decimal number as strtod reads it in the C locale, of either
// sign, finite: no blanks, no hexadecimal, no nan or inf, no overflow. -0 is
// read as 0.
bool ReadField(const std::string& option, const std::string& text, double& value, std::string& error);
// heat-bath, wolff or swendsen-wang.
bool ReadUpdateRule(const std::string& option, const std::string& text, UpdateRule& value, std::string& error);

// (The rule's name as ReadUpdateRule reads it: UpdateRuleName, ModelChoice.h.)
// Whether the rule flips clusters of spins (and so has no field term).
bool IsClusterRule(UpdateRule rule);
