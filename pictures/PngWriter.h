#pragma once
// Grayscale PNG encoding into memory through libpng, so that the caller's
// atomic file writer decides where the bytes go.

#include <string>
#include <vector>

// Fills one image row of packed pixels (for bit depth 1: eight pixels a byte,
// the leftmost in the top bit; for 8: one byte a pixel). The buffer still
// holds the previous row, so a repeated row needs no work. Must not throw: it
// runs between libpng calls, where an unwinding exception would leak them.
using PngRowFiller = void (*)(int y, unsigned char* row, const void* context);

// Whether each row comes several times over (a picture enlarged by
// repeating its rows): such rows are best stored as their difference from
// the row above, which makes the repeats zeros.
enum class PngRowRepeats { No, Yes };

// Encodes a width x height grayscale image of bitDepth 1 or 8 bits per pixel
// (0 = black), asking fillRow for each row y = 0 ... height - 1 in order.
// On success bytes holds the whole file; on failure (libpng's complaint,
// out of memory) bytes is empty and error says why.
bool EncodeGrayPng(int width, int height, int bitDepth, PngRowRepeats repeats, PngRowFiller fillRow,
                   const void* context, std::vector<unsigned char>& bytes, std::string& error);
