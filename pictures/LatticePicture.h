#pragma once
// Pictures of the whole lattice (not only the window's visible part), in the
// orientation of the window: x = first index i, y = second index j, black =
// spin 0, white = spin 1. Each spin is a cell x cell square of pixels, so a
// picture is L * cell pixels on each side, L = CurrentLatticeSide(). They
// read Lattice between passes.

#include <string>
#include <vector>

constexpr int MinCellPixels = 1;
constexpr int MaxCellPixels = 16;

enum class PictureFormat { Pbm, Png };
// Grayscale either way; ising-batch writes OneBit, EightBit is for the tests
// that compare the two.
enum class PngPixelDepth { OneBit, EightBit };

// Png for a name ending in ".png" in any case, Pbm for every other name.
PictureFormat PictureFormatForPath(const std::string& path);

// Binary PBM (P4), each spin a cell x cell square: ising-batch's picture for
// a snapshot name that does not end in ".png".
// Contract: MinCellPixels <= cell <= MaxCellPixels.
std::vector<unsigned char> EncodeLatticePbmCells(int cell);

// Grayscale PNG through libpng. False with error set (and bytes empty) for a
// cell outside MinCellPixels ... MaxCellPixels or a failure inside libpng.
bool EncodeLatticePng(int cell, PngPixelDepth depth, std::vector<unsigned char>& bytes, std::string& error);

// The same picture with label drawn over its top left corner (FrameLabel.h:
// white on black, at LabelScaleForCell(cell), cut off at the picture's
// edge); every pixel outside the label's band is the lattice's. An empty
// label gives exactly EncodeLatticePng's bytes.
bool EncodeLabelledLatticePng(int cell, PngPixelDepth depth, const std::string& label,
                              std::vector<unsigned char>& bytes, std::string& error);

// The picture for a file of that format: PNG at one bit per pixel, or PBM.
// False with error set for a cell out of range or a failed encoding.
bool EncodeLatticePicture(PictureFormat format, int cell, std::vector<unsigned char>& bytes, std::string& error);
