#pragma once
// One CSV row of the lattice as it stands between passes: the same text
// wherever rows are made (ising-batch, the browser page).

#include <cstddef>
#include <cstdint>

// The header row, without its line end.
inline constexpr char RowHeader[] = "start,pass,draws,ones,accepted,painted,energy,magnetisation";
// Room for one row with its line end and terminating zero (a row is under
// 100 characters).
constexpr size_t RowTextSize = 256;

// The row of Start start after pass sweeps (0: its start configuration),
// with the flips accepted and the cells painted in that pass, the draw
// counter and the lattice's measurements as they stand now; ends in '\n'.
// Returns its length.
size_t FormatRow(char (&row)[RowTextSize], long start, long pass, uint64_t accepted, uint64_t painted);
