#pragma once
// index.html?rows=N: the first Start of N sweeps, its rows shown in the page
// exactly as `ising-batch --sweeps N --every 1` prints them (header, a row
// for the start configuration and one for every sweep), at the fields'
// temperature, seed and start kind (?rows=N&seed=7 as --seed 7).

// Makes the Start and shows the rows; or, when sweepsText is not a count of
// sweeps 0 ... PassesPerRun (plain decimal digits) or a field is bad, shows
// one message and makes none. Yields to the browser as a run does; the
// script calls it once, asynchronously, before any press.
extern "C" void PageRows(const char* sweepsText, const char* temperature, const char* seed, const char* start);
