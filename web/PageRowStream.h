#pragma once
// The rows of the page's latest Start, as `ising-batch --every 1` prints
// them, made here and kept by the script: they go over in pieces of at most
// RowPieceSize bytes, so that a long run's rows never need room in the
// module's memory.

#include <cstddef>
#include <cstdint>

constexpr size_t RowPieceSize = 1 << 16;

// Empties the script's rows and begins them with the header row.
void BeginRowStream();
// The row of Start start after pass sweeps (RowText.h's FormatRow).
void AddRow(long start, long pass, uint64_t accepted, uint64_t painted);
// Hands the rows made since the last time to the script.
void FlushRowStream();
