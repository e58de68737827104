#pragma once
// index.html?rows=N: the first Start of N sweeps, its rows shown in the page
// exactly as `ising-batch --sweeps N --every 1` prints them (header, a row
// for the start configuration and one for every sweep), at the settings'
// values (?rows=N&seed=7 as --seed 7).

#include "PageSettings.h"

// The most sweeps the page makes rows for: as many as its tests run through
// in headless Chromium. Longer runs are ising-batch's.
constexpr long MaxPageRowSweeps = 20000;

// texts: "rows" and the count of sweeps, then the settings' names and texts.
// Makes the Start and shows the rows; or, when the count is not a whole
// number 0 ... MaxPageRowSweeps (plain decimal digits) or a setting is bad,
// shows one message and makes none. Yields to the browser as a run does;
// the script asks for it once, before any other press.
void MakePageRows(const PageSettingTexts& texts);
