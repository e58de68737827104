#pragma once
// The settings the page offers, one row each in the table in
// PageSettings.cpp and in the script's table (page.html), which builds a
// control for each. Their text is read and checked here, as the programs
// read their options, but a bad value gets a message in plain words.
//
// Two sets of values are kept: those chosen (each setting as last changed,
// for the next Start) and those of the run in use. A live setting goes into
// use at once, so that a running run takes it from its next sweep; the
// others wait for the next Start.
//
// A new setting (the lattice side, the field, the update rule of
// ModelChoice.h) needs a member of PageSettingValues, a row of the table in
// PageSettings.cpp with its reader (and, if it can change a running run,
// the function that puts it into use), its effect at a Start in
// ApplyToSimulation there, and a row in the script's table.

#include "RunControl.h"
#include "ModelChoice.h"
#include "RunSettings.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct PageSettingValues {
    double temperature = DefaultTemperature;
    int32_t seed = RunSeed;
    StartChoice start = StartChoice::Hot;
    int size = DefaultLatticeSide;
    double field = DefaultField;
    UpdateRule update = DefaultUpdateRule;
};

// Pairs of a setting's name (as the address names it, ?temperature=) and
// its text.
using PageSettingTexts = std::vector<std::pair<std::string, std::string>>;

// Reads text as the new value of the setting name. Good: it is chosen; a
// live one is also put into use (SetTemperature), and, when runGoing, into
// the running run (BuildAcceptTable: from its next sweep). change then says
// what changed, for the page's log ("T 2.4 -> 2.1", "seed 2593 -> 7 at the
// next Start"), or is empty if nothing did. Bad: false, message set, nothing
// changed.
bool ChangePageSetting(const std::string& name, const std::string& text, bool runGoing, std::string& change,
                       std::string& message);

// Reads every text of a Start; all good: they are chosen and put into use
// for the Start about to be made (whose own steps read them). Settings not
// named keep their chosen values. Else false, message set for the first bad
// one, nothing changed.
bool UsePageSettingsForStart(const PageSettingTexts& texts, std::string& message);

// The values of the run in use (of the last Start, with the live changes
// since).
const PageSettingValues& PageSettingsInUse();

// "hot", "cold" or "auto".
const char* StartChoiceName(StartChoice choice);
